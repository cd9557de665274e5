#pragma once
// The "New group" dialog of the home screen: a name field and an entry that opens the
// member picker as a nested dialog.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

struct NewGroupInput {
    QString name;        // as typed (the caller trims it)
    QStringList members; // the picker's last result
};

/// The typed name and chosen members when "Create" was pressed; nothing on "Cancel" or
/// dismissal.
QCoro::Task<std::optional<NewGroupInput>> askNewGroup(QWidget *context, QString me);

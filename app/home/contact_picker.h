#pragma once
// The member picker: an in-window dialog listing the people of earlier chats with check
// boxes, plus a field for typing further numbers.

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace contact_picker {

/// The chosen numbers (possibly none) on Done; nothing on Cancel or dismissal, or when
/// context went away while the candidates were loading. Candidates are loaded (GET
/// /chats/<me>) before the dialog opens.
QCoro::Task<std::optional<QStringList>> pickMembers(QWidget *context, QString me, QSet<QString> exclude = {},
                                                    QStringList initial = {},
                                                    QString title = QStringLiteral("Add members"));

} // namespace contact_picker

#pragma once
// Where the status screens lead out of their folder, as replaceable slots, and the ways
// other screens open the status screens.
//
// openContact: the viewer's header opens the owner's contact screen through it; while it
// is unset the header is inert. It finishes when that screen closes.

#include "toolkit/completion.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace status_routes {

using ContactRoute = std::function<QCoro::Task<tk::Result>(QWidget *from, QString phone, QString name)>;

struct Routes {
    ContactRoute openContact;
};

/// The slots in use (UI thread only).
Routes &routes();

/// The home screen's Status tab (the signature of the home screen's tab factory).
QWidget *statusTab(const QString &me, const QString &name);
/// StatusViewer over from; finishes when it closes.
QCoro::Task<tk::Result> openViewer(QWidget *from, QList<QJsonObject> items, QString name,
                                   std::optional<QString> photo, bool mine, QString phone, bool openContact);
/// MyStatusPage over from; finishes when it closes.
QCoro::Task<tk::Result> openMyStatus(QWidget *from, QString name, std::optional<QString> photo);

} // namespace status_routes

#pragma once
// The ways into this folder's screens from the others, in the shape of their slots: the
// home screen's settings and profile routes, and the contact screen the chat header, the
// status viewer's header and a group member row open. Each finishes when its screen closes
// and gives back what it closed with.

#include "toolkit/completion.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace settings_routes {

/// SettingsPage(me) over home; closes with "logout" when the user taps "Log out".
QCoro::Task<tk::Result> openSettings(QWidget *home, QString me);
/// ProfilePage(me) over home; closes with true after a save.
QCoro::Task<tk::Result> openProfile(QWidget *home, QString me);
/// ContactPage(phone, name) over from; closes with nothing.
QCoro::Task<tk::Result> openContact(QWidget *from, QString phone, QString name);

} // namespace settings_routes

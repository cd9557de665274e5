#pragma once
// Where other screens reach the calls: the chat screen's voice and video buttons and the
// home screen's Calls tab are set to these.

#include <QString>

class QWidget;

namespace calls_routes {

/// The chat screen's call buttons: places a call through the application's service with
/// the chat's phone and the name the screen has loaded (video: the video button).
void startCall(const QString &phone, const QString &name, bool video);

/// The home screen's Calls tab (its signature is the home screen's tab factory's).
QWidget *callsTab(const QString &me, const QString &name);

} // namespace calls_routes

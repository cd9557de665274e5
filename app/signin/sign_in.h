#pragma once
// What every way of signing in shares: the plain client for the one-time-code requests
// and the steps that start a session.

#include "core/api.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>

class QWidget;

namespace sign_in {

/// POSTs body as JSON without session headers and without a time limit.
QCoro::Task<api::Result> postPlain(QString path, QJsonObject body);

/// In this order: stores "phone", "name" and "token" (per profile), sets Session::token and
/// re-arms the rejected-token rule, connects the socket with the token.
void startSession(const QString &phone, const QString &name, const QString &token);

/// Replaces every screen of from's navigator with the home screen.
void openHome(QWidget *from, const QString &phone, const QString &name);
/// Seam for tests: what the home screen is (phone, name -> page).
void setHomePageFactoryForTesting(std::function<QWidget *(QString, QString)> factory);

} // namespace sign_in

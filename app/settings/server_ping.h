#pragma once
// Whether a server of ours answers at an address: GET address + "/ping", without the
// session's headers (the token never goes to an address the user is only trying out).

#include <QCoroTask>
#include <QString>

namespace server_ping {

/// True only for a server of ours (see server_settings::isReachable); an error, any other
/// answer or no answer within limitMs() in total is false.
QCoro::Task<bool> check(QString address);

/// Seam: the total time limit of the check (6 s).
int limitMs();
void setLimitMs(int ms);

} // namespace server_ping

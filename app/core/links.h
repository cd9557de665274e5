#pragma once
// Opening an address outside the application: a web page, a download, a map.

#include <QUrl>

#include <functional>

namespace links {

/// Opens url in the system's handler: the URL launcher facility when there is one and it
/// takes the address, else the desktop's handler. True when one of them took it.
bool open(const QUrl &url);

/// Seam for tests: where addresses go instead (its answer is open's); an empty function
/// restores the system's handler.
void setOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace links

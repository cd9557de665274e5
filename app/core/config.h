#pragma once
// The server's base address: a scheme, a host and an optional port, no path, query,
// fragment or trailing slash. It prefixes every REST path, the socket and uploaded files.

#include <QString>
#include <optional>

namespace config {

/// The built-in address (a deployment setting of the build).
QString defaultServerUrl();
/// The current base address.
QString serverUrl();
void setServerUrl(const QString &address);

/// Reads the global "server_url"; a stored non-empty text replaces the default.
/// Errors keep the default.
void loadServerUrl();
/// Sets the address first, then stores it; false with *error set when storing failed.
/// Takes an already normalised address.
[[nodiscard]] bool saveServerUrl(const QString &address, QString *error = nullptr);
/// Back to the built-in address, then removes "server_url"; false with *error on failure.
[[nodiscard]] bool resetServerUrl(QString *error = nullptr);

/// The base address for a typed address, or nothing when it is not acceptable. Pure.
std::optional<QString> normalizeServerUrl(const QString &typed);

} // namespace config

/*
 * Keeps the server's base address in a function-local static that starts at the built-in default,
 * and loads, stores and removes it in the prefs store. The setters change the in-memory address
 * before storing, so a failed store still leaves the new address in use for this run.
 * normalizeServerUrl turns typed text into such an address or refuses it.
 */
#include "core/config.h"

#include "core/prefs.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

Q_LOGGING_CATEGORY(lcConfig, "palvo.config")

namespace {

const QString kServerUrlKey = QStringLiteral("server_url");

// A function-local static, so the default is built on first use rather than during static
// initialisation.
QString &current()
{
    static QString url = config::defaultServerUrl();
    return url;
}

} // namespace

namespace config {

QString defaultServerUrl()
{
    return QStringLiteral(PALVO_DEFAULT_SERVER_URL);
}

QString serverUrl()
{
    return current();
}

void setServerUrl(const QString &address)
{
    current() = address;
}

void loadServerUrl()
{
    const auto stored = prefs::freshPrefs().getString(kServerUrlKey);
    if (stored && !stored->isEmpty())
        current() = *stored;
}

bool saveServerUrl(const QString &address, QString *error)
{
    current() = address;
    auto &store = prefs::freshPrefs();
    if (store.setString(kServerUrlKey, address))
        return true;
    if (error)
        *error = store.lastError();
    return false;
}

bool resetServerUrl(QString *error)
{
    current() = defaultServerUrl();
    auto &store = prefs::freshPrefs();
    if (store.remove(kServerUrlKey))
        return true;
    if (error)
        *error = store.lastError();
    return false;
}

std::optional<QString> normalizeServerUrl(const QString &typed)
{
    QString text = typed.trimmed();
    // Every trailing slash goes, so "host//" becomes "host" and a path appended later brings the
    // only separator.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;

    static const QRegularExpression bareIpv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    if (bareIpv4.match(text).hasMatch())
        text += QStringLiteral(":3000");
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QStringLiteral("http://"));

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery())
        return std::nullopt;
    // Any "#" is refused, an empty fragment too: "host#" would otherwise turn every
    // request path appended to the address into part of the fragment.
    if (url.hasFragment())
        return std::nullopt;
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/"))
        return std::nullopt;
    return text;
}

} // namespace config

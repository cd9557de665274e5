#include "sdp_logic.h"

namespace palvo::rtc::sdp {

QStringList mediaMids(const QString &sdp)
{
    QStringList mids;
    const auto lines = QStringView(sdp).split(QLatin1Char('\n'));
    for (auto line : lines) {
        line = line.trimmed();
        if (line.startsWith(u"m="))
            mids.append(QString());
        else if (line.startsWith(u"a=mid:") && !mids.isEmpty())
            mids.last() = line.mid(6).toString();
    }
    return mids;
}

std::optional<int> resolveMLine(const IceCandidate &candidate, const QStringList &remoteMids)
{
    if (candidate.sdpMLineIndex) {
        const int index = *candidate.sdpMLineIndex;
        if (index < 0 || (!remoteMids.isEmpty() && index >= remoteMids.size()))
            return std::nullopt;
        return index;
    }
    if (candidate.sdpMid && !candidate.sdpMid->isEmpty()) {
        const int index = int(remoteMids.indexOf(*candidate.sdpMid));
        if (index >= 0)
            return index;
    }
    return std::nullopt;
}

QString stunServer(const Configuration &configuration)
{
    for (const auto &server : configuration.iceServers) {
        for (const auto &url : server.urls) {
            const QString u = url.trimmed();
            if (!u.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
                continue;
            QString rest = u.mid(5);
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            const int query = int(rest.indexOf(QLatin1Char('?')));
            if (query >= 0)
                rest.truncate(query);
            if (rest.isEmpty())
                continue;
            if (!rest.contains(QLatin1Char(':')))
                rest += QLatin1String(":3478");
            return QStringLiteral("stun://") + rest;
        }
    }
    return {};
}

bool isKnownType(const QString &type)
{
    return type == QLatin1String("offer") || type == QLatin1String("answer");
}

} // namespace palvo::rtc::sdp

/*
 * Parses SDP and ICE candidate text with plain string work; each function takes text or records,
 * returns a value and shares no state. mediaMids yields the per-section mid list that resolveMLine
 * takes as remoteMids. stunServer turns the configuration's first STUN URL into webrtcbin's
 * single-server form. offeredPayload finds the payload number of Opus or VP8 in the first live
 * section of a kind, and checkCandidate sorts a remote candidate line into usable, unsupported or
 * malformed.
 */
#include "sdp_logic.h"

namespace palvo::rtc::sdp {

QStringList mediaMids(const QString &sdp)
{
    QStringList mids;
    const auto lines = QStringView(sdp).split(QLatin1Char('\n'));
    for (auto line : lines) {
        // Trimming also drops the carriage return of CRLF line ends.
        line = line.trimmed();
        // Each m-line opens an empty entry. A mid before any m-line is session-level and ignored,
        // and a second mid in one section replaces the first: "m=audio…", "a=mid:0", "m=video…"
        // gives ["0", ""].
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
        // The index wins even when a mid is also given. With no known mids, any non-negative index
        // passes; with two mids, index 2 is refused.
        if (index < 0 || (!remoteMids.isEmpty() && index >= remoteMids.size()))
            return std::nullopt;
        return index;
    }
    // An empty mid is never looked up, so it cannot match a section that has no mid.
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
            // The match ignores case, so "STUN:" counts, while "stuns:" and "turn:" URLs are
            // passed over.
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

std::optional<int> offeredPayload(const QString &sdp, TrackKind kind)
{
    const QLatin1String media = kind == TrackKind::Audio ? QLatin1String("audio") : QLatin1String("video");
    const QLatin1String codec =
        kind == TrackKind::Audio ? QLatin1String("opus/48000") : QLatin1String("vp8/90000");
    // The m-sections in order, each as its lines.
    QList<QStringList> sections;
    const auto lines = QStringView(sdp).split(QLatin1Char('\n'));
    // Lines before the first m-line are session-level and fall into no section.
    for (auto raw : lines) {
        const QString line = raw.trimmed().toString();
        if (line.startsWith(QLatin1String("m=")))
            sections.append({line});
        else if (!sections.isEmpty())
            sections.last().append(line);
    }
    for (const QStringList &section : std::as_const(sections)) {
        // m=<media> <port> <proto> <fmt> ...; port 0 rejects the section unless it is
        // bundled ("a=bundle-only": its media goes with the first section's).
        const QStringList parts = section.first().mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 4 || parts.at(0) != media)
            continue;
        // A rejected section of the kind is passed over, so a later one of that kind decides.
        if (parts.at(1) == QLatin1String("0") && !section.contains(QLatin1String("a=bundle-only")))
            continue;
        const QStringList formats = parts.mid(3);
        for (const QString &line : section) {
            // a=rtpmap:<pt> <name>/<rate>[/<channels>]
            if (!line.startsWith(QLatin1String("a=rtpmap:")))
                continue;
            const int space = int(line.indexOf(QLatin1Char(' ')));
            if (space < 0)
                continue;
            // The payload text lies between "a=rtpmap:" (9 characters) and the first space.
            const QString pt = line.mid(9, space - 9);
            bool ok = false;
            const int number = pt.toInt(&ok);
            // "m=audio 9 UDP/TLS/RTP/SAVPF 111 0" with "a=rtpmap:111 OPUS/48000/2" gives 111.
            // Lowering keeps case out of the match, and a map for a number missing from the
            // m-line's format list is ignored.
            if (ok && number >= 0 && number <= 127 && formats.contains(pt) &&
                line.mid(space + 1).toLower().startsWith(codec))
                return number;
        }
        return std::nullopt; // the first section of the kind decides
    }
    return std::nullopt;
}

CandidateCheck checkCandidate(const QString &candidate)
{
    QString text = candidate.trimmed();
    if (text.startsWith(QLatin1String("a=")))
        text.remove(0, 2);
    if (!text.startsWith(QLatin1String("candidate:")))
        return {CandidateUse::Malformed, QStringLiteral("not a candidate line")};
    // Fields after the 10-character "candidate:" prefix; repeated spaces make no empty fields.
    const QStringList f = text.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // foundation component transport priority address port "typ" type
    bool component = false, priority = false, port = false;
    // The size check keeps every at() in range. Only parse success matters for component and
    // priority; the port must also fit in 16 bits.
    if (f.size() >= 8) {
        f.at(1).toUInt(&component);
        f.at(3).toUInt(&priority);
        const uint p = f.at(5).toUInt(&port);
        port = port && p <= 65535;
    }
    if (f.size() < 8 || !component || !priority || !port || f.at(6) != QLatin1String("typ"))
        return {CandidateUse::Malformed, QStringLiteral("malformed candidate")};
    // Lowered, so "UDP" and "udp" pass alike; an unknown transport keeps its own spelling in the
    // reason.
    const QString transport = f.at(2).toLower();
    if (transport == QLatin1String("tcp"))
        return {CandidateUse::Unsupported, QStringLiteral("a TCP candidate")};
    if (transport != QLatin1String("udp"))
        return {CandidateUse::Unsupported, QStringLiteral("transport ") + f.at(2)};
    if (f.at(4).endsWith(QLatin1String(".local"), Qt::CaseInsensitive))
        return {CandidateUse::Unsupported, QStringLiteral("an mDNS host name")};
    return {};
}

} // namespace palvo::rtc::sdp

/*
 * Pure helpers behind the status screens. They cover age texts from a replaceable clock, colour
 * parsing, naming and luminance, and the text-post style as compact JSON and as a QFont. They also
 * build JSON bodies with a fixed key order, plus row texts and reply previews for posts. The clock
 * override is process-wide state; an empty function restores the system time. styleFromJson and
 * styleText read and write the same object of keys c, s, f, b and i.
 */
#include "status/status_logic.h"

#include "core/json_body.h"
#include "widgets/glyph_cache.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace status_logic {

namespace {

std::function<qint64()> &clock()
{
    // A function-local static, built on first use and shared by nowMs and setNowForTesting.
    static std::function<qint64()> now;
    return now;
}

double linear(double channel)
{
    // Turns a 0..1 colour channel into linear light for relative luminance: 0.5 gives about 0.214.
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QString kindOf(const QJsonObject &item)
{
    return item.value(QStringLiteral("kind")).toString();
}

// The text of one JSON value as QJsonDocument writes it (strings escaped, numbers in
// their shortest form).
QByteArray valueJson(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets QJsonDocument write a bare value; mid then
    // drops the brackets, so ["x"] becomes "x".
    QByteArray out = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return out.mid(1, out.size() - 2);
}

} // namespace

qint64 nowMs()
{
    return clock() ? clock()() : QDateTime::currentMSecsSinceEpoch();
}

void setNowForTesting(std::function<qint64()> now)
{
    clock() = std::move(now);
}

QString agoText(qint64 thenMs, qint64 now)
{
    const qint64 delta = now - thenMs;
    // 90 s gives 1 minute, "1 min ago"; 3599 s gives 59, "59 min ago"; 3600 s gives 60, which
    // becomes "1 h ago"; 7199 s is still "1 h ago", since hours are cut down.
    const qint64 minutes = delta / 60000; // cut toward zero: the future gives 0 or less
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes > 59)
        return QString::number(delta / 3600000) + QStringLiteral(" h ago");
    return QString::number(minutes) + QStringLiteral(" min ago");
}

QString ago(const QJsonValue &time)
{
    const std::optional<qint64> then = json_body::wholeOf(time);
    // A time that json_body::wholeOf does not accept gives an empty text rather than an age.
    return then ? agoText(*then, nowMs()) : QString();
}

QColor hexColour(const QString &text, QRgb fallback)
{
    // Strict: QString::toUInt(16) would also take "0x", "+" and blanks.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // "#1a2B3c" matches; "1A2B3C", "#FFF" and "#1A2B3C4D" all give the fallback.
    if (!pattern.match(text).hasMatch())
        return QColor::fromRgba(fallback);
    // ORing in 0xFF000000 makes the parsed colour fully opaque.
    return QColor::fromRgb(QRgb(0xFF000000u | text.mid(1).toUInt(nullptr, 16)));
}

QString toHex(const QColor &colour)
{
    // Alpha is dropped and the value padded to six upper-case digits: rgb(1, 2, 171) gives
    // "#0102AB".
    return QStringLiteral("#%1").arg(colour.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

QString colourName(const QColor &colour)
{
    static const QHash<QRgb, QString> names{
        {0xFF0E7A55, QStringLiteral("Deep green")}, {0xFF19A35B, QStringLiteral("Green")},
        {0xFF1F6FEB, QStringLiteral("Blue")},       {0xFF3B9EE6, QStringLiteral("Sky blue")},
        {0xFF00897B, QStringLiteral("Teal")},       {0xFF8E44AD, QStringLiteral("Purple")},
        {0xFFAD1457, QStringLiteral("Raspberry")},  {0xFFC0392B, QStringLiteral("Red")},
        {0xFFD35400, QStringLiteral("Pumpkin")},    {0xFFF5A524, QStringLiteral("Amber")},
        {0xFFB8860B, QStringLiteral("Dark gold")},  {0xFF6D4C41, QStringLiteral("Brown")},
        {0xFF2C3E50, QStringLiteral("Navy")},       {0xFF212121, QStringLiteral("Charcoal")},
        {0xFF607D8B, QStringLiteral("Slate grey")}, {0xFFFFFFFF, QStringLiteral("White")},
        {0xFF000000, QStringLiteral("Black")},      {0xFFFFEB3B, QStringLiteral("Yellow")},
        {0xFFFF8A80, QStringLiteral("Coral")},      {0xFF80D8FF, QStringLiteral("Light blue")},
        {0xFFB9F6CA, QStringLiteral("Mint")},       {0xFFEA80FC, QStringLiteral("Lilac")},
        {0xFFFFB74D, QStringLiteral("Light orange")},
    };
    // Forcing full alpha lets a translucent colour find the same name; a colour with no name falls
    // back to its hex text.
    return names.value(colour.rgb() | 0xFF000000u, toHex(colour));
}

double luminance(const QColor &colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

bool darkIconsOn(const QColor &background)
{
    // White has luminance 1.0 and takes dark icons; a grey of 0.5 per channel has about 0.214 and
    // takes light ones.
    return luminance(background) > 0.6;
}

TextStyle styleFromJson(const QString &text)
{
    // Any bad field returns this whole default; no style is built from part of the fields.
    const TextStyle fallback;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return fallback;
    const QJsonObject o = doc.object();
    TextStyle style;
    // A missing or malformed colour alone does not reject the style: it just becomes white.
    style.colour = hexColour(json_body::asText(o.value(QStringLiteral("c"))), 0xFFFFFFFF);
    const QJsonValue s = o.value(QStringLiteral("s"));
    const QJsonValue f = o.value(QStringLiteral("f"));
    // s and f may be absent, but when present they must be numbers; "14" as a string rejects the
    // style.
    if ((!s.isUndefined() && !s.isDouble()) || (!f.isUndefined() && !f.isDouble()))
        return fallback;
    if (s.isDouble()) {
        // A size of 0, a negative size or a non-finite size rejects the style.
        if (!std::isfinite(s.toDouble()) || s.toDouble() <= 0)
            return fallback;
        style.size = s.toDouble();
    }
    if (f.isDouble()) {
        const std::optional<qint64> whole = json_body::wholeOf(f);
        if (!whole)
            return fallback;
        // Clamping keeps the int cast in range: 12 becomes 5 and -8 becomes -1. Both then fall to
        // familiesOf's default case.
        style.font = int(qBound(qint64(-1), *whole, qint64(5))); // outside 0..4: the default font
    }
    style.bold = json_body::isOne(o.value(QStringLiteral("b")));
    style.italic = json_body::isOne(o.value(QStringLiteral("i")));
    return style;
}

QString styleText(const QColor &colour, double size, int font, bool bold, bool italic)
{
    // Half away from zero, as the other clients round.
    const qint64 whole = qint64(std::round(size));
    // 14.5 rounds to 15 and is written as 15; keys always come out in the order c, s, f, b, i.
    return QString::fromUtf8(orderedJson({{QStringLiteral("c"), toHex(colour)},
                                          {QStringLiteral("s"), double(whole)},
                                          {QStringLiteral("f"), font},
                                          {QStringLiteral("b"), bold ? 1 : 0},
                                          {QStringLiteral("i"), italic ? 1 : 0}}));
}

QStringList familiesOf(int font)
{
    switch (font) {
    case 1:
        return {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("serif")};
    case 2:
        return {QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("monospace")};
    case 3:
        return {QStringLiteral("Segoe Script"), QStringLiteral("cursive")};
    case 4:
        return {QStringLiteral("Trebuchet MS"), QStringLiteral("sans-serif-medium"), QStringLiteral("sans-serif")};
    default:
        // Font 0 and any unknown value give no families of their own, leaving the application's
        // default.
        return {};
    }
}

QFont fontOf(const TextStyle &style)
{
    QFont font;
    const QStringList own = familiesOf(style.font);
    // Setting families replaces the application's fallbacks: the scripts of the four
    // languages, and the colour emoji, which the system would otherwise draw as monochrome
    // outlines. They follow the style's own families.
    QStringList families = own;
    // The style's families come first, then the default and emoji families. Duplicates are
    // skipped, so each name keeps its first position.
    for (const QString &fallback : QFont().families() + emojiFamilies()) {
        if (!families.contains(fallback))
            families << fallback;
    }
    font.setFamilies(families);
    // The style hint is set only for fonts 1 to 4; font 4 takes the SansSerif hint through the
    // default case.
    if (!own.isEmpty()) {
        switch (style.font) {
        case 1:
            font.setStyleHint(QFont::Serif);
            break;
        case 2:
            font.setStyleHint(QFont::Monospace);
            break;
        case 3:
            font.setStyleHint(QFont::Cursive);
            break;
        default:
            font.setStyleHint(QFont::SansSerif);
            break;
        }
    }
    font.setWeight(style.bold ? QFont::ExtraBold : QFont::Medium);
    font.setItalic(style.italic);
    // Size 0.4 rounds to 0 and is raised to 1 pixel.
    font.setPixelSize(qMax(1, int(std::lround(style.size))));
    return font;
}

QByteArray orderedJson(const QList<QPair<QString, QJsonValue>> &fields)
{
    // The fields are written in the list's order, e.g. {"kind":"text","content":"hi"}, where a
    // QJsonObject would sort its keys.
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += valueJson(fields[i].first) + ':' + valueJson(fields[i].second);
    }
    return out + '}';
}

int startIndex(const QList<QJsonObject> &items, bool mine)
{
    // Own posts always open at the first. Others open at the first post not seen; when all are
    // seen, or the list is empty, they open at 0.
    if (mine)
        return 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Only a JSON true counts as seen; a missing key or the string "true" counts as unseen.
        if (items[i].value(QStringLiteral("seen")) != QJsonValue(true))
            return int(i);
    }
    return 0;
}

QString previewOf(const QJsonObject &item)
{
    // Any kind other than img or text is treated as a video, in the same way as isVideo.
    const QString kind = kindOf(item);
    if (kind == QLatin1String("img"))
        return QStringLiteral("photo");
    if (kind != QLatin1String("text"))
        return QStringLiteral("video");
    QString text = json_body::asText(item.value(QStringLiteral("content")));
    // "\r\n" is replaced first, so a single line break becomes one space rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Forty characters are forty code points: an emoji counts once and is never halved.
    const QList<uint> points = text.toUcs4();
    // 45 code points keep the first 40 plus "..."; exactly 40 are left whole.
    if (points.size() > 40)
        text = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 40) + QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString likeText(const QString &preview)
{
    return QStringLiteral("\u2764\uFE0F Liked your status (") + preview + QLatin1Char(')');
}

QString replyText(const QString &preview, const QString &reply)
{
    return QStringLiteral("\u21A9\uFE0F Replied to your status (") + preview + QStringLiteral("):\n") + reply;
}

bool isVideo(const QJsonObject &item)
{
    const QString kind = kindOf(item);
    return kind != QLatin1String("text") && kind != QLatin1String("img");
}

QString rowTitle(const QJsonObject &item)
{
    const QString kind = kindOf(item);
    if (kind == QLatin1String("text"))
        return json_body::asText(item.value(QStringLiteral("content")));
    const QJsonValue caption = item.value(QStringLiteral("caption"));
    if (caption.isString() && !caption.toString().isEmpty())
        return caption.toString();
    // A caption that is empty or not a string falls back to "Photo" or "Video".
    return kind == QLatin1String("img") ? QStringLiteral("Photo") : QStringLiteral("Video");
}

QString rowSubtitle(const QJsonObject &item)
{
    const QJsonValue views = item.value(QStringLiteral("views"));
    // A missing or null views value shows "0", as does an empty text; at 5 minutes old this gives
    // "5 min ago · 0 views".
    const QString count = views.isUndefined() || views.isNull() ? QStringLiteral("0") : json_body::asText(views);
    return ago(item.value(QStringLiteral("time"))) + QStringLiteral(" · ") + (count.isEmpty() ? QStringLiteral("0") : count) +
           QStringLiteral(" views");
}

QString extensionOf(const QString &fileName, const QString &fallback)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fallback;
    // The last dot counts: "a.tar.GZ" gives "gz", and "name." gives an empty text.
    return fileName.mid(dot + 1).toLower();
}

QString limitText(const QString &text, int limit)
{
    // The limit counts UTF-16 units, not code points.
    if (text.size() <= limit)
        return text;
    int cut = limit;
    // When the cut would split a surrogate pair, one unit fewer is kept. With limit 5 and an emoji
    // in units 4 and 5, only 4 units remain. text.at(cut) exists because the text is longer than
    // limit.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace status_logic

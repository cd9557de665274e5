#pragma once
// The decisions of the status screens, without widgets: time texts, the colour and
// text-style readers and writers of text posts, the like and reply texts, where the
// viewer starts, the rows of the own-posts list and the limits of a new post.
//
// Texts are returned in English; the screens show them through the translating Text
// (templates such as "# min ago" are translated there).

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace status_logic {

inline constexpr QRgb kDefaultBg = 0xFF0E7A55;
inline constexpr QRgb kRingUnseen = 0xFF3B9EE6;
inline constexpr QRgb kRingSeen = 0xFFB0BEC5;
inline constexpr int kMaxTextUnits = 700;
inline constexpr qint64 kMaxPhotoBytes = 26214400; // 25 MiB, accepted
inline constexpr qint64 kMaxVideoBytes = 62914560; // 60 MiB, accepted
inline constexpr int kItemMs = 5000;

/// Now in milliseconds since the epoch (the system clock unless a test set one).
qint64 nowMs();
void setNowForTesting(std::function<qint64()> now);

/// The age of a moment: "Just now" (under a minute, or in the future), "N min ago" up to
/// 59 minutes, then "N h ago" with no larger unit.
QString agoText(qint64 thenMs, qint64 nowMs);
/// Same for an item's "time" against nowMs(); empty when the time is missing or no whole
/// number (an unknown moment has no label).
QString ago(const QJsonValue &time);

/// "#RRGGBB" (either case) as an opaque colour, anything else the fallback.
QColor hexColour(const QString &text, QRgb fallback = kDefaultBg);
/// "#RRGGBB" in upper case, alpha dropped.
QString toHex(const QColor &colour);
/// The English name of one of the editor's swatch colours ("Deep green"), for i18n::tr; a
/// colour of no swatch is named by its hex code.
QString colourName(const QColor &colour);
/// The relative luminance of a colour (sRGB linearised), 0 to 1.
double luminance(const QColor &colour);
/// Whether the icons over this background are drawn dark (its luminance above 0.6).
bool darkIconsOn(const QColor &background);

/// The settings of a text post's letters.
struct TextStyle {
    bool bold = false;
    QColor colour = Qt::white;
    int font = 0; // 0 default, 1 serif, 2 mono, 3 script, 4 rounded
    bool italic = false;
    double size = 28;
    bool operator==(const TextStyle &) const = default;
};

/// A post's "style" text read: white, 28, default font, upright, weight 500 for anything
/// that is no JSON object or whose "s" or "f" is no number.
TextStyle styleFromJson(const QString &text);
/// The "style" text of a post, keys in the order other clients read: c, s, f, b, i.
QString styleText(const QColor &colour, double size, int font, bool bold, bool italic);
/// The font a style draws with (families by index, weight 800 or 500).
QFont fontOf(const TextStyle &style);
/// The families of a font index, first choice first; empty for the default font.
QStringList familiesOf(int font);

/// A JSON object written with its keys in the given order.
QByteArray orderedJson(const QList<QPair<QString, QJsonValue>> &fields);

/// Where the viewer starts: 0 for own items, else the first item not seen (0 when all are).
int startIndex(const QList<QJsonObject> &items, bool mine);
/// The short form of an item in like and reply messages.
QString previewOf(const QJsonObject &item);
QString likeText(const QString &preview);
QString replyText(const QString &preview, const QString &reply);

/// Whether an item is played as a video (any kind but text and photo).
bool isVideo(const QJsonObject &item);

/// The own-posts list's row title and subtitle.
QString rowTitle(const QJsonObject &item);
QString rowSubtitle(const QJsonObject &item);

/// The part of a file name after its last dot, in lower case; fallback without a dot.
QString extensionOf(const QString &fileName, const QString &fallback);

/// text cut to at most limit UTF-16 units without splitting a surrogate pair.
QString limitText(const QString &text, int limit = kMaxTextUnits);

} // namespace status_logic

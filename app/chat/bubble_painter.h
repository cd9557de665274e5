#pragma once
// How one message bubble is laid out, drawn and hit: the same code for a bubble standing
// alone (MessageBubble) and for a row painted by a list's delegate, so that a list of ten
// thousand messages builds no widget per message.
//
// A BubbleLayout is computed from the bubble's look, its record and the room it has; it
// holds every rectangle the bubble draws and answers which part a point falls on. What
// changes without a new layout (a voice message's position, a picture that arrived, a
// running one-time request) comes in as a MediaView when it is drawn.
//
// Right to left, the whole bubble mirrors: mine stand at the left edge, the sender label
// and the reply bar at the right; a message text keeps its own direction.

#include "chat/bubble_logic.h"
#include "widgets/image_loader.h"

#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace bubble_paint {

/// Parts of a bubble that answer a tap.
enum class Part { None, Bubble, Photo, Video, Document, Play, Slider, Once, Location };

struct Hit {
    Part part = Part::None;
    /// Along the slider, 0 to 1 (left to right as drawn in a left-to-right bubble).
    double fraction = 0;
};

/// The picture a bubble shows (photo, picture document, sticker).
struct PictureNeed {
    enum class Kind { None, NotLoadable, Load };
    Kind kind = Kind::None;
    ImageRequest request;
};
/// What picture the bubble needs, at the device pixel ratio it is drawn at. A stored name
/// that fails the stored-name check is NotLoadable: no address is ever built from it.
PictureNeed pictureOf(const bubble_logic::BubbleLook &look, const QJsonObject &message, qreal dpr);

/// What a bubble shows besides its record, read when it is drawn.
struct MediaView {
    bool playing = false;
    qint64 position = 0;
    qint64 duration = 0;
    bool onceBusy = false;
    enum class Picture { Loading, Ready, Failed };
    Picture picture = Picture::Loading;
    QImage image;
    /// The spinners' turn, 0 to 1.
    double spin = 0;
};

/// The room a bubble has.
struct Env {
    int width = 0;       ///< the row's width
    int windowWidth = 0; ///< the window's width (bubbles take at most 0.75 of it)
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QFont font; ///< the family the bubble's texts are set in
};

/// What Enter (or Space) does on a bubble of this look; None for a plain text.
Part mainPartOf(const bubble_logic::BubbleLook &look);

/// The voice row (a play button, a slider and a clock), in a box width × kVoiceHeight,
/// x from the start edge.
inline constexpr int kVoiceHeight = 44;
struct VoiceGeometry {
    QRect play, track, clock;
};
VoiceGeometry voiceGeometry(int width);
/// Which piece of a voice row a point (x from the start edge) falls on: Play, Slider
/// (with its fraction) or None.
Hit hitVoiceRow(int width, QPoint logical);
/// Draws a voice row into box (visual coordinates).
void paintVoiceRow(QPainter *painter, const QRect &box, const MediaView &media, Qt::LayoutDirection direction,
                   const QFont &font);

class TextBlock;

class BubbleLayout {
public:
    BubbleLayout();
    BubbleLayout(const bubble_logic::BubbleLook &look, const QJsonObject &message, const Env &env);
    ~BubbleLayout();
    BubbleLayout(const BubbleLayout &) = delete;
    BubbleLayout &operator=(const BubbleLayout &) = delete;

    /// The row's height alone, without the work the drawing needs (the same height as a
    /// full layout's, found faster: a list measures every row).
    static int heightOf(const bubble_logic::BubbleLook &look, const QJsonObject &message, const Env &env);

    /// The row's height, its vertical margins included.
    int height() const { return m_height; }
    int width() const { return m_env.width; }
    /// Where the bubble stands in its row (the system line's label for a system line).
    QRect bubbleRect() const { return visual(m_bubble); }
    /// Where a part stands in the row; empty when the bubble has none.
    QRect partRect(Part part) const;
    Hit hitTest(QPoint pos) const;
    /// What Enter (or Space) does on this bubble; None for a plain text.
    Part mainPart() const { return m_main; }
    const bubble_logic::BubbleLook &look() const { return m_look; }
    /// The texts the bubble shows, top to bottom, as shown (translated, cut to fit).
    QStringList shownTexts() const;

    /// Draws the bubble into row (a rectangle of width() by height()).
    void paint(QPainter *painter, const QRect &row, const MediaView &media, bool focused) const;

private:
    BubbleLayout(const bubble_logic::BubbleLook &look, const QJsonObject &message, const Env &env,
                 bool heightOnly);
    void build(const QJsonObject &message);
    int buildContent(const QJsonObject &message, int innerMax);
    QRect visual(const QRect &logical) const;
    void paintContent(QPainter *p, const QPoint &origin, const MediaView &media) const;
    void paintTimeRow(QPainter *p, const QPoint &origin) const;

    bubble_logic::BubbleLook m_look;
    Env m_env;
    bool m_rtl = false;
    bool m_heightOnly = false;
    int m_height = 0;
    Part m_main = Part::None;
    // Logical rectangles: x from the row's start edge (its left in a left-to-right row).
    QRect m_bubble;
    QRect m_sender, m_delMark, m_reply, m_content, m_timeRow;
    QRect m_part; // the tappable content part (photo, card, voice row...)
    // Document card pieces, relative to m_content.
    QRect m_badge, m_docText, m_docIcon;
    bool m_docImage = false;
    bool m_locationValid = false;
    bool m_onceOpened = false;
    QString m_label;     // the photo chip ("HD · 2 KB")
    QString m_badgeText; // the document's extension badge
    std::unique_ptr<TextBlock> m_senderText, m_replyName, m_replyText, m_body, m_time, m_docName, m_docSize,
        m_onceText, m_lines[3];
};

} // namespace bubble_paint

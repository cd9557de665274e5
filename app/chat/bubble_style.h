#pragma once
// The measures, colours and icons of message bubbles, shared by their layout and their
// drawing (bubble_painter.h is the public face of both).

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace bubble_paint::style {

inline constexpr int kMarginV = 3; // above and below every row
inline constexpr int kSide = 10;   // between a bubble and the list's edge
inline constexpr int kPadX = 10;
inline constexpr int kPadY = 6;
inline constexpr int kGap = 4;
inline constexpr int kRadius = 12;
inline constexpr int kTick = 15;
inline constexpr int kThumb = 160;
inline constexpr int kSticker = 150;
inline constexpr int kVoiceWidth = 230;
inline constexpr int kVoiceClock = 48;
inline constexpr int kDocWidth = 240;
inline constexpr int kVideoWidth = 220;
inline constexpr int kVideoHeight = 120;
inline constexpr int kLocationWidth = 230;
inline constexpr int kLocationArea = 90;
inline constexpr int kOnceBadge = 36;
inline constexpr int kThumbDecode = 400; // thumbnails are decoded at 400 px, never at full size

inline const QColor kGreen{0xFF19A35B};
inline const QColor kBlue{0xFF3B9EE6};
inline const QColor kRed{0xFFE53935};

struct Colours {
    QColor bubble, text, grey, green, shade, system, placeholder, link, locationArea, video;
};
/// The colours of a bubble in the light or the dark theme, mine or another's.
Colours coloursFor(bool dark, bool mine);

/// A toolkit icon in colour, kept once drawn (the same few are painted many times a second).
QPixmap iconOf(const QString &name, const QColor &colour, int size, qreal dpr);
void drawIcon(QPainter *p, const QRect &rect, const QString &name, const QColor &colour);
/// The picture drawn to cover rect (cut at the sides), or to fit inside it.
void drawPicture(QPainter *p, const QRect &rect, const QImage &image, bool cover);

} // namespace bubble_paint::style

#include "chat/bubble_painter.h"

#include "chat/location_logic.h"
#include "chat/media_logic.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"
#include "widgets/spinner.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using bubble_logic::BubbleLook;
using message_kinds::Content;

namespace bubble_paint {

namespace {

constexpr int kMarginV = 3; // above and below every row
constexpr int kSide = 10;   // between a bubble and the list's edge
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kGap = 4;
constexpr int kRadius = 12;
constexpr int kTick = 15;
constexpr int kThumb = 160;
constexpr int kSticker = 150;
constexpr int kVoiceWidth = 230;
constexpr int kVoiceClock = 48;
constexpr int kDocWidth = 240;
constexpr int kVideoWidth = 220;
constexpr int kVideoHeight = 120;
constexpr int kLocationWidth = 230;
constexpr int kLocationArea = 90;
constexpr int kOnceBadge = 36;
constexpr int kThumbDecode = 400; // thumbnails are decoded at 400 px, never at full size

const QColor kGreen{0xFF19A35B};
const QColor kBlue{0xFF3B9EE6};
const QColor kRed{0xFFE53935};

QFont fontOf(const QFont &base, double px, QFont::Weight weight = QFont::Normal, bool italic = false)
{
    QFont f = base;
    if (std::floor(px) == px)
        f.setPixelSize(static_cast<int>(px));
    else
        f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

struct Colours {
    QColor bubble, text, grey, green, shade, system, placeholder, link, locationArea, video;
};

Colours coloursFor(bool dark, bool mine)
{
    Colours c;
    c.bubble = mine ? (dark ? QColor(0xFF0E4D39) : QColor(0xFFD9F5CB)) : (dark ? QColor(0xFF1E262B) : QColor(Qt::white));
    c.text = dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21);
    c.grey = dark ? QColor(0xFF9AA8B1) : QColor(0xFF667781);
    c.green = dark ? QColor(0xFF2FC47A) : kGreen;
    c.shade = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14);
    c.system = dark ? QColor(0xFF1D282F) : QColor(0xFFE7F1F5);
    c.placeholder = dark ? QColor(0xFF2A3942) : QColor(0xFFDDE3E6);
    c.link = dark ? QColor(0xFF53BDEB) : QColor(0xFF027EB5);
    c.locationArea = dark ? QColor(0xFF1F3B2C) : QColor(0xFFDDF2E3);
    c.video = dark ? QColor(0xFF0B1215) : QColor(0xFF1F2C33);
    return c;
}

QPixmap iconOf(const QString &name, const QColor &colour, int size, qreal dpr)
{
    // Icons are drawn from SVG; a bubble list paints the same few many times a second.
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('/') + colour.name(QColor::HexArgb) + QLatin1Char('/') +
                        QString::number(size) + QLatin1Char('/') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QPixmap pixmap = tk::iconPixmap(name, colour, size, dpr);
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

void drawIcon(QPainter *p, const QRect &rect, const QString &name, const QColor &colour)
{
    const int size = std::min(rect.width(), rect.height());
    const QRect square(rect.x() + (rect.width() - size) / 2, rect.y() + (rect.height() - size) / 2, size, size);
    p->drawPixmap(square, iconOf(name, colour, size, p->device()->devicePixelRatioF()));
}

/// The picture drawn to cover rect (cut at the sides), or to fit inside it.
void drawPicture(QPainter *p, const QRect &rect, const QImage &image, bool cover)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QSizeF size = image.size();
    if (cover) {
        const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
        const QSizeF part(rect.width() / scale, rect.height() / scale);
        const QRectF source(QPointF((size.width() - part.width()) / 2, (size.height() - part.height()) / 2), part);
        p->drawImage(QRectF(rect), image, source);
    } else {
        const QSizeF fitted = size.scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF(rect.x() + (rect.width() - fitted.width()) / 2,
                                    rect.y() + (rect.height() - fitted.height()) / 2),
                            fitted);
        p->drawImage(target, image);
    }
}

QString lineBreaksOf(QString text)
{
    // QTextLayout breaks lines at U+2028 only.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

} // namespace

/// One text of a bubble: measured once for the room it has, drawn where it was placed.
/// A text that fits one line is drawn as it is; longer ones are broken by QTextLayout.
class TextBlock {
public:
    /// maxLines 0: no limit. followText: lines stand at the side of the text's own
    /// direction; otherwise at the row's start side.
    TextBlock(const QString &text, const QFont &font, int maxLines, bool followText)
        : m_text(lineBreaksOf(text)), m_font(font), m_maxLines(maxLines), m_followText(followText),
          m_rtl(text.isRightToLeft())
    {
    }

    void layout(qreal width)
    {
        width = std::max<qreal>(1, width);
        const QFontMetricsF fm(m_font);
        m_lineHeight = fm.height();
        m_layout.reset();
        if (m_maxLines == 1) {
            const QString line = QString(m_text).replace(QChar::LineSeparator, QLatin1Char(' '));
            m_single = fm.elidedText(line, Qt::ElideRight, width);
            // A text that had to be cut takes the whole width, as a wrapped one does.
            m_size = QSizeF(m_single == line ? std::min(width, fm.horizontalAdvance(m_single)) : width, m_lineHeight);
            return;
        }
        if (!m_text.contains(QChar::LineSeparator)) {
            const qreal advance = fm.horizontalAdvance(m_text);
            // A little slack: a line the layout would still keep whole.
            if (advance <= width - 1) {
                m_single = m_text;
                m_size = QSizeF(advance, m_lineHeight);
                return;
            }
        }
        QString text = m_text;
        if (m_maxLines > 1) {
            const auto cut = breakLines(text, width);
            if (cut.size() > m_maxLines) {
                const int start = cut.at(m_maxLines - 1);
                QString rest = text.mid(start);
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                text = text.left(start) + fm.elidedText(rest, Qt::ElideRight, width);
            }
        }
        m_single.clear();
        m_layout = std::make_unique<QTextLayout>(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        qreal y = 0;
        qreal widest = 0;
        while (true) {
            QTextLine line = m_layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        m_layout->endLayout();
        // A text of more than one line takes the whole width it was given, so a bubble
        // that wraps is as wide as bubbles grow.
        m_size = QSizeF(m_layout->lineCount() > 1 ? width : std::min(width, widest), y);
    }

    int width() const { return static_cast<int>(std::ceil(m_size.width())); }
    int height() const { return static_cast<int>(std::ceil(m_size.height())); }
    bool isEmpty() const { return m_text.isEmpty(); }
    /// The text as measured (elided when it did not fit).
    QString shown() const { return m_layout ? m_layout->text() : m_single; }

    /// Draws the lines into box (visual coordinates) in a row of direction dir.
    void draw(QPainter *p, const QRect &box, Qt::LayoutDirection dir, const QColor &colour) const
    {
        const bool right = m_followText ? m_rtl : dir == Qt::RightToLeft;
        p->save();
        p->setFont(m_font);
        p->setPen(colour);
        p->setLayoutDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
        if (!m_layout) {
            const qreal advance = m_size.width();
            const qreal x = right ? box.right() + 1 - advance : box.left();
            const QFontMetricsF fm(m_font);
            p->drawText(QPointF(x, box.top() + fm.ascent()), m_single);
        } else {
            for (int i = 0; i < m_layout->lineCount(); ++i) {
                const QTextLine line = m_layout->lineAt(i);
                const qreal x = right ? box.right() + 1 - line.naturalTextWidth() : box.left();
                line.draw(p, QPointF(x, box.top()));
            }
        }
        p->restore();
    }

private:
    /// Where each line begins when text is broken at width.
    QList<int> breakLines(const QString &text, qreal width) const
    {
        QTextLayout probe(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        probe.setTextOption(option);
        probe.beginLayout();
        QList<int> starts;
        while (true) {
            QTextLine line = probe.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            starts << line.textStart();
        }
        probe.endLayout();
        return starts;
    }

    QString m_text;
    QFont m_font;
    int m_maxLines = 0;
    bool m_followText = false;
    bool m_rtl = false;
    qreal m_lineHeight = 0;
    QSizeF m_size;
    QString m_single;
    std::unique_ptr<QTextLayout> m_layout;
};

PictureNeed pictureOf(const BubbleLook &look, const QJsonObject &message, qreal dpr)
{
    PictureNeed need;
    QString name;
    QSize size;
    Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding;
    switch (look.content) {
    case Content::Photo:
        name = look.payload;
        size = QSize(kThumbDecode, kThumbDecode);
        break;
    case Content::Document: {
        const auto doc = message_kinds::parseDocument(look.payload);
        if (!media_logic::isImageExt(media_logic::extOf(doc.displayName)))
            return need;
        name = doc.storedName;
        size = QSize(kThumbDecode, kThumbDecode);
        break;
    }
    case Content::Sticker: {
        const int px = static_cast<int>(std::ceil(kSticker * std::max<qreal>(1, dpr)));
        name = look.payload;
        size = QSize(px, px);
        mode = Qt::KeepAspectRatio;
        break;
    }
    default:
        return need;
    }
    Q_UNUSED(message);
    if (!message_kinds::isStoredName(name)) {
        need.kind = PictureNeed::Kind::NotLoadable;
        return need;
    }
    need.kind = PictureNeed::Kind::Load;
    need.request = ImageRequest{name, size, mode};
    return need;
}

Part mainPartOf(const BubbleLook &look)
{
    switch (look.content) {
    case Content::Photo:
        return Part::Photo;
    case Content::Document:
        return media_logic::isImageExt(media_logic::extOf(message_kinds::parseDocument(look.payload).displayName))
                   ? Part::Photo
                   : Part::Document;
    case Content::Audio:
        return Part::Play;
    case Content::Video:
        return Part::Video;
    case Content::OneTime:
        return Part::Once;
    case Content::Location:
        return location_widgets::parseLoc(look.payload) ? Part::Location : Part::None;
    case Content::System:
    case Content::Deleted:
    case Content::Sticker:
    case Content::Text:
        break;
    }
    return Part::None;
}

VoiceGeometry voiceGeometry(int width)
{
    VoiceGeometry g;
    g.play = QRect(0, (kVoiceHeight - 36) / 2, 36, 36);
    g.clock = QRect(std::max(0, width - kVoiceClock), 0, std::min(width, kVoiceClock), kVoiceHeight);
    g.track = QRect(46, kVoiceHeight / 2 - 2, std::max(1, width - 46 - kVoiceClock - 8), 4);
    return g;
}

Hit hitVoiceRow(int width, QPoint at)
{
    const VoiceGeometry g = voiceGeometry(width);
    if (g.play.adjusted(-2, -4, 2, 4).contains(at))
        return {Part::Play, 0};
    if (at.y() >= 0 && at.y() < kVoiceHeight && at.x() >= g.track.left() - 8 && at.x() <= g.track.right() + 8) {
        const double fraction = std::clamp((at.x() - g.track.left()) / double(std::max(1, g.track.width())), 0.0, 1.0);
        return {Part::Slider, fraction};
    }
    return {};
}

void paintVoiceRow(QPainter *p, const QRect &box, const MediaView &media, Qt::LayoutDirection direction,
                   const QFont &font)
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, false);
    const bool rtl = direction == Qt::RightToLeft;
    const VoiceGeometry g = voiceGeometry(box.width());
    auto place = [&](const QRect &r) {
        const int x = rtl ? box.width() - r.x() - r.width() : r.x();
        return QRect(box.x() + x, box.y() + r.y(), r.width(), r.height());
    };
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect play = place(g.play);
    p->setPen(Qt::NoPen);
    p->setBrush(c.green);
    p->drawEllipse(QRectF(play));
    drawIcon(p, play.adjusted(8, 8, -8, -8), media.playing ? QStringLiteral("pause") : QStringLiteral("play"),
             Qt::white);
    const qint64 maximum = media_logic::sliderMaximum(media.duration);
    const double fraction = std::clamp(double(media.position) / double(maximum), 0.0, 1.0);
    const QRect track = place(g.track);
    QColor rail = c.grey;
    rail.setAlpha(90);
    p->setBrush(rail);
    p->drawRoundedRect(QRectF(track), 2, 2);
    const int filled = static_cast<int>(track.width() * fraction);
    const QRect done = rtl ? QRect(track.right() + 1 - filled, track.y(), filled, track.height())
                           : QRect(track.x(), track.y(), filled, track.height());
    p->setBrush(c.green);
    p->drawRoundedRect(QRectF(done), 2, 2);
    const int knobX = rtl ? track.right() + 1 - filled : track.x() + filled;
    p->drawEllipse(QPointF(knobX, track.center().y() + 0.5), 6, 6);
    const QString clock =
        media_logic::clockText(media_logic::shownTimeMs(media.playing, media.position, media.duration));
    p->setFont(fontOf(font, 12));
    p->setPen(c.grey);
    p->setLayoutDirection(Qt::LeftToRight); // "01:15" reads the same in every language
    p->drawText(place(g.clock), Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), clock);
    p->restore();
}

BubbleLayout::BubbleLayout() = default;

BubbleLayout::BubbleLayout(const BubbleLook &look, const QJsonObject &message, const Env &env)
    : m_look(look), m_env(env), m_rtl(env.direction == Qt::RightToLeft)
{
    build(message);
}

BubbleLayout::~BubbleLayout() = default;

QRect BubbleLayout::visual(const QRect &logical) const
{
    if (!m_rtl || logical.isNull())
        return logical;
    return {m_env.width - logical.x() - logical.width(), logical.y(), logical.width(), logical.height()};
}

void BubbleLayout::build(const QJsonObject &message)
{
    const int avail = std::max(0, m_env.width - 2 * kSide);
    if (m_look.content == Content::System) {
        const int maxWidth = std::min(avail, 560);
        m_body = std::make_unique<TextBlock>(i18n::tr(m_look.systemText), fontOf(m_env.font, 12.5), 0, false);
        m_body->layout(maxWidth - 24);
        const int w = m_body->width() + 24;
        const int h = m_body->height() + 10;
        m_bubble = QRect((m_env.width - w) / 2, kMarginV + 3, w, h);
        m_content = QRect(m_bubble.x() + 12, m_bubble.y() + 5, m_body->width(), m_body->height());
        m_height = h + 2 * kMarginV + 6;
        return;
    }

    const int maxBubble = std::min(bubble_logic::maxBubbleWidth(m_env.windowWidth), avail);
    const int innerMax = std::max(0, maxBubble - 2 * kPadX);
    int y = kPadY;
    int widest = 0;
    if (!m_look.senderLabel.isEmpty()) {
        m_senderText =
            std::make_unique<TextBlock>(i18n::tr(m_look.senderLabel), fontOf(m_env.font, 13, QFont::Bold), 1, false);
        m_senderText->layout(innerMax);
        m_sender = QRect(0, y, m_senderText->width(), m_senderText->height());
        y += m_sender.height() + 2;
        widest = std::max(widest, m_sender.width());
    }
    if (m_look.delMark) {
        m_delMark = QRect(0, y, 16, 16);
        y += m_delMark.height() + 2;
        widest = std::max(widest, m_delMark.width());
    }
    if (m_look.replyBox) {
        const int room = innerMax - 16;
        m_replyName =
            std::make_unique<TextBlock>(i18n::tr(m_look.replyName), fontOf(m_env.font, 12, QFont::Bold), 1, false);
        m_replyName->layout(room);
        m_replyText = std::make_unique<TextBlock>(m_look.replyText, fontOf(m_env.font, 12), 2, true);
        m_replyText->layout(room);
        const int w = std::max(m_replyName->width(), m_replyText->width()) + 16;
        const int h = 5 + m_replyName->height() + 1 + m_replyText->height() + 5;
        m_reply = QRect(0, y, std::min(w, innerMax), h);
        y += h + kGap;
        widest = std::max(widest, m_reply.width());
    }
    const int contentHeight = buildContent(message, innerMax);
    m_content.moveTop(y);
    y += contentHeight;
    widest = std::max(widest, m_content.width());

    y += 2;
    m_time = std::make_unique<TextBlock>(i18n::tr(m_look.time), fontOf(m_env.font, 11), 1, false);
    m_time->layout(innerMax);
    const bool ticks = m_look.ticks != message_kinds::Ticks::None;
    m_timeRow = QRect(0, y, m_time->width() + (ticks ? 3 + kTick : 0), std::max(m_time->height(), ticks ? kTick : 0));
    y += m_timeRow.height() + kPadY;
    widest = std::max(widest, m_timeRow.width());

    const int inner = std::min(widest, innerMax);
    const int bubbleWidth = inner + 2 * kPadX;
    const int bx = m_look.mine ? m_env.width - kSide - bubbleWidth : kSide;
    m_bubble = QRect(bx, kMarginV, bubbleWidth, y);
    const QPoint origin(bx + kPadX, kMarginV);
    auto place = [&](QRect &r, int x, int width) {
        if (!r.isNull())
            r = QRect(origin.x() + x, origin.y() + r.y(), width, r.height());
    };
    place(m_sender, 0, m_sender.width());
    place(m_delMark, inner - m_delMark.width(), m_delMark.width());
    place(m_reply, 0, inner);
    // Texts take the bubble's width and stand at their own side inside it; media views
    // keep their size at the start.
    const bool text = m_look.content == Content::Text || m_look.content == Content::Deleted ||
                      (m_look.content == Content::Location && !m_locationValid);
    const int contentWidth = text ? inner : std::min(m_content.width(), inner);
    const QRect partInContent = m_part.isNull() ? QRect() : m_part;
    place(m_content, 0, contentWidth);
    if (!partInContent.isNull())
        m_part = QRect(m_content.topLeft() + partInContent.topLeft(),
                       QSize(std::min(partInContent.width(), contentWidth), partInContent.height()));
    place(m_timeRow, inner - m_timeRow.width(), m_timeRow.width());
    m_height = m_bubble.height() + 2 * kMarginV;
}

int BubbleLayout::buildContent(const QJsonObject &message, int innerMax)
{
    using media_logic::extOf;
    const QFont &base = m_env.font;
    auto setContent = [&](int w, int h, Part part) {
        m_content = QRect(0, 0, w, h);
        if (part != Part::None)
            m_part = QRect(0, 0, w, h);
        m_main = part;
        return h;
    };
    switch (m_look.content) {
    case Content::System:
        return 0;
    case Content::Deleted:
        m_body = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("🚫 This message was deleted")),
                                             fontOf(base, 15, QFont::Normal, true), 0, false);
        m_body->layout(innerMax);
        return setContent(m_body->width(), m_body->height(), Part::None);
    case Content::Text:
        m_body = std::make_unique<TextBlock>(message_kinds::textOf(message), fontOf(base, 16), 0, true);
        m_body->layout(innerMax);
        return setContent(m_body->width(), m_body->height(), Part::None);
    case Content::Sticker: {
        const int side = std::min(kSticker, innerMax);
        return setContent(side, side, Part::None);
    }
    case Content::Photo: {
        const int side = std::min(kThumb, innerMax);
        return setContent(side, side, Part::Photo);
    }
    case Content::Document: {
        const auto doc = message_kinds::parseDocument(m_look.payload);
        const QString ext = extOf(doc.displayName);
        const QString size = media_logic::sizeText(doc.size);
        if (media_logic::isImageExt(ext)) {
            m_docImage = true;
            m_label = size.isEmpty() ? i18n::tr(QStringLiteral("HD"))
                                     : i18n::tr(QStringLiteral("HD · ") + size);
            const int side = std::min(kThumb, innerMax);
            return setContent(side, side, Part::Photo);
        }
        const int w = std::min(kDocWidth, innerMax);
        m_badgeText = media_logic::badgeOf(ext);
        m_docName = std::make_unique<TextBlock>(i18n::tr(doc.displayName), fontOf(base, 14, QFont::Bold), 2, false);
        m_docName->layout(std::max(1, w - 56 - 40));
        int h = 8 + m_docName->height();
        if (!size.isEmpty()) {
            m_docSize = std::make_unique<TextBlock>(i18n::tr(size), fontOf(base, 12), 1, false);
            m_docSize->layout(std::max(1, w - 56 - 40));
            h += 2 + m_docSize->height();
        }
        h = std::max(56, h + 8);
        m_badge = QRect(8, (h - 40) / 2, 40, 40);
        m_docText = QRect(56, (h - (m_docName->height() + (m_docSize ? 2 + m_docSize->height() : 0))) / 2,
                          std::max(1, w - 56 - 40), h);
        m_docIcon = QRect(w - 8 - 24, (h - 24) / 2, 24, 24);
        return setContent(w, h, Part::Document);
    }
    case Content::Audio: {
        return setContent(std::min(kVoiceWidth, innerMax), kVoiceHeight, Part::Play);
    }
    case Content::Video:
        return setContent(std::min(kVideoWidth, innerMax), kVideoHeight, Part::Video);
    case Content::OneTime: {
        const bool opened = message_kinds::isOnceOpened(message);
        m_onceOpened = opened;
        const auto kind = media_logic::onceKindOf(m_look.payload);
        m_onceText = std::make_unique<TextBlock>(i18n::tr(media_logic::onceCardText(m_look.mine, opened, kind)),
                                                 fontOf(base, 14, QFont::Normal, opened), 2, false);
        m_onceText->layout(std::max(1, innerMax - kOnceBadge - 10));
        const int h = std::max(40, m_onceText->height() + 8);
        return setContent(std::min(innerMax, kOnceBadge + 10 + m_onceText->width() + 4), h, Part::Once);
    }
    case Content::Location: {
        const auto point = location_widgets::parseLoc(m_look.payload);
        if (!point) {
            m_body = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("Invalid location")), fontOf(base, 14), 0,
                                                 false);
            m_body->layout(innerMax);
            return setContent(m_body->width(), m_body->height(), Part::None);
        }
        m_locationValid = true;
        const int w = std::min(kLocationWidth, innerMax);
        m_lines[0] = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("Location")), fontOf(base, 14, QFont::Bold),
                                                 1, false);
        m_lines[1] = std::make_unique<TextBlock>(i18n::tr(location_widgets::coordinatesText(*point)),
                                                 fontOf(base, 12), 1, false);
        m_lines[2] = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("Tap to open in maps")), fontOf(base, 12),
                                                 1, false);
        int h = kLocationArea + 6;
        for (auto &line : m_lines) {
            line->layout(w - 16);
            h += line->height() + 2;
        }
        return setContent(w, h + 4, Part::Location);
    }
    }
    return 0;
}

QStringList BubbleLayout::shownTexts() const
{
    QStringList texts;
    for (const TextBlock *block : {m_senderText.get(), m_replyName.get(), m_replyText.get(), m_body.get(),
                                   m_docName.get(), m_docSize.get(), m_onceText.get(), m_lines[0].get(),
                                   m_lines[1].get(), m_lines[2].get(), m_time.get()}) {
        if (block)
            texts << QString(block->shown()).replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
    if (!m_label.isEmpty())
        texts << m_label;
    return texts;
}

QRect BubbleLayout::partRect(Part part) const
{
    switch (part) {
    case Part::None:
        return {};
    case Part::Bubble:
        return bubbleRect();
    case Part::Play:
        return m_main == Part::Play ? visual(voiceGeometry(m_content.width()).play.translated(m_content.topLeft()))
                                    : QRect();
    case Part::Slider:
        return m_main == Part::Play ? visual(voiceGeometry(m_content.width()).track.translated(m_content.topLeft()))
                                    : QRect();
    default:
        return m_main == part ? visual(m_part) : QRect();
    }
}

Hit BubbleLayout::hitTest(QPoint pos) const
{
    if (!bubbleRect().contains(pos))
        return {};
    if (m_look.content == Content::System)
        return {Part::Bubble, 0};
    // Back into logical coordinates (x from the start edge).
    const QPoint at = m_rtl ? QPoint(m_env.width - 1 - pos.x(), pos.y()) : pos;
    if (m_main == Part::Play && m_content.contains(at)) {
        const Hit hit = hitVoiceRow(m_content.width(), at - m_content.topLeft());
        return hit.part == Part::None ? Hit{Part::Bubble, 0} : hit;
    }
    if (m_main != Part::None && m_part.contains(at))
        return {m_main, 0};
    return {Part::Bubble, 0};
}

void BubbleLayout::paint(QPainter *p, const QRect &row, const MediaView &media, bool focused) const
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, m_look.mine);
    const QPoint origin = row.topLeft();
    const Qt::LayoutDirection dir = m_env.direction;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect bubble = bubbleRect().translated(origin);

    if (m_look.content == Content::System) {
        p->setPen(Qt::NoPen);
        p->setBrush(c.system);
        p->drawRoundedRect(QRectF(bubble), 8, 8);
        m_body->draw(p, QRect(bubble.x() + 12, bubble.y() + 5, bubble.width() - 24, bubble.height() - 10), dir,
                     c.grey);
    } else {
        if (m_look.background) {
            p->setPen(Qt::NoPen);
            p->setBrush(c.bubble);
            p->drawRoundedRect(QRectF(bubble), kRadius, kRadius);
        }
        if (m_senderText)
            m_senderText->draw(p, visual(m_sender).translated(origin), dir, c.green);
        if (!m_delMark.isNull())
            drawIcon(p, visual(m_delMark).translated(origin), QStringLiteral("delete"), kRed);
        if (m_look.replyBox) {
            const QRect box = visual(m_reply).translated(origin);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(box), 6, 6);
            p->fillPath(clip, c.shade);
            p->save();
            p->setClipPath(clip);
            const QRect bar = visual(QRect(m_reply.x(), m_reply.y(), 3, m_reply.height())).translated(origin);
            p->fillRect(bar, c.green);
            p->restore();
            const QRect inner = visual(m_reply.adjusted(10, 5, -6, -5)).translated(origin);
            m_replyName->draw(p, QRect(inner.x(), inner.y(), inner.width(), m_replyName->height()), dir, c.green);
            m_replyText->draw(p,
                              QRect(inner.x(), inner.y() + m_replyName->height() + 1, inner.width(),
                                    m_replyText->height()),
                              dir, c.grey);
        }
        paintContent(p, origin, media);
        paintTimeRow(p, origin);
    }
    if (focused) {
        QPen pen(theme.scheme.primary, 2);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(bubble).adjusted(-2, -2, 2, 2), kRadius + 2, kRadius + 2);
    }
    p->restore();
}

void BubbleLayout::paintTimeRow(QPainter *p, const QPoint &origin) const
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, m_look.mine);
    const bool ticks = m_look.ticks != message_kinds::Ticks::None;
    // Logical: the time, then the ticks at the end side.
    const QRect timeBox(m_timeRow.x(), m_timeRow.y() + (m_timeRow.height() - m_time->height()) / 2, m_time->width(),
                        m_time->height());
    m_time->draw(p, visual(timeBox).translated(origin), m_env.direction, c.grey);
    if (ticks) {
        const QRect tick(m_timeRow.right() + 1 - kTick, m_timeRow.y() + (m_timeRow.height() - kTick) / 2, kTick, kTick);
        const bool single = m_look.ticks == message_kinds::Ticks::Single;
        const QColor colour = m_look.ticks == message_kinds::Ticks::DoubleRead ? kBlue : c.grey;
        drawIcon(p, visual(tick).translated(origin), single ? QStringLiteral("check") : QStringLiteral("done_all"),
                 colour);
    }
}

void BubbleLayout::paintContent(QPainter *p, const QPoint &origin, const MediaView &media) const
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, m_look.mine);
    const Qt::LayoutDirection dir = m_env.direction;
    const QRect content = visual(m_content).translated(origin);
    auto inContent = [&](const QRect &r) { return visual(r.translated(m_content.topLeft())).translated(origin); };

    auto pictureBox = [&](const QRect &box, bool cover) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 10, 10);
        p->save();
        p->setClipPath(clip);
        if (media.picture == MediaView::Picture::Ready) {
            if (cover)
                p->fillRect(box, c.placeholder);
            drawPicture(p, box, media.image, cover);
        } else {
            if (cover)
                p->fillRect(box, c.placeholder);
            const QRect mark(box.center().x() - 18, box.center().y() - 18, 36, 36);
            if (media.picture == MediaView::Picture::Loading)
                paintSpinner(p, QRectF(mark.adjusted(6, 6, -6, -6)), c.grey, media.spin);
            else if (cover)
                drawIcon(p, mark, QStringLiteral("broken_image"), c.grey);
        }
        p->restore();
    };

    switch (m_look.content) {
    case Content::System:
        break;
    case Content::Deleted:
        m_body->draw(p, content, dir, c.grey);
        break;
    case Content::Text:
        m_body->draw(p, content, dir, c.text);
        break;
    case Content::Sticker:
        pictureBox(content, false);
        if (media.picture == MediaView::Picture::Failed) {
            TextBlock failed(i18n::tr(QStringLiteral("Could not load the sticker")), fontOf(m_env.font, 13), 0, false);
            failed.layout(content.width());
            failed.draw(p,
                        QRect(content.x(), content.y() + (content.height() - failed.height()) / 2, content.width(),
                              failed.height()),
                        dir, c.grey);
        }
        break;
    case Content::Photo:
        pictureBox(content, true);
        break;
    case Content::Document: {
        if (m_docImage) {
            pictureBox(content, true);
            const QFont chipFont = fontOf(m_env.font, 11, QFont::DemiBold);
            const QFontMetricsF fm(chipFont);
            const int w = std::min(content.width() - 12, static_cast<int>(std::ceil(fm.horizontalAdvance(m_label))) + 12);
            const int h = static_cast<int>(std::ceil(fm.height())) + 4;
            const QRect chip = inContent(QRect(6, m_content.height() - 6 - h, w, h));
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 150));
            p->drawRoundedRect(QRectF(chip), 8, 8);
            p->setFont(chipFont);
            p->setPen(Qt::white);
            p->setLayoutDirection(m_label.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            p->drawText(chip, Qt::AlignCenter, fm.elidedText(m_label, Qt::ElideRight, chip.width() - 8));
            break;
        }
        p->setPen(Qt::NoPen);
        p->setBrush(c.shade);
        p->drawRoundedRect(QRectF(content), 10, 10);
        const QRect badge = inContent(m_badge);
        p->setBrush(kGreen);
        p->drawRoundedRect(QRectF(badge), 8, 8);
        p->setFont(fontOf(m_env.font, 11, QFont::Bold));
        p->setPen(Qt::white);
        p->drawText(badge, Qt::AlignCenter, m_badgeText);
        const QRect text = inContent(m_docText);
        m_docName->draw(p, QRect(text.x(), text.y(), text.width(), m_docName->height()), dir, c.text);
        if (m_docSize)
            m_docSize->draw(p, QRect(text.x(), text.y() + m_docName->height() + 2, text.width(), m_docSize->height()),
                            dir, c.grey);
        drawIcon(p, inContent(m_docIcon), QStringLiteral("download"), c.grey);
        break;
    }
    case Content::Audio:
        paintVoiceRow(p, content, media, dir, m_env.font);
        break;
    case Content::Video: {
        p->setPen(Qt::NoPen);
        p->setBrush(c.video);
        p->drawRoundedRect(QRectF(content), 10, 10);
        const QRect circle(content.center().x() - 24, content.center().y() - 34, 48, 48);
        p->setBrush(QColor(255, 255, 255, 40));
        p->drawEllipse(QRectF(circle));
        drawIcon(p, circle.adjusted(10, 10, -10, -10), QStringLiteral("play"), Qt::white);
        p->setFont(fontOf(m_env.font, 14, QFont::DemiBold));
        p->setPen(Qt::white);
        p->setLayoutDirection(dir);
        p->drawText(QRect(content.x(), circle.bottom() + 6, content.width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                    i18n::tr(QStringLiteral("Video")));
        break;
    }
    case Content::OneTime: {
        const bool isOpened = m_onceOpened;
        const QRect badge = inContent(QRect(0, (m_content.height() - kOnceBadge) / 2, kOnceBadge, kOnceBadge));
        p->setPen(Qt::NoPen);
        p->setBrush(isOpened ? c.grey : kGreen);
        p->drawEllipse(QRectF(badge));
        if (media.onceBusy) {
            paintSpinner(p, QRectF(badge.adjusted(9, 9, -9, -9)), Qt::white, media.spin);
        } else {
            QString icon = QStringLiteral("lock_open");
            if (!isOpened) {
                switch (media_logic::onceKindOf(m_look.payload)) {
                case media_logic::OnceKind::Photo:
                    icon = QStringLiteral("camera");
                    break;
                case media_logic::OnceKind::Video:
                    icon = QStringLiteral("videocam");
                    break;
                case media_logic::OnceKind::Voice:
                    icon = QStringLiteral("mic");
                    break;
                }
            }
            drawIcon(p, badge.adjusted(8, 8, -8, -8), icon, Qt::white);
        }
        const QRect text = inContent(QRect(kOnceBadge + 10, (m_content.height() - m_onceText->height()) / 2,
                                           m_content.width() - kOnceBadge - 10, m_onceText->height()));
        m_onceText->draw(p, text, dir, isOpened ? c.grey : c.text);
        break;
    }
    case Content::Location: {
        if (!m_locationValid) {
            m_body->draw(p, content, dir, c.grey);
            break;
        }
        QPainterPath clip;
        clip.addRoundedRect(QRectF(content), 10, 10);
        p->save();
        p->setClipPath(clip);
        p->fillRect(content, c.shade);
        p->fillRect(QRect(content.x(), content.y(), content.width(), kLocationArea), c.locationArea);
        p->restore();
        drawIcon(p, QRect(content.center().x() - 22, content.y() + kLocationArea / 2 - 22, 44, 44),
                 QStringLiteral("location"), kRed);
        int y = kLocationArea + 6;
        const QColor colours[3] = {c.text, c.grey, c.link};
        for (int i = 0; i < 3; ++i) {
            m_lines[i]->draw(p, inContent(QRect(8, y, m_content.width() - 16, m_lines[i]->height())), dir, colours[i]);
            y += m_lines[i]->height() + 2;
        }
        break;
    }
    }
}

} // namespace bubble_paint

/*
 * Shows one voice message as a row with a play part and a slider drawn by bubble_paint, backed by
 * a VoiceState that plays the given address. The state's changed signal refreshes the accessible
 * name and the painting, and its failed signal shows a bottom message while the bubble is visible.
 * Clicks are mapped to the row's logical coordinates and hit-tested into a press or a seek, while
 * keys press and seek in 5 second steps. ofBytes writes in-memory audio to a temporary file that
 * the bubble owns.
 */
#include "chat/voice_bubble.h"

#include "chat/bubble_painter.h"
#include "chat/media_logic.h"
#include "chat/message_media.h"
#include "core/i18n.h"

#include "toolkit/accessibility.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryFile>

namespace {
constexpr int kWidth = 230;
constexpr qint64 kKeyStepMs = 5000;
} // namespace

VoiceBubble::VoiceBubble(const QUrl &url, QWidget *parent)
    : QWidget(parent), m_state(new VoiceState(url, this))
{
    setObjectName(QStringLiteral("voiceBubble"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    tk::setAccessibleRole(this, QAccessible::Button); // Space plays and pauses
    // The accessibility press action does the same as a click on the play part.
    tk::setAccessiblePress(this, [this] { m_state->press(); });
    connect(m_state, &VoiceState::changed, this, [this] {
        updateName();
        update();
    });
    connect(m_state, &VoiceState::failed, this, &VoiceBubble::onFailed);
    updateName();
}

VoiceBubble *VoiceBubble::ofBytes(const QByteArray &bytes, QWidget *parent)
{
    // The player reads files and addresses only: the bytes go to a file only this user can
    // read, removed with the widget.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/palvo_voice_XXXXXX"));
    QUrl source;
    // The address is set only when every step worked: the bytes are not empty and all of them were
    // written and flushed. Otherwise the bubble gets an empty URL.
    if (!bytes.isEmpty() && file->open() && file->write(bytes) == bytes.size() && file->flush()) {
        source = QUrl::fromLocalFile(file->fileName());
        // Closing leaves the file on disk; QTemporaryFile removes it when the object is destroyed,
        // which happens with the bubble.
        file->close();
    }
    auto *bubble = new VoiceBubble(source, parent);
    // The file is handed over after construction, so the state already holds its address by then.
    bubble->m_file = std::move(file);
    return bubble;
}

VoiceBubble::~VoiceBubble()
{
    // The player goes before its file.
    delete m_state;
    m_state = nullptr;
}

QSize VoiceBubble::sizeHint() const
{
    return {kWidth, bubble_paint::kVoiceHeight};
}

void VoiceBubble::updateName()
{
    // Recomputed on every changed signal, so the name carries the current clock text.
    const qint64 shown =
        media_logic::shownTimeMs(m_state->playing(), m_state->position(), m_state->duration());
    setAccessibleName(i18n::tr(QStringLiteral("Voice message")) + QStringLiteral(", ") +
                      media_logic::clockText(shown));
}

void VoiceBubble::onFailed()
{
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not play the audio")), 4000);
}

void VoiceBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    bubble_paint::MediaView media;
    media.playing = m_state->playing();
    media.position = m_state->position();
    media.duration = m_state->duration();
    // The row is centred vertically when the widget is taller than kVoiceHeight; mousePressEvent
    // subtracts the same offset.
    const QRect box(0, (height() - bubble_paint::kVoiceHeight) / 2, width(), bubble_paint::kVoiceHeight);
    bubble_paint::paintVoiceRow(&p, box, media, layoutDirection(), font());
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tk::currentTheme().scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void VoiceBubble::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint() - QPoint(0, (height() - bubble_paint::kVoiceHeight) / 2);
    // In right-to-left the row is drawn mirrored, so x is mirrored back before hit-testing: with a
    // width of 230, a click at x 10 is tested as 219.
    const QPoint logical =
        layoutDirection() == Qt::RightToLeft ? QPoint(width() - 1 - pos.x(), pos.y()) : pos;
    const auto hit = bubble_paint::hitVoiceRow(width(), logical);
    if (hit.part == bubble_paint::Part::Play)
        m_state->press();
    else if (hit.part == bubble_paint::Part::Slider)
        m_state->seek(static_cast<qint64>(hit.fraction * media_logic::sliderMaximum(m_state->duration())));
}

void VoiceBubble::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: m_state->press(); break;
    // Left seeks back in left-to-right and forward in right-to-left, matching the mirrored slider.
    // At 12000 ms, Left in left-to-right seeks to 7000.
    case Qt::Key_Left: m_state->seek(m_state->position() + (rtl ? kKeyStepMs : -kKeyStepMs)); break;
    case Qt::Key_Right: m_state->seek(m_state->position() + (rtl ? -kKeyStepMs : kKeyStepMs)); break;
    case Qt::Key_Home: m_state->seek(0); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

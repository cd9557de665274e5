/*
 * Draws one status item and turns mouse presses into the viewer's pause, resume and step
 * callbacks. setItem resets the per-item state, chooses by the item's kind which child is visible
 * (the scroll area for text, the play panel for video, the spinner and then the painted image for
 * photos) and lays them out with place(). Photos come through the shared ImageLoader, whose
 * callback stores the decoded image and repaints; paintEvent fills the background and letterboxes
 * that image. The owner sets the callbacks; each is checked before it is called, so unset ones are
 * ignored.
 */
#include "status/status_stage.h"

#include "core/i18n.h"
#include "core/json_body.h"
#include "status/status_logic.h"
#include "widgets/image_loader.h"
#include "widgets/spinner.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A press held longer than this only paused the viewer: its release moves nowhere.
constexpr qint64 kTapMs = 350;
constexpr int kTextPadding = 32;
// Photos are decoded for at most this box; painting fits them to the stage.
constexpr int kPictureSide = 1600;

} // namespace

StatusStage::StatusStage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusStage"));
    // paintEvent fills the whole rectangle every time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_textArea = new QScrollArea(this);
    m_textArea->setObjectName(QStringLiteral("statusTextArea"));
    m_textArea->setFrameShape(QFrame::NoFrame);
    m_textArea->setWidgetResizable(true);
    // The scroll area, its inner widgets and the holder are transparent so the post colour that
    // the stage paints shows behind the text.
    m_textArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_textArea->viewport()->setAutoFillBackground(false);
    m_textArea->setFocusPolicy(Qt::NoFocus);
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    m_text = new Text(QString(), holder);
    m_text->setObjectName(QStringLiteral("statusText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    // The stretches above and below centre a short text vertically; a long text outgrows the
    // viewport and scrolls instead.
    box->addStretch(1);
    box->addWidget(m_text);
    box->addStretch(1);
    m_textArea->setWidget(holder);

    m_video = new QWidget(this);
    auto *vbox = new QVBoxLayout(m_video);
    vbox->setAlignment(Qt::AlignCenter);
    m_play = new QToolButton(m_video);
    m_play->setObjectName(QStringLiteral("playVideo"));
    m_play->setIcon(tk::icon(QStringLiteral("play"), QColor(Qt::white)));
    m_play->setIconSize(QSize(72, 72));
    m_play->setAutoRaise(true);
    m_play->setCursor(Qt::PointingHandCursor);
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,90); border-radius: 48px; padding: 12px; }"
                                         "QToolButton:focus { border: 2px solid white; }"));
    onLanguageChange(m_play, [this] { tk::setTip(m_play, i18n::tr(QStringLiteral("Tap to play video"))); });
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (onPlay)
            onPlay();
    });
    vbox->addWidget(m_play, 0, Qt::AlignHCenter);
    // The label is mouse-transparent (below), so only the button itself opens the video.
    m_playLabel = new Text(QStringLiteral("Tap to play video"), m_video);
    m_playLabel->setAlignment(Qt::AlignCenter);
    m_playLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,220); font-size: 16px;"));
    vbox->addWidget(m_playLabel);

    m_failedLabel = new Text(QStringLiteral("Could not load the image"), this);
    m_failedLabel->setObjectName(QStringLiteral("pictureFailed"));
    m_failedLabel->setAlignment(Qt::AlignCenter);
    m_failedLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,220); font-size: 15px;"));
    m_spinner = new Spinner(40, this);
    m_spinner->setColour(Qt::white);

    m_caption = new Text(QString(), this);
    m_caption->setObjectName(QStringLiteral("statusCaption"));
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(
        QStringLiteral("background: rgba(0,0,0,140); color: white; font-size: 16px; padding: 12px 16px;"));

    // The text and labels let presses through to the stage's tap zones.
    for (QWidget *w : {static_cast<QWidget *>(m_text), static_cast<QWidget *>(m_playLabel),
                       static_cast<QWidget *>(m_failedLabel), static_cast<QWidget *>(m_caption)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty item shows plain black: no text, no play panel, no spinner and no caption.
    setItem({});
}

void StatusStage::setItem(const QJsonObject &item)
{
    m_item = item;
    m_image = QImage();
    m_failed = false;
    // Cancels a pending load for the previous item so its late callback cannot put an old photo on
    // the new item.
    ImageLoader::instance()->cancel(this);
    const QString kind = item.value(QStringLiteral("kind")).toString();
    const bool text = kind == QLatin1String("text");
    const bool photo = kind == QLatin1String("img");
    // Only text posts use their bg colour, and a missing or malformed one falls back to kDefaultBg
    // through hexColour; photos and videos sit on black.
    m_background = text ? status_logic::hexColour(item.value(QStringLiteral("bg")).toString()) : QColor(Qt::black);
    m_textArea->setVisible(text);
    // Any non-empty item whose kind is neither text nor img, including a missing or unknown kind,
    // shows the play panel.
    m_video->setVisible(!item.isEmpty() && !text && !photo);
    m_failedLabel->hide();
    m_spinner->setVisible(photo);
    if (text) {
        const status_logic::TextStyle style = status_logic::styleFromJson(item.value(QStringLiteral("style")).toString());
        m_text->setFont(status_logic::fontOf(style));
        QPalette pal = m_text->palette();
        pal.setColor(QPalette::WindowText, style.colour);
        m_text->setPalette(pal);
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(style.colour.name()));
        m_text->setData(json_body::asText(item.value(QStringLiteral("content"))));
        // Each new text starts scrolled to the top, not where a previous long text was left.
        m_textArea->verticalScrollBar()->setValue(0);
    }
    const QJsonValue caption = item.value(QStringLiteral("caption"));
    // Captions belong to photos and videos only; a non-string or empty caption hides the band.
    const bool hasCaption = !text && caption.isString() && !caption.toString().isEmpty();
    m_caption->setData(hasCaption ? caption.toString() : QString());
    m_caption->setVisible(hasCaption);
    if (photo)
        loadPicture();
    place();
    update();
}

void StatusStage::setBottomInset(int pixels)
{
    m_bottomInset = pixels;
    place();
}

void StatusStage::loadPicture()
{
    const QString content = json_body::asText(m_item.value(QStringLiteral("content")));
    const qreal ratio = devicePixelRatioF();
    // The box is in device pixels: at a ratio of 2 a photo is decoded to fit 3200 by 3200, so it
    // stays sharp on dense screens.
    const QSize box = QSize(kPictureSide, kPictureSide) * ratio;
    // At once when the loader holds it (the next photo shows within the frame).
    ImageLoader::instance()->load(ImageRequest{content, box, Qt::KeepAspectRatio}, this, [this](const QImage &image) {
        m_spinner->hide();
        m_image = image;
        // A null image from the loader counts as a failure and shows the failure label in place of
        // the picture.
        m_failed = image.isNull();
        m_failedLabel->setVisible(m_failed);
        update();
    });
}

void StatusStage::place()
{
    const QRect area = rect();
    // The text area starts 72 pixels down and ends above the bottom inset; the play panel and the
    // failure label cover the whole stage.
    m_textArea->setGeometry(area.adjusted(0, 72, 0, -m_bottomInset));
    m_video->setGeometry(area);
    m_failedLabel->setGeometry(area);
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(area.center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
    // Only a visible caption is placed; setItem sets its visibility before calling place, so a new
    // caption is measured for the current width and sits directly above the inset.
    if (m_caption->isVisible()) {
        const int h = m_caption->heightForWidth(width());
        m_caption->setGeometry(0, height() - m_bottomInset - h, width(), h);
    }
}

void StatusStage::resizeEvent(QResizeEvent *)
{
    place();
}

void StatusStage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales the image up or down to the largest size that fits with its aspect kept, then centres
    // it. Example: a 1000x500 image on a 400x800 stage is drawn 400x200 at y 300.
    const QSizeF shown = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.drawImage(target, m_image);
}

void StatusStage::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class and neither pause nor record a press.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressedAt = QDateTime::currentMSecsSinceEpoch();
    if (onPress)
        onPress();
}

void StatusStage::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no left press recorded is passed on, so onRelease only follows a press that
    // the stage took and reported through onPress.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // Example: a release 300 ms after the press is a tap; one after 400 ms only paused, so just
    // onRelease runs.
    const bool tap = QDateTime::currentMSecsSinceEpoch() - m_pressedAt <= kTapMs;
    // The third is measured from the left edge in any layout direction: on a 600-pixel stage, x
    // below 200 counts as left.
    const bool left = event->position().x() < width() / 3.0;
    // onRelease runs before onTap, so the viewer resumes before it is asked to step.
    if (onRelease)
        onRelease();
    if (tap && onTap)
        onTap(left);
}

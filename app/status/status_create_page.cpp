/*
 * Holds the "Add status" chooser and the page that previews and posts a photo or video. Text hands
 * over to TextStatusPage through status_add::afterPost. Photo first asks for a quality, then picks
 * and checks the size. Video checks its length before reading it and again after. Both then push
 * MediaPreviewPage. A tk::guard is re-tested after every await, because the page can close while a
 * dialog or picker is open. A pushed page that closes with true makes closeWithPost close this
 * page with true too, so the opener's reload runs. MediaPreviewPage uploads the bytes, then posts
 * a body naming the stored file.
 */
#include "status/status_create_page.h"

#include "core/i18n.h"
#include "core/media_pick.h"
#include "status/status_add.h"
#include "status/status_api.h"
#include "status/status_logic.h"
#include "status/status_pick.h"
#include "status/text_status_page.h"
#include "widgets/page_frame.h"
#include "widgets/spinner.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The width and quality limits apply only to Standard quality; HD sends the photo without them.
constexpr int kMaxWidth = media_pick::kStandardWidth;
constexpr int kQuality = media_pick::kStandardQuality;
// Caps the decoded preview so a large photo is not kept at full size in memory; the bytes sent
// stay untouched.
constexpr int kPreviewSide = 1600;

// One flat, left-aligned row of the chooser: a green icon and a translated label, re-translated on
// each language change.
QPushButton *choiceRow(const QString &icon, const QString &label, const QString &objectName, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setIcon(tk::icon(icon, QColor(0xFF19A35B)));
    row->setIconSize(QSize(26, 26));
    row->setMinimumHeight(56);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 16px; font-size: 16px; border: none;"
                                      " border-radius: 10px; } QPushButton:hover { background: rgba(127,127,127,30); }"));
    // The blanks only space the label from the icon: a screen reader reads the label alone.
    onLanguageChange(row, [row, label] {
        row->setText(QStringLiteral("   ") + i18n::tr(label));
        row->setAccessibleName(i18n::tr(label));
    });
    return row;
}

QImage decodePreview(const QByteArray &bytes)
{
    // fromData gives a null image when the bytes cannot be decoded; it is returned as is, and
    // showPicture then draws nothing.
    QImage image = QImage::fromData(bytes);
    // Only an image larger than 1600 on some side is shrunk, keeping its shape: 4000x3000 becomes
    // 1600x1200, while 1200x900 is left alone.
    if (!image.isNull() && (image.width() > kPreviewSide || image.height() > kPreviewSide))
        image = image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

StatusCreatePage::StatusCreatePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusCreatePage"));
    const PageFrame frame = buildPageFrame(this, QStringLiteral("Add status"));
    const CentredColumn body = buildCentredColumn(frame.scroll, 560);
    body.layout->setSpacing(4);
    auto *textRow = choiceRow(QStringLiteral("text_fields"), QStringLiteral("Text"), QStringLiteral("addText"), body.column);
    auto *photoRow = choiceRow(QStringLiteral("image"), QStringLiteral("Photo"), QStringLiteral("addPhoto"), body.column);
    auto *videoRow = choiceRow(QStringLiteral("videocam"), QStringLiteral("Video"), QStringLiteral("addVideo"), body.column);
    connect(textRow, &QPushButton::clicked, this, [this] { text(); });
    connect(photoRow, &QPushButton::clicked, this, [this] { choose(false); });
    connect(videoRow, &QPushButton::clicked, this, [this] { choose(true); });
    for (QPushButton *row : {textRow, photoRow, videoRow})
        body.layout->addWidget(row);
    body.layout->addStretch(1);
}

void StatusCreatePage::closeWithPost()
{
    // Closes only while the page is still open on a navigator, so a second call after the page has
    // gone does nothing.
    if (tk::Navigator *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->close(this, QVariant(true));
}

QCoro::Task<> StatusCreatePage::text()
{
    // TextStatusPage is pushed over this page; once it posts, this page also closes with true,
    // passing the post on to the chooser's opener.
    return status_add::afterPost(this, new TextStatusPage, [this] { closeWithPost(); });
}

QCoro::Task<> StatusCreatePage::choose(bool isVideo)
{
    // The chooser offers no camera: the gallery is the only source.
    if (isVideo)
        co_await video();
    else
        co_await photo();
}

// Built outside the coroutine: braced lists inside a coroutine body trip GCC 12.
static tk::DialogSpec qualitySpec()
{
    // The second argument of each action is the value askQuality reads back: false for Standard,
    // true for HD.
    return tk::dialogSpec(i18n::tr(QStringLiteral("Choose quality")), QStringLiteral("qualityDialog"),
                          {tk::dialogAction(i18n::tr(QStringLiteral("Standard (smaller, sends faster)")),
                                            false, QStringLiteral("qualityStandard")),
                           tk::dialogAction(i18n::tr(QStringLiteral("HD (original quality)")), true,
                                            QStringLiteral("qualityHd"))});
}

QCoro::Task<std::optional<bool>> StatusCreatePage::askQuality()
{
    const tk::Result answer = co_await tk::showDialog(this, qualitySpec());
    // An empty answer means the dialog was dismissed, so the caller stops without picking.
    if (!answer)
        co_return std::nullopt;
    co_return answer->toBool();
}

QCoro::Task<> StatusCreatePage::photo()
{
    // Every await below can outlive the page, so self is tested before this is touched again.
    auto self = tk::guard(this);
    const std::optional<bool> hd = co_await askQuality();
    if (!self || !hd)
        co_return;
    const status_pick::Picked picked =
        co_await status_pick::picker().pickPhoto(this, *hd ? std::nullopt : std::optional(kMaxWidth),
                                                 *hd ? std::nullopt : std::optional(kQuality));
    if (!self || picked.outcome == status_pick::Picked::Outcome::Cancelled)
        co_return;
    if (picked.outcome == status_pick::Picked::Outcome::Failed) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not open the camera (is permission granted?)")));
        co_return;
    }
    // The size is checked on the bytes as they come back from the picker.
    if (picked.bytes.size() > status_logic::kMaxPhotoBytes) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Image is too large (must be under 25 MB)")));
        co_return;
    }
    // The extension comes from the picked name, with "jpg" when it has no dot: "IMG_1.PNG" gives
    // "png".
    co_await preview(picked.bytes, status_logic::extensionOf(picked.name, QStringLiteral("jpg")), QStringLiteral("img"));
}

QCoro::Task<> StatusCreatePage::video()
{
    auto self = tk::guard(this);
    const status_pick::Picked picked = co_await status_pick::picker().pickVideo(this);
    if (!self || picked.outcome == status_pick::Picked::Outcome::Cancelled)
        co_return;
    if (picked.outcome == status_pick::Picked::Outcome::Failed) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not open the camera (is permission granted?)")));
        co_return;
    }
    // Measured before it is read: a file of gigabytes is refused without loading it.
    if (picked.length > status_logic::kMaxVideoBytes) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("File is too large (must be under 60 MB)")));
        co_return;
    }
    // "clip.MOV" gives "mov"; a name without a dot gives "mp4".
    const QString ext = status_logic::extensionOf(picked.name, QStringLiteral("mp4"));
    const std::optional<QByteArray> bytes = co_await status_pick::picker().readFile(picked.path);
    if (!self)
        co_return;
    // The read bytes are checked against the same limit again; a failed read shows the failure
    // message instead of the size message.
    if (!bytes || bytes->size() > status_logic::kMaxVideoBytes) {
        tk::showBottomMessage(this, i18n::tr(bytes ? QStringLiteral("File is too large (must be under 60 MB)")
                                                   : QStringLiteral("Could not open the camera (is permission granted?)")));
        co_return;
    }
    co_await preview(*bytes, ext, QStringLiteral("vid"));
}

QCoro::Task<> StatusCreatePage::preview(QByteArray bytes, QString ext, QString kind)
{
    auto self = tk::guard(this);
    tk::Navigator *nav = tk::Navigator::of(this);
    // The preview is pushed only while this page is still open on a navigator.
    if (!nav || !tk::Navigator::isOpen(this))
        co_return;
    // pushFor waits until the preview closes; only a successful post closes it with true.
    const std::optional<bool> posted =
        co_await nav->pushFor<bool>(new MediaPreviewPage(std::move(bytes), std::move(ext), std::move(kind)));
    if (self && posted && *posted)
        closeWithPost();
}

MediaPreviewPage::MediaPreviewPage(QByteArray bytes, QString ext, QString kind, QWidget *parent)
    : QWidget(parent), m_bytes(std::move(bytes)), m_ext(std::move(ext)), m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("mediaPreviewPage"));
    // With autoFillBackground set, the palette's black Window colour paints the whole page.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Preview")), this);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("Preview"))); });
    col->addWidget(bar);

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("previewPicture"));
    m_view->setAlignment(Qt::AlignCenter);
    // With an Ignored size policy and a 1x1 minimum, a set pixmap never makes the label grow: its
    // size comes from the layout alone, and showPicture fits the picture to that size.
    m_view->setMinimumSize(1, 1);
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    col->addWidget(m_view, 1);
    if (m_kind == QLatin1String("img")) {
        // Decoded on a worker; the watcher goes with the page, so nothing lands after it.
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            // A null result leaves the view empty, because showPicture returns early on a null
            // image.
            m_picture = watcher->result();
            watcher->deleteLater();
            showPicture();
        });
        watcher->setFuture(QtConcurrent::run(decodePreview, m_bytes));
    } else {
        // A video is not decoded: a grey camera icon stands in, with an accessible name for screen
        // readers.
        m_view->setPixmap(tk::icon(QStringLiteral("videocam"), QColor(0xFFBDBDBD)).pixmap(QSize(120, 120)));
        m_view->setAccessibleName(i18n::tr(QStringLiteral("Video")));
    }

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("previewBar"));
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(12, 10, 12, 12);
    row->setSpacing(8);
    m_caption = new QLineEdit(bottom);
    m_caption->setObjectName(QStringLiteral("captionField"));
    m_caption->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,30); border: 1px solid "
                                            "rgba(255,255,255,60); border-radius: 22px; padding: 10px 16px; font-size: 15px; }"
                                            "QLineEdit:focus { border: 2px solid white; }"));
    QPalette fieldPal = m_caption->palette();
    fieldPal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 160));
    m_caption->setPalette(fieldPal);
    onLanguageChange(m_caption, [this] {
        m_caption->setPlaceholderText(i18n::tr(QStringLiteral("Add a caption...")));
        m_caption->setAccessibleName(i18n::tr(QStringLiteral("Add a caption...")));
    });
    connect(m_caption, &QLineEdit::returnPressed, this, [this] {
        // Enter posts only when no post is running; post also checks this flag itself.
        if (!m_posting)
            post();
    });
    row->addWidget(m_caption, 1);
    m_send = new QToolButton(bottom);
    m_send->setObjectName(QStringLiteral("postMedia"));
    m_send->setIcon(tk::icon(QStringLiteral("send"), QColor(Qt::white)));
    m_send->setIconSize(QSize(22, 22));
    m_send->setFixedSize(46, 46);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QToolButton { background: #19A35B; border: none; border-radius: 23px; }"
                                         "QToolButton:focus { border: 2px solid white; }"));
    onLanguageChange(m_send, [this] { tk::setTip(m_send, i18n::tr(QStringLiteral("Post status"))); });
    connect(m_send, &QToolButton::clicked, this, [this] { post(); });
    row->addWidget(m_send);
    m_spinner = new Spinner(28, bottom);
    m_spinner->setObjectName(QStringLiteral("postingSpinner"));
    m_spinner->setColour(Qt::white);
    m_spinner->hide();
    row->addWidget(m_spinner);
    col->addWidget(bottom);
    tk::setFirstFocus(m_caption);
}

void MediaPreviewPage::showPicture()
{
    if (m_picture.isNull())
        return;
    // The picture is scaled in device pixels, then tagged with the ratio. A 400x300 label at ratio
    // 2 gets an image that fits 800x600, drawn at 400x300 logical size.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        m_picture.scaled(m_view->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_view->setPixmap(pixmap);
}

void MediaPreviewPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture is refitted after every resize from m_picture, not from the shown pixmap.
    // Shrinking and then growing the page therefore loses no detail.
    showPicture();
}

void MediaPreviewPage::setPosting(bool on)
{
    // While posting, the spinner takes the send button's place, so the button cannot be clicked
    // again.
    m_posting = on;
    m_send->setVisible(!on);
    m_spinner->setVisible(on);
}

QCoro::Task<> MediaPreviewPage::post()
{
    auto self = tk::guard(this);
    // A post already running makes this call a no-op.
    if (m_posting)
        co_return;
    setPosting(true);
    // The caption is read before the first await, so edits made during the upload are not sent.
    const QString caption = m_caption->text().trimmed();
    bool ok = false;
    // The upload comes first: only a stored name lets the post body be built.
    const std::optional<QString> name = co_await status_api::uploadStatus(m_bytes, m_ext);
    if (!self)
        co_return;
    if (name) {
        ok = co_await status_api::postStatus(status_api::mediaBody(m_kind, *name, caption));
        if (!self)
            co_return;
    }
    // ok stays false when either the upload or the post failed. The button then comes back with a
    // message, so the user can try again.
    if (ok) {
        if (tk::Navigator *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this, QVariant(true));
        co_return;
    }
    setPosting(false);
    tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not post the status")));
}

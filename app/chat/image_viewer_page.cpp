/*
 * Shows one picture full-page on black. A private constructor builds an app bar, with a download
 * button only when a download address is given, over a stack of three pages: a spinner, a
 * PanZoomView and a failure text. The public constructor fetches by address through ImageLoader,
 * while ofBytes decodes in-memory bytes on a worker thread. Both paths end in show(), which
 * switches the stack and sets m_state. Until show() runs, the stack stays on the spinner (its
 * first page) and the state stays Loading.
 */
#include "chat/image_viewer_page.h"

#include "chat/pan_zoom_view.h"
#include "core/i18n.h"
#include "core/links.h"
#include "widgets/image_loader.h"
#include "widgets/spinner.h"
#include "widgets/text.h"

#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QFutureWatcher>
#include <QImage>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

// Builds the widgets only; the two public ways in decide where the picture comes from and call
// show().
ImageViewerPage::ImageViewerPage(QWidget *parent, const QString &url, const QString &downloadUrl)
    : QWidget(parent), m_url(url), m_downloadUrl(downloadUrl)
{
    setObjectName(QStringLiteral("imageViewerPage"));
    // Auto-fill with a black Window colour makes the page background black whatever the theme.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(QString(), this);
    // The viewer is black in both themes.
    bar->setStyleSheet(QStringLiteral("#appBar { background: black; }"));
    if (!downloadUrl.isEmpty()) {
        m_download = new QToolButton(bar);
        m_download->setObjectName(QStringLiteral("downloadOriginal"));
        tk::setRole(m_download, "appBarButton");
        m_download->setCursor(Qt::PointingHandCursor);
        tk::bindIcon(m_download, QStringLiteral("download"), QColor(Qt::white));
        onLanguageChange(m_download, [button = m_download] {
            button->setToolTip(i18n::tr(QStringLiteral("Download / open original")));
            button->setAccessibleName(button->toolTip());
        });
        // The address is read from m_downloadUrl at click time and handed to links::open as a
        // QUrl.
        connect(m_download, &QToolButton::clicked, this, [this] { links::open(QUrl(m_downloadUrl)); });
        bar->addWidget(m_download);
    }
    column->addWidget(bar);

    m_stack = new QStackedWidget(this);
    auto *waiting = new QWidget(m_stack);
    auto *waitingLayout = new QVBoxLayout(waiting);
    m_spinner = new Spinner(40, waiting);
    m_spinner->setColour(Qt::white);
    waitingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_view = new PanZoomView(m_stack);
    m_view->setAccessibleName(i18n::tr(QStringLiteral("Photo")));
    m_failed = new Text(QStringLiteral("Could not load the image"), m_stack);
    m_failed->setObjectName(QStringLiteral("imageFailed"));
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setStyleSheet(QStringLiteral("color: white;"));
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_failed);
    column->addWidget(m_stack, 1);
    tk::setFirstFocus(m_view);
}

ImageViewerPage::ImageViewerPage(const QString &url, const QString &downloadUrl, QWidget *parent)
    : ImageViewerPage(parent, url, downloadUrl)
{
    // An empty address goes straight to the failure text without asking ImageLoader.
    if (url.isEmpty()) {
        show(QImage());
        return;
    }
    // As large as the screen shows it, and no larger: a camera photo of 25 MB decoded whole
    // would take hundreds of megabytes.
    ImageLoader::instance()->load(ImageRequest{url, ImageLoader::screenSizeOf(this), Qt::KeepAspectRatio}, this,
                                  [this](const QImage &image) { show(image); });
}

ImageViewerPage *ImageViewerPage::ofBytes(const QByteArray &bytes, QWidget *parent)
{
    auto *page = new ImageViewerPage(parent, QString(), QString());
    // Empty bytes fail at once, with no worker started.
    if (bytes.isEmpty()) {
        page->show(QImage());
        return page;
    }
    auto *watcher = new QFutureWatcher<QImage>(page);
    // Runs once the worker finishes; the watcher is then scheduled for deletion since it serves a
    // single decode.
    connect(watcher, &QFutureWatcher<QImage>::finished, page, [page, watcher] {
        page->show(watcher->result());
        watcher->deleteLater();
    });
    // Decoding a photo can take longer than a frame: off the UI thread. The watcher
    // belongs to the page, so a result for a closed page goes nowhere.
    const QSize screen = ImageLoader::screenSizeOf(page);
    // bytes and screen are captured by value, so the worker touches nothing of the page.
    watcher->setFuture(QtConcurrent::run(
        [bytes, screen] { return ImageLoader::decodeScaled(bytes, screen, Qt::KeepAspectRatio); }));
    return page;
}

void ImageViewerPage::show(const QImage &image)
{
    // A null image, which the empty-source paths pass on purpose, shows the failure text and marks
    // the page Failed.
    if (image.isNull()) {
        m_state = State::Failed;
        m_stack->setCurrentWidget(m_failed);
        return;
    }
    m_state = State::Ready;
    m_view->setImage(image);
    m_stack->setCurrentWidget(m_view);
}

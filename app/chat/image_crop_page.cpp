/*
 * Shows a picture on a black page under a fixed crop frame, lets the user move and zoom it, and
 * closes the page with the frame's content as PNG bytes. cropImage pushes an ImageCropPage on the
 * context's navigator and awaits its result. The page decodes the bytes on a worker thread behind
 * a spinner, then hands the image to its CropArea, which keeps the placement and turns drags,
 * wheel steps and keys into crop_logic pans and zooms. done() renders and encodes the frame's
 * content at outputSize on a worker thread and closes the route with it; Done is enabled only
 * while a picture is shown and no render runs.
 */
#include "chat/image_crop_page.h"

#include "core/i18n.h"
#include "widgets/spinner.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Room below the frame for the hint line: layOut reserves gap plus height when centring the frame
// vertically, and paintEvent draws the hint there.
constexpr int kHintGap = 16;
constexpr int kHintHeight = 20;

// Yields a null image for bytes no reader understands; onDecoded then leaves the spinner up.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Photos from phones carry their orientation apart from the pixels.
    reader.setAutoTransform(true);
    return reader.read();
}

// An empty array means failure (null image, or the device or PNG writer refused); done() reports
// it as a failed crop.
QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace

namespace image_crop_page {

// Without a navigator it yields nullopt at once; otherwise it yields whatever the pushed route
// resolves to, which done() sets to the PNG bytes.
QCoro::Task<std::optional<QByteArray>> cropImage(QWidget *context, QByteArray bytes, QString title,
                                                 bool circle, double aspect, int outWidth)
{
    auto *nav = tk::Navigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *page = new ImageCropPage(bytes, circle, aspect, outWidth, title);
    auto route = nav->pushFor<QByteArray>(page);
    co_return co_await route;
}

} // namespace image_crop_page

// An aspect that is not above zero (NaN included) becomes 1 and a width not above zero becomes
// 800, so crop_logic's frameSize and outputSize never return empty sizes for this page.
ImageCropPage::ImageCropPage(QByteArray bytes, bool circle, double aspect, int outWidth, QString title,
                             QWidget *parent)
    : QWidget(parent), m_bytes(std::move(bytes)), m_circle(circle), m_aspect(aspect > 0 ? aspect : 1.0),
      m_outWidth(outWidth > 0 ? outWidth : 800)
{
    setObjectName(QStringLiteral("imageCropPage"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(title), this);
    bar->setStyleSheet(
        QStringLiteral("#appBar { background: black; } QLabel#appBarTitle { font-size: 17px; }"));
    onLanguageChange(bar, [bar, title] { bar->setTitle(i18n::tr(title)); });
    m_done = new QToolButton(bar);
    m_done->setObjectName(QStringLiteral("cropDone"));
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setStyleSheet(
        QStringLiteral("QToolButton { color: white; background: transparent; border: none; "
                       "font-weight: 600; padding: 6px 12px; }"
                       "QToolButton:disabled { color: rgba(255,255,255,0.38); }"
                       "QToolButton:focus { border: 2px solid white; border-radius: 6px; }"));
    onLanguageChange(m_done, [button = m_done] { button->setText(i18n::tr(QStringLiteral("Done"))); });
    connect(m_done, &QToolButton::clicked, this, [this] { done(); });
    bar->addWidget(m_done);
    column->addWidget(bar);

    // The waiting page is added first, so the stack shows the spinner until onDecoded switches to
    // the area.
    m_stack = new QStackedWidget(this);
    auto *waiting = new QWidget(m_stack);
    auto *waitingLayout = new QVBoxLayout(waiting);
    auto *spinner = new Spinner(40, waiting);
    spinner->setColour(Qt::white);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_area = new CropArea(m_circle, m_aspect, m_stack);
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_area);
    column->addWidget(m_stack, 1);
    tk::setFirstFocus(m_area);
    // No picture yet, so this leaves Done disabled.
    updateDone();

    // Decoding a large photo takes longer than a frame. The watcher belongs to the page:
    // a picture decoded after the page closed goes nowhere.
    auto *watcher = new QFutureWatcher<QImage>(this);
    // The connection is tied to this page, so the slot does not run once the page is gone; the
    // watcher deletes itself after handing over its one result.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        onDecoded(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(decode, m_bytes));
}

// A picture that fails to decode leaves Done disabled for good, since isReady stays false.
void ImageCropPage::onDecoded(const QImage &picture)
{
    if (picture.isNull())
        return; // the spinner stays; the user leaves with the back button
    m_picture = picture;
    m_area->setPicture(picture);
    m_stack->setCurrentWidget(m_area);
    updateDone();
}

// The frame in the page's own coordinates, found by shifting the area's frame by the area's
// position; empty before a picture is shown.
QRectF ImageCropPage::frameRect() const
{
    if (!isReady())
        return {};
    return m_area->frameRect().translated(m_area->mapTo(this, QPoint(0, 0)));
}

crop_logic::Placement ImageCropPage::placement() const
{
    return m_area->placement();
}

void ImageCropPage::updateDone()
{
    m_done->setEnabled(isReady() && !m_busy);
}

// Runs on a worker thread, so it uses only its arguments. The scale maps frame coordinates onto
// output pixels: a 300×300 frame into 800×800 scales by 800/300 ≈ 2.67 on both axes. Both frame
// and output follow the same aspect, so the two factors differ only by rounding; the black fill
// shows only if the picture failed to cover the frame.
QImage ImageCropPage::renderFrame(const QImage &picture, const crop_logic::Placement &p, QSizeF frame,
                                  QSize out)
{
    if (picture.isNull() || out.isEmpty() || frame.isEmpty())
        return {};
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame's content at the output's pixel ratio.
    painter.scale(out.width() / frame.width(), out.height() / frame.height());
    painter.drawImage(crop_logic::pictureRect(p, frame, picture.size()), picture);
    painter.end();
    return image;
}

// Everything the render needs is copied before the await, so the worker never reads the widget.
// m_busy and the disabled button keep a second click from starting another render; after the
// await, the guard stops everything if the page was destroyed meanwhile.
QCoro::Task<> ImageCropPage::done()
{
    if (!isReady() || m_busy)
        co_return;
    m_busy = true;
    updateDone();
    auto self = tk::guard(this);
    const QImage picture = m_picture;
    const auto placement = m_area->placement();
    const QSizeF frame = m_area->frameRect().size();
    const QSize out = crop_logic::outputSize(m_aspect, m_outWidth);
    // The future is a named local: a lambda temporary inside the co_await expression is
    // destroyed twice by GCC 12 (its captured picture freed while still in use).
    QFuture<QByteArray> rendering = QtConcurrent::run([picture, placement, frame, out] {
        return encodePng(ImageCropPage::renderFrame(picture, placement, frame, out));
    });
    const QByteArray png = co_await rendering;
    if (!self)
        co_return;
    // A failed render gives the button back so the user can try again.
    if (png.isEmpty()) {
        m_busy = false;
        updateDone();
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not crop the photo")), 4000);
        co_return;
    }
    // The route may have been closed (back pressed) while rendering; closing it again is skipped.
    if (!tk::Navigator::isOpen(this))
        co_return;
    if (auto *nav = tk::Navigator::of(this))
        nav->close(this, QVariant(png));
}

CropArea::CropArea(bool circle, double aspect, QWidget *parent)
    : QWidget(parent), m_circle(circle), m_aspect(aspect)
{
    setObjectName(QStringLiteral("cropArea"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    tk::setAccessibleRole(this, QAccessible::Graphic);
    onLanguageChange(this, [this] {
        setAccessibleName(i18n::tr(QStringLiteral("Drag to move, pinch to zoom")));
        update();
    });
}

// Clearing m_laidOut makes layOut centre the new picture even when the frame size is unchanged.
void CropArea::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_laidOut = QSizeF();
    layOut();
    update();
}

// The frame is centred horizontally; vertically the frame and the hint below it are centred
// together, never above the top. A 400×700 area at aspect 1 gets a 360×360 frame at x 20, top (700
// − 360 − 16 − 20) / 2 = 152.
void CropArea::layOut()
{
    const QSizeF frame = crop_logic::frameSize(QSizeF(size()), m_aspect);
    const double top = std::max(0.0, (height() - frame.height() - kHintGap - kHintHeight) / 2);
    m_frameRect = QRectF(QPointF((width() - frame.width()) / 2, top), frame);
    // A new frame size (the first layout, a resized window) puts the picture back in the
    // middle and forgets the user's moves.
    if (frame != m_laidOut && !m_picture.isNull()) {
        m_laidOut = frame;
        m_placement = crop_logic::centred(frame, m_picture.size());
    }
}

void CropArea::panBy(QPointF delta)
{
    if (m_picture.isNull())
        return;
    // Widget pixels and frame coordinates share one scale, so a drag delta is used as it stands;
    // panned clamps it, so dragging past an edge does not build up.
    m_placement = crop_logic::panned(m_placement, delta, m_frameRect.size(), m_picture.size());
    update();
}

void CropArea::zoomBy(double factor, QPointF anchor)
{
    if (m_picture.isNull())
        return;
    // The anchor comes in widget coordinates and is shifted into frame coordinates, which zoomed
    // expects.
    m_placement = crop_logic::zoomed(m_placement, factor, anchor - m_frameRect.topLeft(), m_frameRect.size(),
                                     m_picture.size());
    update();
}

void CropArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::black);
    if (m_picture.isNull())
        return;
    p.save();
    // Clipping keeps the parts of the picture outside the frame from being drawn.
    p.setClipRect(m_frameRect);
    p.drawImage(crop_logic::pictureRect(m_placement, m_frameRect.size(), m_picture.size())
                    .translated(m_frameRect.topLeft()),
                m_picture);
    p.restore();
    // The guide: it takes no input and is not part of the result.
    QPen white(Qt::white, 2);
    if (m_circle) {
        const double d = std::min(m_frameRect.width(), m_frameRect.height());
        const QRectF circle(m_frameRect.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        // With odd-even fill, the rectangle plus the ellipse darkens only the frame's corners
        // outside the circle; the circle's diameter is the frame's shorter side.
        QPainterPath outside;
        outside.addRect(m_frameRect);
        outside.addEllipse(circle);
        outside.setFillRule(Qt::OddEvenFill);
        p.fillPath(outside, QColor(0, 0, 0, 138));
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    } else {
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_frameRect.adjusted(1, 1, -1, -1));
    }
    if (hasFocus()) {
        p.setPen(QPen(tk::currentTheme().scheme.primary, 2));
        // The focus ring sits 4 pixels outside the frame so it does not cover the white guide.
        p.drawRect(m_frameRect.adjusted(-4, -4, 4, 4));
    }
    p.setPen(QColor(255, 255, 255, 200));
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRectF(0, m_frameRect.bottom() + kHintGap, width(), kHintHeight), Qt::AlignCenter,
               i18n::tr(QStringLiteral("Drag to move, pinch to zoom")));
}

void CropArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void CropArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void CropArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Each move pans by the step since the last event, not since the press, because m_dragFrom
    // follows the pointer.
    panBy(event->position() - m_dragFrom);
    m_dragFrom = event->position();
}

void CropArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void CropArea::wheelEvent(QWheelEvent *event)
{
    // A notch of 120 units zooms by 1.2 up and by 1/1.2 down; the finer deltas of touchpads give
    // fractional powers. The event is accepted even when it has no vertical part, so it never
    // reaches the parent.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.2, steps), event->position());
    event->accept();
}

void CropArea::keyPressEvent(QKeyEvent *event)
{
    constexpr double kStep = 10;
    const QPointF centre = m_frameRect.center();
    switch (event->key()) {
    // An arrow moves the picture 10 pixels the opposite way, so the frame seems to move towards
    // the arrow: Left raises the offset's x.
    case Qt::Key_Left: panBy({kStep, 0}); break;
    case Qt::Key_Right: panBy({-kStep, 0}); break;
    case Qt::Key_Up: panBy({0, kStep}); break;
    case Qt::Key_Down: panBy({0, -kStep}); break;
    case Qt::Key_Plus:
    // Plus and Equal both zoom in about the frame's centre, so the key needs no Shift on common
    // layouts.
    case Qt::Key_Equal: zoomBy(1.2, centre); break;
    case Qt::Key_Minus: zoomBy(1 / 1.2, centre); break;
    // Other keys go to QWidget and return before the accept, so they can still reach the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

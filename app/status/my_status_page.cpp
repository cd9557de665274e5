/*
 * Lists the user's own status updates and lets them be opened, deleted or added. load() fetches
 * "/status/feed", keeps its "mine" list in m_items, and redraw() pushes that list into a
 * RecordModel keyed by "id" that RecordListView shows through MyStatusDelegate. Clicks, long
 * presses and the Delete key end in open() or remove(). Each of these, and add(), reloads the
 * whole list from the server once it finishes instead of editing m_items locally. The delegate and
 * the page share the static deleteRect, so a click is tested against the same square the delegate
 * painted.
 */
#include "status/my_status_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/status_records.h"
#include "status/status_add.h"
#include "status/status_api.h"
#include "status/status_logic.h"
#include "status/status_routes.h"
#include "widgets/image_loader.h"
#include "widgets/page_frame.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSide = 16;
constexpr int kThumb = 48;
constexpr int kDelete = 40;

// For an "img" item this text is the image's source in the loader request.
QString contentOf(const QJsonObject &item)
{
    return json_body::asText(item.value(QStringLiteral("content")));
}

} // namespace

MyStatusDelegate::MyStatusDelegate(RecordListView *view) : RecordDelegate(view), m_view(view) {}

// Every row has the same height, whatever its content.
QSize MyStatusDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

// Static so the page's click handler can hit-test without a delegate. The square is 8 px from the
// trailing edge and centred vertically: in a 72 px row it starts (72 - 40) / 2 = 16 px down.
QRect MyStatusDelegate::deleteRect(const QRect &row, Qt::LayoutDirection direction)
{
    return fromEnd(row, direction, 8, (row.height() - kDelete) / 2, kDelete, kDelete);
}

void MyStatusDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme();
    const QJsonObject item = recordOf(index);
    const QRect row = option.rect;
    paintState(painter, option, row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect lead = fromStart(row, option.direction, kSide, (row.height() - kThumb) / 2, kThumb, kThumb);
    const QString kind = item.value(QStringLiteral("kind")).toString();
    // The thumbnail is requested in device pixels; the size is part of the request, so each paint
    // must build the same request to hit the cache.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    bool drawn = false;
    if (kind == QLatin1String("img")) {
        const ImageRequest request{contentOf(item), QSize(kThumb, kThumb) * dpr, Qt::KeepAspectRatioByExpanding};
        // Paint only reads the cache and never waits. On a miss a load starts, unless an earlier
        // load of this key failed, so a broken image is not fetched again on every repaint and
        // keeps its placeholder.
        if (const auto image = ImageLoader::instance()->cached(request); image && !image->isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(lead), 8, 8);
            painter->setClipPath(clip);
            // Cropped to fill: the middle of the picture.
            const QSizeF src = QSizeF(lead.size()).scaled(QSizeF(image->size()), Qt::KeepAspectRatio);
            const QRectF from(QPointF((image->width() - src.width()) / 2, (image->height() - src.height()) / 2), src);
            painter->drawImage(QRectF(lead), *image, from);
            painter->setClipping(false);
            drawn = true;
        } else if (ImageLoader::instance()->state(request.key) != ImageLoader::State::Failed) {
            QPointer<RecordListView> view = m_view;
            // The view can be gone when the load ends, hence the QPointer. The callback only
            // repaints, and the next paint finds the image in the cache.
            ImageLoader::instance()->load(request, m_view, [view](const QImage &) {
                if (view)
                    view->viewport()->update();
            });
        }
        if (!drawn) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xFFDFE5E7));
            painter->drawRoundedRect(QRectF(lead), 8, 8);
            tk::icon(QStringLiteral("image"), QColor(0xFF7A8A92)).paint(painter, lead.adjusted(12, 12, -12, -12));
        }
    } else {
        // Text updates show a circle in their own background colour; any other kind that is not
        // "img" gets the grey circle with the video icon.
        const bool text = kind == QLatin1String("text");
        painter->setPen(Qt::NoPen);
        painter->setBrush(text ? status_logic::hexColour(item.value(QStringLiteral("bg")).toString()) : QColor(0xFFDFE5E7));
        painter->drawEllipse(QRectF(lead));
        tk::icon(text ? QStringLiteral("text_fields") : QStringLiteral("videocam"),
                 text ? QColor(Qt::white) : QColor(0xFF7A8A92))
            .paint(painter, lead.adjusted(12, 12, -12, -12));
    }
    const QRect del = deleteRect(row, option.direction);
    tk::icon(QStringLiteral("delete"), t.icon).paint(painter, del.adjusted(8, 8, -8, -8));
    painter->restore();

    // Text starts after the margin, the thumbnail and a 14 px gap: 16 + 48 + 14 = 78. qMax keeps
    // the width at 0 on rows narrower than the fixed parts.
    const int textStart = kSide + kThumb + 14;
    const int textWidth = qMax(0, row.width() - textStart - kDelete - 16);
    QString title = i18n::tr(status_logic::rowTitle(item));
    // Flattened so a multi-line text status stays on one title line.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    drawTitleOverSubtitle(painter, option, row, textStart, textWidth, 15, title,
                          i18n::tr(status_logic::rowSubtitle(item)));
    // Rows are separated by thin dividers.
    painter->fillRect(QRect(row.left() + (option.direction == Qt::RightToLeft ? 0 : textStart), row.bottom(),
                            row.width() - textStart, 1),
                      t.divider);
}

MyStatusPage::MyStatusPage(QString name, std::optional<QString> photo, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_photo(std::move(photo))
{
    setObjectName(QStringLiteral("myStatusPage"));
    // The frame's scroll area is hidden; body is added straight to the page's layout below.
    const PageFrame frame = buildPageFrame(this, QStringLiteral("My status"));
    frame.scroll->hide();
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    // Hidden until the first load finishes, so "no updates" does not flash before the feed
    // arrives.
    m_empty = new Text(QStringLiteral("You have no status updates.\nTap + to add one."), body);
    m_empty->setObjectName(QStringLiteral("noOwnStatus"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    tk::setRole(m_empty, "caption");
    m_empty->hide();
    col->addWidget(m_empty, 1);
    m_model = new RecordModel(QStringLiteral("id"), this);
    // The row text outside painting (the accessible text, for one) is the translated title and
    // subtitle joined by a comma.
    m_model->setTextOf([](const QJsonObject &item) {
        return i18n::tr(status_logic::rowTitle(item)) + QStringLiteral(", ") + i18n::tr(status_logic::rowSubtitle(item));
    });
    m_list = new RecordListView(body);
    m_list->setObjectName(QStringLiteral("myStatusList"));
    m_list->setItemDelegate(new MyStatusDelegate(m_list));
    m_list->setRecords(m_model);
    // Clicks then arrive through rowClicked with their position, which decides between delete and
    // open.
    m_list->setActivatesOnClick(false);
    // Leaves room below the last row for the add button: 56 px tall plus 20 px margin is 76, under
    // 88.
    m_list->setBottomSpace(88);
    m_list->setAccessibleName(i18n::tr(QStringLiteral("My status")));
    m_list->installEventFilter(this);
    connect(m_list, &RecordListView::rowActivated, this, [this](const QModelIndex &index) { open(index.row()); });
    connect(m_list, &RecordListView::rowClicked, this, [this](const QModelIndex &index, QPoint pos) {
        const QRect rowRect = m_list->visualRect(index);
        // A click inside the painted delete square deletes; anywhere else in the row opens.
        if (MyStatusDelegate::deleteRect(rowRect, layoutDirection()).contains(pos))
            remove(m_model->record(index.row()));
        else
            open(index.row());
    });
    // A long press also deletes, through the same confirmation.
    connect(m_list, &RecordListView::rowLongPressed, this,
            [this](const QModelIndex &index, QPoint) { remove(m_model->record(index.row())); });
    col->addWidget(m_list, 1);
    layout()->addWidget(body);
    // The cast assumes buildPageFrame gave the page a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(body, 1);

    m_add = status_add::button(QStringLiteral("addStatus"), 56, 26, QStringLiteral("none"), 3, this);
    connect(m_add, &QToolButton::clicked, this, [this] { add(); });
    // The first fetch starts as soon as the page is built.
    load();
}

void MyStatusPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Example: a 400 px page and the 56 px button give x = 324 left-to-right, and 20
    // right-to-left.
    m_add->move(rtl ? 20 : width() - 20 - m_add->width(), height() - 20 - m_add->height());
    m_add->raise();
}

bool MyStatusPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && m_list->currentIndex().isValid()) {
            remove(m_model->record(m_list->currentIndex().row()));
            return true;
        }
    }
    // Every other key and event passes on unchanged.
    return QWidget::eventFilter(watched, event);
}

void MyStatusPage::redraw()
{
    m_model->reload(m_items);
    m_list->viewport()->update();
    // The empty text shows only after a load; the list is hidden while there is nothing to show.
    m_empty->setVisible(m_loaded && m_items.isEmpty());
    m_list->setVisible(!m_items.isEmpty());
}

QCoro::Task<> MyStatusPage::load()
{
    auto self = tk::guard(this);
    const api::Result feed = co_await api::get(QStringLiteral("/status/feed"));
    if (!self)
        co_return;
    // On a failed request, a non-200 status or a body that is not an object, m_items keeps its
    // previous content, but loading still counts as finished.
    if (feed && feed->status == 200) {
        if (const auto body = json_body::objectOf(feed->body))
            m_items = status_records::itemsOf(QJsonObject{{QStringLiteral("items"), body->value(QStringLiteral("mine"))}});
    }
    m_loaded = true;
    redraw();
    emit loadFinished();
}

QCoro::Task<> MyStatusPage::open(int position)
{
    auto self = tk::guard(this);
    // The position comes from the view and may be stale after a reload, hence the bounds check.
    if (!tk::Navigator::of(this) || position < 0 || position >= m_items.size())
        co_return;
    // The viewer gets this item and every later one.
    co_await status_routes::openViewer(this, m_items.mid(position), m_name, m_photo, true, QString(), true);
    if (self)
        load();
}

// Built outside the coroutine: braced lists inside a coroutine body trip GCC 12.
static tk::DialogSpec deleteSpec()
{
    // Delete answers true and Cancel false; remove goes on only on true.
    return tk::dialogSpec(
        i18n::tr(QStringLiteral("Delete status update?")), QStringLiteral("deleteStatusDialog"),
        {tk::dialogAction(i18n::tr(QStringLiteral("Cancel")), false, QStringLiteral("cancelDelete")),
         tk::dialogAction(i18n::tr(QStringLiteral("Delete")), true, QStringLiteral("confirmDelete"),
                          tk::ActionRole::Destructive)});
}

// Taken by value, so the coroutine keeps its own copy even when the model reloads while the dialog
// is open.
QCoro::Task<> MyStatusPage::remove(QJsonObject item)
{
    auto self = tk::guard(this);
    const tk::Result answer = co_await tk::showDialog(this, deleteSpec());
    // A cancel, a dismissed dialog (an empty result) or a destroyed page ends here without
    // contacting the server.
    if (!self || !answer || !answer->toBool())
        co_return;
    const bool answered = co_await status_api::remove(json_body::idText(item.value(QStringLiteral("id"))));
    if (!self)
        co_return;
    if (!answered) {
        // On failure the list stays as it was.
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not delete")));
        co_return;
    }
    // Reloaded from the server rather than dropping the row locally.
    load();
}

QCoro::Task<> MyStatusPage::add()
{
    // The task is returned directly, and every status that gets created triggers a reload.
    return status_add::create(this, [this] { load(); });
}

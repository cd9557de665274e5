/*
 * Builds a page with three tabs, for photos and videos, documents and links, from a conversation's
 * messages as sorted by conversation_logic::sortGallery. Each tab has its own RecordModel keyed by
 * "id", a view, and a stack that shows an empty text instead of the view when the model is empty
 * at build time. TileDelegate fetches pictures from ImageLoader only when a tile is painted and
 * keeps them per name; RowDelegate draws an icon and a text per row. What opening an item does
 * depends on the tab: a photo pushes an ImageViewerPage, while a video, a document or a link goes
 * to links::open.
 */
#include "chat/chat_media_page.h"

#include "chat/conversation_logic.h"
#include "chat/image_viewer_page.h"
#include "chat/media_logic.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/links.h"
#include "widgets/image_loader.h"
#include "widgets/message_kinds.h"
#include "widgets/record_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/text.h"
#include "widgets/underline_tabs.h"

#include "toolkit/app_bar.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QHash>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace mk = message_kinds;

namespace {

// kTileMax is the largest tile edge. kGap is cut from each cell's right and bottom edges.
// kDecodeWidth is the square size asked of the image loader.
constexpr int kTileMax = 120;
constexpr int kGap = 4;
constexpr int kDecodeWidth = 300;

bool isVideo(const QJsonObject &m)
{
    return mk::textOf(m).startsWith(QLatin1String("[vid]"));
}

QString storedNameOf(const QJsonObject &m)
{
    // This drops the first five characters (the length of "[vid]") and keeps what comes before the
    // first '|'. split always returns at least one element, so first() is valid even with no '|'
    // in the text or an empty text.
    return mk::textOf(m).mid(5).split(QLatin1Char('|')).first();
}

/// Paints a tile: a dark square with a play mark for a video, the picture cut to fill for
/// a photo (a broken-picture mark when it cannot load).
class TileDelegate : public RecordDelegate {
public:
    explicit TileDelegate(QAbstractItemView *view) : RecordDelegate(view), m_view(view) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QJsonObject m = recordOf(index);
        // Taking the gap from the right and bottom only leaves kGap between neighbouring tiles.
        const QRect tile = option.rect.adjusted(0, 0, -kGap, -kGap);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(tile), 4, 4);
        p->setClipPath(clip);
        const qreal dpr = m_view->devicePixelRatioF();
        // The mark is centred and at most 40 pixels, or half the tile if that is smaller.
        const int icon = qMin(40, tile.width() / 2);
        const QRect mark(tile.center() - QPoint(icon / 2, icon / 2), QSize(icon, icon));
        if (isVideo(m)) {
            p->fillRect(tile, QColor(0xFF1F2C34));
            p->drawPixmap(mark, tk::iconPixmap(QStringLiteral("play"), Qt::white, icon, dpr));
        } else {
            p->fillRect(tile, theme().inputFill);
            const QString name = storedNameOf(m);
            const QImage image = pictureOf(name);
            if (!image.isNull()) {
                // Cover the square: the middle of the picture.
                const QSizeF s = image.size().scaled(tile.size() * dpr, Qt::KeepAspectRatioByExpanding);
                const QRectF source((s.width() - tile.width() * dpr) / 2 * image.width() / s.width(),
                                    (s.height() - tile.height() * dpr) / 2 * image.height() / s.height(),
                                    tile.width() * dpr * image.width() / s.width(),
                                    tile.height() * dpr * image.height() / s.height());
                p->drawImage(QRectF(tile), image, source);
            } else if (m_failed.contains(name) || !mk::isStoredName(name)) {
                p->drawPixmap(mark, tk::iconPixmap(QStringLiteral("broken_image"), theme().secondaryText, icon, dpr));
            }
        }
        p->restore();
        // The focus ring is drawn after restore, outside the rounded clip, so the clip cannot cut
        // it.
        if (option.state & QStyle::State_HasFocus) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(theme().focusRing, 2));
            p->drawRoundedRect(QRectF(tile).adjusted(1, 1, -1, -1), 4, 4);
            p->restore();
        }
    }

    // All tiles share one cell size, which TileGrid sets on every resize.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_cell; }
    void setCell(QSize cell) { m_cell = cell; }

private:
    // Looks in the cache first. Failed, already requested and unstored names give a null image
    // without a new request. m_asked is never cleared, so each name is requested at most once per
    // delegate. The callback stores either the image or the failure and repaints the viewport,
    // which calls this again and now finds the result.
    QImage pictureOf(const QString &name) const
    {
        if (const auto it = m_images.constFind(name); it != m_images.constEnd())
            return *it;
        if (m_failed.contains(name) || m_asked.contains(name) || !mk::isStoredName(name))
            return {};
        m_asked.insert(name);
        // paint is const, and the caches are mutable, but the loader wants a non-const context
        // object.
        auto *self = const_cast<TileDelegate *>(this);
        ImageLoader::instance()->load({name, QSize(kDecodeWidth, kDecodeWidth)}, self, [self, name](const QImage &img) {
            if (img.isNull())
                self->m_failed.insert(name);
            else
                self->m_images.insert(name, img);
            if (self->m_view)
                self->m_view->viewport()->update();
        });
        return {};
    }

    QAbstractItemView *m_view;
    QSize m_cell{kTileMax + kGap, kTileMax + kGap};
    mutable QHash<QString, QImage> m_images;
    mutable QSet<QString> m_asked;
    mutable QSet<QString> m_failed;
};

/// A row of a list with dividers: an icon and one text (a document's name, a link in blue).
class RowDelegate : public RecordDelegate {
public:
    RowDelegate(QString icon, bool link, QObject *parent) : RecordDelegate(parent), m_icon(std::move(icon)), m_link(link)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect column = columnRect(option.rect);
        paintState(p, option, column);
        const auto dir = option.direction;
        // The 24-pixel icon sits 16 pixels from the start side and is centred vertically. The text
        // starts at 56 and leaves 16 pixels at the end: on a 400-wide column it spans 56 to 384.
        const QRect iconRect = fromStart(column, dir, 16, (column.height() - 24) / 2, 24, 24);
        p->drawPixmap(iconRect, tk::iconPixmap(m_icon, m_link ? theme().link : theme().icon, 24, option.widget
                                                                                                   ? option.widget->devicePixelRatioF()
                                                                                                   : 2.0));
        const QRect textRect = fromStart(column, dir, 56, 0, column.width() - 72, column.height());
        const QString text = recordOf(index).value(QStringLiteral("text")).toString();
        QFont font = option.font;
        if (m_link) {
            p->save();
            p->setPen(theme().link);
            p->setFont(font);
            const Qt::Alignment side = dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
            QTextOption opt(side | Qt::AlignVCenter);
            opt.setWrapMode(QTextOption::WrapAnywhere);
            // At most two lines, the second cut with an ellipsis.
            const QFontMetrics fm(font);
            QString shown = text;
            // While the text with an ellipsis still wraps taller than two lines, the cut shrinks
            // by a sixteenth of its length, and always by at least one. For example, 320
            // characters step to 300 and then to 282, taking smaller steps as the cut falls.
            if (fm.boundingRect(textRect, Qt::TextWrapAnywhere, text).height() > 2 * fm.lineSpacing()) {
                int cut = text.size();
                while (cut > 0 &&
                       fm.boundingRect(textRect, Qt::TextWrapAnywhere, text.left(cut) + QChar(0x2026)).height() >
                           2 * fm.lineSpacing())
                    cut -= qMax(1, cut / 16);
                shown = text.left(cut) + QChar(0x2026);
            }
            // The rect is inset by 6 pixels at the top and bottom so two lines fit inside the
            // 60-pixel row.
            p->drawText(QRectF(textRect.adjusted(0, 6, 0, -6)), shown, opt);
            p->restore();
        } else {
            drawLine(p, textRect, text, font, theme().text, Side::Start, dir);
        }
        p->save();
        p->setPen(theme().divider);
        // The divider runs along the column's last pixel row, from 56 pixels past the start side
        // to the end side, whatever the direction.
        p->drawLine(fromStart(column, dir, 56, column.height() - 1, column.width() - 56, 1).topLeft(),
                    fromStart(column, dir, 56, column.height() - 1, column.width() - 56, 1).topRight());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Link rows are 60 pixels tall so they have room for two lines; document rows are 56.
        return {option.rect.width(), m_link ? 60 : 56};
    }

private:
    QString m_icon;
    bool m_link;
};

/// The grid of tiles: a click or Enter (Space) opens the tile.
class TileGrid : public QListView {
public:
    std::function<void(const QModelIndex &)> onOpen;
    TileDelegate *tiles = nullptr;
    TileGrid()
    {
        setObjectName(QStringLiteral("mediaGrid"));
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(true);
        setSpacing(0);
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        tiles = new TileDelegate(this);
        setItemDelegate(tiles);
        connect(this, &QListView::clicked, this, [this](const QModelIndex &i) {
            if (onOpen)
                onOpen(i);
        });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter, Return and Space open the current tile; every other key keeps the list view's
        // navigation.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            currentIndex().isValid() && onOpen) {
            onOpen(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // As many columns as tiles of at most 120 need, the room shared out evenly.
        const int width = viewport()->width();
        // The column count is width divided by 124 and rounded up, so no cell is wider than a
        // 120-pixel tile plus its gap. For example, 400 gives (523)/124 = 4 columns of 100, and
        // 372 gives 3 columns of 124. The max of 24 keeps cells from collapsing in a very narrow
        // view.
        const int columns = qMax(1, (width + kTileMax + kGap - 1) / (kTileMax + kGap));
        const int cell = qMax(24, width / columns);
        tiles->setCell(QSize(cell, cell));
        // The delegate and the grid get the same size, so the delegate's sizeHint and the grid
        // agree.
        setGridSize(QSize(cell, cell));
        QListView::resizeEvent(event);
    }
};

} // namespace

ChatMediaPage::ChatMediaPage(const QList<QJsonObject> &messages, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatMediaPage"));
    tk::setRole(this, "page");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Media, links and docs")), this);
    connect(AppLang::instance(), &AppLang::languageChanged, bar,
            [bar] { bar->setTitle(i18n::tr(QStringLiteral("Media, links and docs"))); });
    column->addWidget(bar);
    m_tabs = new UnderlineTabs(UnderlineTabs::Look{}, this);
    m_tabs->setObjectName(QStringLiteral("galleryTabs"));
    m_tabs->addIconTab(QStringLiteral("image"), QStringLiteral("Media"), QStringLiteral("tabMedia"));
    m_tabs->addIconTab(QStringLiteral("document"), QStringLiteral("Docs"), QStringLiteral("tabDocs"));
    m_tabs->addIconTab(QStringLiteral("link"), QStringLiteral("Links"), QStringLiteral("tabLinks"));
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    const conversation_logic::Gallery g = conversation_logic::sortGallery(messages);
    QList<QJsonObject> docs;
    // Each document row shows its display name under "text" and keeps the message's original text
    // under "stored", which open parses later.
    for (const QJsonObject &m : g.docs) {
        QJsonObject row = m;
        row.insert(QStringLiteral("text"), mk::parseDocument(mk::payloadOf(mk::textOf(m))).displayName);
        row.insert(QStringLiteral("stored"), mk::textOf(m));
        docs.append(row);
    }
    QList<QJsonObject> links;
    // Links get their position as id, because the model is keyed by "id" and a link has no message
    // of its own.
    for (int i = 0; i < g.links.size(); ++i)
        links.append(QJsonObject{{QStringLiteral("id"), QString::number(i)}, {QStringLiteral("text"), g.links.at(i)}});

    auto *grid = new TileGrid;
    // The grid opens its tiles as tab 0.
    grid->onOpen = [this](const QModelIndex &i) { open(0, RecordDelegate::recordOf(i)); };
    auto *docList = new RecordListView(nullptr, true);
    docList->setObjectName(QStringLiteral("docList"));
    docList->setItemDelegate(new RowDelegate(QStringLiteral("document"), false, docList));
    auto *linkList = new RecordListView(nullptr, true);
    linkList->setObjectName(QStringLiteral("linkList"));
    linkList->setItemDelegate(new RowDelegate(QStringLiteral("link"), true, linkList));

    const QList<QList<QJsonObject>> lists{g.media, docs, links};
    const QList<QAbstractItemView *> views{grid, docList, linkList};
    const QStringList empties{QStringLiteral("No photos or videos"), QStringLiteral("No documents"),
                              QStringLiteral("No links")};
    for (int tab = 0; tab < 3; ++tab) {
        auto *model = new RecordModel(QStringLiteral("id"), this);
        model->setTextOf([](const QJsonObject &r) { return r.value(QStringLiteral("text")).toString(); });
        if (tab == 0)
            model->setTextOf([](const QJsonObject &r) {
                return i18n::tr(isVideo(r) ? QStringLiteral("Video") : QStringLiteral("Photo"));
            });
        model->reload(lists.at(tab));
        m_models.append(model);
        // The document and link lists take the model through setRecords and report rowActivated.
        // The grid is a plain QListView: it gets setModel, and its clicks arrive through onOpen.
        if (auto *list = qobject_cast<RecordListView *>(views.at(tab))) {
            list->setRecords(model);
            connect(list, &RecordListView::rowActivated, this,
                    [this, tab](const QModelIndex &i) { open(tab, RecordDelegate::recordOf(i)); });
        } else {
            views.at(tab)->setModel(model);
        }
        m_views.append(views.at(tab));
        // buildTab reads m_models.at(tab), so the model must be appended before this call.
        m_pages->addWidget(buildTab(tab, views.at(tab), empties.at(tab)));
    }
    connect(m_tabs, &UnderlineTabs::chosen, this, &ChatMediaPage::showTab);
    showTab(0);
}

QWidget *ChatMediaPage::buildTab(int tab, QAbstractItemView *view, const QString &emptyText)
{
    auto *stack = new QStackedWidget;
    stack->addWidget(view);
    auto *empty = new Text(emptyText);
    empty->setObjectName(QStringLiteral("emptyText%1").arg(tab));
    empty->setAlignment(Qt::AlignCenter);
    tk::setRole(empty, "caption");
    stack->addWidget(empty);
    // The empty text is chosen once, at build time, from the model's count.
    stack->setCurrentIndex(m_models.at(tab)->count() == 0 ? 1 : 0);
    m_stacks.append(stack);
    return stack;
}

void ChatMediaPage::showTab(int index)
{
    // The tab strip and the pages are switched together so they stay on the same index.
    m_tabs->setCurrent(index);
    m_pages->setCurrentIndex(index);
}

QWidget *ChatMediaPage::emptyText(int tab) const
{
    // value() returns null for a tab out of range. The empty text is returned only while it is the
    // widget shown.
    QStackedWidget *stack = m_stacks.value(tab);
    return stack && stack->currentIndex() == 1 ? stack->currentWidget() : nullptr;
}

void ChatMediaPage::open(int tab, const QJsonObject &record)
{
    if (record.isEmpty())
        return;
    if (tab == 0) {
        const QString name = storedNameOf(record);
        // A record whose name is not a stored name opens nothing.
        if (!mk::isStoredName(name))
            return;
        if (isVideo(record)) {
            links::open(QUrl(api::uploadUrl(name)));
        } else if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this)) {
            nav->push(new ImageViewerPage(api::uploadUrl(name)));
        }
    } else if (tab == 1) {
        // The "text" field was replaced by the display name, so the document is parsed again from
        // "stored".
        const mk::DocumentPayload doc = mk::parseDocument(mk::payloadOf(record.value(QStringLiteral("stored")).toString()));
        if (!mk::isStoredName(doc.storedName))
            return;
        // The address the bubble opens, so one document has one address.
        links::open(QUrl(media_logic::downloadUrl(api::uploadUrl(doc.storedName), doc.displayName)));
    } else {
        // A link row's text is opened as it stands, as a URL.
        links::open(QUrl(record.value(QStringLiteral("text")).toString()));
    }
}

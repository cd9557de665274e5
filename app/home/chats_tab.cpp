/*
 * The Chats tab: a row of filter chips above the list of chat rows, with a centred empty-state
 * text shown in place of the list when no row passes the filter. Its owner calls setRows with
 * every item, the favourite keys and the current filter. setRows updates each chip's count and
 * checked state, turns the passing items into JSON records and reloads the RecordModel, which is
 * keyed by "key". A chip click, a tapped row or a long press is only passed on as filterChosen,
 * rowTapped or rowLongPressed; the tab never changes the filter itself. The list viewport repaints
 * when the theme, the language or a loaded avatar changes.
 */
#include "home/chats_tab.h"

#include "core/i18n.h"
#include "home/chat_row_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using chat_list::ChatListItem;
using chat_list::Filter;

namespace {

using styles::kGreen;

// Blends each channel linearly, so t = 0 gives a and t = 1 gives b. The result is always opaque,
// because fromRgbF is called without an alpha.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// A filter chip: a stadium with its label and count; the selected chip is filled. Short of
// room, the label gives way first and ends in an ellipsis; the count stays whole.
class Chip : public QAbstractButton {
public:
    Chip(Filter filter, QWidget *parent) : QAbstractButton(parent), m_filter(filter)
    {
        // The chip is not auto-exclusive. setRows sets the checked chip from the filter, so any
        // checked state a click toggles is replaced on the next setRows.
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("chip:") + chat_list::filterKey(filter));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setProperty("tkElides", true); // shownText() ends the label with an ellipsis
    }
    Filter filter() const { return m_filter; }
    void setCount(const QString &count)
    {
        // The label is translated again on every setCount, so a change of language shows at the
        // next setRows.
        m_label = i18n::tr(chat_list::chipLabel(m_filter));
        m_count = count;
        setText(count.isEmpty() ? m_label : m_label + QLatin1Char(' ') + count);
        updateGeometry();
        update();
    }
    // The width is measured in the checked (DemiBold) font, so a chip keeps its width when it is
    // selected. The 32 px is 16 px of padding on each side.
    QSize sizeHint() const override { return {QFontMetrics(shownFont(true)).horizontalAdvance(text()) + 32, 34}; }
    QSize minimumSizeHint() const override
    {
        // An ellipsis for the label and the count after it.
        const QString least = m_count.isEmpty() ? QString(QChar(0x2026)) : QChar(0x2026) + QLatin1Char(' ') + m_count;
        // The least width is an ellipsis, then the count, plus 24 px of padding, and never more
        // than the size hint.
        return {std::min(sizeHint().width(), QFontMetrics(shownFont(true)).horizontalAdvance(least) + 24), 34};
    }
    /// The text as drawn at the chip's width now.
    QString shownText() const
    {
        const QFontMetrics fm(shownFont(isChecked()));
        const int room = width() - 24;
        // When the whole text fits inside the normal 16 px padding, or there is no room at all, it
        // is drawn whole. Otherwise the padding shrinks to 12 px per side and only the label is
        // elided.
        if (fm.horizontalAdvance(text()) <= width() - 32 || room <= 0)
            return text();
        if (m_count.isEmpty())
            return fm.elidedText(m_label, Qt::ElideRight, room);
        const QString tail = QLatin1Char(' ') + m_count;
        // For example, an 80 px chip with an 18 px " 12" tail elides its label into 80 - 24 - 18 =
        // 38 px.
        return fm.elidedText(m_label, Qt::ElideRight, std::max(0, room - fm.horizontalAdvance(tail))) + tail;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = tk::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isChecked();
        // A checked chip uses a fixed fill chosen by whether the theme is dark. An unchecked chip
        // uses surfaceContainer, moved 6% toward the text colour under the mouse.
        QColor fill = on ? (t.dark ? kGreen.darker(240) : QColor(0xFFD8F5E3)) : t.scheme.surfaceContainer;
        if (!on && underMouse())
            fill = mix(fill, t.text, 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(shownFont(on));
        p.setPen(on ? (t.dark ? QColor(0xFFB8F0CD) : QColor(0xFF0B5C3B)) : t.secondaryText);
        p.drawText(rect(), Qt::AlignCenter, shownText());
        // The focus ring is drawn 1 px inside the chip's edge, with its radius reduced to match.
        if (hasFocus()) {
            p.setPen(QPen(t.inputFocusBorder, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
    }
    // The chip repaints on enter and leave so that the hover fill follows the mouse.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QFont shownFont(bool on) const
    {
        QFont f = font();
        // Checked chips use DemiBold and the rest Medium. sizeHint always measures in DemiBold.
        f.setWeight(on ? QFont::DemiBold : QFont::Medium);
        return f;
    }

    Filter m_filter;
    QString m_label;
    QString m_count;
};

// The chips in a row from the start edge of the list column. Short of room, the widest
// chips give way first, all to the same width, so a short label ("All") stays whole.
class ChipRow : public QWidget {
public:
    explicit ChipRow(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("filterChips")); }
    void add(Chip *chip) { m_chips.append(chip); }
    void setSide(int side)
    {
        m_side = side;
        place();
    }
    QSize sizeHint() const override { return {200, kTop + kChip + kBottom}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    void place()
    {
        const int n = int(m_chips.size());
        if (n == 0)
            return;
        // The room is the row's width, less kInset + m_side on each side, less the spacing between
        // the n chips.
        const int room = std::max(0, width() - 2 * (kInset + m_side) - kSpacing * (n - 1));
        QList<int> widths;
        int total = 0;
        for (const auto *chip : std::as_const(m_chips)) {
            widths.append(chip->sizeHint().width());
            total += widths.constLast();
        }
        // This finds the largest common cap. For example, room 300 and widths 60, 100, 120, 140:
        // the first pass gives 300 / 4 = 75 > 60, so 60 is kept whole. The second gives 240 / 3 =
        // 80 <= 100, so the cap is 80 and the widths become 60, 80, 80, 80.
        if (total > room) {
            // The largest cap that fits: every chip at most that wide.
            QList<int> sorted = widths;
            std::sort(sorted.begin(), sorted.end());
            int cap = 0;
            int before = 0; // the sum of the chips narrower than the cap
            for (int i = 0; i < n; ++i) {
                const int left = n - i;
                const int c = (room - before) / left;
                if (c <= sorted.at(i)) {
                    cap = c;
                    break;
                }
                before += sorted.at(i);
                cap = sorted.at(i);
            }
            for (int i = 0; i < n; ++i)
                widths[i] = std::max(m_chips.at(i)->minimumSizeHint().width(), std::min(widths.at(i), cap));
        }
        int x = kInset + m_side;
        for (int i = 0; i < n; ++i) {
            const QRect logical(x, kTop, widths.at(i), kChip);
            // The chips are laid out left to right in logical order, and visualRect mirrors them
            // for right-to-left layouts.
            m_chips.at(i)->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
            x += widths.at(i) + kSpacing;
        }
    }

protected:
    // The chips are placed again whenever the width or the layout direction changes.
    void resizeEvent(QResizeEvent *) override { place(); }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            place();
    }

private:
    static constexpr int kInset = 16;
    static constexpr int kSpacing = 8;
    static constexpr int kTop = 10;
    static constexpr int kBottom = 8;
    static constexpr int kChip = 34;
    QList<Chip *> m_chips;
    int m_side = 0;
};

} // namespace

ChatsTab::ChatsTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *chipRow = new ChipRow(this);
    // The chips are created in this order, which is both the order they are shown in and the order
    // chip() searches.
    for (const auto f : {Filter::All, Filter::Unread, Filter::Fav, Filter::Groups}) {
        auto *chip = new Chip(f, chipRow);
        // A click only reports the filter. The owner answers with setRows, which sets the checked
        // states.
        connect(chip, &QAbstractButton::clicked, this, [this, f] { emit filterChosen(f); });
        chipRow->add(chip);
        m_chips.append(chip);
    }
    m_chipRow = chipRow;
    column->addWidget(chipRow);

    m_model = new RecordModel(QStringLiteral("key"), this);
    // Each row's accessible text is built from the same item the delegate paints.
    m_model->setTextOf([](const QJsonObject &record) { return ChatListItem::fromRecord(record).accessibleText(); });
    m_list = new RecordListView(this);
    m_list->setObjectName(QStringLiteral("chatRows"));
    m_list->setItemDelegate(new chat_row::Delegate(m_list));
    m_list->setRecords(m_model, ScrollKeeper::Edge::Top);
    m_list->setBottomSpace(88); // room above the floating button
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    // The list's accessible name is set again in the current language whenever it changes.
    onLanguageChange(m_list, [this] { m_list->setAccessibleName(i18n::tr(QStringLiteral("Chats"))); });
    connect(m_list, &RecordListView::rowActivated, this,
            [this](const QModelIndex &index) { emit rowTapped(ChatListItem::fromRecord(RecordDelegate::recordOf(index))); });
    connect(m_list, &RecordListView::rowLongPressed, this, [this](const QModelIndex &index, QPoint pos) {
        emit rowLongPressed(ChatListItem::fromRecord(RecordDelegate::recordOf(index)), pos);
    });
    // Rows are drawn in the theme's colours and the language in use: draw them again.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(AppLang::instance(), &AppLang::languageChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(AvatarCache::instance(), &AvatarCache::loaded, m_list->viewport(), qOverload<>(&QWidget::update));
    column->addWidget(m_list, 1);

    // The empty-state text and the list both take stretch 1. setRows shows exactly one of them.
    m_empty = new Text(QString(), this);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(32, 0, 32, 80);
    tk::setRole(m_empty, "caption");
    m_empty->hide();
    column->addWidget(m_empty, 1);
}

void ChatsTab::setRows(const QList<ChatListItem> &items, const QSet<QString> &favourites, Filter filter)
{
    // The counts come from every item, before filtering, so each chip shows its own total whatever
    // filter is chosen.
    const auto counts = chat_list::chipCounts(items, favourites);
    for (auto *button : m_chips) {
        auto *chip = static_cast<Chip *>(button);
        chip->setCount(chat_list::chipCountText(chip->filter(), counts));
        chip->setChecked(chip->filter() == filter);
    }
    // setCount changed the chips' size hints, so the chips are placed again.
    static_cast<ChipRow *>(m_chipRow)->place();

    QList<QJsonObject> records;
    records.reserve(items.size());
    QHash<QString, Made> made;
    made.reserve(items.size());
    for (const auto &item : items) {
        if (!chat_list::passes(item, filter, favourites))
            continue;
        const bool favourite = favourites.contains(item.key);
        const auto before = m_made.constFind(item.key);
        // The previous record is reused when both the item and its favourite flag are unchanged,
        // and rebuilt with toRecord otherwise. m_made is replaced by this pass's entries, so keys
        // that no longer pass are dropped.
        Made m = before != m_made.constEnd() && before->favourite == favourite && before->item == item
                     ? *before
                     : Made{item, favourite, item.toRecord(favourite)};
        records.append(m.record);
        made.insert(item.key, std::move(m));
    }
    m_made = std::move(made);
    m_model->reload(records);
    m_list->settle();

    const bool empty = records.isEmpty();
    // The empty text depends on the filter, and it is cleared while rows are shown.
    m_empty->setData(empty ? chat_list::emptyText(filter) : QString());
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

void ChatsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    centreChips();
}

void ChatsTab::centreChips()
{
    // The chips start where the rows' avatars do, in the list's centred column; the tab's
    // own width decides, so they stand there before the first row arrives.
    static_cast<ChipRow *>(m_chipRow)->setSide(std::max(0, (width() - styles::kListMaxWidth) / 2));
}

QStringList ChatsTab::shownKeys() const
{
    // The keys of the rows that passed the filter, in model order.
    return m_model->keys();
}

QString ChatsTab::emptyText() const
{
    return m_empty->data();
}

QAbstractButton *ChatsTab::chip(Filter filter) const
{
    // Returns nullptr if no chip has that filter.
    for (auto *c : m_chips) {
        if (static_cast<Chip *>(c)->filter() == filter)
            return c;
    }
    return nullptr;
}

// Recomputes the Layout for a shown row the same way paint does, from the list's font and
// direction. A key that is not shown, such as one filtered out, gives an empty Layout.
chat_row::Layout ChatsTab::shownRow(const QString &key) const
{
    const QModelIndex index = m_list->indexOfKey(key);
    if (!index.isValid())
        return {};
    const auto *delegate = static_cast<const chat_row::Delegate *>(m_list->itemDelegate());
    const QJsonObject record = m_model->recordOf(key);
    return chat_row::rowLayout(delegate->columnRect(m_list->visualRect(index)), ChatListItem::fromRecord(record),
                               record.value(QLatin1String("fav")).toBool(), index.row() + 1 >= m_model->count(),
                               m_list->font(), m_list->layoutDirection());
}

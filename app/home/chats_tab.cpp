#include "home/chat_list_view.h"

#include "widgets/styles.h"
#include "core/i18n.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using chat_list::ChatListItem;
using chat_list::Filter;

namespace {

using styles::kAmber;
using styles::kGreen;
constexpr int kRowHeight = 72;

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// A filter chip: a stadium with its label and count; the selected chip is filled.
class Chip : public QAbstractButton {
public:
    Chip(Filter filter, QWidget *parent) : QAbstractButton(parent), m_filter(filter)
    {
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("chip:") + chat_list::filterKey(filter));
        setFocusPolicy(Qt::TabFocus);
    }
    Filter filter() const { return m_filter; }
    void setCount(const QString &count)
    {
        // Label and count in the language now in use (the view is rebuilt after a change).
        const QString label = i18n::tr(chat_list::chipLabel(m_filter));
        setText(count.isEmpty() ? label : label + QLatin1Char(' ') + count);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return {QFontMetrics(f).horizontalAdvance(text()) + 32, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = tk::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isChecked();
        QColor fill = on ? (t.dark ? kGreen.darker(240) : QColor(0xFFD8F5E3)) : t.scheme.surfaceContainer;
        if (!on && underMouse())
            fill = mix(fill, t.text, 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        QFont f = font();
        f.setWeight(on ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        p.setPen(on ? (t.dark ? QColor(0xFFB8F0CD) : QColor(0xFF0B5C3B)) : t.secondaryText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Filter m_filter;
};

// The round green unread count.
class Badge : public QWidget {
public:
    Badge(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setObjectName(QStringLiteral("unreadBadge"));
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Bold);
        setFont(f);
        const int w = std::max(20, QFontMetrics(f).horizontalAdvance(text) + 12);
        setFixedSize(w, 20);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRoundedRect(rect(), 10, 10);
        p.setPen(Qt::white);
        p.setLayoutDirection(Qt::LeftToRight); // "99+" keeps its plus sign after the digits
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The online dot laid over the avatar's lower corner.
class OnlineDot : public QWidget {
public:
    explicit OnlineDot(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("onlineDot"));
        setFixedSize(14, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tk::currentTheme().background, 2.5));
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25));
    }
};

// One row: avatar, name (+ star), the line under it, time and badge. Paints its own hover
// background and the divider under the text column.
class ChatRow : public QWidget {
public:
    ChatRow(const ChatListItem &item, bool favourite, bool divider, QWidget *parent)
        : QWidget(parent), m_divider(divider)
    {
        setObjectName(QStringLiteral("chatRow:") + item.key);
        setFixedHeight(kRowHeight);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(14);

        auto *avatarBox = new QWidget(this);
        avatarBox->setFixedSize(44, 44);
        auto *avatar = new UserAvatar(
            item.photo.isEmpty() ? std::nullopt : std::optional(item.photo), item.name, 20,
            item.kind == chat_list::ItemKind::Group ? QStringLiteral("group") : QString(), avatarBox);
        avatar->setObjectName(QStringLiteral("avatar"));
        avatar->setGeometry(2, 2, 40, 40);
        if (item.kind == chat_list::ItemKind::Chat && item.online) {
            auto *dot = new OnlineDot(avatarBox);
            // The lower trailing corner: the box mirrors in right-to-left layouts.
            dot->move(isRightToLeft() ? 0 : 30, 30);
        }
        row->addWidget(avatarBox);

        auto *middle = new QVBoxLayout;
        middle->setSpacing(3);
        middle->setContentsMargins(0, 0, 0, 0);
        auto *nameLine = new QHBoxLayout;
        nameLine->setSpacing(6);
        auto *name = new Text(item.name, this);
        name->setObjectName(QStringLiteral("name"));
        name->setMaxLines(1);
        QFont nf = name->font();
        nf.setPixelSize(16);
        nf.setWeight(item.unread > 0 ? QFont::Bold : QFont::DemiBold);
        name->setFont(nf);
        styles::alignStart(name);
        // Up to its natural width, so the star sits right after the name; a long name
        // still shrinks and elides.
        name->setMaximumWidth(QFontMetrics(nf).horizontalAdvance(name->shownText()) + 2);
        nameLine->addWidget(name, 1);
        if (favourite) {
            auto *star = new QLabel(this);
            star->setObjectName(QStringLiteral("favStar"));
            star->setPixmap(tk::iconPixmap(QStringLiteral("star_filled"), kAmber, 15));
            nameLine->addWidget(star);
        }
        nameLine->addStretch(1);
        middle->addStretch(1);
        middle->addLayout(nameLine);

        auto *sub = new Text(item.subline(), this);
        sub->setObjectName(QStringLiteral("subline"));
        sub->setTranslate(false); // the server's last-message line is shown as it came
        sub->setMaxLines(1);
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont sf = sub->font();
        sf.setPixelSize(14);
        sub->setFont(sf);
        tk::setRole(sub, "caption");
        styles::alignStart(sub);
        middle->addWidget(sub);
        middle->addStretch(1);
        row->addLayout(middle, 1);

        auto *right = new QVBoxLayout;
        right->setSpacing(6);
        right->setContentsMargins(0, 0, 0, 0);
        auto *time = new Text(chat_list::fmt(item.time), this);
        time->setObjectName(QStringLiteral("time"));
        QFont tf = time->font();
        tf.setPixelSize(12);
        if (item.unread > 0)
            tf.setWeight(QFont::DemiBold);
        time->setFont(tf);
        QPalette tp = time->palette();
        tp.setColor(QPalette::WindowText, item.unread > 0 ? kGreen : tk::currentTheme().secondaryText);
        time->setPalette(tp);
        time->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        right->addStretch(1);
        right->addWidget(time, 0, Qt::AlignTrailing);
        const QString badge = chat_list::unreadBadge(item.unread);
        if (!badge.isEmpty()) {
            right->addWidget(new Badge(badge, this), 0, Qt::AlignTrailing);
        } else {
            right->addSpacing(20); // keeps the time at the same height on every row
        }
        right->addStretch(1);
        row->addLayout(right);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = tk::currentTheme();
        QPainter p(this);
        if (underMouse())
            p.fillRect(rect(), mix(t.background, t.text, t.dark ? 0.06 : 0.035));
        if (m_divider) {
            const int inset = 74;
            const QRect line = isRightToLeft() ? QRect(0, height() - 1, width() - inset, 1)
                                               : QRect(inset, height() - 1, width() - inset, 1);
            p.fillRect(line, t.divider);
        }
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    bool m_divider;
};

} // namespace

ChatListView::ChatListView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *chipBar = new QWidget(this);
    chipBar->setObjectName(QStringLiteral("filterChips"));
    auto *chips = new QHBoxLayout(chipBar);
    chips->setContentsMargins(16, 10, 16, 8);
    chips->setSpacing(8);
    for (const auto f : {Filter::All, Filter::Unread, Filter::Fav, Filter::Groups}) {
        auto *chip = new Chip(f, chipBar);
        connect(chip, &QAbstractButton::clicked, this, [this, f] { emit filterChosen(f); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    m_chipsLayout = chips;
    column->addWidget(chipBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chatRows"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("chatRowsContent"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 88); // room above the floating button
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_rows);
    // The scroll area sizes the content to its viewport: centre the column on each resize.
    m_rows->installEventFilter(this);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_empty = new Text(QString(), this);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(32, 0, 32, 80);
    tk::setRole(m_empty, "caption");
    m_empty->hide();
    column->addWidget(m_empty, 1);
}

void ChatListView::setRows(const QList<ChatListItem> &items, const QSet<QString> &favourites, Filter filter)
{
    const auto counts = chat_list::chipCounts(items, favourites);
    for (auto *button : m_chips) {
        auto *chip = static_cast<Chip *>(button);
        chip->setCount(chat_list::chipCountText(chip->filter(), counts));
        chip->setChecked(chip->filter() == filter);
    }

    // Rebuilt whole: rows are cheap and every reload replaces the lists anyway.
    while (auto *child = m_rowsLayout->takeAt(0)) {
        if (auto *w = child->widget()) {
            w->hide(); // gone at once: an old row must not take a click before it is deleted
            w->deleteLater();
        }
        delete child;
    }
    m_shown.clear();
    const auto rows = chat_list::filtered(items, filter, favourites);
    for (int i = 0; i < rows.size(); ++i) {
        const auto item = rows.at(i);
        auto *row = new ChatRow(item, favourites.contains(item.key), i + 1 < rows.size(), m_rows);
        tk::onTap(row, [this, item] { emit rowTapped(item); });
        tk::onLongPress(row, [this, item](QPoint pos) { emit rowLongPressed(item, pos); });
        m_rowsLayout->addWidget(row);
        m_shown.append(item.key);
    }
    m_rowsLayout->addStretch(1);

    const bool empty = rows.isEmpty();
    m_empty->setData(empty ? chat_list::emptyText(filter) : QString());
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
}

bool ChatListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rows && event->type() == QEvent::Resize) {
        // Chips and rows share one column, at most kListMaxWidth wide and centred.
        const int side = std::max(0, (m_rows->width() - styles::kListMaxWidth) / 2);
        m_rowsLayout->setContentsMargins(side, 0, side, 88); // room above the floating button
        m_chipsLayout->setContentsMargins(16 + side, 10, 16 + side, 8);
    }
    return QWidget::eventFilter(watched, event);
}

QStringList ChatListView::shownKeys() const
{
    return m_shown;
}

QString ChatListView::emptyText() const
{
    return m_empty->data();
}

QAbstractButton *ChatListView::chip(Filter filter) const
{
    for (auto *c : m_chips) {
        if (static_cast<Chip *>(c)->filter() == filter)
            return c;
    }
    return nullptr;
}

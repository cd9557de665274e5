/*
 * Builds the header of a conversation. TapRow is a row that runs onTap on a click, Enter or Space.
 * ChatBar is a 56-pixel bar holding a row of icon buttons around a stretching middle part.
 * ChatHeader stacks the screen's own bar, a search bar and a selection bar in a QStackedLayout.
 * Whenever ChatTools reports a selection or search change, or the language changes, refresh picks
 * one of them: selection first, then search, then the screen's bar. The bars' buttons forward to
 * ChatTools slots or to the deleteSelected signal.
 */
#include "chat/chat_header.h"

#include "chat/chat_tools.h"
#include "core/i18n.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/keyboard.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

TapRow::TapRow(QWidget *parent) : QWidget(parent)
{
    tk::setAccessibleRole(this, QAccessible::Button);
    setTappable(false);
}

void TapRow::setTappable(bool on)
{
    // Focus, the accessible press and the cursor all follow the flag together. onTap is read only
    // when the row is pressed, so it may be set before or after this call.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    // A screen reader presses it as a click or Enter would, while it is tappable.
    tk::setAccessiblePress(this, on ? std::function<void()>([this] {
        if (onTap)
            onTap();
    })
                                    : std::function<void()>());
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The row acts only when the release falls inside it, so dragging off the row before releasing
    // cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void TapRow::keyPressEvent(QKeyEvent *event)
{
    // These keys are consumed only when onTap is set; without it, and for any other key, the base
    // class handles the event.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A widget that paints itself shows no style-sheet background unless it draws PE_Widget like
    // this.
    if (testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    }
    // The 2-pixel pen is inset by 1 so the whole ring stays inside the row.
    if (!hasFocus() || focusPolicy() == Qt::NoFocus)
        return;
    p.setPen(QPen(tk::currentTheme().focusRing, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

ChatBar::ChatBar(QWidget *parent) : QWidget(parent)
{
    tk::setRole(this, "appBar");
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 8, 0);
    m_row->setSpacing(4);
}

QToolButton *ChatBar::addButton(const QString &iconName, const QString &tooltip, const QString &objectName)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    tk::setRole(button, "appBarButton");
    // The English tooltip is the key for translation. It is translated now and again on each
    // language change, and the connection ends with the button because the button is its context
    // object.
    tk::setTip(button, i18n::tr(tooltip));
    connect(AppLang::instance(), &AppLang::languageChanged, button,
            [button, tooltip] { tk::setTip(button, i18n::tr(tooltip)); });
    // The icon is bound again in the theme's onAppBar colour on every theme change.
    tk::onThemeChange(button, [button, iconName] { tk::bindIcon(button, iconName, tk::currentTheme().onAppBar); });
    m_row->addWidget(button);
    return button;
}

void ChatBar::addMiddle(QWidget *w)
{
    // With a stretch of 1, the middle part takes all the room the buttons leave over.
    m_row->addWidget(w, 1);
}

ChatHeader::ChatHeader(ChatTools *tools, QWidget *normal, QWidget *parent)
    : QWidget(parent), m_tools(tools), m_normal(normal)
{
    setObjectName(QStringLiteral("chatHeader"));
    // The stack's pages are, in order: the normal bar at 0, search at 1 and selection at 2.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_selection = new ChatBar(this);
    m_selection->setObjectName(QStringLiteral("selectionBar"));
    auto *close = m_selection->addButton(QStringLiteral("close"), QStringLiteral("Close"), QStringLiteral("selectionClose"));
    connect(close, &QToolButton::clicked, tools, &ChatTools::clearSelection);
    tk::setEscapeRole(close, tk::EscapeRole::Close);
    m_count = new Text;
    m_count->setObjectName(QStringLiteral("selectionTitle"));
    tk::setRole(m_count, "appBarTitle");
    m_count->setMaxLines(1);
    m_selection->addMiddle(m_count);
    m_delete = m_selection->addButton(QStringLiteral("delete"), QStringLiteral("Delete selected"),
                                      QStringLiteral("deleteSelected"));
    connect(m_delete, &QToolButton::clicked, this, &ChatHeader::deleteSelected);

    m_search = new ChatBar(this);
    m_search->setObjectName(QStringLiteral("searchBar"));
    m_search->row()->addSpacing(8);
    // The search field belongs to ChatTools; this bar only lays it out, after 8 pixels of spacing.
    m_search->addMiddle(tools->searchField());
    auto *closeSearch =
        m_search->addButton(QStringLiteral("close"), QStringLiteral("Close search"), QStringLiteral("searchClose"));
    connect(closeSearch, &QToolButton::clicked, tools, &ChatTools::closeSearch);
    tk::setEscapeRole(closeSearch, tk::EscapeRole::Close);

    m_stack->addWidget(normal);
    m_stack->addWidget(m_search);
    m_stack->addWidget(m_selection);
    connect(tools, &ChatTools::selectionChanged, this, &ChatHeader::refresh);
    connect(tools, &ChatTools::searchChanged, this, &ChatHeader::refresh);
    connect(AppLang::instance(), &AppLang::languageChanged, this, &ChatHeader::refresh);
    refresh();
}

QWidget *ChatHeader::shownBar() const
{
    return m_stack->currentWidget();
}

void ChatHeader::refresh()
{
    const int count = int(m_tools->selectedIds().size());
    // The title reads "Select messages" at zero, and otherwise the count: 3 gives "3 selected".
    // Delete is disabled at zero.
    m_count->setData(count == 0 ? QStringLiteral("Select messages") : QString::number(count) + QStringLiteral(" selected"));
    m_delete->setEnabled(count > 0);
    QWidget *want = m_tools->selecting() ? m_selection : m_tools->searching() ? m_search : m_normal;
    if (m_stack->currentWidget() != want) {
        // Whether the old bar held the focus must be read before switching, because the switch
        // hides that bar. Entering search always focuses the field. Other switches move focus into
        // the new bar only when the old bar had it, so keyboard focus is not lost in a hidden bar.
        const bool hadFocus = m_stack->currentWidget() && m_stack->currentWidget()->isAncestorOf(focusWidget());
        m_stack->setCurrentWidget(want);
        if (want == m_search)
            m_tools->searchField()->setFocus(Qt::OtherFocusReason);
        else if (hadFocus)
            want->setFocus(Qt::OtherFocusReason);
    }
}

#include "toolkit/overlays.h"

#include "toolkit/accessibility.h"
#include "toolkit/app_root.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <functional>

namespace tk {

namespace {

AppRoot *rootFor(QWidget *context)
{
    return AppRoot::of(context ? context : navigatorKey().context());
}

Layer layerFor(AppRoot *root, QWidget *context, bool aboveLock)
{
    if (aboveLock || (context && root->isInsideLockCover(context)))
        return Layer::AboveLock;
    return Layer::Overlays;
}

bool isSearchField(const QWidget *w)
{
    return w->property("tkRole").toString() == QLatin1String("search");
}

bool focusInsideItemView(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QAbstractItemView *>(p))
            return true;
        if (qobject_cast<Overlay *>(p))
            break;
    }
    return false;
}

/// Entries of one list line their texts up: where some have an icon, the others keep an
/// empty place of the same size before their text.
bool anyIcon(const QList<MenuItem> &items)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [](const MenuItem &item) { return !item.iconName.isEmpty(); });
}

void keepIconPlace(QPushButton *button, int size)
{
    QPixmap blank(QSize(size, size));
    blank.fill(Qt::transparent);
    button->setIcon(QIcon(blank));
    button->setIconSize(QSize(size, size));
}

QFrame *makePanel(QWidget *parent, const char *role)
{
    auto *panel = new QFrame(parent);
    setRole(panel, role);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    return panel;
}

class DialogOverlay : public Overlay {
public:
    DialogOverlay(QWidget *parent, DialogSpec spec) : Overlay(OverlayKind::Dialog, parent)
    {
        m_title = spec.title;
        m_dismissible = spec.dismissible;
        m_width = spec.width > 0 ? spec.width : 520;
        setObjectName(spec.objectName.isEmpty() ? QStringLiteral("dialog") : spec.objectName);
        setAccessibleRole(this, QAccessible::Dialog);
        setAccessibleName(spec.title.isEmpty() ? spec.message : spec.title);
        if (!spec.title.isEmpty())
            setAccessibleDescription(spec.message);
        m_panel = makePanel(this, "dialogPanel");
        auto *box = new QVBoxLayout(m_panel);
        box->setContentsMargins(24, 24, 24, 16);
        box->setSpacing(14);
        if (!spec.title.isEmpty()) {
            auto *title = new QLabel(spec.title, m_panel);
            title->setObjectName(QStringLiteral("dialogTitle"));
            setRole(title, "dialogTitle");
            title->setWordWrap(true);
            box->addWidget(title);
        }
        if (!spec.message.isEmpty()) {
            auto *message = new QLabel(spec.message, m_panel);
            message->setObjectName(QStringLiteral("dialogMessage"));
            setRole(message, "dialogMessage");
            message->setWordWrap(true);
            message->setTextFormat(Qt::PlainText);
            box->addWidget(message);
        }
        if (spec.content) {
            spec.content->setParent(m_panel);
            box->addWidget(spec.content);
        }
        if (!spec.actions.isEmpty()) {
            auto *row = new QHBoxLayout;
            m_actions = row;
            row->setSpacing(4);
            row->addStretch(1);
            for (const auto &action : spec.actions) {
                auto *button = new QPushButton(action.text, m_panel);
                button->setObjectName(action.objectName);
                button->setCursor(Qt::PointingHandCursor);
                setRole(button, action.role == ActionRole::Destructive ? "dangerButton" : "textButton");
                if (action.role == ActionRole::Primary)
                    m_primary = button; // Enter presses it
                QObject::connect(button, &QPushButton::clicked, this, [this, action] {
                    if (action.resolve) {
                        const Result r = action.resolve();
                        if (r)
                            finish(r);
                        return;
                    }
                    finish(action.value);
                });
                row->addWidget(button, 0, Qt::AlignRight);
                m_buttons.append(button);
            }
            box->addSpacing(4);
            box->addLayout(row);
        }
    }

    void layoutPanel()
    {
        const int w = qMin(m_width, width() - 48);
        m_panel->setFixedWidth(qMax(240, w));
        stackActionsWhenTooWide();
        m_panel->adjustSize();
        // Wrapped texts need the height for this width; sizeHint() assumes an unwrapped
        // width and cuts long messages.
        const int wanted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(m_panel->width())
                                                        : m_panel->sizeHint().height();
        const int h = qMin(wanted, height() - 48);
        m_panel->resize(m_panel->width(), h);
        m_panel->move((width() - m_panel->width()) / 2, (height() - h) / 2);
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutPanel(); }

private:
    /// Buttons whose labels do not fit side by side (long translations) stand one above
    /// the other at the trailing edge, each with its whole label, instead of being squeezed.
    void stackActionsWhenTooWide()
    {
        if (!m_actions)
            return;
        const QMargins margins = m_panel->layout()->contentsMargins();
        const int room = m_panel->width() - margins.left() - margins.right();
        int needed = m_actions->spacing() * int(qMax<qsizetype>(0, m_buttons.size() - 1));
        for (QPushButton *button : std::as_const(m_buttons)) {
            // A label cut here before is measured whole again (its owner may have changed
            // it since, a count in it).
            if (const QString whole = button->property(kWholeLabel).toString(); !whole.isEmpty()) {
                button->setText(whole);
                button->setProperty(kWholeLabel, QVariant());
                button->setToolTip(QString());
                button->setAccessibleName(QString());
            }
            needed += button->sizeHint().width();
        }
        const bool stack = needed > room;
        m_actions->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        if (!stack)
            return;
        // A label wider than the dialog even on a line of its own ends with an ellipsis;
        // screen readers and the tooltip still have it whole.
        for (QPushButton *button : std::as_const(m_buttons)) {
            if (button->sizeHint().width() <= room)
                continue;
            const QString whole = button->text();
            const QFontMetrics metrics(button->font());
            const int padding = button->sizeHint().width() - metrics.horizontalAdvance(whole);
            button->setProperty(kWholeLabel, whole);
            button->setAccessibleName(QString(whole).remove(QLatin1Char('&')));
            button->setToolTip(button->accessibleName());
            button->setText(metrics.elidedText(whole, Qt::ElideRight, room - padding));
        }
    }

    static constexpr const char *kWholeLabel = "tkWholeLabel";
    int m_width = 520;
    QBoxLayout *m_actions = nullptr;
    QList<QPushButton *> m_buttons;
};

/// Holds a sheet's content: as tall as the content asks, and scrolled when the sheet is
/// capped below that, so a long content keeps its rows' heights instead of squashing them.
class SheetScroll : public QScrollArea {
public:
    SheetScroll(QWidget *content, QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("sheetScroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setWidget(content);
        // The panel draws the surface; setWidget() turned the content's filling on.
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // A content taller than the sheet is a stop of the keyboard of its own (Page Up and
        // Down, Home and End scroll it), with the focus ring of a document.
        setRole(this, "document");
        setAccessibleRole(this, QAccessible::Document);
        QObject::connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
                         [this](int, int max) { setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
        // The keyboard moving to a field or button out of view brings it into view.
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now && widget() && widget()->isAncestorOf(now))
                ensureWidgetVisible(now, 0, 16);
        });
    }

    QSize sizeHint() const override
    {
        const QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const QSize hint = content->sizeHint();
        // The frame (the style sheet's focus border) is drawn around the content: the
        // content has the sheet's width less the frame, and the sheet its height plus it.
        const int frame = 2 * frameWidth();
        // The sheet's width (the panel's, which is set before it is laid out).
        const int width = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width() : hint.width();
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(width - frame) : hint.height();
        return {hint.width() + frame, qMax(height, content->minimumSizeHint().height()) + frame};
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QScrollBar *bar = verticalScrollBar();
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
            bar->setValue(event->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
            event->accept();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }
};

class SheetOverlay : public Overlay {
public:
    SheetOverlay(QWidget *parent, SheetSpec spec, QAccessible::Role role) : Overlay(OverlayKind::Sheet, parent)
    {
        m_dismissible = spec.dismissible;
        setObjectName(spec.objectName.isEmpty() ? QStringLiteral("sheet") : spec.objectName);
        setAccessibleRole(this, role);
        setAccessibleName(spec.accessibleName);
        m_panel = makePanel(this, "sheetPanel");
        auto *box = new QVBoxLayout(m_panel);
        box->setContentsMargins(0, 10, 0, 16);
        box->setSpacing(0);
        auto *handle = new QFrame(m_panel);
        setRole(handle, "sheetHandle");
        handle->setFixedSize(36, 4);
        box->addWidget(handle, 0, Qt::AlignHCenter);
        box->addSpacing(10);
        if (spec.content) {
            auto *scroll = new SheetScroll(spec.content, m_panel);
            scroll->setAccessibleName(spec.accessibleName);
            box->addWidget(scroll);
        }
    }

    void layoutPanel()
    {
        const int w = qMin(width(), 640);
        m_panel->setFixedWidth(w);
        // Content that wraps (a row of tiles) needs the height at this width, not at the
        // width of its size hint; the rest would go to whatever stretches (a title).
        const int wanted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(w) : m_panel->sizeHint().height();
        const int h = qMin(qMax(wanted, m_panel->minimumSizeHint().height()), height() * 9 / 10);
        m_panel->resize(w, h);
        m_panel->move((width() - w) / 2, height() - h);
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutPanel(); }
};

class MenuOverlay : public Overlay {
public:
    MenuOverlay(QWidget *parent, QPoint at, const QList<MenuItem> &items, const QString &name)
        : Overlay(OverlayKind::Menu, parent), m_at(at)
    {
        m_scrimAlpha = 0;
        setObjectName(QStringLiteral("menu"));
        setAccessibleRole(this, QAccessible::PopupMenu);
        setAccessibleName(name);
        m_panel = makePanel(this, "menuPanel");
        auto *box = new QVBoxLayout(m_panel);
        box->setContentsMargins(0, 8, 0, 8);
        box->setSpacing(0);
        const QColor danger = currentTheme().scheme.error;
        const bool withIcons = anyIcon(items);
        for (const auto &item : items) {
            auto *button = new QPushButton(item.text, m_panel);
            button->setObjectName(item.objectName);
            button->setEnabled(item.enabled);
            button->setCursor(Qt::PointingHandCursor);
            setRole(button, item.destructive ? "menuItemDanger" : "menuItem");
            setAccessibleRole(button, QAccessible::MenuItem);
            if (!item.iconName.isEmpty())
                bindIcon(button, item.iconName,
                         item.destructive ? std::optional<QColor>(danger) : std::nullopt, 20);
            else if (withIcons)
                keepIconPlace(button, 20);
            const QVariant value = item.value;
            QObject::connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
            box->addWidget(button);
        }
    }

    void layoutPanel()
    {
        m_panel->adjustSize();
        const QSize s(qMax(180, m_panel->sizeHint().width()), m_panel->sizeHint().height());
        m_panel->resize(s);
        int x = layoutDirection() == Qt::RightToLeft ? m_at.x() - s.width() : m_at.x();
        int y = m_at.y();
        x = qBound(8, x, qMax(8, width() - s.width() - 8));
        if (y + s.height() > height() - 8)
            y = qMax(8, height() - s.height() - 8);
        m_panel->move(x, y);
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutPanel(); }

private:
    QPoint m_at;
};

/// The floating message; one per root, reused by every showBottomMessage().
class BottomMessage : public QFrame {
public:
    explicit BottomMessage(AppRoot *root) : QFrame(root), m_root(root)
    {
        setObjectName(QStringLiteral("bottomMessage"));
        setRole(this, "bottomMessage");
        setAccessibleRole(this, QAccessible::AlertMessage);
        setAttribute(Qt::WA_StyledBackground, true);
        // Only a message: clicks and wheel turns go to what lies beneath it (the field a
        // reply is being typed into, the composer's buttons).
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFocusPolicy(Qt::NoFocus);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(16, 14, 16, 14);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("bottomMessageText"));
        setRole(m_label, "bottomMessageText");
        m_label->setWordWrap(true);
        m_label->setTextFormat(Qt::PlainText);
        box->addWidget(m_label);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { hide(); });
        QObject::connect(root, &AppRoot::resized, this, [this] { place(); });
    }

    void showText(const QString &text, int durationMs)
    {
        m_label->setText(text);
        setAccessibleName(text);
        // A label lines up by its text's script; an English message in a right-to-left
        // window still starts at the right.
        m_label->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter));
        place();
        show();
        raise();
        m_root->restack();
        m_timer.start(qMax(1, durationMs));
        // Read out at once, wherever the keyboard is.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

    QString text() const { return isVisible() || !isHidden() ? m_label->text() : QString(); }

    void place()
    {
        const int w = qMin(m_root->width() - 24, 560);
        setFixedWidth(qMax(120, w));
        adjustSize();
        // Above an open sheet, whose choices it would hide, else at the bottom.
        int bottom = m_root->height() - 16;
        for (auto *overlay : m_root->findChildren<Overlay *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (overlay->kind() == OverlayKind::Sheet && overlay->isVisible() && overlay->panel())
                bottom = qMin(bottom, overlay->mapTo(m_root, overlay->panel()->geometry().topLeft()).y() - 8);
        }
        move((m_root->width() - width()) / 2, qMax(8, bottom - height()));
    }

private:
    AppRoot *m_root;
    QLabel *m_label;
    QTimer m_timer;
};

BottomMessage *bottomMessageOf(AppRoot *root, bool create)
{
    if (!root)
        return nullptr;
    for (auto *child :
         root->findChildren<QFrame *>(QStringLiteral("bottomMessage"), Qt::FindDirectChildrenOnly)) {
        if (auto *message = dynamic_cast<BottomMessage *>(child))
            return message;
    }
    if (!create)
        return nullptr;
    auto *message = new BottomMessage(root);
    root->addToLayer(message, Layer::BottomMessages, false);
    return message;
}

/// A message on show goes where an overlay that opened or closed leaves it room.
void placeBottomMessage(AppRoot *root)
{
    if (auto *message = bottomMessageOf(root, false); message && message->isVisible())
        message->place();
}

/// A short entrance: sheets rise from the bottom edge, dialogs and menus fade in.
void animateIn(Overlay *overlay, QWidget *panel)
{
    if (!Navigator::animationsEnabled() || !overlay->isVisible())
        return;
    if (overlay->kind() == OverlayKind::Sheet) {
        auto *rise = new QPropertyAnimation(panel, "pos", overlay);
        rise->setDuration(220);
        rise->setEasingCurve(QEasingCurve::OutCubic);
        rise->setStartValue(QPoint(panel->x(), overlay->height()));
        rise->setEndValue(panel->pos());
        rise->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(overlay);
    overlay->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(150);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<Overlay> guard(overlay);
    QObject::connect(fade, &QPropertyAnimation::finished, overlay, [guard] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}


/// Content that grows or shrinks while its overlay is open (an error line shown under the
/// fields) asks the panel for a new layout; the panel is placed by hand, so it is placed again.
class PanelFollower final : public QObject {
public:
    PanelFollower(QWidget *panel, Overlay *overlay, std::function<void()> place)
        : QObject(overlay), m_panel(panel), m_overlay(overlay), m_place(std::move(place))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_panel && event->type() == QEvent::LayoutRequest && !m_overlay->isClosed())
            m_place();
        return false;
    }

private:
    QWidget *m_panel;
    Overlay *m_overlay;
    std::function<void()> m_place;
};

template <typename OverlayT> OverlayT *open(AppRoot *root, OverlayT *overlay, Layer layer)
{
    root->addToLayer(overlay, layer, true);
    overlay->layoutPanel();
    if (QWidget *panel = overlay->panel())
        new PanelFollower(panel, overlay, [overlay] { overlay->layoutPanel(); });
    overlay->show();
    placeBottomMessage(root);
    overlay->setFocus();
    // A dialog that asks for text takes typing at once: its first field gets the focus. A
    // menu or a sheet of choices opened from the keyboard starts on its first entry, as a
    // desktop menu does (a screen reader reads it out); opened with the pointer, it shows
    // no ring until a key is pressed.
    if (QWidget *field = firstTextField(overlay->panel()))
        field->setFocus(Qt::PopupFocusReason);
    else if (overlay->walksWithArrows() && keyboardLeads())
        overlay->focusFirstEntry();
    animateIn(overlay, overlay->panel());
    return overlay;
}

} // namespace

Overlay::Overlay(OverlayKind kind, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_focusBefore(QApplication::focusWidget())
{
    // It holds the keyboard when it opens (Enter, Escape) but is no stop for Tab, which
    // goes round the controls of its panel.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_NoMousePropagation, true);
}

Overlay::~Overlay()
{
    // Gone with its root (window closed): the waiter resumes now, with nothing (or with the
    // value it closed with, if its queued resumption had not run yet). At exit there is no
    // later event-loop turn to resume it.
    Completion done = m_done;
    done.completeNow();
}

void Overlay::finish(const Result &result)
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    // What it covered takes input again before the focus goes back there.
    if (auto *root = qobject_cast<AppRoot *>(parentWidget())) {
        root->restack();
        placeBottomMessage(root);
    }
    // Typing goes on where it was before the overlay opened (a field under a dialog), unless
    // that widget went or can no longer take it.
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled() && !isAncestorOf(m_focusBefore))
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    QPointer<Overlay> self(this);
    m_done.complete(result, [self] {
        if (self)
            self->deleteLater();
    });
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    // Presses on the panel's children never reach us; one that does is outside it.
    if (m_panel && m_panel->geometry().contains(event->position().toPoint()))
        return;
    if (m_dismissible)
        finish(std::nullopt);
}

void Overlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            finish(std::nullopt);
        return;
    }
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && walksWithArrows()) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Reached here because the focused widget let Enter through. A focused button
        // answers for itself ("No" must not press "Save"); a search field and a list
        // (which has just activated its row) never confirm; from anywhere else, Enter
        // presses the primary action.
        QWidget *focus = focusWidget();
        if (focus && focus != this && isAncestorOf(focus)) {
            auto *button = qobject_cast<QAbstractButton *>(focus);
            if (button && !button->isCheckable()) {
                if (button->isEnabled())
                    button->click();
                return;
            }
            if (isSearchField(focus) || focusInsideItemView(focus))
                return;
        }
        if (m_primary && m_primary->isEnabled())
            m_primary->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Overlay::event(QEvent *event)
{
    // Escape and Enter belong to the open overlay, whatever shortcut a page beneath holds.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool Overlay::walksWithArrows() const
{
    return m_kind == OverlayKind::Menu || objectName() == QLatin1String("actionSheet");
}

void Overlay::focusFirstEntry()
{
    if (focusWidget() && focusWidget() != this && isAncestorOf(focusWidget()))
        return; // something inside has it already
    focusNextPrevChild(true);
}

bool Overlay::focusNextPrevChild(bool next)
{
    // Tab cycles inside the panel; the page below must not take the focus.
    QList<QWidget *> chain;
    for (auto *w : m_panel ? m_panel->findChildren<QWidget *>() : QList<QWidget *>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    const int at = int(chain.indexOf(focusWidget()));
    const int n = int(chain.size());
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Overlay::paintEvent(QPaintEvent *)
{
    if (m_scrimAlpha <= 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, m_scrimAlpha));
}

QCoro::Task<Result> showDialog(QWidget *context, DialogSpec spec)
{
    AppRoot *root = rootFor(context);
    if (!root) {
        delete spec.content;
        co_return std::nullopt;
    }
    const Layer layer = layerFor(root, context, spec.aboveLock);
    auto *overlay = open(root, new DialogOverlay(root, std::move(spec)), layer);
    co_return co_await overlay->completion();
}

QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString cancelText,
                          QString confirmText, bool destructive)
{
    DialogSpec spec;
    spec.title = title;
    spec.message = message;
    spec.objectName = QStringLiteral("confirmDialog");
    spec.actions = {
        DialogAction{cancelText, false, ActionRole::Normal, QStringLiteral("cancelButton"), {}},
        DialogAction{confirmText,
                     true,
                     destructive ? ActionRole::Destructive : ActionRole::Primary,
                     QStringLiteral("confirmButton"),
                     {}},
    };
    const Result r = co_await showDialog(context, std::move(spec));
    co_return r && r->toBool();
}

namespace {
QCoro::Task<Result> openSheet(QWidget *context, SheetSpec spec, QAccessible::Role role)
{
    AppRoot *root = rootFor(context);
    if (!root) {
        delete spec.content;
        co_return std::nullopt;
    }
    const Layer layer = layerFor(root, context, spec.aboveLock);
    auto *overlay = open(root, new SheetOverlay(root, std::move(spec), role), layer);
    co_return co_await overlay->completion();
}

} // namespace

QCoro::Task<Result> showSheet(QWidget *context, SheetSpec spec)
{
    return openSheet(context, std::move(spec), QAccessible::Dialog);
}

QCoro::Task<Result> showActionSheet(QWidget *context, QString title, QList<MenuItem> items)
{
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (!title.isEmpty()) {
        auto *label = new QLabel(title, content);
        label->setObjectName(QStringLiteral("sheetTitle"));
        setRole(label, "sheetTitle");
        box->addWidget(label);
    }
    const bool withIcons = anyIcon(items);
    for (const auto &item : items) {
        auto *button = new QPushButton(item.text, content);
        button->setObjectName(item.objectName);
        button->setEnabled(item.enabled);
        button->setCursor(Qt::PointingHandCursor);
        setRole(button, item.destructive ? "menuItemDanger" : "sheetItem");
        setAccessibleRole(button, QAccessible::MenuItem);
        if (!item.iconName.isEmpty())
            bindIcon(button, item.iconName, std::nullopt, 22);
        else if (withIcons)
            keepIconPlace(button, 22);
        const QVariant value = item.value;
        QObject::connect(button, &QPushButton::clicked, button,
                         [button, value] { closeOverlay(button, value); });
        box->addWidget(button);
    }
    SheetSpec spec;
    spec.content = content;
    spec.objectName = QStringLiteral("actionSheet");
    spec.accessibleName = title;
    co_return co_await openSheet(context, std::move(spec), QAccessible::PopupMenu);
}

QCoro::Task<Result> showMenu(QWidget *context, QPoint globalPos, QList<MenuItem> items, QString accessibleName)
{
    AppRoot *root = rootFor(context);
    if (!root)
        co_return std::nullopt;
    const Layer layer = layerFor(root, context, false);
    auto *overlay = open(root, new MenuOverlay(root, root->mapFromGlobal(globalPos), items, accessibleName), layer);
    co_return co_await overlay->completion();
}

void closeOverlay(QWidget *w, const Result &result)
{
    for (auto *p = w; p; p = p->parentWidget()) {
        if (auto *overlay = qobject_cast<Overlay *>(p)) {
            overlay->finish(result);
            return;
        }
    }
}

void showBottomMessage(QWidget *context, const QString &text, int durationMs)
{
    AppRoot *root = rootFor(context);
    if (auto *message = bottomMessageOf(root, true)) {
        // From the lock screen the message must show above its cover.
        const Layer layer =
            context && root->isInsideLockCover(context) ? Layer::AboveLock : Layer::BottomMessages;
        root->addToLayer(message, layer, false);
        message->showText(text, durationMs);
    }
}

void hideBottomMessage(QWidget *context)
{
    if (auto *message = bottomMessageOf(rootFor(context), false))
        message->hide();
}

QString currentBottomMessage(QWidget *context)
{
    auto *message = bottomMessageOf(rootFor(context), false);
    return message && !message->isHidden() ? message->text() : QString();
}

QWidget *overlayRootFor(QWidget *context)
{
    return rootFor(context);
}

} // namespace tk

#include "toolkit/app_root.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QShortcut>
#include <QResizeEvent>

#include <algorithm>

namespace tk {

namespace {
constexpr const char *kLayerProperty = "tkLayer";
constexpr const char *kFillProperty = "tkFill";
constexpr const char *kOrderProperty = "tkOrder";
// Set on the layers a modal child covers (out of reach for keyboard and screen readers),
// and on those the lock cover covers (disabled as well).
constexpr const char *kShieldedProperty = "tkShielded";
constexpr const char *kDisabledProperty = "tkDisabledByRoot";
quint64 g_order = 0;
} // namespace

AppRoot::AppRoot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appRoot"));
    // Before any input: what opens from the keyboard may behave as keyboard users expect.
    watchInput();
    // Its accessible interface offers screen readers only the layers no modal child covers.
    setAccessibleRole(this, QAccessible::Client);
    m_navigator = new Navigator(this);
    addToLayer(m_navigator, Layer::Pages, true);
    pressButtonsOnEnter(this);
    // A replaced stack takes its dialogs, sheets and menus with it; bottom messages and
    // anything above the lock stay.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !isAncestorOf(now))
            return;
        if (isShielded(now))
            keepFocusOnTop();
        else
            m_topFocus = now;
    });
    connect(m_navigator, &Navigator::stackReplaced, this, [this] {
        for (auto *overlay : findChildren<Overlay *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (layerOf(overlay) == Layer::Overlays && !overlay->isClosed())
                overlay->finish(std::nullopt);
        }
    });
}

AppRoot::~AppRoot()
{
    QList<QPointer<QObject>> kids;
    for (QObject *child : children())
        kids.prepend(child);
    for (const QPointer<QObject> &child : std::as_const(kids))
        delete child.data(); // one may have taken another with it
}

AppRoot *AppRoot::of(const QWidget *w)
{
    for (auto *p = w; p; p = p->parentWidget()) {
        if (auto *root = qobject_cast<AppRoot *>(const_cast<QWidget *>(p)))
            return root;
    }
    if (auto *nav = navigatorKey().navigator()) {
        for (QWidget *p = nav; p; p = p->parentWidget()) {
            if (auto *root = qobject_cast<AppRoot *>(p))
                return root;
        }
    }
    return nullptr;
}

void AppRoot::addToLayer(QWidget *w, Layer layer, bool fill)
{
    if (!w)
        return;
    w->setProperty(kLayerProperty, int(layer));
    w->setProperty(kFillProperty, fill);
    w->setProperty(kOrderProperty, ++g_order);
    if (w->parentWidget() != this)
        w->setParent(this);
    if (fill)
        w->setGeometry(rect());
    restack();
}

Layer AppRoot::layerOf(const QWidget *w)
{
    const QVariant v = w ? w->property(kLayerProperty) : QVariant();
    return v.isValid() ? Layer(v.toInt()) : Layer::Pages;
}

void AppRoot::setLockCover(QWidget *cover)
{
    if (m_lockCover == cover)
        return;
    if (m_lockCover) {
        // Gone at once for input and sight; deleted when the events in flight are done.
        m_lockCover->hide();
        m_lockCover->deleteLater();
    }
    m_lockCover = cover;
    if (cover) {
        addToLayer(cover, Layer::LockCover, true);
        cover->show();
        cover->raise();
    }
    restack();
}

bool AppRoot::isInsideLockCover(const QWidget *w) const
{
    if (!m_lockCover)
        return false;
    for (auto *p = w; p; p = p->parentWidget()) {
        if (p == m_lockCover)
            return true;
    }
    return false;
}

void AppRoot::restack()
{
    QList<QWidget *> children;
    for (auto *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property(kLayerProperty).isValid())
            children.append(child);
    }
    std::stable_sort(children.begin(), children.end(), [](QWidget *a, QWidget *b) {
        const int la = a->property(kLayerProperty).toInt();
        const int lb = b->property(kLayerProperty).toInt();
        if (la != lb)
            return la < lb;
        return a->property(kOrderProperty).toULongLong() < b->property(kOrderProperty).toULongLong();
    });
    for (auto *child : children)
        child->raise();
    shieldBelow(children);
}

void AppRoot::shieldBelow(const QList<QWidget *> &stacked)
{
    int modal = -1, cover = -1;
    for (int i = int(stacked.size()) - 1; i >= 0; --i) {
        QWidget *w = stacked.at(i);
        const auto *overlay = qobject_cast<const Overlay *>(w);
        if (modal < 0 && ((overlay && !overlay->isClosed()) || (w == m_lockCover && !w->isHidden())))
            modal = i;
        if (w == m_lockCover && !w->isHidden())
            cover = i;
    }
    for (int i = 0; i < stacked.size(); ++i) {
        QWidget *w = stacked.at(i);
        // Beneath the lock cover, disabled: nothing may act there, and the opaque cover
        // hides the disabled look. Beneath a dialog, sheet or menu, out of reach but drawn
        // as it is: a page under a menu must not turn grey.
        const bool shielded = i < modal;
        const bool disabled = i < cover;
        w->setProperty(kShieldedProperty, shielded);
        if (disabled != w->property(kDisabledProperty).toBool()) {
            if (disabled && !w->isEnabled())
                continue; // disabled by its owner: left alone
            w->setProperty(kDisabledProperty, disabled);
            w->setEnabled(!disabled);
        }
    }
    // Shortcuts are looked at only while something is shielded.
    if (modal >= 0 && !m_filtering)
        qApp->installEventFilter(this);
    else if (modal < 0 && m_filtering)
        qApp->removeEventFilter(this);
    m_filtering = modal >= 0;
    if (modal >= 0)
        keepFocusOnTop();
}

bool AppRoot::isShielded(const QWidget *w) const
{
    for (const QWidget *p = w; p && p != this; p = p->parentWidget()) {
        if (p->parentWidget() == this)
            return p->property(kShieldedProperty).toBool();
    }
    return false;
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    // A page's shortcuts fire from anywhere in the window; beneath a dialog they must not.
    if (event->type() != QEvent::Shortcut)
        return QWidget::eventFilter(watched, event);
    QList<QObject *> owners;
    if (auto *shortcut = qobject_cast<QShortcut *>(watched))
        owners.append(shortcut->parent());
    else if (auto *action = qobject_cast<QAction *>(watched))
        owners = action->associatedObjects() << action->parent();
    for (QObject *owner : std::as_const(owners)) {
        auto *w = qobject_cast<QWidget *>(owner);
        if (w && isAncestorOf(w) && isShielded(w))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AppRoot::keepFocusOnTop()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus) || !isShielded(focus))
        return;
    // Something beneath asked for the keyboard (a page that came to the top, a timer): it
    // goes back to the top, where the user is.
    QWidget *top = nullptr;
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property(kLayerProperty).isValid() && !child->property(kShieldedProperty).toBool() &&
            (qobject_cast<Overlay *>(child) || child == m_lockCover) && child->isVisible())
            top = child;
    }
    if (!top)
        return;
    if (m_topFocus && top->isAncestorOf(m_topFocus) && m_topFocus->isEnabled())
        m_topFocus->setFocus(Qt::OtherFocusReason);
    else
        top->setFocus(Qt::OtherFocusReason);
}

void AppRoot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (auto *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property(kFillProperty).toBool())
            child->setGeometry(rect());
    }
    emit resized();
}

void AppRoot::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A child a screen adds without a layer (rare) must not end above the lock, nor stay
    // usable beneath an open dialog.
    if (event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(this, &AppRoot::restack, Qt::QueuedConnection);
}

} // namespace tk

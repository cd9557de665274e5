#include "toolkit/app_root.h"

#include "toolkit/accessibility.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QChildEvent>
#include <QResizeEvent>

#include <algorithm>

namespace tk {

namespace {
constexpr const char *kLayerProperty = "tkLayer";
constexpr const char *kFillProperty = "tkFill";
constexpr const char *kOrderProperty = "tkOrder";
// Set on the layers this root disabled because a modal child covers them.
constexpr const char *kShieldedProperty = "tkShielded";
quint64 g_order = 0;
} // namespace

AppRoot::AppRoot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appRoot"));
    // Its accessible interface offers screen readers only the layers no modal child covers.
    setAccessibleRole(this, QAccessible::Client);
    m_navigator = new Navigator(this);
    addToLayer(m_navigator, Layer::Pages, true);
    // A replaced stack takes its dialogs, sheets and menus with it; bottom messages and
    // anything above the lock stay.
    connect(m_navigator, &Navigator::stackReplaced, this, [this] {
        for (auto *overlay : findChildren<Overlay *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (layerOf(overlay) == Layer::Overlays && !overlay->isClosed())
                overlay->finish(std::nullopt);
        }
    });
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
    int modal = -1;
    for (int i = int(stacked.size()) - 1; i >= 0 && modal < 0; --i) {
        QWidget *w = stacked.at(i);
        const auto *overlay = qobject_cast<const Overlay *>(w);
        if ((overlay && !overlay->isClosed()) || (w == m_lockCover && !w->isHidden()))
            modal = i;
    }
    for (int i = 0; i < stacked.size(); ++i) {
        QWidget *w = stacked.at(i);
        const bool covered = i < modal;
        if (covered == w->property(kShieldedProperty).toBool())
            continue;
        if (covered && !w->isEnabled())
            continue; // disabled by its owner: left alone
        w->setProperty(kShieldedProperty, covered);
        w->setEnabled(!covered);
    }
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

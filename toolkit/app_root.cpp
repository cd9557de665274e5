#include "toolkit/app_root.h"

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
quint64 g_order = 0;
} // namespace

AppRoot::AppRoot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appRoot"));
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
    if (m_lockCover)
        m_lockCover->deleteLater();
    m_lockCover = cover;
    if (cover) {
        addToLayer(cover, Layer::LockCover, true);
        cover->show();
        cover->raise();
        restack();
    }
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
    // A child a screen adds without a layer (rare) must not end above the lock.
    if (event->type() == QEvent::ChildAdded && m_lockCover)
        QMetaObject::invokeMethod(this, &AppRoot::restack, Qt::QueuedConnection);
}

} // namespace tk

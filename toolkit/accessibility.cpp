#include "toolkit/accessibility.h"

#include "toolkit/app_bar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

namespace tk {

namespace {

constexpr const char *kRoleProperty = "tkAccessibleRole";
constexpr const char *kLinksProperty = "tkAccessibleLinks";
constexpr const char *kShieldedProperty = "tkShielded";
constexpr const char *kPressName = "tkAccessiblePress";
constexpr const char *kSelectionToldProperty = "tkSelectionTold";
constexpr const char *kPageProperty = "tkPage";

/// Holds a widget's Press action; a child of the widget, so it goes with it.
class PressAction : public QObject {
public:
    PressAction(QWidget *w, std::function<void()> press) : QObject(w), m_press(std::move(press))
    {
        setObjectName(QString::fromLatin1(kPressName));
    }
    static PressAction *of(const QWidget *w)
    {
        for (QObject *child : w->children()) {
            if (child->objectName() == QLatin1String(kPressName))
                return static_cast<PressAction *>(child);
        }
        return nullptr;
    }
    void press() const
    {
        if (m_press)
            m_press();
    }
    void set(std::function<void()> press) { m_press = std::move(press); }
    bool offered() const { return bool(m_press); }

private:
    std::function<void()> m_press;
};

std::function<void(QWidget *, int)> &focusHeard()
{
    static std::function<void(QWidget *, int)> fn;
    return fn;
}

std::function<QString(const QString &)> &translator()
{
    static std::function<QString(const QString &)> fn;
    return fn;
}

bool isLeafRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ListItem: return true;
    default: return false;
    }
}

QString withoutMnemonic(QString text)
{
    // "&&" is a shown ampersand; a single one marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

/// The widget children a screen reader is offered: none covered by a modal layer.
QList<QWidget *> offeredChildren(const QWidget *w)
{
    QList<QWidget *> out;
    for (QObject *o : w->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (child && !child->isWindow() && !child->property(kShieldedProperty).toBool())
            out.append(child);
    }
    return out;
}

/// A widget whose role is set by the screen; buttons keep their press and checked state.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role)
    {
        if (auto *b = button())
            addControllingSignal(b->isCheckable() ? QStringLiteral("toggled(bool)") : QStringLiteral("clicked()"));
    }

    QAccessible::Role role() const override
    {
        const QAccessible::Role set = QAccessibleWidget::role();
        return set == QAccessible::Client && widget()->isWindow() ? QAccessible::Window : set;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            QString name = widget()->accessibleName();
            if (name.isEmpty()) {
                if (auto *b = button())
                    name = withoutMnemonic(b->text());
            }
            if (name.isEmpty())
                name = QAccessibleWidget::text(t);
            return name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto *b = button()) {
            s.checkable = b->isCheckable();
            s.checked = b->isChecked();
            s.pressed = b->isDown();
            // A tab is chosen, not ticked: screen readers read a page tab's selected state.
            if (role() == QAccessible::PageTab) {
                s.selectable = true;
                s.selected = b->isChecked();
            }
        }
        if (role() == QAccessible::Dialog || role() == QAccessible::PopupMenu)
            s.modal = true;
        return s;
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *w = child ? qobject_cast<QWidget *>(child->object()) : nullptr;
        return w ? int(children().indexOf(w)) : -1;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (auto *b = button(); b && b->isEnabled()) {
            names.prepend(b->isCheckable() && role() != QAccessible::PageTab ? toggleAction() : pressAction());
        } else if (offersPress()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &action) override
    {
        auto *b = button();
        if (b && b->isEnabled() && (action == pressAction() || action == toggleAction())) {
            b->click();
            return;
        }
        if (action == pressAction() && offersPress()) {
            PressAction::of(widget())->press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    /// A button-like role speaks for its icon and labels; a control of its own inside it (a
    /// row's delete button) is still offered.
    QList<QWidget *> children() const
    {
        QList<QWidget *> all = offeredChildren(widget());
        if (isLeafRole(role()))
            all.removeIf([](const QWidget *w) { return w->focusPolicy() == Qt::NoFocus; });
        return all;
    }

    bool offersPress() const
    {
        const QWidget *w = widget();
        const PressAction *press = PressAction::of(w);
        return !button() && w->isEnabled() && press && press->offered();
    }

    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
};

struct LinkSpan {
    QString href;
    QString text;
};

QList<LinkSpan> linksOf(const QString &richText)
{
    QTextDocument doc;
    doc.setHtml(richText);
    QList<LinkSpan> out;
    int lastEnd = -1; // where the previous piece of a link ended
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty()) {
                lastEnd = -1;
                continue;
            }
            // Neighbouring pieces of one link (a change of style inside it) are one link.
            if (!out.isEmpty() && out.last().href == href && fragment.position() == lastEnd)
                out.last().text += fragment.text();
            else
                out.append({href, fragment.text()});
            lastEnd = fragment.position() + fragment.length();
        }
    }
    return out;
}

/// One link of a label: not a widget of its own, so it lives as long as the label's interface.
class LinkPiece : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LinkPiece(QLabel *label, LinkSpan span) : m_label(label), m_span(std::move(span)) {}

    bool isValid() const override { return m_label; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_label ? m_label->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_label ? QAccessible::queryAccessibleInterface(m_label.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return m_span.text;
        if (t == QAccessible::Value)
            return m_span.href;
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        return m_label ? QRect(m_label->mapToGlobal(QPoint(0, 0)), m_label->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.linked = true;
        s.focusable = true;
        if (!m_label)
            return s;
        s.invisible = !m_label->isVisible();
        s.disabled = !m_label->isEnabled();
        // The label selects the link the keyboard is on.
        s.focused = m_label->hasFocus() && m_label->selectedText() == m_span.text;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && m_label && m_label->isEnabled())
            QMetaObject::invokeMethod(m_label.data(), "linkActivated", Q_ARG(QString, m_span.href));
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    const LinkSpan &span() const { return m_span; }

private:
    QPointer<QLabel> m_label;
    LinkSpan m_span;
};

/// A label whose links are offered one by one; they follow its text.
class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    ~LinkLabelAccessible() override { dropPieces(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            QTextDocument doc;
            doc.setHtml(label()->text());
            return doc.toPlainText().simplified();
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(pieces().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const auto &all = pieces();
        return index >= 0 && index < all.size() ? QAccessible::accessibleInterface(all.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto &all = pieces();
        for (int i = 0; i < all.size(); ++i) {
            if (QAccessible::accessibleInterface(all.at(i)) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->state().focused)
                return c;
        }
        return nullptr;
    }

private:
    QLabel *label() const { return static_cast<QLabel *>(widget()); }

    const QList<QAccessible::Id> &pieces() const
    {
        // Rebuilt when the text changed (a new language).
        if (label()->text() != m_forText) {
            auto *self = const_cast<LinkLabelAccessible *>(this);
            self->dropPieces();
            self->m_forText = label()->text();
            for (const LinkSpan &span : linksOf(m_forText))
                self->m_pieces.append(QAccessible::registerAccessibleInterface(new LinkPiece(label(), span)));
        }
        return m_pieces;
    }

    void dropPieces()
    {
        for (QAccessible::Id id : std::as_const(m_pieces))
            QAccessible::deleteAccessibleInterface(id);
        m_pieces.clear();
    }

    QString m_forText;
    QList<QAccessible::Id> m_pieces;
};

/// A widget that Qt offers as a plain pane: none of Qt's widgets with an interface of their
/// own (a scroll area, a frame) that a page's would replace.
bool isPlainWidget(const QWidget *w)
{
    for (const QMetaObject *m = w->metaObject(); m; m = m->superClass()) {
        const QLatin1String name(m->className());
        if (name == QLatin1String("QWidget"))
            return true;
        if (name.startsWith(QLatin1Char('Q')))
            return false;
    }
    return false;
}

/// A page of the navigator, named by its app bar's title while it has no name of its own.
class PageAccessible : public QAccessibleWidget {
public:
    explicit PageAccessible(QWidget *page) : QAccessibleWidget(page) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (auto *bar = widget()->findChild<AppBar *>(); bar && bar->titleLabel())
                return bar->titleLabel()->text();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (w->property(kLinksProperty).toBool()) {
        if (auto *label = qobject_cast<QLabel *>(w))
            return new LinkLabelAccessible(label);
    }
    const QVariant role = w->property(kRoleProperty);
    if (role.isValid())
        return new RoleAccessible(w, QAccessible::Role(role.toInt()));
    if (w->property(kPageProperty).toBool() && isPlainWidget(w))
        return new PageAccessible(w);
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

/// An interface made before the role was set would keep answering with the old one. Qt
/// makes one as soon as a widget announces a change (a button's text set while it is
/// built), whether or not a screen reader listens.
void dropCachedInterface(QWidget *w)
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void setAccessibleRole(QWidget *w, QAccessible::Role role)
{
    if (!w)
        return;
    installFactory();
    if (w->property(kRoleProperty).toInt() == int(role) && w->property(kRoleProperty).isValid())
        return;
    w->setProperty(kRoleProperty, int(role));
    dropCachedInterface(w);
    // Another tab chosen: a screen reader is told both tabs' selected state changed (the
    // Linux bridge passes a Selection event on as that; a state change of "selected" it drops).
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (role == QAccessible::PageTab && button && !button->property(kSelectionToldProperty).toBool()) {
        button->setProperty(kSelectionToldProperty, true);
        QObject::connect(button, &QAbstractButton::toggled, button, [button] {
            if (button->property(kRoleProperty).toInt() != int(QAccessible::PageTab))
                return;
            QAccessibleEvent selection(button, QAccessible::Selection);
            QAccessible::updateAccessibility(&selection);
        });
    }
}

void markPage(QWidget *page)
{
    if (!page || page->property(kPageProperty).toBool())
        return;
    installFactory();
    page->setProperty(kPageProperty, true);
    dropCachedInterface(page);
}

void setAccessiblePress(QWidget *w, std::function<void()> press)
{
    if (!w)
        return;
    if (auto *held = PressAction::of(w))
        held->set(std::move(press));
    else
        new PressAction(w, std::move(press));
    if (!w->property(kRoleProperty).isValid())
        setAccessibleRole(w, QAccessible::Button);
}

void setTip(QWidget *w, const QString &text)
{
    if (!w)
        return;
    w->setToolTip(text);
    w->setAccessibleName(text);
}

namespace {

/// Tab into a label lands on its first link (Shift+Tab on its last), not on the label with
/// no link marked. Each link the keyboard lands on is the focus a screen reader is told
/// of: the label keeps the keyboard, so Qt tells it nothing as Tab goes from link to link.
class LinkFocus : public QObject {
public:
    explicit LinkFocus(QLabel *label) : QObject(label), m_label(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                m_label->selectedText().isEmpty())
                QCoreApplication::postEvent(
                    m_label, new QKeyEvent(QEvent::KeyPress,
                                           reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab,
                                           Qt::NoModifier));
            announceLater();
        } else if (event->type() == QEvent::FocusOut) {
            m_announced.clear();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                announceLater();
        }
        return false;
    }

private:
    /// After the label has moved its link (the key, or the key posted above, comes first).
    void announceLater()
    {
        QMetaObject::invokeMethod(
            this, [this] { announce(); }, Qt::QueuedConnection);
    }

    void announce()
    {
        const QString selected = m_label->selectedText();
        if (!m_label->hasFocus() || selected.isEmpty() || selected == m_announced)
            return;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_label);
        for (int i = 0; iface && i < iface->childCount(); ++i) {
            if (iface->child(i)->text(QAccessible::Name) != selected)
                continue;
            m_announced = selected;
            announceFocus(m_label, i);
            return;
        }
    }

    QLabel *m_label;
    QString m_announced;
};

} // namespace

void exposeLinks(QLabel *label)
{
    if (!label || label->property(kLinksProperty).toBool())
        return;
    installFactory();
    label->setProperty(kLinksProperty, true);
    dropCachedInterface(label);
    new LinkFocus(label);
}

void announceFocus(QWidget *w, int child)
{
    if (!w)
        return;
    if (focusHeard())
        focusHeard()(w, child);
    QAccessibleEvent focus(w, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

void setFocusAnnouncedForTesting(std::function<void(QWidget *, int)> heard)
{
    focusHeard() = std::move(heard);
}

void setTranslator(std::function<QString(const QString &)> translate)
{
    translator() = std::move(translate);
    emit TranslationNotifier::instance()->changed();
}

QString translated(const QString &english)
{
    return translator() ? translator()(english) : english;
}

TranslationNotifier *TranslationNotifier::instance()
{
    static TranslationNotifier notifier;
    return &notifier;
}

} // namespace tk

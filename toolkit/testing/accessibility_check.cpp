/*
 * Checks a widget tree for what a screen reader would miss, in two passes that report into one
 * shared Problems list. The first pass takes root and every widget below it that is visible with
 * root and counts as interactive; for each it checks that it has an accessible interface, a name
 * and a fitting role, then checks its rows, tabs or links. The second pass, InterfaceWalk, follows
 * the accessible interface tree from root as a screen reader does, checking actions, parent and
 * child roles, radio groups, untranslated or code-like names, and painted row text against row
 * names. TextCatcher supplies that painted text by recording what a delegate draws.
 */
#include "toolkit/testing/accessibility_check.h"

#include "toolkit/accessibility.h"
#include "toolkit/overlays.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace tk::testing {

namespace {

using Role = QAccessible::Role;

/// One line per subject, its problems joined.
class Problems {
public:
    // Subjects keep the order in which they were first reported; m_index maps a subject to its
    // line, and a problem already on that line is skipped. Example: add("A","x"), add("B","y"),
    // add("A","x"), add("A","z") gives "A: x; z" and "B: y".
    void add(const QString &who, const QString &what)
    {
        const auto at = m_index.constFind(who);
        if (at == m_index.constEnd()) {
            m_index.insert(who, int(m_lines.size()));
            m_lines.append({who, {what}});
        } else if (!m_lines[*at].second.contains(what)) {
            m_lines[*at].second.append(what);
        }
    }
    QStringList lines() const
    {
        QStringList out;
        for (const auto &[who, what] : m_lines)
            out.append(who + QStringLiteral(": ") + what.join(QStringLiteral("; ")));
        return out;
    }

private:
    // Both passes describe a widget the same way, so a widget reported by both, or two widgets
    // with the same description, share one line.
    QList<QPair<QString, QStringList>> m_lines;
    QHash<QString, int> m_index;
};

// The name comes from the Role enum's meta data; a value with no key falls back to bare hex, so
// 300 would read "12c".
QString roleName(Role role)
{
    const QMetaEnum e = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = e.valueToKey(int(role));
    return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
}

/// "QPushButton sendOtp in loginPage": enough to find the widget in the screen's code.
QString describe(const QWidget *w, const QWidget *root)
{
    // Walks up from the parent and stops at the first ancestor with an object name; root's own
    // name still counts, but the walk goes no higher than root. Example: a QPushButton sendOtp
    // inside an unnamed frame inside loginPage gives "QPushButton sendOtp in loginPage".
    QString where;
    for (const QWidget *p = w->parentWidget(); p && !where.size(); p = p->parentWidget()) {
        if (!p->objectName().isEmpty())
            where = p->objectName();
        if (p == root)
            break;
    }
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += u' ' + w->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        out += QStringLiteral(" \"%1\"").arg(b->text());
    if (!where.isEmpty())
        out += QStringLiteral(" in ") + where;
    return out;
}

// A line edit or spin box counts even when read-only; a text edit counts only while it can be
// edited.
bool isTextField(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    if (const auto *t = qobject_cast<const QTextEdit *>(w))
        return !t->isReadOnly();
    if (const auto *t = qobject_cast<const QPlainTextEdit *>(w))
        return !t->isReadOnly();
    return false;
}

bool hasLinks(const QLabel *label)
{
    // Plain-text labels never render links; otherwise any "<a " in the text, in any case, counts
    // as a link.
    return label->textFormat() != Qt::PlainText && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

/// The roles that fit a widget of this kind; empty: any role but a bare client area.
QList<Role> fittingRoles(const QWidget *w)
{
    // Order matters: check boxes and radio buttons are tested before the general button case, and
    // spin boxes before isTextField, which also accepts them but would allow only EditableText.
    if (qobject_cast<const Overlay *>(w))
        return {QAccessible::Dialog, QAccessible::PopupMenu};
    if (qobject_cast<const QCheckBox *>(w))
        return {QAccessible::CheckBox};
    if (qobject_cast<const QRadioButton *>(w))
        return {QAccessible::RadioButton};
    if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (b->isCheckable())
            return {QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::Button, QAccessible::PageTab};
        return {QAccessible::Button, QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::MenuItem};
    }
    if (qobject_cast<const QComboBox *>(w))
        return {QAccessible::ComboBox};
    if (qobject_cast<const QAbstractSpinBox *>(w))
        return {QAccessible::SpinBox, QAccessible::EditableText};
    if (isTextField(w))
        return {QAccessible::EditableText};
    if (qobject_cast<const QTabBar *>(w))
        return {QAccessible::PageTabList};
    if (qobject_cast<const QAbstractItemView *>(w))
        return {QAccessible::List, QAccessible::Table, QAccessible::Tree};
    if (qobject_cast<const QAbstractSlider *>(w))
        return {QAccessible::Slider, QAccessible::ScrollBar, QAccessible::Dial};
    if (qobject_cast<const QLabel *>(w))
        return {QAccessible::StaticText};
    return {};
}

bool isInteractive(const QWidget *w)
{
    // Any focus policy makes a widget interactive, even a label; only widgets that take no focus
    // are judged by the tests below.
    if (w->focusPolicy() != Qt::NoFocus)
        return true; // a stop for the keyboard
    if (qobject_cast<const QScrollBar *>(w))
        return false; // a scroll area's bar, for the mouse; its area takes the keys
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false; // a mark or label drawn inside another control
    return qobject_cast<const QAbstractButton *>(w) || isTextField(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTabBar *>(w);
}

/// Rows of lists, tabs of tab bars and the links of a label: offered as children.
void checkParts(const QWidget *w, QAccessibleInterface *iface, const QString &who, Problems &problems)
{
    // Only children with an item role that are not invisible must have a name; i is the child
    // index, so it can count headers or other children before the rows.
    if (qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTabBar *>(w)) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *part = iface->child(i);
            if (!part)
                continue;
            const Role role = part->role();
            const bool item = role == QAccessible::ListItem || role == QAccessible::Cell ||
                              role == QAccessible::TreeItem || role == QAccessible::PageTab;
            if (!item || part->state().invisible)
                continue;
            if (part->text(QAccessible::Name).trimmed().isEmpty())
                problems.add(who, QStringLiteral("%1 %2 has no name").arg(roleName(role)).arg(i));
        }
        return;
    }
    const auto *label = qobject_cast<const QLabel *>(w);
    // Labels without links have no parts to check.
    if (!label || !hasLinks(label))
        return;
    int links = 0;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *part = iface->child(i);
        if (!part || part->role() != QAccessible::Link)
            continue;
        ++links;
        if (part->text(QAccessible::Name).trimmed().isEmpty())
            problems.add(who, QStringLiteral("link %1 has no name").arg(i));
    }
    // Each "<a " in the label's text counts as one link shown; a label with two anchors that
    // offers one Link child reports "offers 1 of its 2 links".
    const int shown = int(label->text().count(QLatin1String("<a "), Qt::CaseInsensitive));
    if (links != shown)
        problems.add(who, QStringLiteral("offers %1 of its %2 links").arg(links).arg(shown));
}

/// What a row paints as text, caught as it is drawn: the words a sighted user reads in it.
class TextCatcher : public QPaintDevice {
public:
    // A paint device whose engine drops everything but text; texts grows in the order the text
    // items are drawn.
    explicit TextCatcher(QSize size) : m_size(size), m_engine(this) {}
    // paintEngine() is const while QPainter needs a mutable engine, so the member engine is handed
    // out through a cast.
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    QStringList texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Millimetres from pixels at 96 dpi (25.4 / 96 = 254 / 960): a 960-pixel row measures 254
        // mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // With a ratio of 1 the scaled ratio equals the scale factor itself.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claiming every feature makes QPainter pass its calls straight to this engine instead of
        // emulating them.
        explicit Engine(TextCatcher *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawEllipse(const QRectF &) override {}
        // Each text run the delegate draws arrives here as one item; its string is all that is
        // kept.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_device->texts.append(item.text()); }
        Type type() const override { return User; }

    private:
        TextCatcher *m_device;
    };

    QSize m_size;
    Engine m_engine;
};

/// Text as a screen reader compares it: no direction marks, no ellipsis, one space.
QString plain(QString text)
{
    // Left-to-right and right-to-left marks, embeddings, overrides and isolates are removed; an
    // ellipsis becomes a space, so "Anna…" compares as "anna".
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    text.remove(marks);
    text.replace(QChar(0x2026), u' ');
    return text.simplified().toCaseFolded();
}

/// The texts the delegate of view paints in the row at index.
QStringList paintedTexts(const QAbstractItemView *view, const QModelIndex &index)
{
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
    const QRect rect = view->visualRect(index);
    // A row with no delegate or no area on screen yields no text.
    if (!delegate || rect.isEmpty())
        return {};
    QStyleOptionViewItem option;
    option.initFrom(view);
    // The row is painted at the origin of a device of its own size, as if it filled the device.
    option.rect = QRect(QPoint(0, 0), rect.size());
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = view->iconSize();
    option.showDecorationSelected = true;
    TextCatcher catcher(rect.size());
    {
        // The painter is ended in its own block before the texts are read.
        QPainter painter(&catcher);
        delegate->paint(&painter, option, index);
    }
    return catcher.texts;
}

/// Words a row shows that its name leaves out.
QStringList unsaid(const QStringList &painted, const QString &name)
{
    // Name and painted text are both made plain, and a text counts as said when it is a substring
    // of the name or of any text in it.
    const QString said = plain(name);
    QStringList out;
    for (const QString &text : painted) {
        const QString shown = plain(text);
        // Initials drawn in an avatar stand for the name beside them.
        static const QRegularExpression digit(QStringLiteral("\\d"));
        // Texts of one or two characters without a digit are skipped, so "AB" is taken as initials
        // but "12" is still checked.
        if (shown.isEmpty() || (shown.size() <= 2 && !shown.contains(digit)))
            continue;
        QString core = shown;
        // After removing '+', a painted "99+" is looked for as "99".
        core.remove(u'+'); // "99+" stands for a bigger count
        // Example: painted "JD", "John Doe", "3 new" with name "John Doe" gives "3 new"; the
        // result keeps the text's own case.
        if (!said.contains(core.trimmed()))
            out.append(text.simplified());
    }
    return out;
}

/// A name that is a file name, a colour code or a number: nothing a person would say.
bool isCodeName(const QString &name)
{
    // Matches a colour code such as "#1F2C34", digits then an underscore and digits such as
    // "1234567_2", a run of 16 or more hex digits, or an image, video or audio file name, in any
    // case.
    static const QRegularExpression code(
        QStringLiteral("^(#[0-9a-f]{3,8}|\\d{6,}_\\d+|[0-9a-f]{16,}|.+\\.(png|jpe?g|webp|gif|svg|mp4|ogg|opus))$"),
        QRegularExpression::CaseInsensitiveOption);
    return code.match(name.trimmed()).hasMatch();
}

bool isActionable(QAccessible::Role role)
{
    // The roles a user activates; rows of lists count, so they too need a name and actions.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::Link:
    case QAccessible::MenuItem: return true;
    default: return false;
    }
}

/// Walks the interfaces a screen reader reaches from root, as it reaches them (rows,
/// tabs, links and painted parts included), and notes what breaks the rules.
class InterfaceWalk {
public:
    // The walk holds the caller's Problems by reference and must not outlive it.
    InterfaceWalk(QWidget *root, Problems &problems) : m_root(root), m_problems(problems) {}

    void run() { visit(QAccessible::queryAccessibleInterface(m_root), describe(m_root, m_root), QString(), 0); }

private:
    /// A problem of iface, told on the line of the widget it belongs to: a row or a painted
    /// part by its place ("ListItem 2: ...").
    struct Subject {
        // owner is the widget line the problem goes on; part is the path below that widget, empty
        // for a widget's own interface.
        InterfaceWalk *walk;
        QString owner;
        QString part;
        void add(const QString &what) const
        {
            walk->m_problems.add(owner, part.isEmpty() ? what : part + QStringLiteral(": ") + what);
        }
    };

    /// Shown, or shown once root is.
    bool shown(QAccessibleInterface *iface) const
    {
        // A widget's interface goes by the widget's visibility with root; a part without a widget
        // goes by its own invisible flag.
        if (auto *w = qobject_cast<QWidget *>(iface->object()))
            return w == m_root || w->isVisibleTo(m_root);
        return !iface->state().invisible;
    }

    void visit(QAccessibleInterface *iface, const QString &owner, const QString &part, int depth)
    {
        // The depth limit and the seen set stop cycles and repeat visits of an interface reached
        // twice.
        if (!iface || !iface->isValid() || depth > 48 || m_seen.contains(iface))
            return;
        // An interface is marked seen before its visibility is checked, so a hidden widget is not
        // tried again.
        m_seen.insert(iface);
        auto *w = qobject_cast<QWidget *>(iface->object());
        if (w && w != m_root && !w->isVisibleTo(m_root))
            return;
        // A widget counts as shown when it would be with root (a screen may be checked
        // before its first show); the parts of a widget say for themselves.
        if (!w && iface->state().invisible)
            return;
        const QString here = w ? describe(w, m_root) : owner;
        check(iface, w, Subject{this, here, w ? QString() : part});
        // At most 200 children are checked per interface.
        const int children = std::min(iface->childCount(), 200); // a long list: its first rows tell
        for (int i = 0; i < children; ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (!child)
                continue;
            const QString place = QStringLiteral("%1 %2").arg(roleName(child->role())).arg(i);
            // Below a widget the path restarts; below a part it grows. Example: a list's row 2
            // with a button part gives "ListItem 2", then "ListItem 2, Button 0".
            visit(child, here, w || part.isEmpty() ? place : part + QStringLiteral(", ") + place, depth + 1);
        }
    }

    static QStringList actionsOf(QAccessibleInterface *iface)
    {
        QAccessibleActionInterface *actions = iface->actionInterface();
        QStringList names = actions ? actions->actionNames() : QStringList();
        // SetFocus is removed from the actions because it only moves focus and does not act like a
        // click.
        names.removeAll(QAccessibleActionInterface::setFocusAction());
        return names;
    }

    void check(QAccessibleInterface *iface, QWidget *w, const Subject &subject)
    {
        const Role role = iface->role();
        const QAccessible::State state = iface->state();
        const QString name = iface->text(QAccessible::Name).trimmed();
        QAccessibleInterface *parent = iface->parent();
        const QObject *parentObject = parent ? parent->object() : nullptr;
        const QStringList actions = actionsOf(iface);

        // Rows of lists, tabs of tab bars and links of labels are named by checkParts;
        // a part of a row is checked here.
        const bool partOfWidget = qobject_cast<const QAbstractItemView *>(parentObject) ||
                                  qobject_cast<const QTabBar *>(parentObject) || qobject_cast<const QLabel *>(parentObject);
        // Only parts without a widget are named here: widgets were checked in the first pass, and
        // rows, tabs and links directly under a view, tab bar or label were checked by checkParts.
        if (!w && !partOfWidget && (isActionable(role) || state.focusable) && name.isEmpty())
            subject.add(QStringLiteral("no accessible name"));

        // Disabled controls need not offer actions.
        if (isActionable(role) && !state.disabled) {
            if (actions.isEmpty())
                subject.add(QStringLiteral("%1 offers no action: what a click does, a screen reader "
                                                       "cannot do").arg(roleName(role)));
            else if (role == QAccessible::ListItem && !actions.contains(QAccessibleActionInterface::pressAction()))
                subject.add(QStringLiteral("row offers %1, not Press: it cannot be opened")
                                            .arg(actions.join(u'/')));
        }

        if (role == QAccessible::PageTab && (!parent || parent->role() != QAccessible::PageTabList))
            subject.add(QStringLiteral("page tab outside a page tab list"));
        // A row whose interface has no parent is not reported.
        if (role == QAccessible::ListItem && parent && parent->role() != QAccessible::List &&
            parent->role() != QAccessible::Table && parent->role() != QAccessible::Tree)
            subject.add(QStringLiteral("list item outside a list"));
        if (role == QAccessible::List) {
            for (int i = 0; i < std::min(iface->childCount(), 200); ++i) {
                QAccessibleInterface *row = iface->child(i);
                // Only parts without a widget are required to be list items; a widget placed in a
                // list may have its own role.
                if (row && !row->object() && row->role() != QAccessible::ListItem)
                    subject.add(QStringLiteral("row %1 is a %2, not a list item").arg(i).arg(roleName(row->role())));
            }
        }

        if (role == QAccessible::RadioButton && parent) {
            int radios = 0;
            // The count includes this button itself, so a lone button finds 1 and is reported.
            for (int i = 0; i < parent->childCount(); ++i) {
                QAccessibleInterface *sibling = parent->child(i);
                radios += sibling && sibling->role() == QAccessible::RadioButton && shown(sibling);
            }
            if (radios < 2)
                subject.add(QStringLiteral("radio button alone, not in a group of choices"));
        }
        {
            // Runs for any interface: more than one checked radio button among its shown children
            // reports the group.
            int checked = 0;
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface *c = iface->child(i);
                checked += c && c->role() == QAccessible::RadioButton && shown(c) && c->state().checked;
            }
            if (checked > 1)
                subject.add(QStringLiteral("%1 choices of its group checked at once").arg(checked));
        }
        if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable()) {
            // A checkable button is one of several choices when it is auto-exclusive or sits in an
            // exclusive button group.
            const bool exclusive = b->autoExclusive() || (b->group() && b->group()->exclusive());
            if (exclusive && role != QAccessible::RadioButton && role != QAccessible::PageTab)
                subject.add(QStringLiteral("one of several choices, but a %1, not a radio button or "
                                                       "page tab").arg(roleName(role)));
        }

        // The application's translator turns an English label it knows into the language
        // shown; a name it still changes was never translated.
        if ((isActionable(role) || state.focusable) && !name.isEmpty() && tk::translated(name) != name &&
            !(w && w->property("accessibleNameAsShown").toBool()))
            subject.add(QStringLiteral("named \"%1\", not in the language shown (\"%2\")").arg(name, tk::translated(name)));
        // Applies to controls and graphics, whose names are read aloud.
        if ((isActionable(role) || role == QAccessible::Graphic) && isCodeName(name))
            subject.add(QStringLiteral("named \"%1\", a file name or code: name it for what it is").arg(name));

        // Only rows without a widget of a view that has a model are compared with what their
        // delegate paints.
        if (role == QAccessible::ListItem && !iface->object()) {
            if (const auto *view = qobject_cast<const QAbstractItemView *>(parentObject); view && view->model()) {
                // The row number is the part's index under the view's interface, looked up in
                // column 0 under the view's root index.
                const int row = parent->indexOfChild(iface);
                const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                // Offscreen rows are skipped.
                if (row >= 0 && index.isValid() && !state.offscreen) {
                    // The row says it, or a part of it does (its "Add" button).
                    QString said = name;
                    for (int i = 0; i < iface->childCount(); ++i) {
                        if (QAccessibleInterface *part = iface->child(i))
                            said += u'\n' + part->text(QAccessible::Name);
                    }
                    const QStringList left = unsaid(paintedTexts(view, index), said);
                    if (!left.isEmpty())
                        subject.add(QStringLiteral("shows \"%1\" that its name \"%2\" leaves out")
                                                    .arg(left.join(QStringLiteral("\", \"")), name));
                }
            }
        }
    }

    QWidget *m_root;
    Problems &m_problems;
    QSet<QAccessibleInterface *> m_seen;
};

} // namespace

QStringList accessibilityProblems(QWidget *root, const QHash<QString, QAccessible::Role> &roles)
{
    Problems found;
    // A null root yields one problem line, not an empty list.
    if (!root)
        return {QStringLiteral("no widget to check")};
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    // The first pass takes root and every widget below it that is visible with root.
    for (QWidget *w : std::as_const(widgets)) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        if (!isInteractive(w))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        const QString who = describe(w, root);
        if (!iface) {
            found.add(who, QStringLiteral("no accessible interface"));
            continue;
        }
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            found.add(who, QStringLiteral("no accessible name"));
        const Role role = iface->role();
        // An expected role given for a widget's object name overrides the fitting roles for its
        // class; unnamed widgets are never looked up.
        const auto wanted = roles.constFind(w->objectName());
        if (!w->objectName().isEmpty() && wanted != roles.constEnd()) {
            if (role != *wanted)
                found.add(who, QStringLiteral("role %1, expected %2").arg(roleName(role), roleName(*wanted)));
        } else if (const QList<Role> fitting = fittingRoles(w); !fitting.isEmpty()) {
            if (!fitting.contains(role)) {
                QStringList names;
                for (Role r : fitting)
                    names.append(roleName(r));
                found.add(who, QStringLiteral("role %1, expected %2").arg(roleName(role), names.join(u'/')));
            }
        } else if (role == QAccessible::Client || role == QAccessible::NoRole || role == QAccessible::Pane) {
            found.add(who, QStringLiteral("interactive, but its role %1 says nothing").arg(roleName(role)));
        }
        checkParts(w, iface, who, found);
    }
    // The interface walk runs after the widget pass, so its problems join the same lines.
    InterfaceWalk(root, found).run();
    // Lines come back in the order their subjects were first reported.
    return found.lines();
}

} // namespace tk::testing

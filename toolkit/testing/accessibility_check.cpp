#include "toolkit/testing/accessibility_check.h"

#include "toolkit/overlays.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace tk::testing {

namespace {

using Role = QAccessible::Role;

QString roleName(Role role)
{
    const QMetaEnum e = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = e.valueToKey(int(role));
    return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
}

/// "QPushButton sendOtp in loginPage": enough to find the widget in the screen's code.
QString describe(const QWidget *w, const QWidget *root)
{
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
    return label->textFormat() != Qt::PlainText && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

/// The roles that fit a widget of this kind; empty: any role but a bare client area.
QList<Role> fittingRoles(const QWidget *w)
{
    if (qobject_cast<const Overlay *>(w))
        return {QAccessible::Dialog, QAccessible::PopupMenu};
    if (qobject_cast<const QCheckBox *>(w))
        return {QAccessible::CheckBox};
    if (qobject_cast<const QRadioButton *>(w))
        return {QAccessible::RadioButton};
    if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (b->isCheckable())
            return {QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::Button};
        return {QAccessible::Button, QAccessible::ButtonMenu, QAccessible::ButtonDropDown};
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
void checkParts(const QWidget *w, QAccessibleInterface *iface, const QString &who, QStringList &problems)
{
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
                problems.append(QStringLiteral("%1: %2 %3 has no name").arg(who, roleName(role)).arg(i));
        }
        return;
    }
    const auto *label = qobject_cast<const QLabel *>(w);
    if (!label || !hasLinks(label))
        return;
    int links = 0;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *part = iface->child(i);
        if (!part || part->role() != QAccessible::Link)
            continue;
        ++links;
        if (part->text(QAccessible::Name).trimmed().isEmpty())
            problems.append(QStringLiteral("%1: link %2 has no name").arg(who).arg(i));
    }
    const int shown = int(label->text().count(QLatin1String("<a "), Qt::CaseInsensitive));
    if (links != shown)
        problems.append(QStringLiteral("%1: offers %2 of its %3 links").arg(who).arg(links).arg(shown));
}

} // namespace

QStringList accessibilityProblems(QWidget *root, const QHash<QString, QAccessible::Role> &roles)
{
    QStringList problems;
    if (!root)
        return {QStringLiteral("no widget to check")};
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(widgets)) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        if (!isInteractive(w))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        const QString who = describe(w, root);
        if (!iface) {
            problems.append(who + QStringLiteral(": no accessible interface"));
            continue;
        }
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            problems.append(who + QStringLiteral(": no accessible name"));
        const Role role = iface->role();
        const auto wanted = roles.constFind(w->objectName());
        if (!w->objectName().isEmpty() && wanted != roles.constEnd()) {
            if (role != *wanted)
                problems.append(QStringLiteral("%1: role %2, expected %3").arg(who, roleName(role), roleName(*wanted)));
        } else if (const QList<Role> fitting = fittingRoles(w); !fitting.isEmpty()) {
            if (!fitting.contains(role)) {
                QStringList names;
                for (Role r : fitting)
                    names.append(roleName(r));
                problems.append(QStringLiteral("%1: role %2, expected %3").arg(who, roleName(role), names.join(u'/')));
            }
        } else if (role == QAccessible::Client || role == QAccessible::NoRole || role == QAccessible::Pane) {
            problems.append(QStringLiteral("%1: interactive, but its role %2 says nothing").arg(who, roleName(role)));
        }
        checkParts(w, iface, who, problems);
    }
    return problems;
}

} // namespace tk::testing

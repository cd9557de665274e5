#pragma once
// For screen tests: what a screen reader and a keyboard user would miss on a screen.
//
//   const QStringList problems = tk::testing::accessibilityProblems(page, {
//       {QStringLiteral("lang_ar"), QAccessible::RadioButton},
//       {QStringLiteral("menuLink"), QAccessible::MenuItem}});
//   QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

#include <QAccessible>
#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;

namespace tk::testing {

/// Walks root and every widget shown inside it and returns one line per problem (empty:
/// none). Every interactive widget (one that takes the keyboard, a button, field, check
/// box, list or link label) must have a non-empty accessible name and the expected role:
/// roles[objectName] when given, else the role that fits its kind (a check box is a
/// CheckBox, a field EditableText, a button Button, a list List, a dialog Dialog, ...).
/// The rows of lists and the tabs of tab bars need names too, and a label with links
/// must offer each link as a named Link.
///
/// It also walks the accessibility interface from root as a screen reader does (rows of
/// lists, tabs, links and parts painted into rows included): whatever can be focused or
/// acted on is named in the language shown (a widget whose name is shown as it stands in
/// every language, a language's own name, carries the property "accessibleNameAsShown"),
/// and anything a click acts on offers an action (a row Press); single choices are radio
/// buttons in a group with at most one checked; page tabs sit in a page tab list; rows of
/// a list are list items whose names hold every text they paint; and nothing is named by
/// a file name or a colour code.
QStringList accessibilityProblems(QWidget *root, const QHash<QString, QAccessible::Role> &roles = {});

} // namespace tk::testing

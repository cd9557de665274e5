#pragma once
// For screen tests: texts a window is too narrow for (a long Malayalam label on a
// phone-wide window) that are cut off instead of wrapped or ended with an ellipsis.
//
//   const QStringList cut = tk::testing::textsCutShort(page);
//   QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));

#include <QString>
#include <QStringList>

class QWidget;

namespace tk::testing {

/// One line per text shown inside root that does not fit where it is drawn: a label on
/// one line wider than its place, a wrapped label taller than its place, a button whose
/// text is wider than the button. A label or button that ends its text with an ellipsis
/// itself (property "tkElides": Text with one line, the app bar's title, a filter chip)
/// counts as fitting.
QStringList textsCutShort(QWidget *root);

} // namespace tk::testing

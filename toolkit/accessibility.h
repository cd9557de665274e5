#pragma once
// What screen readers are told beyond what Qt infers from a widget's class: a menu entry
// that is a push button, a dialog that is a plain widget, the links inside a label, and
// the toolkit's own few words (the back button's name) in the application's language.
//
//   tk::setAccessibleRole(item, QAccessible::MenuItem);  // before the widget is first shown
//   tk::setTip(gear, i18n::tr("Server address"));         // icon buttons: tooltip and name
//   tk::exposeLinks(sentence);                            // each <a> becomes a link of its own

#include <QAccessible>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace tk {

/// Reports role for w instead of Qt's guess (QPushButton is a Button, a QWidget a Client).
/// A button keeps its press action and checked state; the widgets inside a button-like
/// role (its icon and labels) are not offered separately.
void setAccessibleRole(QWidget *w, QAccessible::Role role);

/// What the Press action does for w, a widget that acts on a tap but is no button (a title
/// row, a photo): offered while w is enabled and press is set (nullptr takes it away). Sets
/// the Button role unless w has one already.
void setAccessiblePress(QWidget *w, std::function<void()> press);

/// The tooltip and the accessible name in one: a button that shows only an icon is named
/// by what its tooltip says (Qt offers a tooltip as the description only).
void setTip(QWidget *w, const QString &text);

/// Offers each link of a rich-text label to screen readers as a child with the Link role,
/// named by its text; pressing it runs the label's linkActivated with the link's address.
/// Keyboard users reach the links with Tab and follow them with Enter.
void exposeLinks(QLabel *label);

/// A page of the navigator: one that takes the keyboard itself (it has no field to give
/// it) is named for a screen reader by the title of its app bar, unless it has a name of
/// its own. The navigator marks each page it is given.
void markPage(QWidget *page);

/// Tells a screen reader the keyboard is on a part of w that is no widget of its own (the
/// link of a label the keyboard is on): child is the part's index among w's interface's
/// children. Qt announces widgets that take the focus itself.
void announceFocus(QWidget *w, int child);
/// For tests, where no screen reader's bridge listens (offscreen, Qt hands it nothing):
/// every announceFocus is reported here as well while set.
void setFocusAnnouncedForTesting(std::function<void(QWidget *, int)> heard);

/// The toolkit's own words pass through this (the application installs its i18n::tr);
/// without one they stay English.
void setTranslator(std::function<QString(const QString &)> translate);
QString translated(const QString &english);

/// Announces that translated() gives new texts (the application's language changed).
class TranslationNotifier : public QObject {
    Q_OBJECT
public:
    static TranslationNotifier *instance();
signals:
    void changed();
};

} // namespace tk

// What screen readers are told: roles set by screens, the links of a label, the overlays
// and bottom messages, the app bar's buttons, and the check that screen suites run.
#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"
#include "track_result.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each test asks for the interface at the moment it checks, so a role, name or state changed in
// between shows as Qt reports it then.
QAccessibleInterface *a11y(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

} // namespace

// Each test gets a fresh AppRoot window, 420 by 720, with one empty page already pushed. Tests
// parent their widgets to m_page, or push pages of their own, so what they check lies in the shown
// window. cleanup deletes the root after every test.
class AccessibilityTest : public QObject {
    Q_OBJECT
    tk::AppRoot *m_root = nullptr;
    // The page pushed in init. It has a vertical layout that tests add their widgets to, so the
    // widgets are laid out and visible.
    QWidget *m_page = nullptr;

private slots:
    void init()
    {
        // Animations go off before anything is pushed, so routes come and go without waiting on a
        // transition.
        tk::Navigator::setAnimationsEnabled(false);
        m_root = new tk::AppRoot;
        m_root->resize(420, 720);
        m_root->show();
        // The root's navigator is registered with the global navigatorKey before any page is
        // pushed, so toolkit calls that go through the key reach this window.
        tk::navigatorKey().install(m_root->navigator());
        m_page = new QWidget;
        new QVBoxLayout(m_page);
        m_root->navigator()->push(m_page, tk::Transition::None);
    }
    void cleanup()
    {
        // The translator is reset here as well as the root deleted. Without the reset, the
        // language set in iconButtonsAreNamedByTheirTip would still rename the back button in the
        // tests that follow.
        delete m_root;
        tk::setTranslator({});
    }

    // Qt builds a button's interface while the button is made (its text announces a
    // change); a role set afterwards must still be the one reported.
    void aRoleSetLaterIsReported()
    {
        // The text is given in the constructor, so Qt already holds an interface for this button,
        // with the role it guesses from the button being checkable. The test checks that
        // setAccessibleRole overrides that existing interface.
        auto *row = new QPushButton(QStringLiteral("English"), m_page);
        row->setCheckable(true);
        QCOMPARE(a11y(row)->role(), QAccessible::CheckBox); // Qt's guess
        tk::setAccessibleRole(row, QAccessible::RadioButton);
        // The interface is queried again after the role change, and it is the one kept for the
        // rest of the test.
        QAccessibleInterface *iface = a11y(row);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("English"));
        // Only the role changes. The name, the checkable flag and the unchecked state still come
        // from the button.
        QVERIFY(iface->state().checkable && !iface->state().checked);
        // Pressed by a screen reader, it clicks like the mouse.
        QSignalSpy clicked(row, &QPushButton::clicked);
        // toggleAction is what a screen reader sends to a checkable control. Exactly one clicked
        // signal, then a checked state, shows the action went through the button as a mouse click
        // does.
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(clicked.size(), 1);
        QVERIFY(a11y(row)->state().checked);
        // What it draws inside (a mark, a label) is part of the button, not offered apart.
        new QLabel(QStringLiteral("inside"), row);
        QCOMPARE(a11y(row)->childCount(), 0);
    }

    // Icon-only tool buttons in an app bar would otherwise have nothing for a screen reader to
    // read. Their name comes from the tip text, and the back button carries the toolkit's own
    // word.
    void iconButtonsAreNamedByTheirTip()
    {
        auto *bar = new tk::AppBar(QStringLiteral("Settings"), m_page);
        // Of the three strings given to addAction, the test expects the second as the accessible
        // name.
        QToolButton *search = bar->addAction(QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("s"));
        QCOMPARE(a11y(search)->text(QAccessible::Name), QStringLiteral("Search"));
        QCOMPARE(a11y(bar->backButton())->text(QAccessible::Name), QStringLiteral("Back"));
        // The toolkit's own word follows the application's language.
        tk::setTranslator([](const QString &english) {
            return english == QLatin1String("Back") ? QStringLiteral("പിന്നോട്ട്") : english;
        });
        QCOMPARE(a11y(bar->backButton())->text(QAccessible::Name), QStringLiteral("പിന്നോട്ട്"));
    }

    void linksOfALabelAreLinksOfTheirOwn()
    {
        // The first anchor holds a bold run, so its text is split across two formats. The test
        // checks that it still comes out as one link.
        auto *label = new QLabel(m_page);
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("I agree to <a href=\"privacy\">Privacy <b>Policy</b></a> and "
                                      "<a href=\"terms\">Terms</a>"));
        label->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard | Qt::LinksAccessibleByMouse);
        // exposeLinks adds the label's anchors as children of its interface. The "links" row of
        // checkFindsWhatIsMissing expects "offers 0 of its 1 links" for a label without this call.
        tk::exposeLinks(label);
        QAccessibleInterface *iface = a11y(label);
        // The label's own name is its plain text with the tags stripped.
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("I agree to Privacy Policy and Terms"));
        QCOMPARE(iface->childCount(), 2);
        QAccessibleInterface *privacy = iface->child(0);
        QCOMPARE(privacy->role(), QAccessible::Link);
        QCOMPARE(privacy->text(QAccessible::Name), QStringLiteral("Privacy Policy")); // one link across styles
        // Each link's parent must be the label's interface, and indexOfChild must undo child(). A
        // screen reader walks the tree both ways and would lose its place otherwise.
        QCOMPARE(privacy->parent(), iface);
        QCOMPARE(iface->indexOfChild(iface->child(1)), 1);
        QSignalSpy followed(label, &QLabel::linkActivated);
        // Pressing the second link emits linkActivated with that link's href, "terms", as a mouse
        // click on it would.
        iface->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(followed.size(), 1);
        QCOMPARE(followed.first().first().toString(), QStringLiteral("terms"));
        // A new language gives new links.
        label->setText(QStringLiteral("<a href=\"privacy\">الخصوصية</a>"));
        QCOMPARE(iface->childCount(), 1);
        QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("الخصوصية"));
    }

    // Tab walks from link to link inside a label: a screen reader is told of each link the
    // keyboard lands on, not of the label once and then nothing.
    void tabAnnouncesEachLinkOfALabel()
    {
        // The Before and After buttons bracket the label, so Tab has a place to come from and a
        // place to go to.
        auto *before = new QPushButton(QStringLiteral("Before"), m_page);
        auto *label = new QLabel(m_page);
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("I agree to <a href=\"privacy\">Privacy Policy</a> and "
                                      "<a href=\"terms\">Terms</a>"));
        label->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard | Qt::LinksAccessibleByMouse);
        tk::exposeLinks(label);
        auto *after = new QPushButton(QStringLiteral("After"), m_page);
        for (QWidget *w : QList<QWidget *>{before, label, after})
            m_page->layout()->addWidget(w);
        // Focus is only delivered to an active window, so the test waits for it before setFocus.
        QVERIFY(QTest::qWaitForWindowActive(m_root));
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QStringList heard;
        // The hook stands in for the real announcement. It gets the focused widget and the index
        // of the part that took the keyboard, and records that part's name. When the index names
        // no child, an empty string is recorded, which the comparisons below would reject.
        tk::setFocusAnnouncedForTesting([&heard](QWidget *w, int child) {
            QAccessibleInterface *part = a11y(w)->child(child);
            heard << (part ? part->text(QAccessible::Name) : QString());
        });
        // The guard clears the hook on every way out of the test, a failed QTRY included. Later
        // tests then do not call a lambda that holds a reference to this function's list.
        const auto forget = qScopeGuard([] { tk::setFocusAnnouncedForTesting({}); });
        // Tab from Before must land on the label's first link, not on the label as a whole.
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_COMPARE(heard, QStringList{QStringLiteral("Privacy Policy")});
        QVERIFY(a11y(label)->child(0)->state().focused);
        // Inside the label, Tab moves to the next link and Shift+Tab moves back, each time as a
        // new announcement.
        QTest::keyClick(label, Qt::Key_Tab);
        QTRY_COMPARE(heard, (QStringList{QStringLiteral("Privacy Policy"), QStringLiteral("Terms")}));
        QTest::keyClick(label, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(heard.size(), 3);
        QCOMPARE(heard.last(), QStringLiteral("Privacy Policy"));
        // Out of the label and back: the link is told again.
        QTest::keyClick(label, Qt::Key_Tab);
        QTRY_COMPARE(heard.size(), 4);
        QTest::keyClick(label, Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(heard.size(), 5);
        QCOMPARE(heard.last(), QStringLiteral("Terms"));
    }

    // A screen without a field takes the keyboard itself when it opens: a screen reader
    // hears the title of its app bar (and its own name, where it has one), not a nameless
    // pane.
    void aPageThatTakesTheKeyboardIsNamedByItsTitle()
    {
        // This page has no text field, so when it is pushed, the page widget itself takes the
        // keyboard.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *bar = new tk::AppBar(QStringLiteral("Group info"), page);
        column->addWidget(bar);
        column->addWidget(new QPushButton(QStringLiteral("Leave group"), page));
        m_root->navigator()->push(page, tk::Transition::None);
        // QTRY waits for the focus, which may move on a later turn of the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), page);
        // With no accessible name of its own, the page is named by its app bar's title.
        QCOMPARE(a11y(page)->text(QAccessible::Name), QStringLiteral("Group info"));
        bar->setTitle(QStringLiteral("Hiking club"));
        // A title changed after the push is followed without pushing the page again.
        QCOMPARE(a11y(page)->text(QAccessible::Name), QStringLiteral("Hiking club"));
        page->setAccessibleName(QStringLiteral("Settings"));
        // An accessible name set on the page outranks the app bar's title.
        QCOMPARE(a11y(page)->text(QAccessible::Name), QStringLiteral("Settings"));
    }

    // A page tab says it is the chosen one as tabs do: selected, not only checked.
    void aPageTabIsSelected()
    {
        // The strip is marked as a page tab list, and its tabs are put in a QButtonGroup. The
        // group is exclusive by default, so checking one tab unchecks the other.
        auto *strip = new QWidget(m_page);
        auto *line = new QHBoxLayout(strip);
        tk::setAccessibleRole(strip, QAccessible::PageTabList);
        auto *group = new QButtonGroup(strip);
        QList<QPushButton *> tabs;
        for (const char *name : {"Chats", "Status"}) {
            auto *tab = new QPushButton(QString::fromLatin1(name), strip);
            tab->setCheckable(true);
            tk::setAccessibleRole(tab, QAccessible::PageTab);
            group->addButton(tab);
            line->addWidget(tab);
            tabs << tab;
        }
        m_page->layout()->addWidget(strip);
        tabs[0]->setChecked(true);
        // A checked page tab reports selectable and selected, which is how tab lists say which tab
        // is chosen.
        QVERIFY(a11y(tabs[0])->state().selectable);
        QVERIFY(a11y(tabs[0])->state().selected);
        QVERIFY(!a11y(tabs[1])->state().selected);
        // The press action checks the second tab. The group unchecks the first, and the selected
        // states follow both changes.
        a11y(tabs[1])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(tabs[1]->isChecked());
        QVERIFY(a11y(tabs[1])->state().selected);
        QVERIFY(!a11y(tabs[0])->state().selected);
    }

    // Each row gives an overlay kind, the role its interface must report, the name it must carry,
    // and the role of its "Light" entry.
    void overlaysSayWhatTheyAre_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("itemRole");
        // The untitled row expects the message "Save anyway?" as the name, since its dialog is
        // given no title.
        QTest::newRow("dialog") << "dialog" << int(QAccessible::Dialog) << "Server not found" << int(QAccessible::Button);
        QTest::newRow("dialog without a title") << "untitled" << int(QAccessible::Dialog) << "Save anyway?"
                                                << int(QAccessible::Button);
        QTest::newRow("sheet") << "sheet" << int(QAccessible::Dialog) << "Choose country" << int(QAccessible::Button);
        QTest::newRow("action sheet") << "actions" << int(QAccessible::PopupMenu) << "Choose theme"
                                      << int(QAccessible::MenuItem);
        QTest::newRow("menu") << "menu" << int(QAccessible::PopupMenu) << "More" << int(QAccessible::MenuItem);
    }
    void overlaysSayWhatTheyAre()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(int, itemRole);
        // These items, "Light" and "Dark" with values 0 and 1, feed the action sheet and the menu.
        // Dialogs and sheets build their own "Light" entry.
        const QList<tk::MenuItem> items{{QStringLiteral("Light"), 0}, {QStringLiteral("Dark"), 1}};
        std::shared_ptr<Outcome> out;
        if (kind == QLatin1String("dialog") || kind == QLatin1String("untitled")) {
            tk::DialogSpec spec;
            // Only the "dialog" row gets a title. The untitled dialog must fall back to its
            // message for a name.
            spec.title = kind == QLatin1String("dialog") ? name : QString();
            spec.message = QStringLiteral("Save anyway?");
            spec.actions = {{QStringLiteral("Light"), 0}, {QStringLiteral("Dark"), 1}};
            out = track(tk::showDialog(m_page, spec));
        } else if (kind == QLatin1String("sheet")) {
            tk::SheetSpec spec;
            // The sheet's content holds a "Light" button for findAction to reach. The sheet's name
            // comes only from spec.accessibleName.
            auto *content = new QWidget;
            auto *box = new QVBoxLayout(content);
            box->addWidget(new QPushButton(QStringLiteral("Light")));
            spec.content = content;
            spec.accessibleName = name;
            out = track(tk::showSheet(m_page, spec));
        } else if (kind == QLatin1String("actions")) {
            out = track(tk::showActionSheet(m_page, name, items));
        } else {
            // The menu opens at page point (10, 10) in global coordinates, and name is passed as
            // its title.
            out = track(tk::showMenu(m_page, m_page->mapToGlobal(QPoint(10, 10)), items, name));
        }
        // The overlay just opened is the top one under the root, and it is checked directly.
        tk::Overlay *overlay = tk::testing::topOverlay(m_root);
        QVERIFY(overlay);
        QAccessibleInterface *iface = a11y(overlay);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Every kind, sheet included, must report itself as modal.
        QVERIFY(iface->state().modal);
        // The same text, "Light", finds a dialog button, a button inside the sheet, or a menu
        // entry. itemRole tells them apart: Button for dialogs and sheets, MenuItem for action
        // sheets and menus.
        auto *light = tk::testing::findAction(QStringLiteral("Light"), m_root);
        QVERIFY(light);
        QCOMPARE(int(a11y(light)->role()), itemRole);
        QCOMPARE(a11y(light)->text(QAccessible::Name), QStringLiteral("Light"));
        // Dismissing closes the overlay without a choice. The tracked task must still finish, so
        // no waiter is left pending.
        QVERIFY(tk::testing::dismiss(m_root));
        QTRY_VERIFY(out->finished);
    }

    // Keyboard users walk a menu with the arrow keys, round and round, and Enter picks.
    void arrowsWalkAMenu()
    {
        // The fourth field of each item is the object name the test reads back from the focus
        // widget. "Reply" carries the value 2.
        auto out = track(tk::showMenu(m_page, m_page->mapToGlobal(QPoint(10, 10)),
                                      {{QStringLiteral("Copy"), 1, {}, QStringLiteral("copy")},
                                       {QStringLiteral("Reply"), 2, {}, QStringLiteral("reply")}},
                                      QStringLiteral("Message")));
        tk::Overlay *menu = tk::testing::topOverlay(m_root);
        QVERIFY(menu);
        // Reads the focus widget's object name, or an empty string when nothing has the focus.
        const auto focused = [this] { return m_root->focusWidget() ? m_root->focusWidget()->objectName() : QString(); };
        // Keys go to whatever the root reports as focused, so the menu must hold the keyboard from
        // the moment it opens. Three presses of Down give copy, reply, then copy again by
        // wrapping; Up wraps back to reply.
        QTest::keyClick(m_root->focusWidget(), Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("copy"));
        QTest::keyClick(m_root->focusWidget(), Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("reply"));
        QTest::keyClick(m_root->focusWidget(), Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("copy"));
        QTest::keyClick(m_root->focusWidget(), Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("reply"));
        // Return picks the focused entry, Reply, so the menu's result is its value, 2.
        QTest::keyClick(m_root->focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(out->finished);
        QCOMPARE(out->value->toInt(), 2);
    }

    void bottomMessageIsAnAlert()
    {
        // The message is found by its object name, "bottomMessage", under the root.
        tk::showBottomMessage(m_page, QStringLiteral("Address saved"));
        auto *message = m_root->findChild<QWidget *>(QStringLiteral("bottomMessage"));
        QVERIFY(message);
        QCOMPARE(a11y(message)->role(), QAccessible::AlertMessage);
        QCOMPARE(a11y(message)->text(QAccessible::Name), QStringLiteral("Address saved"));
        // A second message reuses the same widget. The pointer found for the first one is queried
        // again and now carries the new text.
        tk::showBottomMessage(m_page, QStringLiteral("Not saved"));
        QCOMPARE(a11y(message)->text(QAccessible::Name), QStringLiteral("Not saved"));
    }

    // The check the screen suites run finds what a screen reader would miss.
    void checkFindsWhatIsMissing_data()
    {
        // widget chooses what to build; problem is a fragment the single reported problem must
        // contain.
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("problem"); // empty: none expected
        QTest::newRow("named button") << "button" << "";
        QTest::newRow("icon button without a name") << "iconButton" << "no accessible name";
        QTest::newRow("field without a label") << "field" << "no accessible name";
        QTest::newRow("field with a label") << "labelledField" << "";
        QTest::newRow("check box without text") << "checkBox" << "no accessible name";
        QTest::newRow("row with the wrong role") << "choice" << "role CheckBox, expected RadioButton";
        // The list has a name, but its one item has no text of its own.
        QTest::newRow("list rows without names") << "list" << "ListItem 0 has no name";
        QTest::newRow("links not offered") << "links" << "offers 0 of its 1 links";
        QTest::newRow("focusable plain widget") << "plain" << "says nothing";
        // A hidden widget is out of a screen reader's reach, so the check expects nothing of it.
        QTest::newRow("hidden widget") << "hidden" << "";
        // What the interface says, not only what the widgets are.
        QTest::newRow("rows only toggled") << "toggledRows" << "not Press";
        // The item shows "Asha, see you at 8", but its accessible text is only "Asha", so part of
        // what it shows goes unread.
        QTest::newRow("row leaves out what it shows") << "quietRow" << "shows \"Asha, see you at 8\"";
        QTest::newRow("tap row without an action") << "tapRow" << "offers no action";
        QTest::newRow("tap row with a press") << "pressedRow" << "";
        QTest::newRow("single choices as check boxes") << "exclusive" << "one of several choices";
        // A radio-role button with no other choice beside it is flagged as alone.
        QTest::newRow("radio button alone") << "loneRadio" << "alone";
        QTest::newRow("radio buttons in a group") << "radioGroup" << "";
        QTest::newRow("two choices checked") << "twoChecked" << "2 choices of its group checked";
        QTest::newRow("tab outside a tab list") << "strayTab" << "page tab outside a page tab list";
        QTest::newRow("tabs in a tab list") << "tabList" << "";
        QTest::newRow("colour named by its code") << "hexName" << "a file name or code";
        QTest::newRow("picture named by its file") << "fileName" << "a file name or code";
    }
    void checkFindsWhatIsMissing()
    {
        QFETCH(QString, widget);
        QFETCH(QString, problem);
        // The checker is given box, so only what lies inside box is judged, the label of the
        // labelled field included.
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        QWidget *w = nullptr;
        if (widget == QLatin1String("button")) {
            w = new QPushButton(QStringLiteral("Save"));
        } else if (widget == QLatin1String("iconButton")) {
            w = new QToolButton;
        } else if (widget == QLatin1String("field")) {
            w = new QLineEdit;
        } else if (widget == QLatin1String("labelledField")) {
            // The label is the field's buddy, which gives the field its name. The label goes into
            // box first, so the checker sees it too.
            auto *label = new QLabel(QStringLiteral("New address"));
            v->addWidget(label);
            w = new QLineEdit;
            label->setBuddy(w);
        } else if (widget == QLatin1String("checkBox")) {
            w = new QCheckBox;
        } else if (widget == QLatin1String("choice")) {
            // Qt reports a checkable button as a CheckBox. The roles map below expects RadioButton
            // for "subject", so this row yields a wrong-role problem.
            auto *row = new QPushButton(QStringLiteral("English"));
            row->setCheckable(true);
            w = row;
        } else if (widget == QLatin1String("list")) {
            auto *list = new QListWidget;
            list->setAccessibleName(QStringLiteral("Countries"));
            new QListWidgetItem(list); // drawn by a widget, nothing to read
            w = list;
        } else if (widget == QLatin1String("links")) {
            auto *label = new QLabel(QStringLiteral("Read the <a href=\"p\">policy</a>"));
            // The links are keyboard-accessible, but exposeLinks is never called, so the label's
            // interface offers none of them.
            label->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard);
            w = label;
        } else if (widget == QLatin1String("plain")) {
            w = new QWidget;
            // A focusable plain QWidget has a name, yet it is still flagged as saying nothing.
            w->setFocusPolicy(Qt::StrongFocus);
            w->setAccessibleName(QStringLiteral("Chat with Anu"));
        } else if (widget == QLatin1String("toggledRows") || widget == QLatin1String("quietRow")) {
            auto *list = new QListWidget;
            list->setAccessibleName(QStringLiteral("Chats"));
            // In the toggledRows row, the item keeps its full text and is flagged only for
            // offering Toggle rather than Press.
            auto *item = new QListWidgetItem(QStringLiteral("Asha, see you at 8"), list);
            if (widget == QLatin1String("quietRow"))
                item->setData(Qt::AccessibleTextRole, QStringLiteral("Asha"));
            w = list;
        } else if (widget == QLatin1String("tapRow") || widget == QLatin1String("pressedRow")) {
            w = new QWidget;
            w->setAccessibleName(QStringLiteral("Trek, group info"));
            // A widget given the Button role has no press action of its own. setAccessiblePress
            // supplies one, and even a lambda that does nothing clears the problem.
            tk::setAccessibleRole(w, QAccessible::Button);
            if (widget == QLatin1String("pressedRow"))
                tk::setAccessiblePress(w, [] {});
        } else if (widget == QLatin1String("exclusive") || widget == QLatin1String("loneRadio") ||
                   widget == QLatin1String("radioGroup") || widget == QLatin1String("twoChecked")) {
            // For "exclusive" and "loneRadio", lone stops the loop after "Light", so w holds one
            // button. "exclusive" puts it in a QButtonGroup without a radio role, and the check
            // names it as one of several choices. "loneRadio" gives it the radio role with no
            // partner. The other two rows make both buttons radios; "twoChecked" checks both, and
            // with no group to make them exclusive, both stay checked.
            w = new QWidget;
            auto *rows = new QVBoxLayout(w);
            auto *group = new QButtonGroup(w);
            const bool lone = widget == QLatin1String("loneRadio") || widget == QLatin1String("exclusive");
            for (const char *name : {"Light", "Dark"}) {
                auto *choice = new QPushButton(QString::fromLatin1(name));
                choice->setCheckable(true);
                rows->addWidget(choice);
                if (widget == QLatin1String("exclusive"))
                    group->addButton(choice);
                else
                    tk::setAccessibleRole(choice, QAccessible::RadioButton);
                choice->setChecked(widget == QLatin1String("twoChecked"));
                if (lone)
                    break;
            }
        } else if (widget == QLatin1String("strayTab") || widget == QLatin1String("tabList")) {
            w = new QWidget;
            auto *line = new QHBoxLayout(w);
            // Only the tabList row marks the container as a page tab list. In strayTab, the tab
            // has no such parent.
            if (widget == QLatin1String("tabList"))
                tk::setAccessibleRole(w, QAccessible::PageTabList);
            auto *tab = new QPushButton(QStringLiteral("Chats"));
            tab->setCheckable(true);
            tk::setAccessibleRole(tab, QAccessible::PageTab);
            line->addWidget(tab);
        } else if (widget == QLatin1String("hexName") || widget == QLatin1String("fileName")) {
            auto *swatch = new QToolButton;
            // One name reads as a colour code and the other as a generated file name. The check
            // rejects both with the same message.
            swatch->setAccessibleName(widget == QLatin1String("hexName") ? QStringLiteral("#0E7A55")
                                                                        : QStringLiteral("1797417238357_844908"));
            w = swatch;
        } else {
            // Every other row, "hidden" among them, gets a nameless tool button that is hidden
            // before it is laid out.
            w = new QToolButton;
            w->hide();
        }
        // The object name is the key of the roles map, and every reported problem must include it.
        w->setObjectName(QStringLiteral("subject"));
        v->addWidget(w);
        m_page->layout()->addWidget(box);
        // The language rows are single choices: the screen's suite says so.
        QHash<QString, QAccessible::Role> roles;
        if (widget == QLatin1String("choice"))
            roles.insert(QStringLiteral("subject"), QAccessible::RadioButton);
        // The checker returns one line per problem found under box, with the expected roles given
        // by object name.
        const QStringList problems = tk::testing::accessibilityProblems(box, roles);
        if (problem.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            return;
        }
        // Exactly one problem is expected, and it must contain the row's fragment. Failure
        // messages print all problems found.
        QVERIFY2(problems.size() == 1 && problems.first().contains(problem), qPrintable(problems.join(u'\n')));
        QVERIFY2(problems.first().contains(QLatin1String("subject")), qPrintable(problems.first()));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"

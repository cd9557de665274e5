// Dialogs, sheets, menus and bottom messages: answered through the test driver, layered
// under the lock cover, and resumed with nothing when dismissed.
#include "toolkit/app_root.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"
#include "toolkit/testing/overlay_driver.h"
#include "track_result.h"
#include "overlay_input.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Starts the confirm coroutine and writes its answer into a slot shared with the caller. The
// caller does not await this task, so the shared_ptr keeps the slot alive until the dialog resumes
// the coroutine. An empty optional means the coroutine has not resumed yet.
QCoro::Task<> recordConfirm(QWidget *context, std::shared_ptr<std::optional<bool>> out)
{
    *out = co_await tk::confirm(context, QStringLiteral("Log out?"), QStringLiteral("Really?"),
                                QStringLiteral("Cancel"), QStringLiteral("Log out"), true);
}

/// Index of w among its parent's children in stacking order (higher is above).
int stackIndex(QWidget *w)
{
    // Uses QObject::children() order, in which later siblings are painted above earlier ones.
    // Requires w to have a parent widget: a top-level w would dereference null.
    return int(w->parentWidget()->children().indexOf(w));
}

} // namespace

// Qt Test calls init before each private slot and cleanup after it, so every test function gets a
// fresh AppRoot with one page pushed. Each `_data` slot feeds rows to the function of the same
// name, which then runs once per row.
class OverlaysTest : public QObject {
    Q_OBJECT
    tk::AppRoot *m_root = nullptr;
    // The page that is the context of most overlay calls below; it is set in init and is not
    // deleted here directly.
    QWidget *m_page = nullptr;

private slots:
    void init()
    {
        // Turned off before the root is built, so that the push in init and the overlays the tests
        // open are in place without waiting for transitions.
        tk::Navigator::setAnimationsEnabled(false);
        m_root = new tk::AppRoot;
        m_root->resize(420, 720);
        m_root->show();
        // Registers this root's navigator globally; showDialog(nullptr, ...) in
        // layersKeepTheLockCoverOnTop relies on it, and noRootMeansNothing clears it to check the
        // opposite case.
        tk::navigatorKey().install(m_root->navigator());
        m_page = new QLabel(QStringLiteral("page"));
        m_root->navigator()->push(m_page, tk::Transition::None);
    }
    // rootGoingAwayResumesOpenOverlays deletes the root itself and nulls m_root, so this delete is
    // then a no-op on nullptr.
    void cleanup() { delete m_root; }

    // Each row names the key the driver answers with and the action value that should come back.
    // The last row passes "Keep" for the label "&Keep", so the mnemonic ampersand must not take
    // part in matching.
    void dialogAnsweredByActionText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("by text") << QStringLiteral("Delete") << QVariant(QStringLiteral("del"));
        QTest::newRow("by objectName") << QStringLiteral("keepButton") << QVariant(QStringLiteral("keep"));
        QTest::newRow("mnemonic ignored") << QStringLiteral("Keep") << QVariant(QStringLiteral("keep"));
    }
    void dialogAnsweredByActionText()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Delete message?");
        spec.message = QStringLiteral("It will be deleted for everyone.");
        // Action fields in order: label, value, role and an optional objectName. Only the first
        // action carries an objectName, which the second row uses.
        spec.actions = {{QStringLiteral("&Keep"), QStringLiteral("keep"), tk::ActionRole::Normal,
                         QStringLiteral("keepButton")},
                        {QStringLiteral("Delete"), QStringLiteral("del"), tk::ActionRole::Destructive}};
        // track wraps the task so the test can poll `finished` and read `value`, an optional
        // QVariant that is empty when nothing was chosen.
        auto out = track(tk::showDialog(m_page, spec));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete message?"));
        // The reported labels drop the ampersand of "&Keep".
        QCOMPARE(tk::testing::overlayActions(),
                 (QStringList{QStringLiteral("Keep"), QStringLiteral("Delete")}));
        QVERIFY(palvo::test::input::answer(key));
        QTRY_VERIFY(out->finished);
        QCOMPARE(*out->value, expected);
        // Answering also closes the overlay, so no overlay stays on top once the coroutine has
        // resumed.
        QTRY_VERIFY(!tk::testing::topOverlay());
    }

    // A non-dismissible dialog refuses dismiss() and stays up, but it can still be answered
    // through an action. The same spec made dismissible is closed by dismiss() and resumes with an
    // empty value.
    void dismissibleOnlyWhenAllowed()
    {
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Wait");
        spec.dismissible = false;
        spec.actions = {{QStringLiteral("OK"), 1}};
        auto out = track(tk::showDialog(m_page, spec));
        QVERIFY(!tk::testing::dismiss());
        QVERIFY(tk::testing::topOverlay());
        QVERIFY(palvo::test::input::answer(QStringLiteral("OK")));
        QTRY_VERIFY(out->finished);

        spec.dismissible = true;
        auto second = track(tk::showDialog(m_page, spec));
        QVERIFY(tk::testing::dismiss());
        QTRY_VERIFY(second->finished);
        // Dismissal gives an empty optional, not the value of any action such as 1.
        QVERIFY(!second->value);
    }

    void resolveReadsContentAndCanKeepDialogOpen()
    {
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("nameField"));
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Change name");
        spec.content = field;
        tk::DialogAction save{QStringLiteral("Save")};
        // The resolve callback runs instead of returning the action's fixed value. Returning
        // nullopt keeps the dialog open, and any other result becomes the dialog's value. The raw
        // field pointer stays valid while the dialog that owns the field is alive.
        save.resolve = [field]() -> tk::Result {
            if (field->text().trimmed().isEmpty())
                return std::nullopt;
            return field->text();
        };
        spec.actions = {save};
        auto out = track(tk::showDialog(m_page, spec));
        QVERIFY(palvo::test::input::answer(QStringLiteral("Save")));
        // Lets any pending answer take effect, so the next check would see a wrongly finished
        // dialog.
        QCoreApplication::processEvents();
        QVERIFY(!out->finished); // empty field keeps it open
        // The field is clicked first so the typed text goes into it.
        palvo::test::input::clickAt(field);
        palvo::test::input::type(field, QStringLiteral("Anu"));
        QVERIFY(palvo::test::input::answer(QStringLiteral("Save")));
        QTRY_VERIFY(out->finished);
        QCOMPARE(out->value->toString(), QStringLiteral("Anu"));
    }

    // A dialog built from the shared pieces: its buttons in order, its fields in a column and
    // an error line that stays hidden until the input is refused, the dialog open meanwhile.
    void builtFormDialogShowsWhyItKeepsOpen()
    {
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("codeField"));
        // The error line starts hidden; it is checked below before any input is refused.
        auto *error = tk::errorLine(QStringLiteral("codeError"));
        // The arguments are label, value, objectName and role. The QVariant() value is never
        // returned, because resolve below supplies the result.
        tk::DialogAction save = tk::dialogAction(QStringLiteral("Save"), QVariant(),
                                                 QStringLiteral("saveCode"), tk::ActionRole::Primary);
        save.resolve = [field, error]() -> tk::Result {
            if (field->text().size() < 4) {
                error->setText(QStringLiteral("Four digits or more"));
                error->show();
                return std::nullopt;
            }
            return field->text();
        };
        // The second argument becomes the overlay's objectName, checked against "codeDialog"
        // below. Cancel carries the value false.
        tk::DialogSpec spec = tk::dialogSpec(
            QStringLiteral("Enter the code"), QStringLiteral("codeDialog"),
            {tk::dialogAction(QStringLiteral("Cancel"), false, QStringLiteral("cancelCode")), save});
        spec.content = tk::dialogForm({field, error}, 10);
        auto out = track(tk::showDialog(m_page, spec));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::topOverlay()->objectName(), QStringLiteral("codeDialog"));
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Enter the code"));
        QCOMPARE(tk::testing::overlayActions(),
                 (QStringList{QStringLiteral("Cancel"), QStringLiteral("Save")}));
        QVERIFY(field->isVisible());
        QVERIFY(!error->isVisible());

        palvo::test::input::clickAt(field);
        QTRY_VERIFY(field->hasFocus());
        palvo::test::input::type(field, QStringLiteral("12"));
        // "12" has size 2, which is under 4, so resolve shows the error and returns nullopt, and
        // the dialog stays open.
        palvo::test::input::key(field, Qt::Key_Return); // Enter presses the primary action
        QCoreApplication::processEvents();
        QVERIFY(!out->finished);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Four digits or more"));
        // The error becomes visible only after the refusal, so its position is checked after the
        // layout places it again, below the field's bottom edge.
        QTRY_VERIFY(error->y() > field->geometry().bottom()); // under the field, the dialog placed again

        // This appends to "12", giving "1234" of size 4, which passes the check. The press goes by
        // the action's objectName "saveCode", not by its label.
        palvo::test::input::type(field, QStringLiteral("34"));
        QVERIFY(tk::testing::press(QStringLiteral("saveCode")));
        QTRY_VERIFY(out->finished);
        QCOMPARE(out->value->toString(), QStringLiteral("1234"));
    }

    // Focus must cycle within the overlay. The line edit placed on the page behind the dialog must
    // never receive focus through Tab.
    void keyboardStaysInsideAndAnswersTheDialog()
    {
        auto *field = new QLineEdit;
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Name");
        spec.content = field;
        spec.actions = {{QStringLiteral("Cancel"), 0}, {QStringLiteral("Save"), 1, tk::ActionRole::Primary}};
        auto *behind = new QLineEdit(m_page);
        auto out = track(tk::showDialog(m_page, spec));
        auto *overlay = tk::testing::topOverlay();
        field->setFocus();
        QCOMPARE(m_root->focusWidget(), field);
        // Six Tab presses walk past the few focusable widgets of the dialog more than once, so any
        // escape of focus from the dialog shows up.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(m_root->focusWidget(), Qt::Key_Tab);
            QVERIFY(m_root->focusWidget() != behind);
            QVERIFY(overlay->isAncestorOf(m_root->focusWidget()));
        }
        field->setFocus();
        // Return in a plain line edit presses the Primary action "Save", whose value is 1.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(out->finished);
        QCOMPARE(out->value->toInt(), 1);

        spec.content = nullptr; // the first dialog owned and deleted its field
        auto escaped = track(tk::showDialog(m_page, spec));
        // Escape on the overlay dismisses it, so the coroutine resumes with an empty value.
        QTest::keyClick(tk::testing::topOverlay(), Qt::Key_Escape);
        QTRY_VERIFY(escaped->finished);
        QVERIFY(!escaped->value);
    }

    // Enter answers for what has the keyboard: a focused button presses itself (Enter on
    // "No" once pressed "Save"), a search field or a list never confirms, and anything
    // else presses the primary action.
    void enterAnswersForTheFocusedWidget_data()
    {
        // The value column is read only when finishes is true. The rows that do not finish carry 0
        // only as a filler.
        QTest::addColumn<QString>("focus"); // objectName in the dialog; empty: the dialog itself
        QTest::addColumn<bool>("finishes");
        QTest::addColumn<int>("value");
        QTest::newRow("the dialog") << QString() << true << 1;
        QTest::newRow("focused No") << QStringLiteral("noButton") << true << 0;
        QTest::newRow("focused primary") << QStringLiteral("saveButton") << true << 1;
        QTest::newRow("focused third action") << QStringLiteral("laterButton") << true << 2;
        QTest::newRow("name field") << QStringLiteral("nameField") << true << 1;
        QTest::newRow("search field") << QStringLiteral("searchField") << false << 0;
        QTest::newRow("list") << QStringLiteral("list") << false << 0;
    }
    void enterAnswersForTheFocusedWidget()
    {
        QFETCH(QString, focus);
        QFETCH(bool, finishes);
        QFETCH(int, value);
        auto *content = new QWidget;
        auto *box = new QVBoxLayout(content);
        auto *search = new QLineEdit(content);
        search->setObjectName(QStringLiteral("searchField"));
        tk::setRole(search, "search");
        box->addWidget(search);
        auto *list = new QListWidget(content);
        list->setObjectName(QStringLiteral("list"));
        list->addItems({QStringLiteral("Anu"), QStringLiteral("Bala")});
        // Giving the list a current row means it has an item that Return could act on, yet Return
        // there must still not answer the dialog.
        list->setCurrentRow(0);
        box->addWidget(list);
        auto *name = new QLineEdit(content);
        name->setObjectName(QStringLiteral("nameField"));
        box->addWidget(name);
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Server not found");
        spec.content = content;
        // The actions are declared in the order Later, No, Save, so the pressed button is
        // identified by its value (2, 0 or 1) and not by its position.
        spec.actions = {{QStringLiteral("Later"), 2, tk::ActionRole::Normal, QStringLiteral("laterButton")},
                        {QStringLiteral("No"), 0, tk::ActionRole::Normal, QStringLiteral("noButton")},
                        {QStringLiteral("Save"), 1, tk::ActionRole::Primary, QStringLiteral("saveButton")}};
        auto out = track(tk::showDialog(m_page, spec));
        auto *overlay = tk::testing::topOverlay();
        QVERIFY(overlay);
        // An empty objectName puts focus on the overlay widget itself, which falls to the primary
        // action.
        QWidget *target = focus.isEmpty() ? overlay : overlay->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        QCOMPARE(m_root->focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        QCoreApplication::processEvents();
        // For the rows that should not finish, waiting 20 ms catches a late answer. Afterwards the
        // dialog is dismissed, so its coroutine resumes before the next row builds a new one.
        if (!finishes) {
            QTest::qWait(20);
            QVERIFY(!out->finished);
            QVERIFY(!overlay->isClosed());
            QVERIFY(tk::testing::dismiss());
            QTRY_VERIFY(out->finished);
            return;
        }
        QTRY_VERIFY(out->finished);
        QVERIFY(out->value);
        QCOMPARE(out->value->toInt(), value);
    }

    // confirm turns only the button named "confirmButton" into true, and a dismissal into false.
    // The answer is always a value, never empty, so has_value() turns true in both cases.
    void confirmIsTrueOnlyForTheConfirmButton()
    {
        auto yes = std::make_shared<std::optional<bool>>();
        recordConfirm(m_page, yes);
        QVERIFY(palvo::test::input::answer(QStringLiteral("confirmButton")));
        QTRY_VERIFY(yes->has_value());
        QVERIFY(**yes);

        auto no = std::make_shared<std::optional<bool>>();
        recordConfirm(m_page, no);
        QVERIFY(tk::testing::dismiss());
        QTRY_VERIFY(no->has_value());
        QVERIFY(!**no);
    }

    // A sheet item carries a label and a value, here with an optional third string. The sheet is
    // answered by the label "Camera", and its value "c" comes back.
    void actionSheetAndMenuGiveItemValues()
    {
        auto sheet = track(
            tk::showActionSheet(m_page, QStringLiteral("Choose"),
                                {{QStringLiteral("Gallery"), QStringLiteral("g")},
                                 {QStringLiteral("Camera"), QStringLiteral("c"), QStringLiteral("camera")}}));
        QCOMPARE(tk::testing::topOverlay()->kind(), tk::OverlayKind::Sheet);
        QVERIFY(palvo::test::input::answer(QStringLiteral("Camera")));
        QTRY_VERIFY(sheet->finished);
        QCOMPARE(sheet->value->toString(), QStringLiteral("c"));

        tk::applyTheme(tk::Theme{}); // the entries' size comes with the theme's style
        auto menu =
            track(tk::showMenu(m_page, m_page->mapToGlobal(QPoint(400, 700)),
                               {{QStringLiteral("Copy"), 1}, {QStringLiteral("Delete"), 2, {}, {}, false}}));
        auto *overlay = tk::testing::topOverlay();
        QCOMPARE(overlay->kind(), tk::OverlayKind::Menu);
        QVERIFY(!palvo::test::input::answer(QStringLiteral("Delete"))); // disabled
        // The menu stays inside the window even when opened at its corner.
        auto *panel = overlay->findChild<QWidget *>();
        QVERIFY(overlay->rect().contains(panel->geometry()));
        // Each entry is a target of at least 48 px.
        for (auto *entry : panel->findChildren<QPushButton *>())
            QVERIFY2(entry->height() >= 48, qPrintable(QString::number(entry->height())));
        // After the failed press on the disabled entry the menu is still open and can be answered.
        QVERIFY(palvo::test::input::answer(QStringLiteral("Copy")));
        QTRY_VERIFY(menu->finished);
        QCOMPARE(menu->value->toInt(), 1);
    }

    // A menu or a sheet of choices opened from the keyboard starts on its first entry, where
    // Down goes on; opened with the mouse, no entry has the keyboard.
    void openedFromTheKeyboardStartsOnTheFirstEntry_data()
    {
        // Each of the four rows combines an overlay kind (sheet or menu) with how the "More"
        // button is pressed (keyboard or mouse).
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("menu, keyboard") << false << true;
        QTest::newRow("menu, mouse") << false << false;
        QTest::newRow("action sheet, keyboard") << true << true;
        QTest::newRow("action sheet, mouse") << true << false;
    }
    void openedFromTheKeyboardStartsOnTheFirstEntry()
    {
        QFETCH(bool, sheet);
        QFETCH(bool, byKeyboard);
        tk::applyTheme(tk::Theme{});
        auto *more = new QPushButton(QStringLiteral("More"), m_page);
        more->setGeometry(300, 10, 80, 40);
        more->show();
        std::shared_ptr<Outcome> out;
        const QList<tk::MenuItem> items{{QStringLiteral("Search"), 1, {}, QStringLiteral("first")},
                                        {QStringLiteral("Settings"), 2, {}, QStringLiteral("second")}};
        // The handler captures locals by reference. This works because clicked fires synchronously
        // inside keyClick or mouseClick, while this function's frame is still live.
        connect(more, &QPushButton::clicked, this, [&] {
            out = track(sheet ? tk::showActionSheet(m_page, QString(), items)
                              : tk::showMenu(m_page, more->mapToGlobal(QPoint(0, 40)), items));
        });
        if (byKeyboard) {
            // Tab reason plus Space make the click count as keyboard-driven; the mouse row clicks
            // instead, and no entry should then take focus.
            more->setFocus(Qt::TabFocusReason);
            QTest::keyClick(more, Qt::Key_Space);
        } else {
            QTest::mouseClick(more, Qt::LeftButton);
        }
        QVERIFY(tk::testing::waitForOverlay());
        auto *overlay = tk::testing::topOverlay();
        QWidget *first = overlay->findChild<QWidget *>(QStringLiteral("first"));
        // Focus is on the entry named "first" exactly when the overlay was opened from the
        // keyboard.
        QCOMPARE(m_root->focusWidget() == first, byKeyboard);
        if (byKeyboard) {
            QTest::keyClick(m_root->focusWidget(), Qt::Key_Down);
            QCOMPARE(m_root->focusWidget(), overlay->findChild<QWidget *>(QStringLiteral("second")));
            QTest::keyClick(m_root->focusWidget(), Qt::Key_Return);
            // out is set only once the clicked handler has run, so it is checked for null before
            // finished is read.
            QTRY_VERIFY(out && out->finished);
            QCOMPARE(out->value->toInt(), 2);
        } else {
            QVERIFY(tk::testing::dismiss());
            QTRY_VERIFY(out && out->finished);
        }
    }

    // Sibling order under the root, from bottom to top, is navigator, dialog, bottom message, lock
    // cover. Overlays opened from inside the cover, or with aboveLock set, go above the cover
    // instead.
    void layersKeepTheLockCoverOnTop()
    {
        auto *cover = new QLabel(QStringLiteral("locked"));
        m_root->setLockCover(cover);
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Below");
        auto below = track(tk::showDialog(m_page, spec));
        tk::showBottomMessage(m_page, QStringLiteral("hi"));
        auto *dialog = tk::testing::topOverlay();
        auto *message = m_root->findChild<QWidget *>(QStringLiteral("bottomMessage"));
        QVERIFY(dialog && message);
        QVERIFY(stackIndex(m_root->navigator()) < stackIndex(dialog));
        QVERIFY(stackIndex(dialog) < stackIndex(message));
        QVERIFY(stackIndex(message) < stackIndex(cover));

        // The lock screen's own dialog goes above its cover, also when opened from it.
        auto *button = new QPushButton(QStringLiteral("Forgot"), cover);
        spec.title = QStringLiteral("Forgot password?");
        // The context widget lives inside the cover, so the dialog is placed in the AboveLock
        // layer without spec.aboveLock being set.
        auto above = track(tk::showDialog(button, spec));
        auto *lockDialog = tk::testing::topOverlay();
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Forgot password?"));
        QVERIFY(stackIndex(cover) < stackIndex(lockDialog));
        QCOMPARE(tk::AppRoot::layerOf(lockDialog), tk::Layer::AboveLock);

        spec.title = QStringLiteral("Via key");
        spec.aboveLock = true;
        // No context widget is given here; the root comes from the navigator installed in init,
        // and aboveLock alone chooses the layer.
        auto viaKey = track(tk::showDialog(nullptr, spec));
        QCOMPARE(tk::AppRoot::layerOf(tk::testing::topOverlay()), tk::Layer::AboveLock);
        // The two dismisses close the "Via key" dialog and then "Forgot password?", topmost first.
        QVERIFY(tk::testing::dismiss());
        QVERIFY(tk::testing::dismiss());
        // The dialog beneath the cover takes no input until the cover goes.
        QVERIFY(!dialog->isEnabled());
        // Only the dialog under the cover is left, and it refuses dismissal until the cover is
        // removed.
        QVERIFY(!tk::testing::dismiss());
        m_root->setLockCover(nullptr);
        QVERIFY(dialog->isEnabled());
        QVERIFY(tk::testing::dismiss());
        // Dismissed dialogs resume too, so all three tracked tasks finish.
        QTRY_VERIFY(below->finished && above->finished && viaKey->finished);
    }

    // A second message replaces the first instead of stacking on it: a single "bottomMessage"
    // widget remains, showing the newer text. The 60 ms timeout is then waited out within 2000 ms,
    // clearing the text even though the first message asked for 5000.
    void bottomMessageReplacesAndTimesOut()
    {
        tk::showBottomMessage(m_page, QStringLiteral("first"), 5000);
        tk::showBottomMessage(m_page, QStringLiteral("second"), 60);
        QCOMPARE(tk::testing::bottomMessage(), QStringLiteral("second"));
        QCOMPARE(m_root->findChildren<QWidget *>(QStringLiteral("bottomMessage")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(tk::testing::bottomMessage().isEmpty(), 2000);
    }

    // A bottom message lies over the lower edge of the page; a click where it lies reaches the
    // button beneath.
    // A message shown with a sheet open, or before one opens, stands above the sheet, so
    // the sheet's choices stay in sight; once the sheet closes it goes back to the bottom.
    void bottomMessageStandsAboveAnOpenSheet_data()
    {
        QTest::addColumn<bool>("messageFirst");
        QTest::newRow("message, then sheet") << true;
        QTest::newRow("sheet, then message") << false;
    }
    void bottomMessageStandsAboveAnOpenSheet()
    {
        QFETCH(bool, messageFirst);
        // This is re-read on each call, so it always gives the panel of whatever overlay is on
        // top.
        const auto panelOf = [] { return tk::testing::topOverlay()->findChild<QWidget *>(); };
        if (messageFirst)
            tk::showBottomMessage(m_page, QStringLiteral("One-time is off"), 5000);
        auto sheet = track(tk::showActionSheet(m_page, QStringLiteral("Send"),
                                               {{QStringLiteral("Photo"), QStringLiteral("p")},
                                                {QStringLiteral("Video"), QStringLiteral("v")},
                                                {QStringLiteral("Document"), QStringLiteral("d")}}));
        QVERIFY(tk::testing::waitForOverlay());
        if (!messageFirst)
            tk::showBottomMessage(m_page, QStringLiteral("One-time is off"), 5000);
        QApplication::processEvents();
        auto *message = m_root->findChild<QWidget *>(QStringLiteral("bottomMessage"));
        QVERIFY(message && message->isVisible());
        // The panel's origin is mapped into root coordinates so it can be compared with the
        // message's geometry.
        const QRect panel(panelOf()->mapTo(m_root, QPoint()), panelOf()->size());
        QVERIFY2(!message->geometry().intersects(panel), "the message covers the sheet");
        // A top of 0 or more means lifting the message above the sheet did not push it off the top
        // of the window.
        QVERIFY(message->geometry().top() >= 0);
        QVERIFY(palvo::test::input::answer(QStringLiteral("Video")));
        QTRY_VERIFY(sheet->finished);
        QVERIFY(message->isVisible());
        // QRect::bottom() is top + height − 1, so for a root 720 high the message's last row is
        // 703. That leaves the 16 rows from 704 to 719 empty below it.
        QCOMPARE(message->geometry().bottom(), m_root->height() - 16 - 1);
    }

    // Actions whose labels do not fit side by side stand one above the other, each with its
    // whole label inside the dialog; short ones stay in one row.
    void longActionLabelsStayWhole_data()
    {
        // first and second are the two action labels; stacked says whether the second button
        // should sit below the first.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("short") << QStringLiteral("Cancel") << QStringLiteral("Delete") << false;
        QTest::newRow("long") << QStringLiteral("Standard, smaller and faster")
                              << QStringLiteral("HD, the original quality") << true;
        QTest::newRow("longer than the dialog")
            << QStringLiteral("Standard: smaller, and sends a good deal faster than the original would")
            << QStringLiteral("HD, the original quality") << true;
    }
    void longActionLabelsStayWhole()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, stacked);
        tk::applyTheme(tk::Theme{});
        // The width is fixed at 400 so that the row outcomes depend only on the label lengths.
        m_root->resize(400, 720);
        tk::DialogSpec spec;
        spec.title = QStringLiteral("Choose quality");
        spec.actions = {{first, 1, tk::ActionRole::Normal, QStringLiteral("firstButton")},
                        {second, 2, tk::ActionRole::Normal, QStringLiteral("secondButton")}};
        auto out = track(tk::showDialog(m_page, spec));
        QVERIFY(tk::testing::waitForOverlay());
        QApplication::processEvents();
        auto *overlay = tk::testing::topOverlay();
        auto *panel = overlay->findChild<QWidget *>();
        QVERIFY(panel);
        const QRect inside = panel->rect();
        for (const char *name : {"firstButton", "secondButton"}) {
            auto *button = panel->findChild<QPushButton *>(QLatin1String(name));
            QVERIFY(button && button->isVisible());
            // The button is at least as wide as its size hint, so a label that fits is not cut.
            // The third row's first label may exceed the dialog, which is why the accessible name
            // is checked below.
            QVERIFY2(button->width() >= button->sizeHint().width(), name);
            QVERIFY2(inside.contains(button->geometry()), name);
            // What is cut for the eye is whole for a screen reader.
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                     QString::fromLatin1(name) == QLatin1String("firstButton") ? first : second);
        }
        auto *a = panel->findChild<QPushButton *>(QStringLiteral("firstButton"));
        auto *b = panel->findChild<QPushButton *>(QStringLiteral("secondButton"));
        // Stacked means the second button's top is at or below the first's bottom; in the short
        // row they share a row and this comparison is false.
        QCOMPARE(b->geometry().top() >= a->geometry().bottom(), stacked);
        palvo::test::input::clickAt(b);
        QTRY_VERIFY(out->finished);
        QCOMPARE(out->value->toInt(), 2);
    }

    // In a menu where some entries have an icon, the texts of all of them start at one line:
    // two entries of the same text, one with an icon, end at the same column.
    void menuTextsLineUp()
    {
        tk::applyTheme(tk::Theme{});
        auto menu = track(
            tk::showMenu(m_page, m_page->mapToGlobal(QPoint(20, 20)),
                         {{QStringLiteral("Search"), 1, QStringLiteral("search"), QStringLiteral("withIcon")},
                          {QStringLiteral("Search"), 2, {}, QStringLiteral("withoutIcon")}}));
        QVERIFY(tk::testing::waitForOverlay());
        QApplication::processEvents();
        auto *overlay = tk::testing::topOverlay();
        const auto textEnd = [overlay](const char *name) {
            auto *entry = overlay->findChild<QPushButton *>(QLatin1String(name));
            // The background colour is sampled 3 px in from the right edge at mid-height. The scan
            // skips those last 3 columns, and the last column with any other colour is taken as
            // where the text ends.
            const QImage image = entry->grab().toImage();
            const QRgb background = image.pixel(image.width() - 3, image.height() / 2);
            int last = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width() - 3; ++x)
                    if (image.pixel(x, y) != background)
                        last = qMax(last, x);
            return last;
        };
        const int withIcon = textEnd("withIcon");
        const int withoutIcon = textEnd("withoutIcon");
        QVERIFY(withIcon > 0);
        // The two ends may differ by 1 px, to allow for rounding.
        QVERIFY2(qAbs(withIcon - withoutIcon) <= 1,
                 qPrintable(QStringLiteral("the texts end at %1 and %2").arg(withIcon).arg(withoutIcon)));
        // Answered by the entry's objectName, whose value is 2.
        QVERIFY(palvo::test::input::answer(QStringLiteral("withoutIcon")));
        QTRY_VERIFY(menu->finished);
        QCOMPARE(menu->value->toInt(), 2);
    }

    void bottomMessageLetsInputThrough()
    {
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        box->addStretch(1);
        auto *send = new QPushButton(QStringLiteral("Send"), page);
        // The height of 60 and the zero margins put the button against the bottom edge of the
        // page, where the bottom message lies.
        send->setMinimumHeight(60);
        box->addWidget(send);
        box->setContentsMargins(0, 0, 0, 0);
        m_root->navigator()->replaceAll(page, tk::Transition::None);
        QTRY_VERIFY(send->isVisible());
        int pressed = 0;
        connect(send, &QPushButton::clicked, this, [&pressed] { ++pressed; });
        tk::showBottomMessage(page, QStringLiteral("Liked"), 5000);
        auto *message = m_root->findChild<QWidget *>(QStringLiteral("bottomMessage"));
        QVERIFY(message && message->isVisible());
        const QPoint at = message->geometry().center();
        // The message's centre is mapped from root coordinates into the button's parent, to show
        // that the message really lies over the button.
        QVERIFY2(send->geometry().contains(send->parentWidget()->mapFrom(m_root, at)), "the message lies over the button");
        QCOMPARE(palvo::test::input::widgetAt(m_root, at), static_cast<QWidget *>(send));
        palvo::test::input::clickAt(m_root, at);
        // The click reached the button once and left the message in place.
        QCOMPARE(pressed, 1);
        QCOMPARE(tk::testing::bottomMessage(), QStringLiteral("Liked")); // still shown
    }

    void bottomMessageTextStartsAtTheLeadingSide_data()
    {
        // side holds a Qt alignment flag stored as an int so it can be a test column.
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("side");
        QTest::newRow("left to right") << Qt::LeftToRight << int(Qt::AlignLeft);
        // An English message (no translation) in a right-to-left window reads from the right.
        QTest::newRow("right to left") << Qt::RightToLeft << int(Qt::AlignRight);
    }
    void bottomMessageTextStartsAtTheLeadingSide()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, side);
        m_root->setLayoutDirection(direction);
        tk::showBottomMessage(m_page, QStringLiteral("Session expired. Please log in again"), 5000);
        auto *label = m_root->findChild<QLabel *>(QStringLiteral("bottomMessageText"));
        QVERIFY(label);
        // Passing LeftToRight reads the label's left and right flags without flipping them, so in
        // the right-to-left row the label itself must carry AlignRight.
        QVERIFY(QStyle::visualAlignment(Qt::LeftToRight, label->alignment()) & Qt::Alignment(side));
        // The root's direction is set back to left-to-right before cleanup runs.
        m_root->setLayoutDirection(Qt::LeftToRight);
    }

    // Deleting the root must resume every open overlay with an empty value. m_root is nulled so
    // that cleanup does not delete it again.
    void rootGoingAwayResumesOpenOverlays()
    {
        auto dialog = track(tk::showDialog(m_page, tk::DialogSpec{QStringLiteral("Open")}));
        auto menu = track(tk::showMenu(m_page, QPoint(10, 10), {{QStringLiteral("Copy"), 1}}));
        delete m_root;
        m_root = nullptr;
        QTRY_VERIFY(dialog->finished && menu->finished);
        QVERIFY(!dialog->value && !menu->value);
    }

    void noRootMeansNothing()
    {
        // With no navigator installed and a null context, showDialog has nowhere to open. It
        // finishes with an empty value, and the next init installs a navigator again.
        tk::navigatorKey().install(nullptr);
        auto out = track(tk::showDialog(nullptr, tk::DialogSpec{QStringLiteral("x")}));
        QTRY_VERIFY(out->finished);
        QVERIFY(!out->value);
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(OverlaysTest)
#include "overlays_test.moc"

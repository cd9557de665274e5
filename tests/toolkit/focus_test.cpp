// Where the keyboard goes as pages and dialogs come and go: a dialog takes typing in its
// first text field, gives the keyboard back when it closes, and a new page takes it too.
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"
#include "overlay_input.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

namespace {

/// A dialog body: a caption, then the given field.
QWidget *bodyWith(QWidget *field)
{
    // Reparenting hands the field to the body, so it goes with the dialog. The caption comes
    // first, so the dialog must look past a widget that is not a text field to find the field.
    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->addWidget(new QLabel(QStringLiteral("Group name"), body));
    field->setParent(body);
    box->addWidget(field);
    return body;
}

} // namespace

// m_root is a QPointer, which becomes null if the root is deleted elsewhere. cleanup's delete then
// does nothing.
class FocusTest : public QObject {
    Q_OBJECT
    QPointer<tk::AppRoot> m_root;

private slots:
    void init()
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_root = new tk::AppRoot;
        m_root->resize(420, 780);
        // The navigator is registered with navigatorKey before the window is shown.
        tk::navigatorKey().install(m_root->navigator());
        m_root->show();
        // Focus and key events need an exposed window, so every test starts from one.
        QVERIFY(QTest::qWaitForWindowExposed(m_root));
    }

    void cleanup() { delete m_root; }

    // A dialog that asks for text must take typing at once; it went to the dialog itself,
    // so "New group" needed a click into its name field first.
    void dialogFocusesItsFirstTextField_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("line edit") << false << false;
        QTest::newRow("plain text edit") << true << false;
        QTest::newRow("read-only field is skipped") << false << true;
    }
    void dialogFocusesItsFirstTextField()
    {
        QFETCH(bool, multiLine);
        QFETCH(bool, readOnly);
        // The cast gives both branches of the conditional one type, QWidget *.
        QWidget *field = multiLine ? static_cast<QWidget *>(new QPlainTextEdit) : new QLineEdit;
        // Only a line edit is made read-only; the read-only row always builds a QLineEdit.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setReadOnly(readOnly);
        tk::DialogSpec spec;
        spec.title = QStringLiteral("New group");
        spec.content = bodyWith(field);
        spec.actions = {tk::DialogAction{QStringLiteral("Create"), true, tk::ActionRole::Primary,
                                         QStringLiteral("createButton"), {}}};
        // The task is held in a local for the whole test while the dialog is up.
        auto task = tk::showDialog(m_root, std::move(spec));
        QTRY_VERIFY(tk::testing::topOverlay(m_root));
        auto *overlay = tk::testing::topOverlay(m_root);
        if (readOnly) {
            // The read-only field is passed over. With no other text field, the keyboard stays on
            // the overlay itself.
            QCOMPARE(m_root->focusWidget(), static_cast<QWidget *>(overlay));
        } else {
            QCOMPARE(m_root->focusWidget(), field);
            // Keys go where the focus is, as they would from the keyboard.
            QTest::keyClicks(m_root->focusWidget(), QStringLiteral("Team"));
            const QString typed = multiLine ? qobject_cast<QPlainTextEdit *>(field)->toPlainText()
                                            : qobject_cast<QLineEdit *>(field)->text();
            QCOMPARE(typed, QStringLiteral("Team"));
        }
        // Escape still closes it from inside the field.
        QTest::keyClick(m_root->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!tk::testing::topOverlay(m_root));
    }

    // Closing a dialog left the keyboard nowhere: after "Server not found" was answered, typing
    // no longer reached the address field beneath it.
    void closingADialogGivesTheFocusBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("enter") << QStringLiteral("enter");
    }
    void closingADialogGivesTheFocusBack()
    {
        QFETCH(QString, how);
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        auto *address = new QLineEdit(page);
        box->addWidget(address);
        box->addWidget(new QLineEdit(page));
        // replaceAll makes this page the only route, and the address field is focused by hand
        // before the dialog opens.
        m_root->navigator()->replaceAll(page, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_root));
        address->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(address));

        // The shared pointer lets the coroutine write its answer into storage the test still reads
        // after the lambda's frame ends. The optional stays empty until confirm returns.
        auto answer = std::make_shared<std::optional<bool>>();
        // The lambda coroutine starts at once and runs up to its co_await, which opens the dialog.
        // Its Task is not kept.
        [](QWidget *context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await tk::confirm(context, QStringLiteral("Server not found"), QStringLiteral("Save anyway?"),
                                        QStringLiteral("No"), QStringLiteral("Save"));
        }(page, answer);
        QTRY_VERIFY(tk::testing::topOverlay(m_root));
        // The dialog has taken the keyboard away from the address field.
        QVERIFY(QApplication::focusWidget() != address);
        if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QVERIFY(palvo::test::input::answer(QStringLiteral("No")));
        // The order is answer first, then the overlay gone. Only after both is the focus expected
        // back on the address field itself, not on the page's second field.
        QTRY_VERIFY(answer->has_value());
        QTRY_VERIFY(!tk::testing::topOverlay(m_root));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(address));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("127.0.0.1"));
        QCOMPARE(address->text(), QStringLiteral("127.0.0.1"));
    }

    // A screen that opened took no typing until a field was clicked (the code screen after
    // "Send OTP"); coming back, the keyboard must return to the field it had.
    void aNewScreenTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("no transition") << false;
        QTest::newRow("sliding in") << true;
    }
    void aNewScreenTakesTheKeyboard()
    {
        QFETCH(bool, animated);
        auto *first = new QWidget;
        auto *firstBox = new QVBoxLayout(first);
        firstBox->addWidget(new QLineEdit(first));
        auto *number = new QLineEdit(first);
        firstBox->addWidget(number);
        m_root->navigator()->replaceAll(first, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_root));
        number->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));

        auto *second = new QWidget;
        auto *secondBox = new QVBoxLayout(second);
        auto *caption = new QLabel(QStringLiteral("Verify OTP"), second);
        secondBox->addWidget(caption);
        auto *code = new QLineEdit(second);
        secondBox->addWidget(code);
        // Animations are turned on only for the sliding row and switched off again at the end, so
        // later tests start without them.
        tk::Navigator::setAnimationsEnabled(animated);
        // The waiter for the pushed route is held until the test ends.
        auto waiter = m_root->navigator()->push(second, tk::Transition::Slide);
        // QTRY waits, since during a slide the keyboard may only move when the transition ends.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(code));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123456"));
        QCOMPARE(code->text(), QStringLiteral("123456"));
        // The first page's field stays empty, so the keys did not reach the page underneath.
        QVERIFY(number->text().isEmpty());

        // Popping must give the keyboard back to number, the field that had it, and not to the
        // first field of the page.
        m_root->navigator()->pop();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));
        tk::Navigator::setAnimationsEnabled(false);
    }

    // Enter on a focused button of a page presses it, as Space does; a toggle keeps to Space.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::newRow("push button, Enter") << "push" << int(Qt::Key_Return) << 1;
        QTest::newRow("push button, keypad Enter") << "push" << int(Qt::Key_Enter) << 1;
        QTest::newRow("tool button, Enter") << "tool" << int(Qt::Key_Return) << 1;
        QTest::newRow("push button, Space") << "push" << int(Qt::Key_Space) << 1;
        QTest::newRow("check box, Enter") << "check" << int(Qt::Key_Return) << 0;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, presses);
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        box->addWidget(new QLineEdit(page));
        QAbstractButton *button = nullptr;
        if (kind == "push")
            button = new QPushButton(QStringLiteral("Agree and continue"), page);
        else if (kind == "tool")
            button = new QToolButton(page);
        else
            button = new QCheckBox(QStringLiteral("Read receipts"), page);
        // StrongFocus is set on every kind, so each button takes the keyboard as a focused
        // control.
        button->setFocusPolicy(Qt::StrongFocus);
        box->addWidget(button);
        m_root->navigator()->replaceAll(page, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_root));
        int pressed = 0;
        // Counts clicked emissions; Enter and Space should each count one, and Enter on a check
        // box none.
        connect(button, &QAbstractButton::clicked, this, [&pressed] { ++pressed; });
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
        // Keypad Enter is sent with KeypadModifier, as the keypad gives it. The key goes through
        // the window to the focus widget.
        palvo::test::input::key(m_root, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(pressed, presses);
    }

    // A page opened while a dialog is up leaves the dialog's field with the keyboard.
    void aPageBeneathADialogLeavesTheDialogTheKeyboard()
    {
        auto *page = new QWidget;
        new QVBoxLayout(page);
        m_root->navigator()->replaceAll(page, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_root));
        auto *field = new QLineEdit;
        tk::DialogSpec spec;
        spec.title = QStringLiteral("New group");
        spec.content = bodyWith(field);
        spec.actions = {tk::DialogAction{QStringLiteral("Create"), true, tk::ActionRole::Primary,
                                         QStringLiteral("createButton"), {}}};
        auto task = tk::showDialog(m_root, std::move(spec));
        // Before the page is pushed, the dialog's field must hold the keyboard.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        auto *below = new QWidget;
        auto *belowBox = new QVBoxLayout(below);
        belowBox->addWidget(new QLineEdit(below));
        // A page pushed beneath an open dialog must not take the keyboard from it.
        auto waiter = m_root->navigator()->push(below, tk::Transition::None);
        // The wait is fixed rather than a QTRY, because the test checks that something does not
        // happen: after 50 ms, the field must still have the focus.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        // Answering Create closes the dialog, so no overlay is left for cleanup.
        QVERIFY(palvo::test::input::answer(QStringLiteral("Create")));
        QTRY_VERIFY(!tk::testing::topOverlay(m_root));
    }
};

QTEST_MAIN(FocusTest)
#include "focus_test.moc"

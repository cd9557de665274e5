// The phone number input as a widget: code and country kept in step, the country sheet,
// the number field's limit and the proposal of the user's country.

#include "signin/phone_input.h"
#include "signin/phone_input_logic.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "user_input.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace drv = tk::testing;
namespace input = palvo::test::input;

// Each case gets a fresh AppRoot and PhoneInputController from init, shows one PhoneInput on a
// pushed page through show(), and drives it with simulated clicks and keys. m_submits counts calls
// of the submit callback handed to the widget, and cleanup tears both down again.
class PhoneInputTest : public QObject {
    Q_OBJECT
private slots:
    // Pushed pages and overlays then appear at once, so the checks need not wait for a transition
    // to end.
    void initTestCase() { tk::Navigator::setAnimationsEnabled(false); }

    // Runs before every test function and every data row; a case that needs other detection hooks
    // sets them after this.
    void init()
    {
        // The channel fails at once and the locale says nothing usable unless a case says so.
        phone_input::setSimQueryForTesting([](auto reply) { reply(std::nullopt); });
        // With an empty locale code the locale gives detection nothing; the "nothing usable"
        // detection row expects IN in that case.
        phone_input::setLocaleCodeForTesting(QString());
        // The root is rebuilt per case, so no window, page or open sheet carries over from the
        // case before.
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 800);
        // Code that navigates through the global key, such as opening the country sheet, then
        // lands in this case's window.
        tk::navigatorKey().install(m_root->navigator());
        m_controller = std::make_unique<PhoneInputController>();
        m_submits = 0;
    }

    // The root is reset before the controller that the shown PhoneInput was handed as a raw
    // pointer.
    void cleanup()
    {
        m_root.reset();
        m_controller.reset();
    }

    // Columns: what is typed into the code field, the ISO code expected to be selected (empty for
    // none), and the number field's expected length limit. For example "+91" leaves "91" in the
    // field, selects IN and allows 11 digits, while "999" selects nothing and allows 13.
    void codeSelectsCountry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<int>("maxChars");
        QTest::newRow("44") << "44" << "GB" << 11;
        QTest::newRow("1") << "1" << "US" << 11;
        QTest::newRow("971") << "971" << "AE" << 10;
        QTest::newRow("999 is no country") << "999" << "" << 13;
        QTest::newRow("pasted +91") << "+91" << "IN" << 11;
    }
    void codeSelectsCountry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, iso);
        QFETCH(int, maxChars);
        auto *phone = show();
        auto *code = phone->codeField();
        QVERIFY(input::retype(code, typed));
        // Only the '+' is dropped, so the "+91" row reads "91" and every other row reads exactly
        // as typed.
        QCOMPARE(code->text(), QString(typed).remove(u'+'));
        // selected() is null when no country matches; null is mapped to an empty string so the
        // "999" row can compare against its empty iso.
        QCOMPARE(phone->selected() ? phone->selected()->iso : QString(), iso);
        QCOMPARE(phone->numberMaxLength(), maxChars);
        // With no country the box must read "Choose country"; otherwise it carries the selected
        // country's own name.
        QCOMPARE(boxName(phone), iso.isEmpty() ? QString("Choose country") : phone->selected()->name);

        // The number field takes digits only, up to the limit, and pasted spaces go.
        auto *number = phone->numberField();
        QVERIFY(input::clickOn(number));
        // The typed text holds 17 digits, 98765432101234567, with spaces between; at a limit of 11
        // the field keeps "98765432101", at 13 it keeps "9876543210123".
        input::type(number, "98765 43210 12345 678");
        QCOMPARE(number->text(), QString("98765432101234567").left(maxChars));
        // The controller's number must follow the field after the typing, not only after a submit.
        QCOMPARE(m_controller->number(), number->text());
        // Return in the number field calls the submit callback exactly once.
        input::key(number, Qt::Key_Return);
        QCOMPARE(m_submits, 1);

        // Clearing the code shows the globe again.
        QVERIFY(input::clickOn(code));
        // Ctrl+A and Backspace empty the field as a user clears it, so the widget sees an ordinary
        // edit down to an empty code.
        input::key(code, Qt::Key_A, Qt::ControlModifier);
        input::key(code, Qt::Key_Backspace);
        QVERIFY(!phone->selected());
        QCOMPARE(boxName(phone), QString("Choose country"));
        // boxFlag returns the one unnamed label with text inside the country box, which must be
        // the globe once no country is selected.
        QCOMPARE(boxFlag(phone), QString("🌐"));
    }

    // Columns: which field is checked, the code typed first, the text then typed into the field,
    // an optional later code, the key tags and text to enter, and the expected text and cursor.
    void fieldsRefuseWhatGoesPastTheirLimit_data()
    {
        QTest::addColumn<QString>("field"); // "code" or "number"
        QTest::addColumn<QString>("code");  // typed into the code field first
        QTest::addColumn<QString>("before"); // then typed into the field
        QTest::addColumn<QString>("newCode"); // typed into the code field next, when not empty
        QTest::addColumn<QString>("keys"); // "<home>", "<end>" or "<paste>" and then text
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        QTest::newRow("full number, Home then a digit")
            << "number" << "91" << "98765432101" << "" << "<home>5" << "98765432101" << 0;
        QTest::newRow("full number, a digit at the end")
            << "number" << "91" << "98765432101" << "" << "<end>5" << "98765432101" << 11;
        QTest::newRow("paste keeps what fits, after what was there")
            << "number" << "91" << "98765" << "" << "<paste>432 101 999" << "98765432101" << 11;
        // Worked case: under 91 the field holds "3210" and allows 11 digits; Home then a paste of
        // "98765 444" gives 8 digits, of which only 7 fit, so "9876544" goes before "3210", giving
        // "98765443210" with the cursor at 7.
        QTest::newRow("paste at the start keeps the number's end")
            << "number" << "91" << "3210" << "" << "<home><paste>98765 444" << "98765443210" << 7;
        // US allows 11 digits and AE 10: the 11 digits typed under code 1 stay after switching to
        // 971, and the extra "2" is refused, so the cursor stays at 11.
        QTest::newRow("a shorter limit cuts nothing, and takes no more")
            << "number" << "1" << "12345678901" << "971" << "<end>2" << "12345678901" << 11;
        // At "9715" the code field is full, so a digit typed after Home is refused and the cursor
        // stays at 0.
        QTest::newRow("full code, Home then a digit") << "code" << "" << "9715" << "" << "<home>1" << "9715" << 0;
        QTest::newRow("pasted code gives its digits") << "code" << "" << "" << "" << "<paste>+91" << "91" << 2;
    }
    void fieldsRefuseWhatGoesPastTheirLimit()
    {
        QFETCH(QString, field);
        QFETCH(QString, code);
        QFETCH(QString, before);
        QFETCH(QString, newCode);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        auto *phone = show();
        auto *codeField = phone->codeField();
        // Into the field's text, as a user replaces it: click, select all, erase, type.
        const auto retype = [](QLineEdit *f, const QString &text) {
            QVERIFY(input::clickOn(f));
            input::key(f, Qt::Key_A, Qt::ControlModifier);
            input::key(f, Qt::Key_Backspace);
            input::type(f, text);
        };
        // The code rows type an empty code, so they start with no country selected; the number
        // rows start with the country of their code.
        retype(codeField, code);
        QLineEdit *target = field == "code" ? codeField : phone->numberField();
        retype(target, before);
        QCOMPARE(target->text(), before);
        // Only the shorter-limit row uses this; the click that refocuses the field may leave the
        // cursor mid-text, so End moves it back before the next keys.
        if (!newCode.isEmpty()) {
            retype(codeField, newCode);
            QVERIFY(input::clickOn(target));
            input::key(target, Qt::Key_End); // the click put the cursor where it landed
        }
        // "<home>" is tested before "<end>" and each is sent at most once; whatever remains is
        // pasted when it starts with "<paste>" and typed otherwise. "<home><paste>98765 444"
        // becomes Home, then Ctrl+V with "98765 444" on the clipboard.
        QString rest = keys;
        for (const auto &[tag, key] : {std::pair{QStringLiteral("<home>"), Qt::Key_Home},
                                       std::pair{QStringLiteral("<end>"), Qt::Key_End}}) {
            if (rest.startsWith(tag)) {
                input::key(target, key);
                rest = rest.mid(tag.size());
            }
        }
        if (rest.startsWith("<paste>")) {
            // mid(7) skips the seven characters of "<paste>", leaving the text for the clipboard.
            QGuiApplication::clipboard()->setText(rest.mid(7));
            input::key(target, Qt::Key_V, Qt::ControlModifier);
        } else {
            input::type(target, rest);
        }
        QCOMPARE(target->text(), after);
        QCOMPARE(target->cursorPosition(), cursor);
        // The controller must hold the same text the field shows after the edit.
        QCOMPARE(field == "code" ? m_controller->code() : m_controller->number(), after);
    }

    void sheetPicksWithoutReselecting()
    {
        auto *phone = show();
        QVERIFY(input::clickOn(phone->findChild<QPushButton *>("countryBox")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        auto *sheet = m_root->findChild<QWidget *>("countrySheet");
        QVERIFY(sheet);
        // The sheet takes 80% of the root's height, truncated: 800 * 0.8 gives 640.
        QCOMPARE(sheet->height(), int(m_root->height() * 0.8));
        auto *search = sheet->findChild<QLineEdit *>("countrySearch");
        auto *list = sheet->findChild<QListWidget *>("countryList");
        QTRY_COMPARE(QApplication::focusWidget(), search); // the sheet opens ready for typing
        // Searching hides rows that do not match instead of removing them, so the loop counts only
        // visible rows and finds Jersey by the ISO code kept under Qt::UserRole.
        input::type(search, "jersey");
        QListWidgetItem *jersey = nullptr;
        int shown = 0;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isHidden())
                continue;
            ++shown;
            if (list->item(i)->data(Qt::UserRole).toString() == "JE")
                jersey = list->item(i);
        }
        QCOMPARE(shown, 1);
        QVERIFY(jersey);
        // visualItemRect is in viewport coordinates, so the click goes to the viewport rather than
        // to the list itself.
        input::clickAt(list->viewport(), list->visualItemRect(jersey).center());
        QTRY_VERIFY(!drv::topOverlay(m_root.get()));
        // Jersey shares 44 with the United Kingdom, which comes first in the table; writing
        // the code did not pick it.
        QTRY_COMPARE(phone->selected() ? phone->selected()->iso : QString(), QString("JE"));
        QCOMPARE(m_controller->code(), QString("44"));
        QCOMPARE(phone->codeField()->text(), QString("44"));

        // The sheet marks the chosen row; closing it otherwise changes nothing.
        QVERIFY(input::clickOn(phone->findChild<QPushButton *>("countryBox")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        // The list is looked up again inside the newly opened sheet instead of reusing the earlier
        // pointer.
        list = m_root->findChild<QWidget *>("countrySheet")->findChild<QListWidget *>("countryList");
        QVERIFY(list->currentItem());
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toString(), QString("JE"));
        // A click above the sheet closes it.
        auto *overlay = drv::topOverlay(m_root.get());
        // Four pixels below the overlay's top edge lies above the sheet, which covers only the
        // lower 80%.
        input::clickAt(overlay, QPoint(overlay->width() / 2, 4));
        QTRY_VERIFY(!drv::topOverlay(m_root.get()));
        // Dismissing the sheet must not reselect from the code 44, which would give the United
        // Kingdom first.
        QCOMPARE(phone->selected()->iso, QString("JE"));
    }

    // Columns: the locale's country code and the ISO code the widget is expected to propose. "ZR"
    // is expected to come out as CD, and an empty locale falls back to IN.
    void detection_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("iso");
        QTest::newRow("locale") << "DE" << "DE";
        QTest::newRow("retired code") << "ZR" << "CD";
        QTest::newRow("nothing usable") << "" << "IN";
    }
    // The SIM query set in init replies at once with nothing, so the proposal comes from the
    // locale; QTRY_ waits because it can arrive after show() returns.
    void detection()
    {
        QFETCH(QString, locale);
        QFETCH(QString, iso);
        phone_input::setLocaleCodeForTesting(locale);
        auto *input = show();
        QTRY_VERIFY(input->selected());
        QCOMPARE(input->selected()->iso, iso);
        // Detection writes the proposed country's code into the controller as well as into the
        // widget.
        QCOMPARE(m_controller->code(), input->selected()->code);
    }

    // The SIM reply is held in pending, so detection stays unfinished while the user types a code.
    void userChoiceBeforeDetectionWins()
    {
        std::function<void(std::optional<QString>)> pending;
        phone_input::setSimQueryForTesting([&pending](auto reply) { pending = std::move(reply); });
        phone_input::setLocaleCodeForTesting("DE");
        auto *phone = show();
        // show() must already have started the SIM query, or pending would still be empty.
        QVERIFY(pending);
        QVERIFY(input::clickOn(phone->codeField()));
        input::type(phone->codeField(), "7");
        // The reply arrives only after "7" was typed; even with the locale saying DE, the typed
        // choice RU must stand.
        pending(std::nullopt);
        QCOMPARE(phone->selected()->iso, QString("RU"));
        QCOMPARE(m_controller->code(), QString("7"));
    }

    void englishLabelsFollowTheLayoutDirection()
    {
        // "Code", the caller's label and a country name stay English in every language;
        // in a right-to-left window they still start at the right like the Arabic texts.
        phone_input::setLocaleCodeForTesting("DE");
        auto *input = show();
        QTRY_VERIFY(input->selected());
        for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
            m_root->setLayoutDirection(direction);
            QList<QLabel *> labels;
            for (QLabel *l : input->findChildren<QLabel *>()) {
                if (l->text() == QLatin1String("Code") || l->text() == QLatin1String("Phone number"))
                    labels.append(l);
            }
            labels.append(input->findChild<QLabel *>("countryName"));
            // Three labels are expected: "Code", the "Phone number" label passed in by show(), and
            // countryName.
            QCOMPARE(labels.size(), 3);
            const Qt::Alignment side = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
            for (QLabel *l : labels) {
                // Converting for LeftToRight keeps the flags as set and counts a label with no
                // horizontal flag as left-aligned, so in a right-to-left window each label must
                // carry AlignRight itself.
                const Qt::Alignment a = QStyle::visualAlignment(Qt::LeftToRight, l->alignment());
                QVERIFY2(a & side, qPrintable(l->text()));
            }
        }
        // Puts the root back to left-to-right after the last pass of the loop.
        m_root->setLayoutDirection(Qt::LeftToRight);
    }

private:
    // Parents a new PhoneInput to a fresh page, pushes the page without a transition and shows the
    // root; it returns nullptr if the window does not become active within QTest's wait.
    PhoneInput *show()
    {
        auto *page = new QWidget;
        // The submit callback only counts into m_submits; "Phone number" is the caller's label
        // that the layout-direction case looks for.
        auto *input = new PhoneInput(m_controller.get(), [this] { ++m_submits; }, "Phone number", page);
        input->resize(380, 120);
        m_root->navigator()->push(page, tk::Transition::None);
        m_root->show();
        if (!QTest::qWaitForWindowActive(m_root.get()))
            return nullptr;
        return input;
    }
    // Takes the box's country name from the countryName label's tooltip.
    static QString boxName(PhoneInput *input) { return input->findChild<QLabel *>("countryName")->toolTip(); }
    // The flag is taken to be the first child label of countryBox that has no objectName and shows
    // text; an empty string comes back when there is none.
    static QString boxFlag(PhoneInput *input)
    {
        for (QLabel *l : input->findChild<QPushButton *>("countryBox")->findChildren<QLabel *>()) {
            if (l->objectName().isEmpty() && !l->text().isEmpty())
                return l->text();
        }
        return {};
    }

    std::unique_ptr<tk::AppRoot> m_root;
    std::unique_ptr<PhoneInputController> m_controller;
    int m_submits = 0;
};

QTEST_MAIN(PhoneInputTest)
#include "tst_phone_input.moc"

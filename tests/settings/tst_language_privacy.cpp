// The language page (stores "lang", flips the whole window to right-to-left for Arabic
// at once, stays open) and the privacy page (headings in order, English under Arabic).
#include "settings/language_page.h"
#include "settings/privacy_page.h"

#include "core/i18n.h"
#include "start/my_app.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "widgets/text.h"
#include "toolkit/navigator.h"
#include "start/welcome_page.h"
#include "user_input.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Each slot gets a fresh window: init empties the prefs sandbox and builds a new MyApp, and
// cleanup deletes it. No language choice or navigation stack carries over from one slot to the
// next.
class TestLanguagePrivacy : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // Guarded pointer: it turns null if the window is destroyed elsewhere, and cleanup's delete of
    // a null pointer does nothing.
    QPointer<MyApp> m_app;

    tk::Navigator *nav() const { return m_app->navigator(); }

    /// The welcome screen, then the language page opened from its button, as a user would.
    LanguagePage *openFromWelcome()
    {
        // The welcome page replaces the whole stack without a transition, so the page the click
        // pushes ends up directly on top.
        auto *welcome = new WelcomePage;
        nav()->replaceAll(welcome, tk::Transition::None);
        // The welcome screen's language button is found by its caption, the current language's
        // native name. If the window never shows or no such button is clicked, nullptr comes back.
        if (!QTest::qWaitForWindowExposed(m_app) || !palvo::test::input::click(welcome, AppLang::currentNative()))
            return nullptr;
        // qobject_cast gives nullptr when the click opened any other page, and the callers'
        // QVERIFY(page) catches that.
        auto *page = qobject_cast<LanguagePage *>(nav()->top());
        return page;
    }

    static QPushButton *row(QWidget *page, const QString &code)
    {
        // Rows are named "lang_" plus the code, e.g. "lang_ar"; the row that follows the device is
        // "lang_default".
        return page->findChild<QPushButton *>(QStringLiteral("lang_") + code);
    }

    /// Clicks the language's row where it shows, through the window.
    static void choose(QWidget *page, const QString &code) { palvo::test::input::clickAt(row(page, code)); }

    static std::optional<QString> storedLang()
    {
        // nullopt means no "lang" key is stored. An empty string means the device language was
        // chosen, as the Arabic test checks after picking "default".
        return prefs::freshPrefs().getString(Store::k(QStringLiteral("lang")));
    }

    static QStringList shownHeadings(QWidget *page)
    {
        QStringList out;
        // The loop walks privacyHeading0, privacyHeading1, … and stops at the first missing index.
        // A gap in the numbering cuts the list short, and a page with no headings gives an empty
        // list.
        for (int i = 0;; ++i) {
            auto *h = page->findChild<Text *>(QStringLiteral("privacyHeading%1").arg(i));
            if (!h)
                return out;
            out << h->text();
        }
    }

private slots:
    void initTestCase()
    {
        // With animations off, a push or replace needs no time to play out, so nav()->top() can be
        // checked straight after.
        tk::Navigator::setAnimationsEnabled(false);
    }

    void init()
    {
        m_prefs.fresh();
        // With the device set to en_US and an empty choice, the app follows the device, so every
        // slot starts in English and left to right.
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        AppLang::set(QString());
        m_app = new MyApp(std::nullopt, std::nullopt);
        m_app->resize(412, 800);
        m_app->show();
    }

    void cleanup()
    {
        // The window goes first. Then the choice and the device override are cleared, so the next
        // slot's init starts from the same state.
        delete m_app;
        AppLang::set(QString());
        AppLang::setDeviceLanguageForTesting(QString());
    }

    void listsTheChoicesInOrder()
    {
        auto *page = openFromWelcome();
        QVERIFY(page);
        QStringList codes;
        // findChildren returns children in the order they were created. Comparing against an
        // ordered list therefore checks the order the rows were built in.
        for (auto *b : page->findChildren<QPushButton *>()) {
            // mid(5) drops the five characters of "lang_".
            if (b->objectName().startsWith(QLatin1String("lang_")))
                codes << b->objectName().mid(5);
        }
        QCOMPARE(codes, (QStringList{"default", "en", "ml", "ta", "hi", "ar"}));
        QVERIFY(row(page, QStringLiteral("default"))->isChecked());
        // Six radio buttons, one per row, and no others on the page.
        QCOMPARE(page->findChildren<QRadioButton *>().size(), 6);
    }

    void arabicFlipsAtOnceAndThePageStays()
    {
        auto *page = openFromWelcome();
        QVERIFY(page);
        // alive turns null if choosing a language deletes the page, for instance by rebuilding it.
        QPointer<LanguagePage> alive(page);
        choose(page, QStringLiteral("ar"));
        // At once: no event-loop turn between the click and these checks.
        QCOMPARE(storedLang(), std::optional<QString>(QStringLiteral("ar")));
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        // Both the application-wide direction and the page's own direction must flip.
        QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("languageNote"))->text(),
                 i18n::tr(QStringLiteral("Some long texts, like the Privacy Policy, are in English only.")));
        // The note must differ from its English source. This proves the Arabic translation applies
        // without the page being rebuilt.
        QVERIFY(page->findChild<Text *>(QStringLiteral("languageNote"))->text() !=
                QStringLiteral("Some long texts, like the Privacy Policy, are in English only."));
        QVERIFY(row(page, QStringLiteral("ar"))->isChecked());
        QVERIFY(!row(page, QStringLiteral("default"))->isChecked());
        // A short wait lets queued events and deferred deletions run. The page must survive them
        // and still be on top.
        QTest::qWait(50);
        QVERIFY(alive);
        QCOMPARE(nav()->top(), static_cast<QWidget *>(page));

        // The marked entry again: nothing changes, the mark stays.
        choose(page, QStringLiteral("ar"));
        QVERIFY(row(page, QStringLiteral("ar"))->isChecked());
        QCOMPARE(AppLang::choice(), QStringLiteral("ar"));

        // Back to the device's language: "" stored, left to right again.
        choose(page, QStringLiteral("default"));
        // Choosing "default" stores an empty string rather than removing the key.
        QCOMPARE(storedLang(), std::optional<QString>(QString()));
        // The empty choice resolves through the en_US device override to "en".
        QCOMPARE(AppLang::current(), QStringLiteral("en"));
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(row(page, QStringLiteral("default"))->isChecked());
        QVERIFY(!row(page, QStringLiteral("ar"))->isChecked());
    }

    void deviceLanguageSubtitle_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("subtitle");
        // The expected subtitle comes from AppLang's own table, so this row follows whatever
        // native name that table gives "ml".
        QTest::newRow("supported") << "ml_IN" << AppLang::byCode(QStringLiteral("ml")).nativeName;
        // de_DE is not among the offered codes, so the default row falls back to English.
        QTest::newRow("unsupported gives English") << "de_DE" << QStringLiteral("English");
    }

    void deviceLanguageSubtitle()
    {
        QFETCH(QString, device);
        QFETCH(QString, subtitle);
        AppLang::setDeviceLanguageForTesting(device);
        // An explicit "en" choice shows that the default row's subtitle depends on the device
        // language, not on the current choice.
        AppLang::set(QStringLiteral("en"));
        // The page is built on the stack, outside any window, since only its widgets are read.
        LanguagePage page;
        QCOMPARE(row(&page, QStringLiteral("default"))->findChild<Text *>(QStringLiteral("subtitle"))->text(),
                 subtitle);
    }

    void privacyHeadingsInOrderAndEnglishUnderArabic()
    {
        const QStringList expected{"Who we are",    "What we collect", "Permissions the app asks for",
                                   "How we use it", "Security",        "Access by the Palvo administrator",
                                   "Your choices",  "Children",        "Contact"};
        QCOMPARE(PrivacyPage::headings(), expected);
        // Arabic is set before the page is built, so the page is built right to left.
        AppLang::set(QStringLiteral("ar"));
        auto *page = new PrivacyPage;
        nav()->push(page, tk::Transition::None);
        QCOMPARE(shownHeadings(page), expected);
        QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
        // privacyBody8 is the ninth body, paired with "Contact" at index 8.
        auto *contact = page->findChild<QLabel *>(QStringLiteral("privacyBody8"));
        QVERIFY(contact->text().contains(QStringLiteral("Questions or requests: ")));
        QVERIFY(contact->text().contains(QStringLiteral(PALVO_CONTACT_EMAIL)));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("privacyColumn"))->maximumWidth() == 640);
        // The English policy reads left to right under Arabic: its headings start at the
        // left, where their paragraphs start, not at the far side.
        QTest::qWait(20);
        for (int i = 0; i < expected.size(); ++i) {
            auto *heading = page->findChild<Text *>(QStringLiteral("privacyHeading%1").arg(i));
            const QImage ink = heading->grab().toImage();
            // left starts at the image width, meaning "no green ink found yet".
            int left = ink.width();
            for (int y = 0; y < ink.height(); ++y) {
                // The inner bound x < left narrows with each hit. Each row is scanned only to the
                // left of the leftmost ink found so far, so left ends at the leftmost ink column.
                for (int x = 0; x < left; ++x) {
                    // A pixel counts as heading ink when green exceeds red by more than 40. For
                    // example, (0,150,90) gives 150 and counts, while grey (120,120,120) gives 0
                    // and does not.
                    if (qGreen(ink.pixel(x, y)) - qRed(ink.pixel(x, y)) > 40) // the heading's green
                        left = x;
                }
            }
            // Ink must start within the first 8 px. A right-aligned heading would start far from
            // 0. The failure message names the heading, its start column and the image width.
            QVERIFY2(left < 8, qPrintable(QStringLiteral("%1 starts at %2 of %3").arg(expected.at(i)).arg(left).arg(ink.width())));
        }
    }
};

QTEST_MAIN(TestLanguagePrivacy)
#include "tst_language_privacy.moc"

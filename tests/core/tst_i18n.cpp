// The translation table's integrity, i18n::tr's lookup rules and AppLang's language choice.

#include "core/i18n.h"
#include "core/prefs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The languages other than English. English is the key itself, so it has no entries of its own.
// The order does not matter, because the field list is sorted before it is compared.
const QStringList kLanguages{"ml", "ta", "hi", "ar"};

// The value of key in lang with its "#"s filled in order.
QString filled(const QString &lang, const QString &key, const QStringList &parts)
{
    // Splitting on '#' gives one more piece than there are holes. For example, "Added # stickers
    // from \"#\"…" gives three pieces, and the pieces are joined with parts 0 and 1. If there are
    // fewer parts than holes, QStringList::value returns an empty string for each missing part. A
    // value with no '#' comes back unchanged.
    const QStringList pieces = i18n::value(lang, key).split('#');
    QString out = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i)
        out += parts.value(i - 1) + pieces.at(i);
    return out;
}

} // namespace

// The tr rows for the four languages build their expected output from the table, so they test how
// tr matches text. Only the fixed rows pin exact wording.
class TestI18n : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableHasEveryKeyInEveryLanguage();
    void arabicArrowsPointTheWayItReads();
    void tellingRows_data();
    void tellingRows();

    void tr_data();
    void tr();

    void resolvesStoredChoice_data();
    void resolvesStoredChoice();
    void setStoresPerProfileAndAnnounces();
    void phoneCode_data();
    void phoneCode();

private:
    // This folder holds the preferences file for the whole run. The file is never cleared between
    // tests, so each test that reads a stored language writes or removes it first.
    QTemporaryDir m_dir;
};

void TestI18n::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so the user's real folders are left
    // alone.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    prefs::setFilePathForTesting(m_dir.filePath("prefs.json"));
}

void TestI18n::init()
{
    // setStoresPerProfileAndAnnounces leaves the "work" prefix and an ml_IN device behind, so both
    // are reset before every test.
    Store::profilePrefix.clear();
    AppLang::setDeviceLanguageForTesting("en_US");
}

void TestI18n::tableHasEveryKeyInEveryLanguage()
{
    // The file itself: every row is the English key and the four languages, nothing else.
    QFile file(":/i18n/translations.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    QVERIFY(!rows.isEmpty());
    // The expected field set is "en" plus the four languages, sorted to match the sorted object
    // keys. An extra, missing or misspelled field fails, and the compact row is printed as the
    // message.
    QStringList fields = kLanguages;
    fields.prepend("en");
    fields.sort();
    for (const auto &row : rows) {
        const QJsonObject object = row.toObject();
        const QByteArray where = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QStringList names = object.keys();
        names.sort();
        QVERIFY2(names == fields, where.constData());
        for (const auto &name : fields)
            QVERIFY2(object.value(name).isString(), where.constData());
    }
    // No row dropped as a duplicate or for lacking its English key.
    const QStringList &keys = i18n::keys();
    // Equal counts show that the loader kept every row in the file.
    QCOMPARE(keys.size(), rows.size());

    // Plural before singular, or "Delete 3 messages" would never reach its template.
    QVERIFY(keys.indexOf("Delete # messages") >= 0);
    // The plural is first checked for presence because indexOf gives -1 for a missing key, and -1
    // would pass this less-than test. A missing singular makes the right side -1, so the test
    // fails.
    QVERIFY(keys.indexOf("Delete # messages") < keys.indexOf("Delete # message"));

    for (const auto &lang : kLanguages) {
        for (const auto &key : keys) {
            const QString value = i18n::value(lang, key);
            const QByteArray where = (lang + ": " + key).toUtf8();
            // Each value must keep as many '#' holes as its key, so that filled() and tr have the
            // same number of parts to place. It must also keep the same number of line breaks, and
            // at least as many copies of each name that must stay as written.
            QVERIFY2(!value.trimmed().isEmpty(), where.constData());
            QVERIFY2(value.count('#') == key.count('#'), where.constData());
            QVERIFY2(value.count('\n') == key.count('\n'), where.constData());
            for (const char *kept : {"Palvo", "ORLEVAN"})
                QVERIFY2(value.count(kept) >= key.count(kept), where.constData());
        }
    }
}

// Arabic reads from the right: a path through the menus ("⋮ → Linked devices") and a chevron
// to more ("More ›") point to the left there. Arrows are not mirrored when drawn, so a
// right-pointing one in an Arabic value pointed back the way the sentence came.
void TestI18n::arabicArrowsPointTheWayItReads()
{
    // Every key is checked, so a new row with a right-pointing arrow in its Arabic text fails
    // here.
    for (const QString &key : i18n::keys()) {
        const QString value = i18n::value("ar", key);
        for (const QChar backwards : {QChar(0x2192), QChar(0x203A)}) // → and ›
            QVERIFY2(!value.contains(backwards), qPrintable(key + " | " + value));
    }
}

void TestI18n::tellingRows_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // These rows pin the raw value, holes still unfilled, and show that a hole moves to wherever
    // the language puts it: the Malayalam delete puts the number first, while the Arabic one puts
    // it in the middle.
    const QString del = "Delete # message";
    const QString today = "Today, #";
    const QString otp = "Enter the 6-digit OTP sent to #.";
    const QString sent = "Sent to #. # numbers not found on Palvo";
    QTest::newRow("ml delete") << "ml" << del << "# സന്ദേശം ഡിലീറ്റ് ചെയ്യുക";
    QTest::newRow("ta delete") << "ta" << del << "# செய்தியை நீக்கு";
    QTest::newRow("hi delete") << "hi" << del << "# संदेश हटाएँ";
    QTest::newRow("ar delete") << "ar" << del << "حذف # رسالة";
    QTest::newRow("ml today") << "ml" << today << "ഇന്ന്, #";
    QTest::newRow("ta today") << "ta" << today << "இன்று, #";
    QTest::newRow("hi today") << "hi" << today << "आज, #";
    QTest::newRow("ar today") << "ar" << today << "اليوم، #";
    QTest::newRow("ml otp") << "ml" << otp << "#-ലേക്ക് അയച്ച 6 അക്ക OTP നൽകുക.";
    QTest::newRow("ta otp") << "ta" << otp << "#-க்கு அனுப்பப்பட்ட 6 இலக்க OTP-ஐ உள்ளிடவும்.";
    QTest::newRow("hi otp") << "hi" << otp << "# पर भेजा गया 6 अंकों का OTP दर्ज करें।";
    QTest::newRow("ar otp") << "ar" << otp << "أدخل رمز OTP المكوّن من 6 أرقام المُرسل إلى #.";
    QTest::newRow("ml sent") << "ml" << sent << "#-ലേക്ക് അയച്ചു. # നമ്പറുകൾ Palvo-വിൽ കണ്ടെത്തിയില്ല";
    QTest::newRow("ta sent") << "ta" << sent << "#-க்கு அனுப்பப்பட்டது. # எண்கள் Palvo-வில் இல்லை";
    QTest::newRow("hi sent") << "hi" << sent << "# को भेजा गया। # नंबर Palvo पर नहीं मिले";
    QTest::newRow("ar sent") << "ar" << sent << "تم الإرسال إلى #. # أرقام غير موجودة على Palvo";
}

void TestI18n::tellingRows()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(i18n::value(lang, key), value);
}

void TestI18n::tr_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // English text comes back exactly as given, even when it would match a template such as
    // "Delete # messages".
    QTest::newRow("english passes keys through") << "en" << "Cancel" << "Cancel";
    QTest::newRow("english fills no template") << "en" << "Delete 3 messages" << "Delete 3 messages";
    for (const auto &lang : kLanguages) {
        const QByteArray tag = lang.toUtf8();
        QTest::newRow(tag + " direct key") << lang << "Cancel" << i18n::value(lang, "Cancel");
        QTest::newRow(tag + " key with a line break")
            << lang << "No starred messages yet.\nPress and hold a message, then choose Star."
            << i18n::value(lang, "No starred messages yet.\nPress and hold a message, then choose Star.");
        // A captured part that is itself a key is translated too. The next row shows that a part
        // which is not a key is kept as typed.
        QTest::newRow(tag + " captured key translated")
            << lang << "Default (Chime)" << filled(lang, "Default (#)", {i18n::value(lang, "Chime")});
        QTest::newRow(tag + " captured non-key kept")
            << lang << "Default (My tune)" << filled(lang, "Default (#)", {"My tune"});
        // This row depends on the plural template coming before the singular one in the key order.
        QTest::newRow(tag + " plural template") << lang << "Delete 3 messages"
                                                << filled(lang, "Delete # messages", {"3"});
        QTest::newRow(tag + " two parts in order")
            << lang << "Added 12 stickers from \"Cool Cats\" to your sticker packs"
            << filled(lang, "Added # stickers from \"#\" to your sticker packs", {"12", "Cool Cats"});
        // Text that matches no key and no template comes back unchanged.
        QTest::newRow(tag + " a name is unchanged") << lang << "Anjali Menon" << "Anjali Menon";
        // In both rows the expected output equals the input: a line break inside the text or at
        // its end stops "Today, #" from matching.
        QTest::newRow(tag + " a line break ends a captured part")
            << lang << "Today, 10:30\nand later" << "Today, 10:30\nand later";
        QTest::newRow(tag + " a final line break is kept") << lang << "Today, 10:30\n" << "Today, 10:30\n";
    }
    QTest::newRow("ml tone name inside a template") << "ml" << "Default (Chime)" << "ഡിഫോൾട്ട് (മണിനാദം)";
    QTest::newRow("ar theme name inside a template") << "ar" << "Theme: Dark" << "السمة: داكن";
    // The i-th captured part fills the i-th '#' of the value, so "12" and "Cool Cats" land where
    // the Hindi text puts its holes.
    QTest::newRow("hi parts keep the key's order")
        << "hi" << "Added 12 stickers from \"Cool Cats\" to your sticker packs"
        << "12 स्टिकर \"Cool Cats\" से आपके स्टिकर पैक में जोड़े गए";
    QTest::newRow("ml singular template") << "ml" << "Delete 1 message" << "1 സന്ദേശം ഡിലീറ്റ് ചെയ്യുക";
    // The key text itself, '#' included, matches its template and gives the raw value.
    QTest::newRow("ml literal template key") << "ml" << "Delete # message" << "# സന്ദേശം ഡിലീറ്റ് ചെയ്യുക";
    QTest::newRow("ta captured time") << "ta" << "Today, 10:30" << "இன்று, 10:30";
    QTest::newRow("ar two numbers") << "ar" << "Sent to 5. 2 numbers not found on Palvo"
                                    << "تم الإرسال إلى 5. 2 أرقام غير موجودة على Palvo";
    // A captured part may contain spaces and a '+'. The key's final '.' still marks where the part
    // ends.
    QTest::newRow("hi phone number") << "hi" << "Enter the 6-digit OTP sent to +91 98470 12345."
                                     << "+91 98470 12345 पर भेजा गया 6 अंकों का OTP दर्ज करें।";
}

void TestI18n::tr()
{
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    AppLang::set(lang);
    // Checking current() first shows that set took effect, so a failure in the next comparison
    // points at tr and not at the language switch.
    QCOMPARE(AppLang::current(), lang);
    QCOMPARE(i18n::tr(text), expected);
    // A second call goes through the compiled-pattern cache and must agree.
    QCOMPARE(i18n::tr(text), expected);
}

void TestI18n::resolvesStoredChoice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("native");
    QTest::addColumn<bool>("rtl");

    // Summary of the rows: a stored code that is not supported gives English whatever the device
    // is set to. A supported stored code beats the device. An empty choice follows the device when
    // its language is supported, and falls back to English otherwise.
    QTest::newRow("unknown code") << "xx" << "ml_IN" << "en" << "English" << false;
    QTest::newRow("stored wins over device") << "hi" << "ta_IN" << "hi" << "हिन्दी" << false;
    QTest::newRow("arabic is right to left") << "ar" << "en_US" << "ar" << "العربية" << true;
    QTest::newRow("empty follows device") << "" << "ta_IN" << "ta" << "தமிழ்" << false;
    QTest::newRow("empty, foreign device") << "" << "fr_FR" << "en" << "English" << false;
}

void TestI18n::resolvesStoredChoice()
{
    QFETCH(QString, stored);
    QFETCH(QString, device);
    QFETCH(QString, current);
    QFETCH(QString, native);
    QFETCH(bool, rtl);
    QVERIFY(prefs::freshPrefs().setString(Store::k("lang"), stored));
    AppLang::setDeviceLanguageForTesting(device);
    AppLang::load();
    // choice() returns the stored string as it is, even "xx" or empty, while current() returns the
    // language actually used.
    QCOMPARE(AppLang::choice(), stored);
    QCOMPARE(AppLang::current(), current);
    QCOMPARE(AppLang::currentNative(), native);
    QCOMPARE(AppLang::rtl(), rtl);
}

void TestI18n::setStoresPerProfileAndAnnounces()
{
    // Earlier tests may have left a plain "lang" key in the shared file. Removing it makes the
    // later load without a prefix fall back to the device.
    QVERIFY(prefs::freshPrefs().remove("lang"));
    Store::profilePrefix = "work";
    AppLang::setDeviceLanguageForTesting("ml_IN");
    // Counts every languageChanged signal emitted by the shared instance from here on.
    QSignalSpy changed(AppLang::instance(), &AppLang::languageChanged);

    AppLang::set("ar");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppLang::current(), QString("ar"));
    QVERIFY(AppLang::rtl());
    // With the "work" prefix set, the choice is stored under "work_lang" and the plain "lang" key
    // is not written.
    QCOMPARE(prefs::freshPrefs().getString("work_lang"), std::optional<QString>("ar"));
    QVERIFY(!prefs::freshPrefs().containsKey("lang"));

    // Back to the device's language, and the empty choice is what is stored.
    AppLang::set("");
    // Choosing the empty string still emits the signal and resolves to the device's Malayalam. The
    // empty choice is stored, not removed.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(AppLang::current(), QString("ml"));
    QVERIFY(!AppLang::rtl());
    QCOMPARE(prefs::freshPrefs().getString("work_lang"), std::optional<QString>(""));

    // Another profile keeps its own choice.
    Store::profilePrefix.clear();
    // Without a prefix there is no stored choice, so the device language applies.
    AppLang::load();
    QCOMPARE(AppLang::current(), QString("ml"));
    Store::profilePrefix = "work";
    QVERIFY(prefs::freshPrefs().setString("work_lang", "ta"));
    // Writing "work_lang" directly and loading again gives Tamil, so load reads the key for the
    // current profile.
    AppLang::load();
    QCOMPARE(AppLang::current(), QString("ta"));
}

void TestI18n::phoneCode_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("code");

    // The language part is taken from "_" and "-" forms alike. Only the four supported codes come
    // back as themselves; every other language, including the old Hebrew code and the C locale,
    // gives "en".
    QTest::newRow("malayalam, India") << "ml_IN" << "ml";
    QTest::newRow("tamil, Sri Lanka, dash form") << "ta-LK" << "ta";
    QTest::newRow("hindi bare") << "hi" << "hi";
    QTest::newRow("arabic, Egypt") << "ar_EG" << "ar";
    QTest::newRow("british english") << "en_GB" << "en";
    QTest::newRow("german") << "de_DE" << "en";
    QTest::newRow("deprecated hebrew code") << "iw_IL" << "en";
    QTest::newRow("C locale") << "C" << "en";
}

void TestI18n::phoneCode()
{
    QFETCH(QString, device);
    QFETCH(QString, code);
    AppLang::setDeviceLanguageForTesting(device);
    QCOMPARE(AppLang::phoneCode(), code);
}

// Runs the TestI18n slots from a main() built on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"

// Table tests of the sign-in decisions: the phone input's rules, the code request's checks,
// the reply records, device linking, the QR symbol and the app lock's salt and timing.

#include "lock/app_lock_logic.h"
#include "signin/country_table.h"
#include "signin/link_logic.h"
#include "signin/login_logic.h"
#include "signin/phone_input_logic.h"
#include "widgets/qr_code.h"

#include <QTest>
#include <QSignalSpy>

#include <dlfcn.h>

using phone_input::NationalLength;

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows
// that the slot of the same name without the suffix then fetches row by row.
class SigninLogicTest : public QObject {
    Q_OBJECT
private slots:
    void lengthTable_data();
    void lengthTable();
    void fullNumber_data();
    void fullNumber();
    void countryTableOrder();
    void codeSelection_data();
    void codeSelection();
    void sheetFilter_data();
    void sheetFilter();
    void detection_data();
    void detection();
    void detectionGate();
    void numberCheck_data();
    void numberCheck();
    void errorText_data();
    void errorText();
    void replyRecords();
    void verifyChecks_data();
    void verifyChecks();
    void telegramLink();
    void linkRecords();
    void approvalDigits_data();
    void approvalDigits();
    void qrSymbol();
    void saltAndDigest();
    void lockTiming_data();
    void lockTiming();
};

void SigninLogicTest::lengthTable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("maxChars");
    // The character limit is the digit maximum plus one in every row, e.g. 10 digits for 91 allow
    // 11 characters.
    QTest::newRow("91") << "91" << 10 << 10 << 11;
    QTest::newRow("971") << "971" << 9 << 9 << 10;
    QTest::newRow("960") << "960" << 7 << 7 << 8;
    QTest::newRow("961") << "961" << 7 << 8 << 9;
    QTest::newRow("62") << "62" << 9 << 12 << 13;
    QTest::newRow("86") << "86" << 11 << 11 << 12;
    QTest::newRow("49") << "49" << 10 << 11 << 12;
    QTest::newRow("1") << "1" << 10 << 10 << 11;
    QTest::newRow("45") << "45" << 8 << 8 << 9;
    // Unknown and empty codes fall back to a range that shrinks with the code's length: 8 to 15
    // for no code, 7 to 14 for one digit, 6 to 13 for two. The whole number always keeps 8 to 15
    // digits.
    QTest::newRow("empty") << "" << 8 << 15 << 16;
    QTest::newRow("fallback 1 digit") << "3" << 7 << 14 << 15;
    QTest::newRow("fallback 2 digits") << "99" << 6 << 13 << 14;
    QTest::newRow("999") << "999" << 5 << 12 << 13;
    QTest::newRow("4 digits") << "1234" << 4 << 11 << 12;
    // Codes are matched as whole strings, so "091" is an unknown three-digit code and gets 5 to
    // 12, not India's 10.
    QTest::newRow("leading zero is another code") << "091" << 5 << 12 << 13;
}

void SigninLogicTest::lengthTable()
{
    QFETCH(QString, code);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, maxChars);
    // The braces around NationalLength keep its comma from splitting the macro's arguments.
    QCOMPARE(phone_input::nationalLengthFor(code), (NationalLength{min, max}));
    QCOMPARE(phone_input::numberMaxLength(code), maxChars);
}

void SigninLogicTest::fullNumber_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("full");
    // The "+" of the code, spaces and leading zeros of the national part are dropped, e.g. "+91"
    // and "00 98765 43210" give "91" followed by "9876543210".
    QTest::newRow("spaces and zeros") << "+91" << "00 98765 43210" << "919876543210";
    QTest::newRow("plain") << "44" << "7700900123" << "447700900123";
    // A national part of zeros only leaves just the code.
    QTest::newRow("only zeros") << "1" << "000" << "1";
    QTest::newRow("inner zeros stay") << "971" << "0501002003" << "971501002003";
    // With no code, the result is the national part with its leading zero removed.
    QTest::newRow("empty code") << "" << "0123" << "123";
}

void SigninLogicTest::fullNumber()
{
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(QString, full);
    QCOMPARE(phone_input::fullNumber(code, number), full);
}

void SigninLogicTest::countryTableOrder()
{
    const QList<Country> &table = country_table::all();
    QVERIFY(table.size() > 200);
    const Country *in = country_table::byIso(table, "IN");
    QVERIFY(in);
    QCOMPARE(in->code, QString("91"));
    QCOMPARE(in->name, QString("India"));
    QCOMPARE(in->flag, QString::fromUtf8("\xF0\x9F\x87\xAE\xF0\x9F\x87\xB3"));
    QVERIFY(!in->example.isEmpty());
    // Each code's main region comes before the others sharing it.
    QStringList seen;
    for (const Country &c : table) {
        if (!seen.contains(c.code))
            seen.append(c.code);
    }
    // With -1 (nothing selected), the first row carrying the code is taken, so the main region for
    // shared codes 1, 44 and 7 must come first in the table.
    QCOMPARE(table.at(phone_input::selectionForCode(table, -1, "1")).iso, QString("US"));
    QCOMPARE(table.at(phone_input::selectionForCode(table, -1, "44")).iso, QString("GB"));
    QCOMPARE(table.at(phone_input::selectionForCode(table, -1, "7")).iso, QString("RU"));
    for (const Country &c : table) {
        QCOMPARE(c.iso.size(), 2);
        QVERIFY2(!c.name.isEmpty(), qPrintable(c.iso));
    }
    // The regions are the program's own data: building the table loads no number library
    // (nor protobuf and abseil with it).
    void *library = dlopen("libphonenumber.so.8", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    QVERIFY2(!library, "libphonenumber is in the process");
}

void SigninLogicTest::codeSelection_data()
{
    QTest::addColumn<QString>("selectedIso");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedIso");
    QTest::newRow("44 picks the first with 44") << "" << "44" << "GB";
    // A selected region sharing the typed code is kept rather than replaced by the first row with
    // that code.
    QTest::newRow("Jersey stays while its code stays") << "JE" << "44" << "JE";
    // The "+" in the typed text is ignored when matching.
    QTest::newRow("Canada stays for 1") << "CA" << "+1" << "CA";
    QTest::newRow("another code moves") << "CA" << "91" << "IN";
    QTest::newRow("cleared") << "IN" << "" << "";
    // A code with no region gives -1, which the check below turns into an empty ISO.
    QTest::newRow("no country") << "IN" << "999" << "";
}

void SigninLogicTest::codeSelection()
{
    QFETCH(QString, selectedIso);
    QFETCH(QString, typed);
    QFETCH(QString, expectedIso);
    const QList<Country> &table = country_table::all();
    // -1 stands for no selection, used when selectedIso is empty or names no row.
    int selected = -1;
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).iso == selectedIso)
            selected = i;
    }
    const int next = phone_input::selectionForCode(table, selected, typed);
    QCOMPARE(next < 0 ? QString() : table.at(next).iso, expectedIso);
}

void SigninLogicTest::sheetFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("mustHave");
    QTest::addColumn<QStringList>("mustNotHave");
    QTest::newRow("empty lists all") << "  " << QStringList{"IN", "US", "GB"} << QStringList{};
    QTest::newRow("+91 by code") << "+91" << QStringList{"IN"} << QStringList{"US", "GB"};
    // "in" matches names containing it (India, China, Argentina) as well as the ISO code IN. Names
    // without it, such as United States and Germany, stay out.
    QTest::newRow("in: names and the ISO code")
        << "in" << QStringList{"IN", "CN", "AR"} << QStringList{"US", "DE"};
    QTest::newRow("case and spaces") << " GERMANY " << QStringList{"DE"} << QStringList{"FR"};
    // The ISO code must match exactly, yet AU and BY still appear because their names contain
    // "us".
    QTest::newRow("iso must be equal") << "us" << QStringList{"US", "AU", "BY"} << QStringList{"GB"};
}

void SigninLogicTest::sheetFilter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, mustHave);
    QFETCH(QStringList, mustNotHave);
    const QList<Country> sorted = phone_input::sortedByName(country_table::all());
    // The sort is only checked as non-decreasing, so equal neighbouring names pass.
    for (int i = 1; i < sorted.size(); ++i)
        QVERIFY(!(sorted.at(i).name < sorted.at(i - 1).name));
    QStringList isos;
    for (const Country &c : phone_input::filtered(sorted, query))
        isos.append(c.iso);
    for (const QString &iso : mustHave)
        QVERIFY2(isos.contains(iso), qPrintable(iso));
    for (const QString &iso : mustNotHave)
        QVERIFY2(!isos.contains(iso), qPrintable(iso));
}

void SigninLogicTest::detection_data()
{
    QTest::addColumn<QString>("sim"); // "-" for a failed call
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("iso");
    // A two-letter SIM answer wins over the locale and is upper-cased.
    QTest::newRow("sim answers") << "de" << "US" << "DE";
    // A SIM answer that is not two letters is ignored in favour of the locale.
    QTest::newRow("sim wrong length") << "DEU" << "FR" << "FR";
    QTest::newRow("locale") << "-" << "GB" << "GB";
    // Retired region codes in the locale are mapped to their current ones, as in the rows that
    // follow.
    QTest::newRow("BU") << "-" << "BU" << "MM";
    QTest::newRow("DD") << "-" << "DD" << "DE";
    QTest::newRow("FX") << "-" << "FX" << "FR";
    QTest::newRow("TP") << "-" << "TP" << "TL";
    QTest::newRow("YD") << "-" << "YD" << "YE";
    QTest::newRow("ZR") << "-" << "ZR" << "CD";
    QTest::newRow("lower case") << "-" << "ae" << "AE";
    // With neither source usable, or the world region "001", detection falls back to IN.
    QTest::newRow("none") << "-" << "" << "IN";
    QTest::newRow("world") << "-" << "001" << "IN";
}

void SigninLogicTest::detection()
{
    QFETCH(QString, sim);
    QFETCH(QString, locale);
    QFETCH(QString, iso);
    const std::optional<QString> answer = sim == "-" ? std::nullopt : std::optional<QString>(sim);
    QCOMPARE(phone_input::isoFromSources(answer, locale), iso);

    // The asynchronous path with the channel and the locale replaced.
    phone_input::setSimQueryForTesting([answer](auto reply) { reply(answer); });
    phone_input::setLocaleCodeForTesting(locale);
    QString got;
    QObject context;
    phone_input::detectCountryIso(&context, [&got](QString v) { got = v; });
    QCOMPARE(got, iso);
    // std::nullopt removes the locale override so the next row or test sees the real locale again.
    phone_input::setLocaleCodeForTesting(std::nullopt);
}

void SigninLogicTest::detectionGate()
{
    // Only this combination of arguments lets detection apply. Changing any one of them turns it
    // off.
    QVERIFY(phone_input::detectionApplies(true, false, ""));
    QVERIFY(!phone_input::detectionApplies(false, false, ""));
    QVERIFY(!phone_input::detectionApplies(true, true, ""));
    QVERIFY(!phone_input::detectionApplies(true, false, "4"));

    // A context that died before the answer hears nothing.
    std::function<void(std::optional<QString>)> pending;
    // The reply is held instead of called, so it can be delivered after the context is gone.
    phone_input::setSimQueryForTesting([&pending](auto reply) { pending = std::move(reply); });
    bool called = false;
    {
        QObject context;
        phone_input::detectCountryIso(&context, [&called](QString) { called = true; });
    }
    // context was destroyed at the end of the block above, so the held reply arrives with no
    // receiver.
    pending(std::nullopt);
    QVERIFY(!called);
    // The installed query captures the local pending by reference. Replacing it keeps later tests
    // from calling into a dead variable.
    phone_input::setSimQueryForTesting([](auto reply) { reply(std::nullopt); });
}

void SigninLogicTest::numberCheck_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("text");
    using V = login_page::NumberCheck::Verdict;
    // Input with no digits at all gets its own verdict and no message text.
    QTest::newRow("no digits") << "91" << " -" << int(V::NoDigits) << "";
    // With no code the fallback range applies and the message shows a bare "+".
    QTest::newRow("empty code") << "" << "9876543210" << int(V::Incorrect)
                                << "Country code + needs a 8 to 15-digit mobile number (you entered 10 digits). "
                                   "Please check and enter the number again.";
    QTest::newRow("971 with 9") << "971" << "501234567" << int(V::Ok) << "";
    QTest::newRow("971 with 10") << "971" << "5012345678" << int(V::Incorrect)
                                 << "Country code +971 needs a 9-digit mobile number (you entered 10 digits). "
                                    "Please check and enter the number again.";
    // The leading 0 is dropped before counting, leaving 10 digits for 91.
    QTest::newRow("leading 0 not counted") << "91" << "09876543210" << int(V::Ok) << "";
    // A range is worded "10 to 11-digit", while a fixed length such as 971's reads "9-digit".
    QTest::newRow("too short range") << "49" << "123" << int(V::Incorrect)
                                     << "Country code +49 needs a 10 to 11-digit mobile number (you entered 3 digits). "
                                        "Please check and enter the number again.";
    QTest::newRow("only zeros") << "91" << "000" << int(V::Incorrect)
                                << "Country code +91 needs a 10-digit mobile number (you entered 0 digits). "
                                   "Please check and enter the number again.";
}

void SigninLogicTest::numberCheck()
{
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(int, verdict);
    QFETCH(QString, text);
    const auto check = login_page::checkNumber(code, number);
    QCOMPARE(int(check.verdict), verdict);
    // Rows with no expected text only check the verdict.
    if (!text.isEmpty())
        QCOMPARE(login_page::incorrectNumberText(check), text);
    if (check.verdict == login_page::NumberCheck::Verdict::Ok)
        QCOMPARE(login_page::confirmNumberLine(check), "+" + code + " " + check.full.mid(code.size()));
}

void SigninLogicTest::errorText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("error text") << QByteArray(R"({"error":"Invalid OTP"})") << "Invalid OTP";
    // The fallback is returned unless the body is a JSON object whose "error" is a string, as the
    // following rows check for other fields, numbers, HTML, arrays and an empty body.
    QTest::newRow("missing") << QByteArray(R"({"message":"x"})") << "fallback";
    QTest::newRow("not a text") << QByteArray(R"({"error":42})") << "fallback";
    QTest::newRow("not json") << QByteArray("<html>502</html>") << "fallback";
    QTest::newRow("array") << QByteArray(R"(["error"])") << "fallback";
    QTest::newRow("empty") << QByteArray() << "fallback";
}

void SigninLogicTest::errorText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(login_page::errorText(body, "fallback"), expected);
}

void SigninLogicTest::replyRecords()
{
    auto otp = login_page::parseOtpRequest(R"({"phone":"919876543210","via":"link_needed","bot":"palvo_bot"})");
    QVERIFY(otp);
    QCOMPARE(otp->phone, QString("919876543210"));
    QCOMPARE(otp->via, QString("link_needed"));
    QCOMPARE(otp->bot, QString("palvo_bot"));
    // Only "phone" is required; "via" and "bot" may be absent.
    QVERIFY(login_page::parseOtpRequest(R"({"phone":"91"})"));
    // A numeric phone is rejected rather than converted.
    QVERIFY(!login_page::parseOtpRequest(R"({"phone":91})"));
    QVERIFY(!login_page::parseOtpRequest("ok"));

    auto login = login_page::parseLogin(R"({"phone":"1","name":"Server Name","token":"t"})");
    QVERIFY(login);
    QCOMPARE(login->name, QString("Server Name"));
    // A login reply needs both a name and a token string; a missing name or a null token gives no
    // record.
    QVERIFY(!login_page::parseLogin(R"({"phone":"1","token":"t"})"));
    QVERIFY(!login_page::parseLogin(R"({"phone":"1","name":"n","token":null})"));
}

void SigninLogicTest::verifyChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    // The code is trimmed before its length is checked, so surrounding spaces pass.
    QTest::newRow("ok") << " 123456 " << "Asha" << "";
    QTest::newRow("5 digits") << "12345" << "Asha" << "Enter the 6-digit OTP";
    QTest::newRow("7 digits") << "1234567" << "Asha" << "Enter the 6-digit OTP";
    // A name of only spaces counts as blank.
    QTest::newRow("blank name") << "123456" << "   " << "Enter your name";
}

void SigninLogicTest::verifyChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, problem);
    // No problem is std::nullopt, which value_or maps to the empty string of the "ok" row.
    QCOMPARE(login_page::verifyProblem(code, name).value_or(QString()), problem);
}

void SigninLogicTest::telegramLink()
{
    QCOMPARE(login_page::telegramLink("palvo_bot").toString(), QString("https://t.me/palvo_bot"));
    // The name stays one path segment whatever it holds.
    QCOMPARE(login_page::telegramLink("a/b?c").toString(QUrl::FullyEncoded), QString("https://t.me/a%2Fb%3Fc"));
    const QStringList lines = login_page::telegramDialogLines("palvo_bot");
    // Index 3 holds the step numbered 2, so the numbered steps start at index 2.
    QCOMPARE(lines.at(3), QString("2. Press Start in @palvo_bot"));
    QCOMPARE(lines.at(4), QString("3. Tap \"Share my number\""));
}

void SigninLogicTest::linkRecords()
{
    QCOMPARE(link_logic::parseLinkRequest(R"({"code":"12345678"})").value_or(""), QString("12345678"));
    // The link code must be a JSON string; a number is rejected.
    QVERIFY(!link_logic::parseLinkRequest(R"({"code":12345678})"));
    QVERIFY(!link_logic::parseLinkRequest("nope"));

    using link_logic::PollOutcome;
    const auto approved = link_logic::parseLinkStatus(R"({"status":"approved","phone":"91","token":"t"})");
    QVERIFY(approved);
    // A status without "name" still parses, with an empty name.
    QCOMPARE(approved->name, QString());
    QCOMPARE(link_logic::pollOutcome(200, approved), PollOutcome::Approved);
    const auto waiting = link_logic::parseLinkStatus(R"({"status":"pending"})");
    QCOMPARE(link_logic::pollOutcome(200, waiting), PollOutcome::NoNews);
    // Approval without a token is treated as no news, not as approval.
    QCOMPARE(link_logic::pollOutcome(200, link_logic::parseLinkStatus(R"({"status":"approved","phone":"91"})")),
             PollOutcome::NoNews);
    // Any status other than 200 and 404 is no news, even with an approved record.
    QCOMPARE(link_logic::pollOutcome(500, approved), PollOutcome::NoNews);
    // 404 alone means the link request expired.
    QCOMPARE(link_logic::pollOutcome(404, std::nullopt), PollOutcome::Expired);
    QCOMPARE(link_logic::pollOutcome(200, std::nullopt), PollOutcome::NoNews);

    QCOMPARE(link_logic::displayCode("12345678"), QString("1234 5678"));
    // The space follows the fourth character even when fewer than eight follow, so "123" ends in a
    // space.
    QCOMPARE(link_logic::displayCode("123"), QString("123 "));
    QCOMPARE(link_logic::qrText("12345678"), QString("palvo-link:12345678"));
}

void SigninLogicTest::approvalDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("digits");
    QTest::newRow("plain") << "12345678" << "12345678";
    QTest::newRow("dash") << "1234-5678" << "12345678";
    QTest::newRow("pasted QR text") << "palvo-link:12345678" << "12345678";
    // Anything but exactly eight digits after the dash or QR prefix is removed gives std::nullopt.
    QTest::newRow("7 digits") << "1234567" << "";
    QTest::newRow("9 digits") << "123456789" << "";
    QTest::newRow("empty") << "" << "";
}

void SigninLogicTest::approvalDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, digits);
    QCOMPARE(link_logic::approvalDigits(typed).value_or(QString()), digits);
}

void SigninLogicTest::qrSymbol()
{
    const auto modules = qr_code::encode(link_logic::qrText("12345678"));
    QVERIFY(modules);
    // The text is 11 characters of prefix plus 8 digits, which gives the 19 bytes. Version 2 is 25
    // modules wide.
    QCOMPARE(modules->size, 25); // 19 bytes need version 2 at level M
    // The finder pattern's corner is dark, the module inside its white ring light.
    QVERIFY(modules->at(0, 0));
    QVERIFY(!modules->at(1, 1));
    for (const int px : {200, 233, 400}) {
        const QImage img = qr_code::render(*modules, px);
        QCOMPARE(img.size(), QSize(px, px));
        // Quiet zone: the border stays white.
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(img.pixelColor(px - 1, px - 1), QColor(Qt::white));
        // Crisp: only pure black and white pixels.
        for (int y = 0; y < px; y += 3) {
            for (int x = 0; x < px; x += 3) {
                const QRgb c = img.pixel(x, y);
                QVERIFY(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255));
            }
        }
        // 25 modules plus 4 quiet modules on each side give 33 units. For px 200: unit 6, symbol
        // 150, offset 25. For 233: unit 7, symbol 175, offset 29.
        const int unit = px / (25 + 8);
        const int offset = (px - unit * 25) / 2;
        QCOMPARE(img.pixel(offset, offset), qRgb(0, 0, 0));
        // The pixel just left of the symbol's first module belongs to the quiet zone.
        QCOMPARE(img.pixel(offset - 1, offset), qRgb(255, 255, 255));
    }
}

void SigninLogicTest::saltAndDigest()
{
    QList<quint8> bytes{0, 15, 16, 255};
    // Each byte becomes lower-case hex without zero padding: 0 gives "0", 15 gives "f", 16 gives
    // "10", 255 gives "ff".
    QCOMPARE(app_lock::saltFromBytes(bytes), QString("0f10ff"));
    QCOMPARE(app_lock::saltFromBytes({5, 171}), QString("5ab"));
    QCOMPARE(app_lock::digest("0f10ff", "secret"),
             QString("ff6c3ef3a2a135d4bf34453b071d3c57dbf93336e5e6024a00dffa695ddf59f5"));
    // A non-ASCII password pins down how text becomes bytes before hashing.
    QCOMPARE(app_lock::digest("salt", QString::fromUtf8("pässwörd")),
             QString("92c2981fac6e37614daa6ae1ac98bc445ce8bff1b60bf4206b76450284cb63aa"));
}

void SigninLogicTest::lockTiming_data()
{
    // Steps "P@t" (paused at t seconds), "H@t" (hidden), "I@t" (inactive), "R@t" (resumed);
    // expect: whether the last resume locks.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("locks");
    QTest::newRow("delay 0 locks every return") << QStringList{"P@0", "R@0.1"} << 0 << true << true;
    QTest::newRow("59.9 s under 60") << QStringList{"P@0", "R@59.9"} << 60 << true << false;
    // Reaching the delay exactly locks: 60 s against 60.
    QTest::newRow("60 s") << QStringList{"H@0", "R@60"} << 60 << true << true;
    QTest::newRow("899.9 under 900") << QStringList{"P@0", "R@899.9"} << 900 << true << false;
    QTest::newRow("900") << QStringList{"P@0", "R@900"} << 900 << true << true;
    // The time is counted from the first of several leaving events, 0 s here, not from the later
    // pause or inactive step.
    QTest::newRow("first of several pauses") << QStringList{"H@0", "P@500", "I@600", "R@900"} << 900 << true << true;
    // A resume with no prior leaving event never locks, even with delay 0.
    QTest::newRow("resume without pause") << QStringList{"R@1000"} << 0 << true << false;
    QTest::newRow("lock off") << QStringList{"P@0", "R@1000"} << 0 << false << false;
    // A resume time earlier than the pause locks.
    QTest::newRow("clock went back") << QStringList{"P@100", "R@50"} << 900 << true << true;
    // The first resume clears the pause, so only 10 s pass between the second pause and the last
    // resume, under 60.
    QTest::newRow("pause forgotten by a resume")
        << QStringList{"P@0", "R@10", "P@1000", "R@1010"} << 60 << true << false;
}

void SigninLogicTest::lockTiming()
{
    QFETCH(QStringList, steps);
    QFETCH(int, delay);
    QFETCH(bool, enabled);
    QFETCH(bool, locks);
    app_lock::LockTimer timer;
    bool last = false;
    for (const QString &step : steps) {
        const QChar kind = step.at(0);
        const qint64 us = qint64(step.mid(2).toDouble() * 1e6);
        const palvo::Lifecycle state = kind == u'P'   ? palvo::Lifecycle::Paused
                                       : kind == u'H' ? palvo::Lifecycle::Hidden
                                       : kind == u'I' ? palvo::Lifecycle::Inactive
                                                      : palvo::Lifecycle::Resumed;
        // Only the last call's result is kept, which is the one for the final resume in every row.
        last = timer.onLifecycle(state, us, enabled, false, false, delay);
    }
    QCOMPARE(last, locks);

    // While a prompt is open nothing is remembered.
    app_lock::LockTimer prompt;
    // The pause is taken with the fourth argument true, so it is not recorded.
    QVERIFY(!prompt.onLifecycle(palvo::Lifecycle::Paused, 0, true, true, false, 0));
    // A resume 10 s later with delay 0 therefore does not lock.
    QVERIFY(!prompt.onLifecycle(palvo::Lifecycle::Resumed, 10'000'000, true, false, false, 0));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication only. The QImage rendering in qrSymbol needs no
// window system.
QTEST_GUILESS_MAIN(SigninLogicTest)
#include "tst_signin_logic.moc"

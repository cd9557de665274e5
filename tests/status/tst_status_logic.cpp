// The status decisions without widgets: time texts, colour and style reading and
// writing, the like and reply texts, where the viewer starts, own-post rows, file limits,
// and the item readers the contact screen shares.

#include "core/status_records.h"
#include "status/status_api.h"
#include "core/i18n.h"
#include "status/status_logic.h"
#include "status/text_status_page.h"

#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>
#include <QTest>

using namespace status_logic;

namespace {

// Test helper that parses json as a document and returns its object. By Qt's rules, a text that is
// not a JSON object yields an empty QJsonObject.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Test helper that parses a JSON array text into its elements as objects, in order. An element
// that is not an object becomes an empty object through toObject, and a text that is not an array
// yields an empty list.
QList<QJsonObject> items(const char *json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(QByteArray(json)).array())
        out.append(v.toObject());
    return out;
}

} // namespace

class TestStatusLogic : public QObject {
    Q_OBJECT
private slots:
    // Each test may install a fixed clock through setNowForTesting. Resetting it to an empty
    // function after every test keeps one test's frozen time from leaking into the next; ageTexts
    // and ownRows both set it.
    void cleanup() { setNowForTesting({}); }

    void ageTexts_data()
    {
        QTest::addColumn<qint64>("deltaMs");
        QTest::addColumn<QString>("text");
        // Row names give the age as minutes:seconds. 59*60000+59000 = 3,599,000 ms is one second
        // short of an hour, so 59 min is expected; exactly 3,600,000 ms turns into hours.
        QTest::newRow("59:59") << qint64(59 * 60000 + 59000) << "59 min ago";
        QTest::newRow("60:00") << qint64(60 * 60000) << "1 h ago";
        // 50 h is 180,000,000 ms; the expected text shows hours are never rolled up into days.
        QTest::newRow("50 h stays hours") << qint64(50) * 3600000 << "50 h ago";
        QTest::newRow("59 s") << qint64(59000) << "Just now";
        QTest::newRow("1 min") << qint64(60000) << "1 min ago";
        // A time 120,000 ms in the future, as from a clock ahead of ours, is expected to read as
        // Just now rather than as a negative age.
        QTest::newRow("2 min ahead") << qint64(-120000) << "Just now";
        // 7,199,999 ms is 1.9999 h; expecting 1 h shows the hour count is truncated, not rounded.
        QTest::newRow("just under 2 h") << qint64(2 * 3600000 - 1) << "1 h ago";
    }
    // Both entry points get the same delta. agoText takes now as an argument, while ago reads the
    // time from a JSON number and now from the clock set by setNowForTesting, so the two must
    // agree on every row.
    void ageTexts()
    {
        QFETCH(qint64, deltaMs);
        QFETCH(QString, text);
        // A fixed instant in epoch milliseconds keeps the expected texts independent of the real
        // clock.
        const qint64 now = 1'700'000'000'000;
        QCOMPARE(agoText(now - deltaMs, now), text);
        setNowForTesting([now] { return now; });
        // The time goes in as a double because JSON numbers are doubles. This whole-valued double
        // is accepted, unlike the 12.5 in unknownTimeHasNoLabel.
        QCOMPARE(ago(QJsonValue(double(now - deltaMs))), text);
    }

    // Only a whole JSON number counts as a time. Undefined, text, null and the fraction 12.5 must
    // all give an empty string, so callers show no label at all.
    void unknownTimeHasNoLabel_data()
    {
        QTest::addColumn<QJsonValue>("time");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("text") << QJsonValue(QStringLiteral("yesterday"));
        QTest::newRow("fraction") << QJsonValue(12.5);
        QTest::newRow("null") << QJsonValue();
    }
    void unknownTimeHasNoLabel()
    {
        QFETCH(QJsonValue, time);
        QCOMPARE(ago(time), QString());
    }

    void colourTexts_data()
    {
        // The accepted form is exactly '#' plus six hex digits in either case, read as opaque
        // (alpha 0xFF). Every other row falls back to kDefaultBg, including the eight-digit ARGB
        // form and an empty text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("upper") << "#1E88E5" << QRgb(0xFF1E88E5);
        QTest::newRow("lower") << "#1e88e5" << QRgb(0xFF1E88E5);
        QTest::newRow("black") << "#000000" << QRgb(0xFF000000);
        QTest::newRow("no hash") << "1E88E5A" << kDefaultBg;
        QTest::newRow("five digits") << "#1E88E" << kDefaultBg;
        QTest::newRow("not hex") << "#1E88G5" << kDefaultBg;
        // '#0x1234', '#+12345' and '# 12345' each have a hash and six characters after it, yet are
        // rejected; a bare numeric conversion of those six characters is therefore not enough to
        // pass.
        QTest::newRow("0x prefix") << "#0x1234" << kDefaultBg;
        QTest::newRow("plus sign") << "#+12345" << kDefaultBg;
        QTest::newRow("blank inside") << "# 12345" << kDefaultBg;
        QTest::newRow("eight digits") << "#FF1E88E5" << kDefaultBg;
        QTest::newRow("empty") << "" << kDefaultBg;
    }
    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        // Compares the full ARGB value, so a parsed colour must also come out opaque.
        QCOMPARE(hexColour(text).rgba(), colour);
    }

    void hexOfColours_data()
    {
        // toHex writes '#' and six upper-case digits, zero-padded, and drops alpha: 0x200A0B0C
        // gives #0A0B0C, and 0xFF000000 gives #000000, not #0.
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("hex");
        QTest::newRow("black pads") << QRgb(0xFF000000) << "#000000";
        QTest::newRow("green") << QRgb(0xFF0E7A55) << "#0E7A55";
        QTest::newRow("alpha dropped") << QRgb(0x200A0B0C) << "#0A0B0C";
        QTest::newRow("upper case") << QRgb(0xFFabcdef) << "#ABCDEF";
    }
    void hexOfColours()
    {
        QFETCH(QRgb, colour);
        QFETCH(QString, hex);
        QCOMPARE(toHex(QColor::fromRgba(colour)), hex);
        // The round trip compares rgb() only, because alpha is lost on the way out; 0x200A0B0C
        // reads back as opaque 0xFF0A0B0C.
        QCOMPARE(hexColour(hex).rgb(), QColor::fromRgba(colour).rgb());
    }

    // The editor's swatches are named by colour, in every language.
    void coloursAreNamed_data()
    {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("name");
        QTest::newRow("brand green") << QRgb(0xFF0E7A55) << "Deep green";
        QTest::newRow("black") << QRgb(0xFF000000) << "Black";
        QTest::newRow("pale yellow text") << QRgb(0xFFFFEB3B) << "Yellow";
        // A colour that matches no swatch is named by its hex text, so a name starting with '#'
        // marks an unnamed colour.
        QTest::newRow("no swatch's colour") << QRgb(0xFF123456) << "#123456";
    }
    void coloursAreNamed()
    {
        QFETCH(QRgb, colour);
        QFETCH(QString, name);
        QCOMPARE(colourName(QColor::fromRgba(colour)), name);
        // Hex names are not words, so only real names are checked against the translation tables.
        // Each of the four languages must hold a non-empty entry keyed by the English name.
        if (name.startsWith(u'#'))
            return;
        for (const char *lang : {"ml", "ta", "hi", "ar"})
            QVERIFY2(!i18n::value(QString::fromLatin1(lang), name).isEmpty(), lang);
    }

    void everySwatchHasAName()
    {
        QSet<QString> names;
        // The background and text swatch lists are joined, so a colour present in both is visited
        // twice; the set drops the duplicate before counting. Each swatch must get a real name,
        // not its hex fallback.
        for (const QRgb colour : TextStatusPage::backgroundSwatches() + TextStatusPage::textSwatches()) {
            const QString name = colourName(QColor::fromRgba(colour));
            QVERIFY2(!name.startsWith(u'#'), qPrintable(name));
            names.insert(name);
        }
        QCOMPARE(names.size(), 23); // white is in both sets
    }

    void styleReading_data()
    {
        // The defaults are opaque white, size 28, font 0, not bold, not italic. Most malformed
        // rows expect exactly these.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("font");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        // The flags are the integers 0 and 1, not JSON booleans.
        QTest::newRow("yellow script bold") << R"({"c":"#FFEB3B","s":40,"f":3,"b":1,"i":0})" << QRgb(0xFFFFEB3B) << 40.0 << 3
                                            << true << false;
        QTest::newRow("empty object") << "{}" << QRgb(0xFFFFFFFF) << 28.0 << 0 << false << false;
        QTest::newRow("not json") << "bold please" << QRgb(0xFFFFFFFF) << 28.0 << 0 << false << false;
        QTest::newRow("a list") << "[1,2]" << QRgb(0xFFFFFFFF) << 28.0 << 0 << false << false;
        // A size given as text, like a font that is not whole, makes the whole object read as
        // defaults: the black colour and bold flag beside it are dropped too. A bad colour, by
        // contrast, only resets the colour and keeps the size of 30.
        QTest::newRow("size as text") << R"({"c":"#000000","s":"40","b":1})" << QRgb(0xFFFFFFFF) << 28.0 << 0 << false
                                      << false;
        QTest::newRow("font fraction") << R"({"c":"#000000","f":1.5})" << QRgb(0xFFFFFFFF) << 28.0 << 0 << false << false;
        // JSON true and the text "1" are both refused as flags, and the whole style falls back to
        // defaults.
        QTest::newRow("true is not one") << R"({"b":true,"i":"1"})" << QRgb(0xFFFFFFFF) << 28.0 << 0 << false << false;
        QTest::newRow("italic") << R"({"i":1,"s":22.5})" << QRgb(0xFFFFFFFF) << 22.5 << 0 << false << true;
        QTest::newRow("bad colour") << R"({"c":"red","s":30})" << QRgb(0xFFFFFFFF) << 30.0 << 0 << false << false;
        // A font index of 9 is expected to be pulled down to 5, not reset to the default 0.
        QTest::newRow("font out of range") << R"({"f":9})" << QRgb(0xFFFFFFFF) << 28.0 << 5 << false << false;
    }
    void styleReading()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        QFETCH(double, size);
        QFETCH(int, font);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        // One parse feeds every comparison. fontOf then maps bold to ExtraBold and plain to
        // Medium, so the plain weight is never Normal.
        const TextStyle style = styleFromJson(text);
        QCOMPARE(style.colour.rgba(), colour);
        QCOMPARE(style.size, size);
        QCOMPARE(style.font, font);
        QCOMPARE(style.bold, bold);
        QCOMPARE(style.italic, italic);
        const QFont f = fontOf(style);
        QCOMPARE(f.weight(), bold ? QFont::ExtraBold : QFont::Medium);
        QCOMPARE(f.italic(), italic);
        // The style's families first, the colour emoji still among the fallbacks after them.
        QCOMPARE(f.families().mid(0, familiesOf(font).size()), familiesOf(font));
        QVERIFY2(f.families().contains(QStringLiteral("Noto Color Emoji")), qPrintable(f.families().join(", ")));
    }

    void scriptFamilyFirst()
    {
        // Font 3 leads with its script family, and the style's size of 40 becomes a pixel size of
        // 40. Font 0 adds no families of its own, while font 4 gives three names in a fixed order.
        const QFont f = fontOf(styleFromJson(QStringLiteral(R"({"c":"#FFEB3B","s":40,"f":3,"b":1,"i":0})")));
        QCOMPARE(f.families().value(0), QStringLiteral("Segoe Script"));
        QCOMPARE(f.pixelSize(), 40);
        QVERIFY(familiesOf(0).isEmpty());
        QCOMPARE(familiesOf(4), QStringList({"Trebuchet MS", "sans-serif-medium", "sans-serif"}));
    }

    // Other clients read the style text as it is stored: its bytes are the contract.
    void styleTextBytes_data()
    {
        // The key order c, s, f, b, i is fixed. The size is written as a rounded integer (30.5 →
        // 31, 16.49 → 16), the flags as 0 or 1, and alpha is dropped (0x800E7A55 → #0E7A55).
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("font");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("text");
        QTest::newRow("defaults") << QRgb(0xFFFFFFFF) << 30.0 << 0 << false << false
                                  << R"({"c":"#FFFFFF","s":30,"f":0,"b":0,"i":0})";
        QTest::newRow("half up") << QRgb(0xFF000000) << 30.5 << 2 << true << true
                                 << R"({"c":"#000000","s":31,"f":2,"b":1,"i":1})";
        QTest::newRow("below half") << QRgb(0xFFFFEB3B) << 16.49 << 4 << false << true
                                    << R"({"c":"#FFEB3B","s":16,"f":4,"b":0,"i":1})";
        // 56 is the top of the size range and is written unchanged as 56.
        QTest::newRow("top of range") << QRgb(0x800E7A55) << 56.0 << 1 << true << false
                                      << R"({"c":"#0E7A55","s":56,"f":1,"b":1,"i":0})";
    }
    void styleTextBytes()
    {
        QFETCH(QRgb, colour);
        QFETCH(double, size);
        QFETCH(int, font);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, text);
        const QString written = styleText(QColor::fromRgba(colour), size, font, bold, italic);
        QCOMPARE(written, text);
        // And it reads back as written.
        const TextStyle back = styleFromJson(written);
        // Size is left out of the read-back checks because writing rounded it. Colour is compared
        // through rgb() because alpha was not written.
        QCOMPARE(back.colour.rgb(), QColor::fromRgba(colour).rgb());
        QCOMPARE(back.font, font);
        QCOMPARE(back.bold, bold);
        QCOMPARE(back.italic, italic);
    }

    void postBodiesKeepTheirOrder()
    {
        // textBody stores the style as a JSON string, so the style's own quotes are escaped a
        // second time inside the body. Keys follow the order kind, content, bg, style, and the
        // quote and newline in content are escaped.
        const QByteArray style = "{\"c\":\"#FFFFFF\",\"s\":30,\"f\":0,\"b\":0,\"i\":0}";
        const QByteArray text = "{\"kind\":\"text\",\"content\":\"Hi \\\"you\\\"\\n\",\"bg\":\"#0E7A55\","
                                "\"style\":\"{\\\"c\\\":\\\"#FFFFFF\\\",\\\"s\\\":30,\\\"f\\\":0,"
                                "\\\"b\\\":0,\\\"i\\\":0}\"}";
        QCOMPARE(status_api::textBody(QStringLiteral("Hi \"you\"\n"), QStringLiteral("#0E7A55"), QString::fromLatin1(style)),
                 text);
        // mediaBody given a null caption still writes "caption":"" rather than leaving the key
        // out.
        const QByteArray media = "{\"kind\":\"img\",\"content\":\"ab12.jpg\",\"caption\":\"\"}";
        QCOMPARE(status_api::mediaBody(QStringLiteral("img"), QStringLiteral("ab12.jpg"), QString()), media);
    }

    void iconsOnBackgrounds_data()
    {
        QTest::addColumn<QRgb>("bg");
        QTest::addColumn<bool>("dark");
        // darkIconsOn is true when the background is light enough that dark icons are expected on
        // it.
        QTest::newRow("white") << QRgb(0xFFFFFFFF) << true;
        QTest::newRow("blue") << QRgb(0xFF3B9EE6) << false;
        // A plain luma would call the amber light (0.68); linearised it is 0.46.
        QTest::newRow("amber") << QRgb(0xFFF5A524) << false;
        QTest::newRow("default green") << QRgb(0xFF0E7A55) << false;
        QTest::newRow("light yellow") << QRgb(0xFFFFEB3B) << true;
    }
    void iconsOnBackgrounds()
    {
        QFETCH(QRgb, bg);
        QFETCH(bool, dark);
        QCOMPARE(darkIconsOn(QColor::fromRgba(bg)), dark);
    }

    void startingPost_data()
    {
        // startIndex returns the first item whose seen is not exactly JSON true, and 0 when all
        // are seen. Own posts always start at 0, whatever their flags.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<int>("index");
        QTest::newRow("two seen") << R"([{"seen":true},{"seen":true},{"seen":false}])" << false << 2;
        QTest::newRow("all seen") << R"([{"seen":true},{"seen":true}])" << false << 0;
        QTest::newRow("missing counts unseen") << R"([{"seen":true},{}])" << false << 1;
        QTest::newRow("own from the start") << R"([{"seen":true},{"seen":false}])" << true << 0;
        // The text "true" is not JSON true, so the first item counts as unseen and the viewer
        // starts at 0.
        QTest::newRow("seen as text") << R"([{"seen":"true"},{"seen":true}])" << false << 0;
    }
    void startingPost()
    {
        QFETCH(QString, json);
        QFETCH(bool, mine);
        QFETCH(int, index);
        QCOMPARE(startIndex(items(json.toUtf8().constData()), mine), index);
    }

    void previews_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("preview");
        // Newlines become spaces. Text over 40 characters is cut to 40 and followed by three dots,
        // and every text preview is wrapped in double quotes.
        const QString forty(40, QLatin1Char('a'));
        QTest::newRow("two lines") << QJsonObject{{"kind", "text"}, {"content", "Good\nmorning"}} << "\"Good morning\"";
        QTest::newRow("exactly 40") << QJsonObject{{"kind", "text"}, {"content", forty}} << "\"" + forty + "\"";
        QTest::newRow("41 cut") << QJsonObject{{"kind", "text"}, {"content", forty + "b"}} << "\"" + forty + "...\"";
        // Forty emoji are forty characters; the forty-first goes whole.
        const QString smile = QStringLiteral("\U0001F600");
        // Each emoji is two UTF-16 units, so 41 of them are 82 units, yet 40 are kept. The cut
        // therefore counts code points, not units.
        QTest::newRow("emoji count once") << QJsonObject{{"kind", "text"}, {"content", smile.repeated(41)}}
                                          << "\"" + smile.repeated(40) + "...\"";
        QTest::newRow("photo") << QJsonObject{{"kind", "img"}, {"content", "x.jpg"}} << "photo";
        QTest::newRow("video") << QJsonObject{{"kind", "vid"}} << "video";
        // Any kind other than text and img is expected to preview as video.
        QTest::newRow("unknown kind") << QJsonObject{{"kind", "gif"}} << "video";
    }
    void previews()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QString, preview);
        QCOMPARE(previewOf(item), preview);
    }

    void messagesToTheOwner()
    {
        // Both messages begin with an emoji and a variation selector. The reply puts the quoted
        // preview in brackets and the reply itself on a new line.
        QCOMPARE(likeText(QStringLiteral("photo")), QStringLiteral("\u2764\uFE0F Liked your status (photo)"));
        QCOMPARE(replyText(QStringLiteral("\"Hi\""), QStringLiteral("Nice!")),
                 QStringLiteral("\u21A9\uFE0F Replied to your status (\"Hi\"):\nNice!"));
    }

    void ownRows_data()
    {
        // The title is the text content, else the caption, else Photo or Video by kind. The
        // subtitle joins the age and view count with a middle dot, and a missing views count shows
        // as 0.
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const qint64 now = 1'700'000'000'000;
        const double fiveMin = double(now - 5 * 60000);
        QTest::newRow("text") << QJsonObject{{"kind", "text"}, {"content", "Hello"}, {"time", fiveMin}, {"views", 3}}
                              << "Hello" << "5 min ago · 3 views";
        QTest::newRow("captioned photo") << QJsonObject{{"kind", "img"}, {"caption", "Beach"}, {"time", fiveMin}}
                                         << "Beach" << "5 min ago · 0 views";
        QTest::newRow("photo") << QJsonObject{{"kind", "img"}, {"caption", ""}, {"time", fiveMin}, {"views", 0}} << "Photo"
                               << "5 min ago · 0 views";
        QTest::newRow("video") << QJsonObject{{"kind", "vid"}, {"time", fiveMin}, {"views", 12}} << "Video"
                               << "5 min ago · 12 views";
    }
    void ownRows()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The clock is fixed at the instant the rows were built against, so each row's time is
        // exactly five minutes old.
        setNowForTesting([] { return qint64(1'700'000'000'000); });
        QCOMPARE(rowTitle(item), title);
        QCOMPARE(rowSubtitle(item), subtitle);
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("ext");
        // The extension is taken after the last dot and lower-cased (a.tar.PNG → png); with no
        // dot, the fallback is returned as given.
        QTest::newRow("upper") << "CLIP.MOV" << "mp4" << "mov";
        QTest::newRow("no dot video") << "clip" << "mp4" << "mp4";
        QTest::newRow("no dot photo") << "IMG_1" << "jpg" << "jpg";
        QTest::newRow("last dot") << "a.tar.PNG" << "jpg" << "png";
    }
    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, fallback);
        QFETCH(QString, ext);
        QCOMPARE(extensionOf(name, fallback), ext);
    }

    void textLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        // The limit is 700 UTF-16 units: 700 stays whole and 701 is cut to 700.
        QTest::newRow("fits") << QString(700, QLatin1Char('x')) << 700;
        QTest::newRow("one over") << QString(701, QLatin1Char('x')) << 700;
        // A pair across the limit goes whole rather than halved.
        QTest::newRow("pair at the edge") << QString(699, QLatin1Char('x')) + QStringLiteral("\U0001F600") << 699;
    }
    void textLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        const QString cut = limitText(text);
        QCOMPARE(cut.size(), length);
        // The cut must never end on a lone high surrogate, which would be half a character.
        QVERIFY(!cut.isEmpty() && !cut.back().isHighSurrogate());
    }

    // An entry of "/status/user/<phone>" may hold no posts; no reader may index one.
    void itemsOfEntries_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("unseen");
        // An empty row text stands for no entry at all and is passed on as std::nullopt.
        QTest::newRow("no entry") << "" << 0 << false;
        QTest::newRow("empty items") << R"({"phone":"x","items":[]})" << 0 << false;
        QTest::newRow("items missing") << R"({"phone":"x"})" << 0 << false;
        // An items field that is not an array reads as no posts. Elements that are not objects are
        // skipped, and an item without seen counts as unseen.
        QTest::newRow("items not a list") << R"({"items":{"id":1}})" << 0 << false;
        QTest::newRow("non-objects skipped") << R"({"items":[1,"a",{"id":2,"seen":true}]})" << 1 << false;
        QTest::newRow("one unseen") << R"({"items":[{"id":1,"seen":true},{"id":2}]})" << 2 << true;
    }
    void itemsOfEntries()
    {
        QFETCH(QString, json);
        QFETCH(int, count);
        QFETCH(bool, unseen);
        const std::optional<QJsonObject> entry =
            json.isEmpty() ? std::nullopt : std::optional(obj(json.toUtf8().constData()));
        // itemsOf and hasUnseen are the readers the contact screen shares with the tab. hasUnseen
        // of an empty list is false.
        const QList<QJsonObject> list = status_records::itemsOf(entry);
        QCOMPARE(list.size(), count);
        QCOMPARE(status_records::hasUnseen(list), unseen);
    }
};

QTEST_GUILESS_MAIN(TestStatusLogic)
#include "tst_status_logic.moc"

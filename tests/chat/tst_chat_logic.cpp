// The decisions behind every message view, as tables: kinds and flags, document payloads,
// ticks, the stored-name check, the bubble's look and menu, sizes and addresses of the
// media views, the one-time answer, location texts and the crop geometry.
#include "chat/bubble_logic.h"
#include "chat/crop_logic.h"
#include "chat/location_logic.h"
#include "chat/media_logic.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"

#include <QJsonDocument>
#include <QTest>

using bubble_logic::MenuEntry;
using message_kinds::Content;
using message_kinds::Ticks;

// Registering these enum and list types lets QTest::addColumn, QFETCH and QTEST keep them in
// data-table cells and compare them; without it the columns below would not compile.
Q_DECLARE_METATYPE(message_kinds::Content)
Q_DECLARE_METATYPE(message_kinds::Ticks)
Q_DECLARE_METATYPE(QList<bubble_logic::MenuEntry>)
Q_DECLARE_METATYPE(media_logic::VoicePress)

namespace {

// JSON written with ' for " (the tables stay readable).
QJsonObject obj(const QByteArray &json)
{
    // Builds a copy because the argument is const and replace() changes the bytes in place. Every
    // ' becomes ", so no table string can hold a real apostrophe. Text that does not parse gives a
    // null document, whose object() is empty, so a typo in a row reads as a message with no
    // fields.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// The stem is 26 mixed-case letters, 10 digits, "_" and "-", then "abcd": every character the
// stored-name check allows. The storedNames rows change it by count.
const QString kStem = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-abcd"); // 42
// Adding "e" makes the 43-character stem the accepted form; the rows below make stems one shorter
// or one longer from this base.
const QString kName = kStem + QStringLiteral("e.png");                              // 43 + ".png"

} // namespace

// Each private slot is a QTest case, and each *_data slot before it fills the table of rows that
// slot runs over. The cases call the chat, crop, location and media helpers directly, with no
// widget. The only shared state they touch is the maps base, which locationCardAndLink sets back
// itself.
class ChatLogicTest : public QObject {
    Q_OBJECT

private slots:
    // --- records -----------------------------------------------------------------------

    void contentOfMessage_data()
    {
        // Each row gives a message as relaxed JSON and the Content kind that
        // message_kinds::contentOf is expected to pick for it.
        QTest::addColumn<QString>("json");
        QTest::addColumn<Content>("content");
        // A missing or null text still counts as Text, so contentOf needs no text field at all.
        QTest::newRow("no text") << "{'id':'1'}" << Content::Text;
        QTest::newRow("null text") << "{'text':null}" << Content::Text;
        QTest::newRow("plain") << "{'text':'hello'}" << Content::Text;
        // A bracket at the start is not enough. Only the known tags ([sys], [once], [doc], [stk],
        // [img], [aud], [vid], [loc]) pick a kind, and here an unknown one falls back to Text.
        QTest::newRow("bracket but no kind") << "{'text':'[note] buy milk'}" << Content::Text;
        QTest::newRow("system") << "{'text':'[sys]Group created'}" << Content::System;
        // System lines win over the deleted flag, while a deleted photo on the next row turns into
        // Deleted. The order of the checks matters: [sys] first, then the flag, then the other
        // tags.
        QTest::newRow("system stays when deleted") << "{'text':'[sys]x','deleted':1}" << Content::System;
        QTest::newRow("deleted 1") << "{'text':'[img]a.png','deleted':1}" << Content::Deleted;
        QTest::newRow("deleted 1.0") << "{'text':'hi','deleted':1.0}" << Content::Deleted;
        // The deleted flag counts only as the JSON number 1. 1.0 is the same double, but true, the
        // string "1" and 2 all leave the message as Text.
        QTest::newRow("deleted true is not") << "{'text':'hi','deleted':true}" << Content::Text;
        QTest::newRow("deleted \"1\" is not") << "{'text':'hi','deleted':'1'}" << Content::Text;
        QTest::newRow("deleted 2 is not") << "{'text':'hi','deleted':2}" << Content::Text;
        // [once] is checked before the tag it wraps, so a one-time photo is OneTime, not Photo,
        // and [once] in front of anything at all also gives OneTime.
        QTest::newRow("once") << "{'text':'[once][img]a.png'}" << Content::OneTime;
        QTest::newRow("once of anything") << "{'text':'[once]x'}" << Content::OneTime;
        QTest::newRow("document") << "{'text':'[doc]a|b|1'}" << Content::Document;
        QTest::newRow("sticker") << "{'text':'[stk]s.webp'}" << Content::Sticker;
        QTest::newRow("photo") << "{'text':'[img]a.jpg'}" << Content::Photo;
        QTest::newRow("audio") << "{'text':'[aud]a.m4a'}" << Content::Audio;
        QTest::newRow("video") << "{'text':'[vid]v.mp4'}" << Content::Video;
        QTest::newRow("location") << "{'text':'[loc]1,2'}" << Content::Location;
        // Tags match only at position 0. A leading space is enough to make it plain text.
        QTest::newRow("prefix not at start") << "{'text':' [img]a.jpg'}" << Content::Text;
    }
    void contentOfMessage()
    {
        QFETCH(QString, json);
        QFETCH(Content, content);
        // obj() gets UTF-8 bytes because the column holds a QString. Apostrophes inside the row
        // become quotes there.
        QCOMPARE(message_kinds::contentOf(obj(json.toUtf8())), content);
    }

    // The three message flags share one rule, and each value is tried against all three keys, so
    // one table covers deleted, delMark and onceOpened.
    void flagsCountOnlyAsTheNumberOne_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("'1'") << "'1'" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("null") << "null" << false;
        // 1.5 is a number but not 1, so it reads as unset. Only a value equal to 1 counts, not any
        // truthy number.
        QTest::newRow("1.5") << "1.5" << false;
    }
    void flagsCountOnlyAsTheNumberOne()
    {
        QFETCH(QString, value);
        QFETCH(bool, set);
        // The same value is put under each key in turn. The object holds only that key, so a check
        // that read another field would fail here.
        for (const char *key : {"deleted", "delMark", "onceOpened"}) {
            // The value goes in unquoted, so "'1'" becomes a JSON string and "null" a JSON null,
            // while "1.0" stays a number.
            const QJsonObject m = obj(QStringLiteral("{'%1':%2}").arg(QLatin1String(key), value).toUtf8());
            // The key picks which of the three checks to call. A wrong key name would land on
            // isOnceOpened through the final branch.
            const bool got = QByteArray(key) == "deleted"   ? message_kinds::isDeleted(m)
                             : QByteArray(key) == "delMark" ? message_kinds::hasDelMark(m)
                                                            : message_kinds::isOnceOpened(m);
            // The failure message is the key, which tells which of the three checks broke the rule
            // for this row.
            QVERIFY2(got == set, key);
        }
    }

    // A document payload is "stored|shown|size", split on "|". The rows pin down which parts are
    // optional and how strict the size is.
    void documentPayload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("size");
        // With one field the shown name falls back to the stored one, and the size is 0.
        QTest::newRow("one field") << "a.pdf"
                                   << "a.pdf"
                                   << "a.pdf" << qint64(0);
        QTest::newRow("two fields") << "a.pdf|Plan.pdf"
                                    << "a.pdf"
                                    << "Plan.pdf" << qint64(0);
        QTest::newRow("three fields") << "a.pdf|Plan.pdf|1536"
                                      << "a.pdf"
                                      << "Plan.pdf" << qint64(1536);
        // The size has to be ASCII digits only. A unit, a sign, a leading blank, non-ASCII digits
        // or an empty field all give 0, not a partial number.
        QTest::newRow("size not a number") << "a|b|12kb"
                                           << "a"
                                           << "b" << qint64(0);
        QTest::newRow("signed size") << "a|b|+12"
                                     << "a"
                                     << "b" << qint64(0);
        QTest::newRow("blank in size") << "a|b| 12"
                                       << "a"
                                       << "b" << qint64(0);
        QTest::newRow("other script digits") << "a|b|١٢"
                                             << "a"
                                             << "b" << qint64(0);
        QTest::newRow("empty size") << "a|b|"
                                    << "a"
                                    << "b" << qint64(0);
        // Twenty nines do not fit in qint64 and give 0. The next row shows that the largest
        // qint64, 9223372036854775807, is still accepted as it stands.
        QTest::newRow("overflow") << "a|b|99999999999999999999"
                                  << "a"
                                  << "b" << qint64(0);
        QTest::newRow("largest") << "a|b|9223372036854775807"
                                 << "a"
                                 << "b" << qint64(9223372036854775807LL);
        // An empty second field stays empty. The fallback to the stored name applies only when the
        // field is absent, as in the first row.
        QTest::newRow("empty name") << "a||5"
                                    << "a"
                                    << "" << qint64(5);
        // Fields after the third are ignored, so "a|b|7|x" still gives size 7.
        QTest::newRow("extra fields") << "a|b|7|x"
                                      << "a"
                                      << "b" << qint64(7);
    }
    void documentPayload()
    {
        QFETCH(QString, payload);
        const auto doc = message_kinds::parseDocument(payload);
        // QTEST compares against the named column of the current row, so all three parts are
        // checked from the same parse.
        QTEST(doc.storedName, "stored");
        QTEST(doc.displayName, "shown");
        QTEST(doc.size, "size");
    }

    // Rows give the message, whether it is mine, whether the chat is a group, and the tick mark
    // ticksOf should show.
    void ticks_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("group");
        QTest::addColumn<Ticks>("ticks");
        QTest::newRow("sent") << "{'status':'sent'}" << true << false << Ticks::Single;
        QTest::newRow("delivered") << "{'status':'delivered'}" << true << false << Ticks::Double;
        QTest::newRow("read") << "{'status':'read'}" << true << false << Ticks::DoubleRead;
        // A missing, unknown or non-string status shows two ticks (Double), not one. Only "sent"
        // gives Single and only "read" gives DoubleRead.
        QTest::newRow("missing") << "{}" << true << false << Ticks::Double;
        QTest::newRow("unknown") << "{'status':'seen'}" << true << false << Ticks::Double;
        QTest::newRow("not a text") << "{'status':2}" << true << false << Ticks::Double;
        // Others' messages, group chats and deleted messages show no ticks, whatever the status
        // says.
        QTest::newRow("others'") << "{'status':'read'}" << false << false << Ticks::None;
        QTest::newRow("group") << "{'status':'read'}" << true << true << Ticks::None;
        QTest::newRow("deleted") << "{'status':'read','deleted':1}" << true << false << Ticks::None;
        // sendState is looked at before the group rule and before status: pending shows the clock
        // even in a group, and failed wins over a status of "read".
        QTest::newRow("on its way") << "{'sendState':'pending'}" << true << false << Ticks::Pending;
        QTest::newRow("on its way, group") << "{'sendState':'pending'}" << true << true << Ticks::Pending;
        QTest::newRow("not sent") << "{'sendState':'failed','status':'read'}" << true << false << Ticks::Failed;
        QTest::newRow("not sent, group") << "{'sendState':'failed'}" << true << true << Ticks::Failed;
    }
    void ticks()
    {
        QFETCH(QString, json);
        QFETCH(bool, mine);
        QFETCH(bool, group);
        QTEST(message_kinds::ticksOf(obj(json.toUtf8()), mine, group), "ticks");
    }

    // Ranks order the statuses sent 0, delivered 1, read 2. The match is case-sensitive, and a
    // missing value ranks 0. ticksOf shows two ticks for a missing status, but the rank here is
    // the lowest.
    void statusRanks()
    {
        using message_kinds::rankOf;
        using message_kinds::statusOf;
        QCOMPARE(rankOf(statusOf(QJsonValue(QStringLiteral("sent")))), 0);
        QCOMPARE(rankOf(statusOf(QJsonValue(QStringLiteral("delivered")))), 1);
        QCOMPARE(rankOf(statusOf(QJsonValue(QStringLiteral("read")))), 2);
        QCOMPARE(rankOf(statusOf(QJsonValue(QStringLiteral("READ")))), 0);
        QCOMPARE(rankOf(statusOf(QJsonValue())), 0);
    }

    // Names taken from the server must be exactly a 43-character stem of ASCII letters, digits,
    // "_" or "-", one dot, and a 1 to 10 character extension of lowercase letters or digits. Every
    // other row breaks one part of that form.
    void storedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::newRow("server form") << kName << true;
        QTest::newRow("ten letter ext") << kStem + QStringLiteral("e.abcdefghij") << true;
        QTest::newRow("digits in ext") << kStem + QStringLiteral("e.mp4") << true;
        // One character short and one character long both fail, so the stem length is exact, not a
        // minimum.
        QTest::newRow("stem too short") << kStem + QStringLiteral(".png") << false;
        QTest::newRow("stem too long") << kStem + QStringLiteral("ef.png") << false;
        QTest::newRow("no ext") << kStem + QStringLiteral("e.") << false;
        // An 11-character extension fails where the 10-character one above passes. An uppercase
        // extension or a second dot fails as well.
        QTest::newRow("ext too long") << kStem + QStringLiteral("e.abcdefghijk") << false;
        QTest::newRow("capital ext") << kStem + QStringLiteral("e.PNG") << false;
        QTest::newRow("two dots") << kStem + QStringLiteral("e.tar.gz") << false;
        // The replacements keep the stem at 43 characters: three for three, one for one. Only the
        // character that does not belong can make these rows fail.
        QTest::newRow("path") << QStringLiteral("../") + kStem.mid(3) + QStringLiteral("e.png") << false;
        QTest::newRow("slash") << kStem.left(20) + QStringLiteral("/") + kStem.mid(21) +
                                      QStringLiteral("e.png")
                               << false;
        // Anything after the extension, here a query, makes the name fail, so the match covers the
        // whole string.
        QTest::newRow("query") << kName + QStringLiteral("?a=1") << false;
        QTest::newRow("percent") << QStringLiteral("%2e") + kStem.mid(3) + QStringLiteral("e.png") << false;
        QTest::newRow("non-ASCII letter")
            << QStringLiteral("é") + kStem.mid(1) + QStringLiteral("e.png") << false;
        QTest::newRow("blank") << QStringLiteral(" ") + kStem.mid(1) + QStringLiteral("e.png") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a plain file name") << QStringLiteral("photo.png") << false;
        // A full address ending in a valid name fails too, so the check does not look for the form
        // somewhere inside the string.
        QTest::newRow("full address") << QStringLiteral("http://evil.example/") + kName << false;
    }
    void storedNames()
    {
        QFETCH(QString, name);
        QTEST(message_kinds::isStoredName(name), "ok");
    }

    // --- the bubble --------------------------------------------------------------------

    void menuEntries_data()
    {
        // Rows give the message, mine, group, starred, and whether a sticker sink exists, plus the
        // exact ordered menu menuEntries must build. The order is Reply, Star or Unstar, Copy or
        // SaveSticker, Report, Block, DeleteForMe, DeleteForEveryone.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("starred");
        QTest::addColumn<bool>("sink");
        QTest::addColumn<QList<MenuEntry>>("entries");
        using E = MenuEntry;
        QTest::newRow("my text, one-to-one")
            << "{'text':'hi'}" << true << false << false << true
            << QList<E>{E::Reply, E::Star, E::Copy, E::DeleteForMe, E::DeleteForEveryone};
        // Report and Block show only for others' messages in a group. In a one-to-one chat they
        // never show, and a starred message offers Unstar in place of Star.
        QTest::newRow("their text, one-to-one: no report or block")
            << "{'text':'hi'}" << false << false << true << true
            << QList<E>{E::Reply, E::Unstar, E::Copy, E::DeleteForMe};
        QTest::newRow("their text in a group")
            << "{'text':'hi'}" << false << true << false << true
            << QList<E>{E::Reply, E::Star, E::Copy, E::Report, E::Block, E::DeleteForMe};
        QTest::newRow("my text in a group")
            << "{'text':'hi'}" << true << true << false << true
            << QList<E>{E::Reply, E::Star, E::Copy, E::DeleteForMe, E::DeleteForEveryone};
        // A message with delMark set loses DeleteForEveryone but keeps DeleteForMe.
        QTest::newRow("kept: no delete for everyone")
            << "{'text':'hi','delMark':1}" << true << false << false << true
            << QList<E>{E::Reply, E::Star, E::Copy, E::DeleteForMe};
        // Copy follows Content::Text, so text that starts with an unknown bracket tag can be
        // copied, just as contentOf treats it as text.
        QTest::newRow("bracket text offers copy") << "{'text':'[x] todo'}" << false << false << false << true
                                                  << QList<E>{E::Reply, E::Star, E::Copy, E::DeleteForMe};
        QTest::newRow("sticker") << "{'text':'[stk]a.webp'}" << false << false << false << true
                                 << QList<E>{E::Reply, E::Star, E::SaveSticker, E::DeleteForMe};
        // SaveSticker shows only when a sink is given. Without one the sticker menu drops to
        // Reply, Star and DeleteForMe.
        QTest::newRow("sticker without a sink") << "{'text':'[stk]a.webp'}" << false << false << false
                                                << false << QList<E>{E::Reply, E::Star, E::DeleteForMe};
        // Each media kind, including one-time and location, gets the same three entries. The
        // payload text itself is the row name, so a failure names the kind.
        for (const char *media :
             {"[img]a.png", "[doc]a|b|1", "[once][img]a", "[aud]a", "[vid]a", "[loc]1,2"}) {
            // The payload is put inside a JSON text field. The "|" and "," in the document and
            // location payloads need no escaping there.
            QTest::newRow(media) << QStringLiteral("{'text':'%1'}").arg(QLatin1String(media)) << false
                                 << false << false << true << QList<E>{E::Reply, E::Star, E::DeleteForMe};
        }
        // Deleted messages and system lines get an empty list, so no menu opens for them.
        QTest::newRow("deleted sticker: no menu")
            << "{'text':'[stk]a.webp','deleted':1}" << true << false << false << true << QList<E>{};
        QTest::newRow("system line: no menu")
            << "{'text':'[sys]x'}" << false << true << false << true << QList<E>{};
        // Not on the server: nothing to answer, star or delete there.
        QTest::newRow("on its way: copy only")
            << "{'text':'hi','sendState':'pending'}" << true << false << false << true << QList<E>{E::Copy};
        // A pending message offers only Copy, and only when it is text. A pending photo has
        // nothing, even as mine in a group.
        QTest::newRow("photo on its way: no menu")
            << "{'text':'[img]a.png','sendState':'pending'}" << true << true << false << true << QList<E>{};
        // A failed send swaps the server actions for TryAgain, Copy when it is text, and
        // DeleteUnsent.
        QTest::newRow("not sent: try again, copy, delete")
            << "{'text':'hi','sendState':'failed'}" << true << false << false << true
            << QList<E>{E::TryAgain, E::Copy, E::DeleteUnsent};
        QTest::newRow("photo not sent, group")
            << "{'text':'[img]a.png','sendState':'failed'}" << true << true << false << true
            << QList<E>{E::TryAgain, E::DeleteUnsent};
    }
    void menuEntries()
    {
        QFETCH(QString, json);
        QFETCH(bool, mine);
        QFETCH(bool, group);
        QFETCH(bool, starred);
        QFETCH(bool, sink);
        QTEST(bubble_logic::menuEntries(obj(json.toUtf8()), mine, group, starred, sink), "entries");
    }

    // Rows give the message, whether the chat is a group, and the expected look: mine, sender
    // label, reply box, reply name, and whether a background is drawn. Own id is "me".
    void bubbleLook_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("replyBox");
        QTest::addColumn<QString>("replyName");
        QTest::addColumn<bool>("background");
        // The sender label shows only for others' messages in a group. It uses senderName when
        // present and otherwise falls back to the raw from value.
        QTest::newRow("group, sender name") << "{'from':'91','senderName':'Asha','text':'hi'}" << true
                                            << false << "Asha" << false << "" << true;
        QTest::newRow("group, no sender name")
            << "{'from':'9155','text':'hi'}" << true << false << "9155" << false << "" << true;
        QTest::newRow("group, mine") << "{'from':'me','senderName':'Me','text':'hi'}" << true << true << ""
                                     << false << "" << true;
        QTest::newRow("one-to-one") << "{'from':'91','senderName':'Asha','text':'hi'}" << false << false << ""
                                    << false << "" << true;
        // A reply whose replyFrom equals own id is named "You", whatever replyName says. Otherwise
        // replyName is shown as given.
        QTest::newRow("answer to me")
            << "{'from':'91','text':'ok','replyTo':'7','replyFrom':'me','replyName':'Me'}" << false << false
            << "" << true << "You" << true;
        // replyTo may be a number as well as a string. Any non-null replyTo opens the reply box.
        QTest::newRow("answer to them")
            << "{'from':'91','text':'ok','replyTo':7,'replyFrom':'92','replyName':'Ravi'}" << false << false
            << "" << true << "Ravi" << true;
        // Null reply fields still give a reply box, with an empty name. Only a null replyTo turns
        // the box off, as the next row shows.
        QTest::newRow("answer, null reply fields")
            << "{'from':'91','text':'ok','replyTo':'7','replyFrom':null,'replyName':null}" << false << false
            << "" << true << "" << true;
        QTest::newRow("null replyTo")
            << "{'from':'91','text':'ok','replyTo':null}" << false << false << "" << false << "" << true;
        // A deleted message shows no reply box even when replyTo is set.
        QTest::newRow("deleted answer has no reply box")
            << "{'from':'91','text':'','replyTo':'7','deleted':1}" << false << false << "" << false << ""
            << true;
        // Only a live sticker is drawn without a background. Once deleted it is drawn with one,
        // like any deleted message.
        QTest::newRow("sticker has no background")
            << "{'from':'91','text':'[stk]a.webp'}" << false << false << "" << false << "" << false;
        QTest::newRow("deleted sticker has one") << "{'from':'91','text':'[stk]a.webp','deleted':1}" << false
                                                 << false << "" << false << "" << true;
    }
    void bubbleLook()
    {
        QFETCH(QString, json);
        QFETCH(bool, group);
        // Passing "me" as own id is what makes mine true for rows whose from is "me".
        const auto look = bubble_logic::bubbleLook(obj(json.toUtf8()), group, QStringLiteral("me"));
        QTEST(look.mine, "mine");
        QTEST(look.senderLabel, "sender");
        QTEST(look.replyBox, "replyBox");
        QTEST(look.replyName, "replyName");
        QTEST(look.background, "background");
    }

    // The rows fit three quarters of the window capped at 480. 400 gives 300, 640 gives exactly
    // 480, 1280 stays at 480, and a width of zero or less gives 0.
    void widths_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("bubble");
        QTest::newRow("400") << 400 << 300;
        QTest::newRow("640") << 640 << 480;
        QTest::newRow("1280") << 1280 << 480;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("negative") << -50 << 0;
    }
    void widths()
    {
        QFETCH(int, window);
        QTEST(bubble_logic::maxBubbleWidth(window), "bubble");
    }

    // Both the QDateTime and timeText work in local time, so the case does not depend on the zone
    // it runs in. Seconds are cut, not rounded: 07:05:59 shows as 07:05.
    void timeIsLocalHoursAndMinutes()
    {
        const QDateTime at(QDate(2024, 3, 9), QTime(7, 5, 59));
        QCOMPARE(bubble_logic::timeText(at.toMSecsSinceEpoch()), QStringLiteral("07:05"));
        const QDateTime late(QDate(2024, 3, 9), QTime(23, 59));
        QCOMPARE(bubble_logic::timeText(late.toMSecsSinceEpoch()), QStringLiteral("23:59"));
    }

    // --- media views ---------------------------------------------------------------------

    void sizeTexts_data()
    {
        // Zero and negative sizes give an empty text. Under 1024 bytes the text is exact in B,
        // under 1 MiB it is whole KB, and above that it is MB with one decimal. No unit goes past
        // MB.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-3) << "";
        QTest::newRow("1") << qint64(1) << "1 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        // KB rounds halves up: 1536/1024 = 1.5 gives 2 and 2560/1024 = 2.5 gives 3, not the even
        // 2.
        QTest::newRow("1536 rounds up") << qint64(1536) << "2 KB";
        QTest::newRow("2560 half rounds up, not to even") << qint64(2560) << "3 KB";
        // 1048575 bytes is 1023.999 KB, which rounds to 1024 KB. The switch to MB depends on the
        // byte count, not on the rounded value.
        QTest::newRow("just below a MiB") << qint64(1048575) << "1024 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
        // 1310720/1048576 = 1.25, which rounds half up to 1.3 MB. 2 GiB stays in MB as 2048.0.
        QTest::newRow("1.25 MiB half rounds up") << qint64(1310720) << "1.3 MB";
        QTest::newRow("5 MiB") << qint64(5242880) << "5.0 MB";
        QTest::newRow("2 GiB") << qint64(2147483648LL) << "2048.0 MB";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QTEST(media_logic::sizeText(bytes), "text");
    }

    void documentExtensions_data()
    {
        // The extension is what follows the last dot, in upper case. The badge is at most its
        // first four letters. The image check runs on the uppercased extension.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("image");
        QTest::newRow("jpeg any case") << "Holiday.JpEg"
                                       << "JPEG"
                                       << "JPEG" << true;
        QTest::newRow("webp") << "s.webp"
                              << "WEBP"
                              << "WEBP" << true;
        // With no dot the extension is "FILE", but a trailing dot gives an empty extension and an
        // empty badge.
        QTest::newRow("no dot") << "README"
                                << "FILE"
                                << "FILE" << false;
        QTest::newRow("tar.gz") << "backup.tar.gz"
                                << "GZ"
                                << "GZ" << false;
        // MARKDOWN is cut to MARK for the badge, while ext keeps all of it.
        QTest::newRow("markdown") << "notes.markdown"
                                  << "MARKDOWN"
                                  << "MARK" << false;
        QTest::newRow("trailing dot") << "odd."
                                      << ""
                                      << "" << false;
        QTest::newRow("pdf") << "Plan.pdf"
                             << "PDF"
                             << "PDF" << false;
        // SVG is not treated as a picture, though JPEG and WEBP are.
        QTest::newRow("svg is not shown as a picture") << "logo.svg"
                                                       << "SVG"
                                                       << "SVG" << false;
    }
    void documentExtensions()
    {
        QFETCH(QString, name);
        const QString ext = media_logic::extOf(name);
        QTEST(ext, "ext");
        QTEST(media_logic::badgeOf(ext), "badge");
        QTEST(media_logic::isImageExt(ext), "image");
    }

    void downloadAddresses_data()
    {
        // The name is appended as a "dl" query value in form encoding. Spaces become "+", so a
        // real "+" has to be escaped as %2B.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("space as plus") << "My Plan.pdf"
                                       << "http://s/uploads/x?dl=My+Plan.pdf";
        QTest::newRow("plus escaped") << "C++ notes.txt"
                                      << "http://s/uploads/x?dl=C%2B%2B+notes.txt";
        // &, =, # and ? are escaped so the name cannot end the value or start a fragment. "/" and
        // "%" are escaped too, as the last row shows.
        QTest::newRow("query characters") << "a&b=c#d?.txt"
                                          << "http://s/uploads/x?dl=a%26b%3Dc%23d%3F.txt";
        // Non-ASCII names go out as percent-escaped UTF-8 bytes with uppercase hex.
        QTest::newRow("UTF-8") << "ഫയൽ.pdf"
                               << "http://s/uploads/x?dl=%E0%B4%AB%E0%B4%AF%E0%B5%BD.pdf";
        // The characters kept as they are include "-", "_", "." and "*".
        QTest::newRow("unreserved kept") << "a-b_c.d*e"
                                         << "http://s/uploads/x?dl=a-b_c.d*e";
        QTest::newRow("slash and percent") << "50%/x"
                                           << "http://s/uploads/x?dl=50%25%2Fx";
    }
    void downloadAddresses()
    {
        QFETCH(QString, name);
        QTEST(media_logic::downloadUrl(QStringLiteral("http://s/uploads/x"), name), "address");
    }

    // The clock is minutes and seconds with seconds cut, so 999 ms is 00:00. Minutes never fold
    // into hours: 65 minutes is 65:00 and 100 minutes 5 s is 100:05. Negative times show 00:00.
    void voiceClock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "00:00";
        QTest::newRow("999 ms") << qint64(999) << "00:00";
        QTest::newRow("75 s") << qint64(75000) << "01:15";
        QTest::newRow("65 min, no hours") << qint64(65 * 60000) << "65:00";
        QTest::newRow("100 min") << qint64(100 * 60000 + 5000) << "100:05";
        QTest::newRow("negative") << qint64(-5) << "00:00";
    }
    void voiceClock()
    {
        QFETCH(qint64, ms);
        QTEST(media_logic::clockText(ms), "text");
    }

    // Rows give player state and the expected button action, the time to show, and the slider
    // range.
    void voiceButtonAndTime_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<media_logic::VoicePress>("press");
        QTest::addColumn<qint64>("shown");
        using P = media_logic::VoicePress;
        // Not playing at position 0 or at the end gives PlayFromStart. Only a position strictly
        // between 0 and the duration gives Resume, and playing always gives Pause in these rows.
        QTest::newRow("before the first play")
            << false << qint64(0) << qint64(0) << P::PlayFromStart << qint64(0);
        // The rows fit this: the shown time is the position while playing or when it is above 0,
        // else the duration. So a loaded clip shows its length before playback starts.
        QTest::newRow("loaded, not played")
            << false << qint64(0) << qint64(75000) << P::PlayFromStart << qint64(75000);
        QTest::newRow("playing") << true << qint64(30000) << qint64(75000) << P::Pause << qint64(30000);
        QTest::newRow("playing at 0") << true << qint64(0) << qint64(75000) << P::Pause << qint64(0);
        QTest::newRow("paused midway")
            << false << qint64(30000) << qint64(75000) << P::Resume << qint64(30000);
        QTest::newRow("at the end") << false << qint64(75000) << qint64(75000) << P::PlayFromStart
                                    << qint64(75000);
        // Without a duration a nonzero position still means PlayFromStart and still shows the
        // position.
        QTest::newRow("position without duration")
            << false << qint64(500) << qint64(0) << P::PlayFromStart << qint64(500);
    }
    void voiceButtonAndTime()
    {
        QFETCH(bool, playing);
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QTEST(media_logic::pressOf(playing, position, duration), "press");
        QTEST(media_logic::shownTimeMs(playing, position, duration), "shown");
        // The slider maximum is the duration, or 1 when the duration is 0 or less, so the slider
        // range never collapses to zero.
        QCOMPARE(media_logic::sliderMaximum(duration), duration > 0 ? duration : 1);
    }

    // The sticker extension is the text after the last dot, in lower case. With no dot the whole
    // text comes back, tag included.
    void stickerExtensions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ext");
        QTest::newRow("webp") << "[stk]abc.webp"
                              << "webp";
        QTest::newRow("capitals") << "[stk]abc.PNG"
                                  << "png";
        QTest::newRow("last dot") << "[stk]a.b.gif"
                                  << "gif";
        QTest::newRow("no dot: the whole text") << "[stk]abc"
                                                << "[stk]abc";
    }
    void stickerExtensions()
    {
        QFETCH(QString, text);
        QTEST(media_logic::stickerExtension(text), "ext");
    }

    // onceKindOf maps [img] to Photo and [vid] to Video, and anything else, even untagged text, to
    // Voice. In onceCardText the first flag is mine and the second is opened.
    void onceCardTexts()
    {
        using media_logic::onceCardText;
        using media_logic::OnceKind;
        using media_logic::onceKindOf;
        QCOMPARE(onceKindOf(QStringLiteral("[img]a")), OnceKind::Photo);
        QCOMPARE(onceKindOf(QStringLiteral("[vid]a")), OnceKind::Video);
        QCOMPARE(onceKindOf(QStringLiteral("[aud]a")), OnceKind::Voice);
        QCOMPARE(onceKindOf(QStringLiteral("x")), OnceKind::Voice);
        // My own card that has not been opened names the kind and says it has not been opened yet.
        QCOMPARE(onceCardText(true, false, OnceKind::Photo),
                 QStringLiteral("One-time photo · not opened yet"));
        QCOMPARE(onceCardText(true, false, OnceKind::Voice),
                 QStringLiteral("One-time voice message · not opened yet"));
        // Others' unopened cards say "Tap to view (one time)". Once opened, the card reads
        // "Opened" whether it is mine or not.
        QCOMPARE(onceCardText(false, false, OnceKind::Video), QStringLiteral("Tap to view (one time)"));
        QCOMPARE(onceCardText(false, true, OnceKind::Video), QStringLiteral("Opened"));
        QCOMPARE(onceCardText(true, true, OnceKind::Photo), QStringLiteral("Opened"));
    }

    // Rows give the HTTP status (0 for no reply), the body, whether the message must be marked
    // opened, the error text, and the URL to load.
    void onceAnswers_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("url");
        // A 200 is accepted only when the body is JSON with a url starting with a single "/". That
        // url is returned and the message is marked opened.
        QTest::newRow("opened") << 200 << QByteArray("{'url':'/once/k1','kind':'img'}") << true << ""
                                << "/once/k1";
        // A 200 with no url, with a body that is not JSON, or with a "//" or absolute url is
        // handled as a connection failure: nothing is marked and no url is returned.
        QTest::newRow("200 without url")
            << 200 << QByteArray("{'kind':'img'}") << false << "Could not connect to the server"
            << "";
        QTest::newRow("200 not JSON")
            << 200 << QByteArray("<html>") << false << "Could not connect to the server"
            << "";
        QTest::newRow("200 another host") << 200 << QByteArray("{'url':'//evil.example/x','kind':'img'}")
                                          << false << "Could not connect to the server"
                                          << "";
        QTest::newRow("200 full address") << 200 << QByteArray("{'url':'http://evil.example/x','kind':'img'}")
                                          << false << "Could not connect to the server"
                                          << "";
        // 410 marks the message opened, because the item is gone. The error comes from the body,
        // or "Could not open" when there is none.
        QTest::newRow("410") << 410 << QByteArray("{'error':'Opened'}") << true << "Opened"
                             << "";
        QTest::newRow("410 without error") << 410 << QByteArray("{}") << true << "Could not open"
                                           << "";
        QTest::newRow("403") << 403 << QByteArray("{'error':'Could not open'}") << false << "Could not open"
                             << "";
        // Other statuses leave the message unmarked. A numeric error field is shown as its digits,
        // and a body that is not JSON falls back to "Could not open".
        QTest::newRow("404 error as a number") << 404 << QByteArray("{'error':404}") << false << "404"
                                               << "";
        QTest::newRow("500 not JSON") << 500 << QByteArray("oops") << false << "Could not open"
                                      << "";
        QTest::newRow("no answer") << 0 << QByteArray() << false << "Could not connect to the server"
                                   << "";
    }
    void onceAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The body does not go through obj(), so the quotes are swapped here. Bodies with no
        // apostrophe, such as "<html>", stay as they are.
        body.replace('\'', '"');
        // Status 0 is mapped to an empty optional, which onceOutcome treats as no reply at all.
        const auto out = media_logic::onceOutcome(status ? std::optional<int>(status) : std::nullopt, body);
        QTEST(out.markOpened, "marked");
        QTEST(out.error, "error");
        QTEST(out.url, "url");
    }

    // Every label the conversation views show goes through the translation table: a label
    // without a row stays English in every language.
    // What a screen reader says for a message: who wrote it (I, or the group member), what
    // it holds, the time, and for mine the state its ticks or clock show.
    void spokenText_data()
    {
        // In the expected text, %t stands for the time, which timeText fills in from the time the
        // case adds. The parts are joined with ", ".
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("theirs") << "{'from':'91','text':'hi'}" << false << "hi, %t";
        QTest::newRow("mine, sent") << "{'from':'me','text':'hi','status':'sent'}" << false
                                    << "You, hi, %t, Sent";
        QTest::newRow("mine, delivered")
            << "{'from':'me','text':'hi','status':'delivered'}" << false << "You, hi, %t, Delivered";
        // With no status, a message of mine reads "Delivered", which matches the two ticks ticksOf
        // shows in that case.
        QTest::newRow("mine, no status") << "{'from':'me','text':'hi'}" << false << "You, hi, %t, Delivered";
        QTest::newRow("mine, read") << "{'from':'me','text':'hi','status':'read'}" << false
                                    << "You, hi, %t, Read";
        QTest::newRow("mine, on its way")
            << "{'from':'me','text':'hi','sendState':'pending'}" << false << "You, hi, %t, Sending...";
        QTest::newRow("mine, failed")
            << "{'from':'me','text':'hi','sendState':'failed'}" << false << "You, hi, %t, Not sent";
        // A deleted message reads the deleted label and leaves out the state even when the status
        // is read, since it has no ticks. A group message of mine also has no state.
        QTest::newRow("mine, deleted") << "{'from':'me','text':'','deleted':1,'status':'read'}" << false
                                       << "You, 🚫 This message was deleted, %t";
        // In a group, others' messages start with the sender label from bubbleLook rather than
        // "You".
        QTest::newRow("group, theirs")
            << "{'from':'91','senderName':'Asha','text':'hi'}" << true << "Asha, hi, %t";
        QTest::newRow("group, mine") << "{'from':'me','text':'hi'}" << true << "You, hi, %t";
    }
    void spokenText()
    {
        QFETCH(QString, json);
        QFETCH(bool, group);
        QFETCH(QString, spoken);
        QJsonObject message = obj(json.toUtf8());
        // The time is stored as a double because JSON numbers are doubles. It is 1700000000000 ms,
        // and timeText turns it into local hours and minutes.
        message.insert(QStringLiteral("time"), 1700000000000.0);
        const auto look = bubble_logic::bubbleLook(message, group, QStringLiteral("me"));
        // Replacing %t in the expected text with the same timeText call keeps the check
        // independent of the local zone.
        QCOMPARE(bubble_logic::spokenText(look, message),
                 spoken.replace(QStringLiteral("%t"), bubble_logic::timeText(1700000000000)));
    }

    // Rows collect the menu labels, the unopened one-time card texts of each kind for both mine
    // and others', and the fixed labels. Each label is also its own row name.
    void labelsHaveTranslations_data()
    {
        QTest::addColumn<QString>("label");
        for (const MenuEntry entry :
             {MenuEntry::Reply, MenuEntry::Star, MenuEntry::Unstar, MenuEntry::Copy, MenuEntry::SaveSticker,
              MenuEntry::Report, MenuEntry::Block, MenuEntry::DeleteForMe, MenuEntry::DeleteForEveryone})
            QTest::newRow(qPrintable(bubble_logic::labelOf(entry))) << bubble_logic::labelOf(entry);
        using media_logic::OnceKind;
        // Others' unopened cards give the same text for every kind, so that label shows up as more
        // than one row.
        for (const bool mine : {true, false}) {
            for (const OnceKind kind : {OnceKind::Photo, OnceKind::Video, OnceKind::Voice}) {
                const QString text = media_logic::onceCardText(mine, false, kind);
                QTest::newRow(qPrintable(text)) << text;
            }
        }
        for (const char *label : {"Opened",
                                  "🚫 This message was deleted",
                                  "You",
                                  "Video",
                                  "HD",
                                  "HD · #",
                                  "Voice message",
                                  "Photo",
                                  "Location",
                                  "Tap to open in maps",
                                  "Invalid location",
                                  "Could not load the sticker",
                                  "Message starred",
                                  "Star removed",
                                  "Copied",
                                  "Sticker saved to your stickers",
                                  "Could not save the sticker",
                                  "Could not open the video",
                                  "Could not open the file",
                                  "Could not play the audio",
                                  "Could not open",
                                  "Could not connect to the server",
                                  "One-time voice message",
                                  "Close",
                                  "Download / open original",
                                  "Could not load the image",
                                  "Could not open the map",
                                  "Done",
                                  "Drag to move, pinch to zoom",
                                  "Could not crop the photo",
                                  "Adjust photo",
                                  "Chat wallpaper",
                                  "Sent",
                                  "Delivered",
                                  "Read"})
            QTest::newRow(label) << QString::fromUtf8(label);
    }
    void labelsHaveTranslations()
    {
        QFETCH(QString, label);
        // Each label needs a non-empty entry for ml, ta, hi and ar. The failure message names the
        // language that has no entry.
        for (const char *lang : {"ml", "ta", "hi", "ar"})
            QVERIFY2(!i18n::value(QString::fromLatin1(lang), label).isEmpty(), lang);
    }

    // --- locations ---------------------------------------------------------------------

    void locationTexts_data()
    {
        // Rows give a location payload and whether it parses, with the point expected when it
        // does. The 0.0 cells are read only when ok is true.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("plain") << "20.593700,78.962900" << true << 20.5937 << 78.9629;
        // The limits are inclusive: latitude from -90 to 90 and longitude from -180 to 180 both
        // pass.
        QTest::newRow("bounds") << "-90,180" << true << -90.0 << 180.0;
        QTest::newRow("other bounds") << "90,-180" << true << 90.0 << -180.0;
        // Exactly two comma-separated parts are needed. Extra or missing parts, text that is not a
        // number, nan or infinity, an empty part and the "|name" suffix all give no point.
        QTest::newRow("three parts") << "1,2,3" << false << 0.0 << 0.0;
        QTest::newRow("one part") << "12.5" << false << 0.0 << 0.0;
        QTest::newRow("not a number") << "abc,5" << false << 0.0 << 0.0;
        QTest::newRow("latitude 91") << "91,0" << false << 0.0 << 0.0;
        QTest::newRow("longitude 181") << "0,181" << false << 0.0 << 0.0;
        QTest::newRow("not a number either") << "nan,0" << false << 0.0 << 0.0;
        QTest::newRow("infinite") << "0,inf" << false << 0.0 << 0.0;
        QTest::newRow("empty part") << ",5" << false << 0.0 << 0.0;
        QTest::newRow("old form with a place name") << "12.9,77.5|Home" << false << 0.0 << 0.0;
    }
    void locationTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // parseLoc returns an optional, so checking has_value covers every rejected row without
        // reading a point.
        const auto point = location_widgets::parseLoc(text);
        QCOMPARE(point.has_value(), ok);
        // The coordinates are read only for accepted rows. Dereferencing an empty optional would
        // be undefined.
        if (ok) {
            QTEST(point->latitude, "lat");
            QTEST(point->longitude, "lon");
        }
    }

    void locationCardAndLink()
    {
        // The card text uses five decimals, 12.3456789 to 12.34568 and -45.1 to -45.10000. The
        // link query uses six, 12.345679.
        const location_widgets::LatLng point{12.3456789, -45.1};
        QCOMPARE(location_widgets::coordinatesText(point), QStringLiteral("12.34568, -45.10000"));
        const QUrl link = location_widgets::mapsLink(point);
        QCOMPARE(link.host(), QStringLiteral("www.google.com"));
        QCOMPARE(link.path(), QStringLiteral("/maps/search/"));
        QCOMPARE(link.query(), QStringLiteral("api=1&query=12.345679,-45.100000"));
        // The service can be pointed elsewhere; a trailing "/" makes no "//" path.
        location_widgets::setMapsBase(QStringLiteral("http://127.0.0.1:7/"));
        QCOMPARE(location_widgets::mapsLink({-90, 180}),
                 QUrl(QStringLiteral("http://127.0.0.1:7/maps/search/?api=1&query=-90.000000,180.000000")));
        // An empty base brings back the default host. This also resets the shared setting so it
        // does not carry into other code that runs later.
        location_widgets::setMapsBase({});
        QCOMPARE(location_widgets::mapsLink(point).host(), QStringLiteral("www.google.com"));
    }

    // --- cropping ----------------------------------------------------------------------

    void cropFrames_data()
    {
        // The rows fit the largest frame of the given width/height ratio inside a box of the
        // space's width minus 40 by its height minus 100, clamped at 0.
        QTest::addColumn<QSizeF>("space");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QSizeF>("frame");
        // 400x700 gives a 360x600 box, so a square frame is 360x360. 1280x600 gives 1240x500, so
        // the square is 500x500.
        QTest::newRow("narrow square") << QSizeF(400, 700) << 1.0 << QSizeF(360, 360);
        QTest::newRow("wide: limited by height") << QSizeF(1280, 600) << 1.0 << QSizeF(500, 500);
        // For the wallpaper ratio the 600 height is what limits the frame, so the width is 600 ×
        // 400/780, about 307.7.
        QTest::newRow("wallpaper portrait")
            << QSizeF(400, 700) << (400.0 / 780.0) << QSizeF(600 * 400.0 / 780.0, 600);
        // 500x800 gives a 460x700 box. A 2:1 frame takes the full 460 width and is 230 high.
        QTest::newRow("wide frame") << QSizeF(500, 800) << 2.0 << QSizeF(460, 230);
        // 30x50 leaves a negative box, which comes out as 0x0.
        QTest::newRow("no room") << QSizeF(30, 50) << 1.0 << QSizeF(0, 0);
    }
    void cropFrames()
    {
        QFETCH(QSizeF, space);
        QFETCH(double, aspect);
        QFETCH(QSizeF, frame);
        const QSizeF got = crop_logic::frameSize(space, aspect);
        // The frame sizes can be fractions, as in the wallpaper row, so they are compared to
        // within 1e-6. The message prints the size that came back.
        QVERIFY2(qAbs(got.width() - frame.width()) < 1e-6 && qAbs(got.height() - frame.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1x%2").arg(got.width()).arg(got.height())));
    }

    // The covering scale is the larger of 300/1000 and 300/2000, which is 0.3. That makes the
    // picture 300x600, and centring it gives offset (0, (300-600)/2) = (0, -150).
    void cropPlacementCoversTheFrame()
    {
        using namespace crop_logic;
        const QSizeF frame(300, 300);
        const QSizeF portrait(1000, 2000); // covers the frame at 0.3: 300 × 600
        QCOMPARE(coverScale(frame, portrait), 0.3);
        Placement p = centred(frame, portrait);
        QCOMPARE(p.offset, QPointF(0, -150));
        QCOMPARE(pictureRect(p, frame, portrait), QRectF(0, -150, 300, 600));

        // Up and down as far as the picture goes, never sideways.
        p = panned(p, QPointF(80, 500), frame, portrait);
        QCOMPARE(p.offset, QPointF(0, 0));
        p = panned(p, QPointF(-80, -5000), frame, portrait);
        QCOMPARE(p.offset, QPointF(0, -300));

        // Zooming out below the covering scale is not possible; in, at most six times.
        p = zoomed(centred(frame, portrait), 0.5, QPointF(150, 150), frame, portrait);
        QCOMPARE(p.zoom, 1.0);
        QCOMPARE(pictureRect(p, frame, portrait), QRectF(0, -150, 300, 600));
        p = zoomed(p, 100, QPointF(150, 150), frame, portrait);
        QCOMPARE(p.zoom, 6.0);
        // The picture point under the anchor stays there: the centre stays the centre.
        const QRectF r = pictureRect(p, frame, portrait);
        QCOMPARE(r.center(), QPointF(150, 150));
        QVERIFY(r.contains(QRectF(QPointF(0, 0), frame)));
    }

    void cropOutputSizes()
    {
        // The width is kept and the height is width / aspect rounded. 1080 / (400/780) = 2106 and
        // 1000/3 = 333.33, which rounds to 333.
        QCOMPARE(crop_logic::outputSize(1.0, 800), QSize(800, 800));
        QCOMPARE(crop_logic::outputSize(400.0 / 780.0, 1080), QSize(1080, 2106));
        QCOMPARE(crop_logic::outputSize(3.0, 1000), QSize(1000, 333));
    }
};

// Generates main with a QCoreApplication only. No case here creates a widget.
QTEST_GUILESS_MAIN(ChatLogicTest)
#include "tst_chat_logic.moc"

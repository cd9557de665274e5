// The decisions of the conversation screens over their records: the search filter, the
// selection rules, the delivery state, deletes for everyone, the history merge, the
// gallery's lists and the wallpaper's names.
#include "chat/conversation_logic.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "widgets/message_kinds.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace cl = conversation_logic;

namespace {

// Builds one message record from an id, a sender and a text. The keys in extra are inserted
// afterwards, so they add fields such as status or cid, and they can also replace id, from or
// text, because QJsonObject::insert overwrites a key that is already there.
QJsonObject msg(const QString &id, const QString &from, const QString &text, const QJsonObject &extra = {})
{
    QJsonObject m{{"id", id}, {"from", from}, {"text", text}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Reduces a list of records to their ids, in list order. The test rows compare against strings
// such as "10", so the record whose id is the number 10 has to come out as the text "10".
QStringList idsOf(const QList<QJsonObject> &list)
{
    QStringList out;
    for (const QJsonObject &m : list)
        out << message_kinds::idOf(m);
    return out;
}

// Ten records, one for each kind the filters must tell apart: a plain text, a document with a
// display name and a size, an image, an audio clip, a location, a system line, a plain text that
// starts with a bracket, a document with no display name, a text in capitals, and a record with a
// numeric id and a null text.
QList<QJsonObject> sample()
{
    return {
        msg("1", "me", "Hello Anna"),
        msg("2", "peer", "[doc]" + QString(43, 'a') + ".pdf|Annual Report.pdf|1200"),
        msg("3", "peer", "[img]" + QString(43, 'b') + ".jpg"),
        msg("4", "peer", "[aud]" + QString(43, 'c') + ".wav"),
        msg("5", "peer", "[loc]12.5,77.1"),
        msg("6", "peer", "[sys]group_created"),
        msg("7", "me", "[annual] plain text that begins with a bracket"),
        msg("8", "me", "[doc]" + QString(43, 'd') + ".pdf"), // one field: no display name
        msg("9", "peer", "see the ANNUAL numbers"),
        QJsonObject{{"id", 10}, {"from", "peer"}, {"text", QJsonValue::Null}},
    };
}

} // namespace

// Each test gets a fresh temporary directory that lives as long as this object and holds the prefs
// file written by the calls under test.
class TestConversationLogic : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
private slots:
    // Test mode keeps standard paths away from the user's own folders. Pointing prefs at the
    // temporary directory before any test runs means settings such as the language land there too.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prefs::setFilePathForTesting(m_dir.filePath("prefs.json"));
    }

    // When searching is false, every id comes back whatever was typed. When searching is true, the
    // typed text is trimmed and compared without regard to case. The rows say that only a plain
    // text or a document's display name can match. A document's stored file name, its size, a
    // location's coordinates, media and bracket texts never match.
    void searchFilter_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");
        const QStringList all{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        QTest::newRow("not searching") << false << "annual" << all;
        QTest::newRow("blanks only") << true << "   \t " << all;
        // After trimming, "ANNual" matches "Annual Report.pdf" in record 2 and "ANNUAL" in record
        // 9. Record 7 contains "annual" too, but it is a bracket text, so it is left out.
        QTest::newRow("capitals find documents and plain texts, no media or bracket texts")
            << true << "  ANNual " << QStringList{"2", "9"};
        QTest::newRow("plain text") << true << "anna" << QStringList{"1"};
        QTest::newRow("a stored name does not match") << true << "aaaa" << QStringList{};
        QTest::newRow("a size does not match") << true << "1200" << QStringList{};
        QTest::newRow("a location's payload does not match") << true << "12.5" << QStringList{};
    }
    // The ids are compared as an ordered list, so the filter must also keep the records in their
    // original order.
    void searchFilter()
    {
        QFETCH(bool, searching);
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        QCOMPARE(idsOf(cl::visible(sample(), searching, typed)), ids);
    }

    // Deleting for everyone is allowed only when something is selected, every record's from equals
    // my id, and none is marked deleted with the number 1. When checkDelMark is set, none may
    // carry delMark either. A read status does not block it.
    void selectionRules_data()
    {
        QTest::addColumn<QList<QJsonObject>>("selected");
        QTest::addColumn<bool>("checkDelMark");
        QTest::addColumn<bool>("everyone");
        const QJsonObject mine1 = msg("1", "me", "a");
        const QJsonObject mine2 = msg("2", "me", "b", {{"status", "read"}});
        QTest::newRow("all mine") << QList<QJsonObject>{mine1, mine2} << true << true;
        QTest::newRow("one of the peer") << QList<QJsonObject>{mine1, msg("3", "peer", "c")} << true << false;
        QTest::newRow("one deleted") << QList<QJsonObject>{mine1, msg("4", "me", "", {{"deleted", 1}})} << true
                                     << false;
        // "deleted": true does not count as deleted. Only the number 1 does, so this record still
        // allows deleting for everyone.
        QTest::newRow("deleted only as true is not deleted")
            << QList<QJsonObject>{msg("4", "me", "x", {{"deleted", true}})} << true << true;
        QTest::newRow("one kept with the mark") << QList<QJsonObject>{mine1, msg("5", "me", "e", {{"delMark", 1}})}
                                                << true << false;
        // With checkDelMark false, as the row name says for groups, the delMark on record 5 no
        // longer blocks the delete.
        QTest::newRow("the mark does not count for groups")
            << QList<QJsonObject>{mine1, msg("5", "me", "e", {{"delMark", 1}})} << false << true;
        QTest::newRow("nothing selected") << QList<QJsonObject>{} << true << false;
        // The sender 4915 is a number, not the text "me", so this record does not count as mine.
        QTest::newRow("a numeric sender") << QList<QJsonObject>{QJsonObject{{"id", 6}, {"from", 4915}, {"text", "n"}}}
                                          << true << false;
    }
    void selectionRules()
    {
        QFETCH(QList<QJsonObject>, selected);
        QFETCH(bool, checkDelMark);
        QFETCH(bool, everyone);
        QCOMPARE(cl::canDeleteForEveryone(selected, "me", checkDelMark), everyone);
    }

    // toggled adds an id that is absent and removes one that is present. Here 3 and then 1 are
    // added, and the same two calls in reverse order empty the set again.
    void toggleAndOrder()
    {
        QSet<QString> s = cl::toggled({}, "3");
        s = cl::toggled(s, "1");
        QCOMPARE(s, (QSet<QString>{"1", "3"}));
        // The selection comes out in list order, whatever order it was made in.
        QCOMPARE(idsOf(cl::selectedInOrder(sample(), s)), (QStringList{"1", "3"}));
        s = cl::toggled(cl::toggled(s, "1"), "3");
        QVERIFY(s.isEmpty());
        // The id "10" in the selection matches the sample record whose id is the number 10.
        QVERIFY(cl::selectedInOrder(sample(), {"10"}).size() == 1); // a numeric id selects as text
    }

    // Each row gives a count, a language and the title shown. 1 and 3 are the smallest pair that
    // shows the singular and plural forms apart.
    void deleteTitles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one") << 1 << "en" << "Delete 1 message?";
        QTest::newRow("three") << 3 << "en" << "Delete 3 messages?";
        QTest::newRow("one, Arabic") << 1 << "ar" << "حذف 1 رسالة؟";
        QTest::newRow("three, Arabic") << 3 << "ar" << "حذف 3 رسائل؟";
        QTest::newRow("three, Hindi") << 3 << "hi" << "3 संदेश हटाएँ?";
    }
    // The language is set back to English after the comparison, so later tests that read text see
    // English.
    void deleteTitles()
    {
        QFETCH(int, count);
        QFETCH(QString, lang);
        QFETCH(QString, shown);
        AppLang::set(lang);
        QCOMPARE(i18n::tr(cl::deleteTitle(count)), shown);
        AppLang::set("en");
    }

    // My records m1 to m4 start as sent, no status, delivered and read. An event only moves a
    // status forward: delivered lifts sent and the missing one, read lifts all of them, and sent
    // or an unknown word leaves everything as it was.
    void statusRaising_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("after"); // statuses of mine m1..m4 after the event
        // m1 sent, m2 without status, m3 delivered, m4 read; p1 (peer's) has none.
        QTest::newRow("delivered raises sent and missing") << "delivered"
                                                           << QStringList{"delivered", "delivered", "delivered", "read"};
        QTest::newRow("read raises all") << "read" << QStringList{"read", "read", "read", "read"};
        QTest::newRow("sent changes nothing") << "sent" << QStringList{"sent", "", "delivered", "read"};
        QTest::newRow("unknown changes nothing") << "seen" << QStringList{"sent", "", "delivered", "read"};
    }
    // raisedStatus returns only the records it changed. Writing each one back by its id shows what
    // the whole list looks like after the event.
    void statusRaising()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, after);
        QList<QJsonObject> list{msg("1", "me", "a", {{"status", "sent"}}), msg("2", "me", "b"),
                                msg("3", "me", "c", {{"status", "delivered"}}),
                                msg("4", "me", "d", {{"status", "read"}}), msg("5", "peer", "e")};
        // The records are matched on their "id" values, so a changed copy replaces exactly the
        // record it came from.
        for (const QJsonObject &c : cl::raisedStatus(list, "me", status))
            for (QJsonObject &m : list)
                if (m.value("id") == c.value("id"))
                    m = c;
        QStringList got;
        // Only the first four records are mine. The fifth belongs to the peer and is checked
        // separately below.
        for (int i = 0; i < 4; ++i)
            got << list.at(i).value("status").toString();
        QCOMPARE(got, after);
        QVERIFY(!list.at(4).contains("status")); // the peer's message is never touched
    }

    // Deleting record 1 for everyone returns the records it changes. Record 1 gets deleted 1, an
    // empty text and no replyTo. Records 2 and 3, which reply to it by the string "1" or the
    // number 1, get the deleted-message notice as replyText and keep their own text. Record 4
    // replies to 9, so it is not returned.
    void deleteForEveryone()
    {
        const QList<QJsonObject> list{msg("1", "me", "original", {{"replyTo", "0"}}),
                                      msg("2", "peer", "answer", {{"replyTo", "1"}, {"replyText", "original"}}),
                                      msg("3", "peer", "answer by number", {{"replyTo", 1}}),
                                      msg("4", "peer", "other", {{"replyTo", "9"}})};
        const QList<QJsonObject> changed = cl::afterDelete(list, "1");
        QCOMPARE(idsOf(changed), (QStringList{"1", "2", "3"}));
        QCOMPARE(changed.at(0).value("deleted").toInt(), 1);
        QCOMPARE(changed.at(0).value("text").toString(), QString());
        QVERIFY(!changed.at(0).contains("replyTo"));
        QCOMPARE(changed.at(1).value("replyText").toString(), QStringLiteral("🚫 This message was deleted"));
        QCOMPARE(changed.at(1).value("text").toString(), QStringLiteral("answer"));
        // An id that is not in the list changes nothing, so the result is empty.
        QVERIFY(cl::afterDelete(list, "77").isEmpty());

        // Keeping with the mark returns only the target record, with delMark set and its text left
        // in place. without returns the list minus one id. afterOnceOpened marks the target with
        // onceOpened.
        const QList<QJsonObject> kept = cl::afterKept(list, "1");
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().value("delMark").toInt(), 1);
        QCOMPARE(kept.first().value("text").toString(), QStringLiteral("original")); // the text stays
        QCOMPARE(idsOf(cl::without(list, "2")), (QStringList{"1", "3", "4"}));
        QCOMPARE(cl::afterOnceOpened(list, "4").first().value("onceOpened").toInt(), 1);
    }

    // Live ids are added after the history in the order they arrived, skipping any the history
    // already has. In "mixed", live 3, 4 and 2 add only 4.
    void historyMerge_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("live already in the history") << QStringList{"1", "2", "3"} << QStringList{"3"}
                                                    << QStringList{"1", "2", "3"};
        QTest::newRow("live after the history") << QStringList{"1", "2"} << QStringList{"3", "4"}
                                                << QStringList{"1", "2", "3", "4"};
        QTest::newRow("mixed") << QStringList{"1", "2", "3"} << QStringList{"3", "4", "2"}
                               << QStringList{"1", "2", "3", "4"};
        QTest::newRow("no history") << QStringList{} << QStringList{"5"} << QStringList{"5"};
        QTest::newRow("no live") << QStringList{"1"} << QStringList{} << QStringList{"1"};
    }
    // The texts are tagged "h" or "l" so the check below can tell whose copy of a shared id
    // survived.
    void historyMerge()
    {
        QFETCH(QStringList, history);
        QFETCH(QStringList, live);
        QFETCH(QStringList, merged);
        QList<QJsonObject> h, l;
        for (const QString &id : history)
            h << msg(id, "peer", "h" + id);
        for (const QString &id : live)
            l << msg(id, "peer", "l" + id);
        const QList<QJsonObject> out = cl::mergeHistory(h, l);
        QCOMPARE(idsOf(out), merged);
        // A message in both keeps the history's copy (it may carry a newer status).
        for (const QJsonObject &m : out)
            if (history.contains(message_kinds::idOf(m)))
                QCOMPARE(m.value("text").toString(), "h" + message_kinds::idOf(m));
    }

    // The newest page put into what the list holds (ids stand for times: "5" is newer
    // than "4"); what it shares with them decides where the rows held stand.
    void pageMerge_data()
    {
        // When the new page shares ids with what is held, the older held rows stay above it. When
        // it shares none, held rows older than the page are dropped and only newer ones stay. In
        // the gap row, the 1 and 2 held are dropped while 10, being newer than 9, is kept.
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("first open, one came live") << QStringList{"4", "5", "6"} << QStringList{"7"}
                                                   << QStringList{"4", "5", "6", "7"};
        QTest::newRow("reload keeps the older pages above")
            << QStringList{"4", "5", "6"} << QStringList{"1", "2", "3", "4", "5", "6"}
            << QStringList{"1", "2", "3", "4", "5", "6"};
        QTest::newRow("reload brings what came while away")
            << QStringList{"5", "6", "7", "8"} << QStringList{"1", "2", "3", "4", "5", "6"}
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
        QTest::newRow("reload after more than a page: no gap is shown")
            << QStringList{"7", "8", "9"} << QStringList{"1", "2", "3", "4"} << QStringList{"7", "8", "9"};
        QTest::newRow("a gap, with one that came live meanwhile")
            << QStringList{"7", "8", "9"} << QStringList{"1", "2", "10"} << QStringList{"7", "8", "9", "10"};
        QTest::newRow("empty page keeps what is held") << QStringList{} << QStringList{"3"} << QStringList{"3"};
    }
    // Each record's time is its id times 1000, for example "7" becomes 7000. That way the ids
    // order the records by time.
    void pageMerge()
    {
        QFETCH(QStringList, page);
        QFETCH(QStringList, held);
        QFETCH(QStringList, merged);
        const auto records = [](const QStringList &ids, const QString &tag) {
            QList<QJsonObject> out;
            for (const QString &id : ids)
                out << msg(id, "peer", tag + id, {{"time", id.toDouble() * 1000}});
            return out;
        };
        const QList<QJsonObject> out = cl::mergePage(records(page, "p"), records(held, "h"));
        QCOMPARE(idsOf(out), merged);
        // The page's copy stands (it may carry a newer status).
        for (const QJsonObject &m : out)
            if (page.contains(message_kinds::idOf(m)))
                QCOMPARE(m.value("text").toString(), "p" + message_kinds::idOf(m));
        // An older page goes above, without what is held already.
        QCOMPARE(idsOf(cl::prependPage(records({"1", "2", "3"}, "o"), records({"3", "4"}, "h"))),
                 (QStringList{"1", "2", "3", "4"}));
        // A page path asks for at most 100 records. With a second argument, before= names the
        // record the page must come before.
        QCOMPARE(cl::pagePath("/messages/a/b"), QStringLiteral("/messages/a/b?limit=100"));
        QCOMPARE(cl::pagePath("/messages/a/b", "m7"), QStringLiteral("/messages/a/b?limit=100&before=m7"));
    }

    // My own record (an acknowledgement or an echo) takes its pending bubble's place,
    // whatever came after it; a record already there changes nothing.
    void ownRecord_data()
    {
        // Each row gives the list before, the cid and id of my arriving record, and the expected
        // list after. An empty "after" means withOwnRecord reports no change.
        QTest::addColumn<QStringList>("before"); // ids; "pending-c" is the bubble of cid "c"
        QTest::addColumn<QString>("cid");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("after"); // empty: unchanged
        // Each row sets up one case. The record takes the pending bubble's place. If the record is
        // already further down, the bubble is simply removed. If the record is already known,
        // nothing changes. If its cid matches no pending bubble, it is appended.
        QTest::newRow("in the pending place")
            << QStringList{"1", "pending-c", "2"} << "c" << "9" << QStringList{"1", "9", "2"};
        QTest::newRow("echo came first: the bubble goes")
            << QStringList{"1", "pending-c", "9"} << "c" << "9" << QStringList{"1", "9"};
        QTest::newRow("a later echo changes nothing") << QStringList{"1", "9"} << "c" << "9" << QStringList{};
        QTest::newRow("without a cid, known") << QStringList{"1", "9"} << "" << "9" << QStringList{};
        QTest::newRow("another device's message is appended")
            << QStringList{"1", "pending-c"} << "d" << "9" << QStringList{"1", "pending-c", "9"};
    }
    // Every row's records are built as mine. Keys that start with "pending-" also get a cid and a
    // pending send state, so they act as unconfirmed bubbles.
    void ownRecord()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, cid);
        QFETCH(QString, id);
        QFETCH(QStringList, after);
        QList<QJsonObject> list;
        for (const QString &key : before) {
            QJsonObject m = msg(key, "me", key);
            // "pending-" is eight characters long, so mid(8) keeps only the cid, for example
            // "pending-c" gives "c".
            if (key.startsWith("pending-")) {
                m.insert("cid", key.mid(8));
                m.insert("sendState", "pending");
            }
            list << m;
        }
        QJsonObject record = msg(id, "me", "stored");
        if (!cid.isEmpty())
            record.insert("cid", cid);
        const auto out = cl::withOwnRecord(list, record);
        // An empty result stands for "unchanged", so the returned value must be empty and there is
        // no list to compare.
        if (after.isEmpty()) {
            QVERIFY(!out);
            return;
        }
        QVERIFY(out);
        QCOMPARE(idsOf(*out), after);
    }

    // The stored record 9 carries cid "c", so the live pending bubble with that cid is dropped in
    // the merge. Pending "d" has no stored match, so it is kept after the history.
    void historyHoldsAPendingMessage()
    {
        QJsonObject stored = msg("9", "me", "hi");
        stored.insert("cid", "c");
        QJsonObject pending = msg("pending-c", "me", "hi");
        pending.insert("cid", "c");
        pending.insert("sendState", "pending");
        QJsonObject other = msg("pending-d", "me", "later");
        other.insert("cid", "d");
        other.insert("sendState", "pending");
        QCOMPARE(idsOf(cl::mergeHistory({msg("1", "peer", "x"), stored}, {pending, other})),
                 (QStringList{"1", "9", "pending-d"}));
    }

    // A history loaded again after a reconnection, merged into what is shown. "p:<cid>" is a
    // message shown before the server confirmed it (no id yet, only its client id).
    void catchUp_data()
    {
        // A spec "p:<cid>" is a pending record with no id, and "2=c1" is record 2 carrying cid c1.
        // The history's records come first. Shown records newer than the history follow, and so do
        // older shown records that the history no longer covers. Pending records follow unless the
        // history already holds their cid.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("missed messages come in order, once")
            << QStringList{"1", "2"} << QStringList{"1", "2", "3", "4"} << QStringList{"1", "2", "3", "4"};
        QTest::newRow("a live message after the reply stays last")
            << QStringList{"1", "2", "9"} << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3", "9"};
        QTest::newRow("older pages stay ahead of a latest page")
            << QStringList{"1", "2", "3", "4"} << QStringList{"3", "4", "5"} << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("more missed than a page holds: the older ones stay ahead")
            << QStringList{"1", "2"} << QStringList{"7", "8"} << QStringList{"1", "2", "7", "8"};
        QTest::newRow("a pending message the history confirms is replaced")
            << QStringList{"1", "p:c1"} << QStringList{"1", "2=c1"} << QStringList{"1", "2"};
        QTest::newRow("a pending message still unconfirmed follows")
            << QStringList{"1", "p:c1"} << QStringList{"1", "2"} << QStringList{"1", "2", "p:c1"};
        QTest::newRow("nothing shown") << QStringList{} << QStringList{"1"} << QStringList{"1"};
        QTest::newRow("only pending shown") << QStringList{"p:c1"} << QStringList{"1"} << QStringList{"1", "p:c1"};
    }
    // A spec is turned into a record. "p:" specs get only a cid, and the others are split at "="
    // into an id and an optional cid. Every record is tagged with the list it came from.
    void catchUp()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, history);
        QFETCH(QStringList, merged);
        const auto make = [](const QString &spec, const QString &text) {
            if (spec.startsWith("p:"))
                return QJsonObject{{"cid", spec.mid(2)}, {"from", "me"}, {"text", text}};
            const QStringList parts = spec.split('=');
            QJsonObject m = msg(parts.first(), "peer", text);
            if (parts.size() > 1)
                m.insert("cid", parts.at(1));
            return m;
        };
        QList<QJsonObject> s, h;
        for (const QString &spec : shown)
            s << make(spec, "shown");
        for (const QString &spec : history)
            h << make(spec, "history");
        const QList<QJsonObject> out = cl::caughtUp(s, h);
        QStringList keys;
        // A record with no id is keyed by "p:" plus its cid, so pending records can be compared in
        // the same list as the others.
        for (const QJsonObject &m : out)
            keys << (m.contains("id") ? message_kinds::idOf(m) : "p:" + m.value("cid").toString());
        QCOMPARE(keys, merged);
        // The history's copy wins (a newer status, a deletion).
        for (const QJsonObject &m : out)
            if (m.contains("id") && history.join(',').contains(message_kinds::idOf(m)))
                QCOMPARE(m.value("text").toString(), QStringLiteral("history"));
    }

    // A text longer than the contract allows is cut with "…" before anything lays it out.
    void boundedTexts_data()
    {
        // Each row gives the text, its expected length after bounding, and whether it should end
        // with "…". The half-million text shrinks to exactly kMaxShownText code units, ellipsis
        // included.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "hello" << 5 << false;
        QTest::newRow("at the limit") << QString(cl::kMaxShownText, 'a') << cl::kMaxShownText << false;
        QTest::newRow("half a million") << QString(500000, 'a') << cl::kMaxShownText << true;
        // An emoji across the cut is not split into half a pair.
        QTest::newRow("a surrogate pair at the cut")
            << QString(cl::kMaxShownText - 2, 'a') + QStringLiteral("\U0001F600\U0001F600") << cl::kMaxShownText - 1 << true;
    }
    // Checks the bounded text's length, its ellipsis, and that it never ends on half a surrogate
    // pair. It then checks that historyOf, parsing a raw history body, applies the same bound, and
    // that a text that is not a string, such as 5, is left as it is.
    void boundedTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(bool, cut);
        const QJsonObject m = cl::boundedMessage(msg("1", "peer", text));
        const QString shown = m.value("text").toString();
        QCOMPARE(shown.size(), length);
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        QVERIFY(!shown.at(shown.size() - 1).isHighSurrogate());
        // The body is built by joining strings, which works only because these test texts contain
        // no quote or backslash.
        const QByteArray body = "[{\"id\":\"1\",\"text\":\"" + text.toUtf8() + "\"}]";
        QCOMPARE(cl::historyOf(body).first().value("text").toString().size(), length);
        QCOMPARE(cl::boundedMessage(QJsonObject{{"id", "2"}, {"text", 5}}).value("text").toInt(), 5);
    }

    // Media holds images and videos. Docs holds documents, including one with no display name.
    // Both lists run newest first, which is the reverse of list order. Links are read from plain
    // texts: later messages come first, and within a message the later link comes first.
    void gallery_data()
    {
        QTest::addColumn<QList<QJsonObject>>("messages");
        QTest::addColumn<QStringList>("media");
        QTest::addColumn<QStringList>("docs");
        QTest::addColumn<QStringList>("links");
        const QString img = "[img]" + QString(43, 'a') + ".jpg";
        const QString vid = "[vid]" + QString(43, 'b') + ".mp4";
        const QString doc = "[doc]" + QString(43, 'c') + ".pdf|Plan.pdf|10";
        QTest::newRow("each tab newest first")
            << QList<QJsonObject>{msg("1", "me", img), msg("2", "me", doc), msg("3", "me", vid),
                                  msg("4", "me", "[doc]" + QString(43, 'd') + ".txt")}
            << QStringList{"3", "1"} << QStringList{"4", "2"} << QStringList{};
        // A trailing "." stays part of the second link, while a space ends the first.
        QTest::newRow("two links in one message, second first")
            << QList<QJsonObject>{msg("1", "me", "see http://a.example/x and https://b.example/y?q=1."),
                                  msg("2", "me", "then https://c.example")}
            << QStringList{} << QStringList{}
            << QStringList{"https://c.example", "https://b.example/y?q=1.", "http://a.example/x"};
        // Texts that start with a bracket, including a once-view image, add no links.
        QTest::newRow("a bracket text with a link adds none")
            << QList<QJsonObject>{msg("1", "me", "[note] https://x.example"), msg("2", "me", "[once][img]x")}
            << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("deleted messages are in no tab")
            << QList<QJsonObject>{msg("1", "me", img, {{"deleted", 1}}), msg("2", "me", "https://d.example", {{"deleted", 1}})}
            << QStringList{} << QStringList{} << QStringList{};
        // A no-break space ends a link just as an ordinary space does.
        QTest::newRow("a unicode blank ends a link")
            << QList<QJsonObject>{msg("1", "me", QStringLiteral("https://e.example\u00A0next"))} << QStringList{}
            << QStringList{} << QStringList{"https://e.example"};
    }
    // sortGallery returns media and docs as lists of records, compared by id, and links as a list
    // of strings.
    void gallery()
    {
        QFETCH(QList<QJsonObject>, messages);
        QFETCH(QStringList, media);
        QFETCH(QStringList, docs);
        QFETCH(QStringList, links);
        const cl::Gallery g = cl::sortGallery(messages);
        QCOMPARE(idsOf(g.media), media);
        QCOMPARE(idsOf(g.docs), docs);
        QCOMPARE(g.links, links);
    }

    // The key is computed from wallpaperKeyOfChat or wallpaperKeyOfGroup while the rows are built.
    // A profile prefix goes in front of the pref key but after "wp_" in the file name. The file
    // name ends with the number passed in, here 77.
    void wallpaperNames_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("pref");
        QTest::addColumn<QString>("file");
        QTest::newRow("no profile") << "" << cl::wallpaperKeyOfChat("4915") << "wp_c_4915" << "wp_c_4915_77.png";
        QTest::newRow("profile work") << "work" << cl::wallpaperKeyOfChat("4915") << "work_wp_c_4915"
                                      << "wp_work_c_4915_77.png";
        // Dots, slashes, spaces and the backslash are removed, so "../g 1\\x" becomes "g1x", and
        // the "../" cannot climb out of the folder.
        QTest::newRow("a group id is kept to safe characters")
            << "" << cl::wallpaperKeyOfGroup("../g 1\\x") << "wp_g_g1x" << "wp_g_g1x_77.png";
        // A phone comes from the server too: no path of its own reaches the file name.
        QTest::newRow("a phone is kept to safe characters")
            << "" << cl::wallpaperKeyOfChat("../../49 15/x") << "wp_c_4915x" << "wp_c_4915x_77.png";
    }
    // Store::profilePrefix is shared global state. It is set for this row and cleared afterwards,
    // so no later row or test sees it.
    void wallpaperNames()
    {
        QFETCH(QString, profile);
        QFETCH(QString, key);
        QFETCH(QString, pref);
        QFETCH(QString, file);
        Store::profilePrefix = profile;
        QCOMPARE(cl::wallpaperPrefKey(key), pref);
        QCOMPARE(cl::wallpaperFileName(key, 77), file);
        Store::profilePrefix.clear();
    }
};

// The logic under test needs no windows, so a GUI-less main is enough to run it.
QTEST_GUILESS_MAIN(TestConversationLogic)
#include "tst_conversation_logic.moc"

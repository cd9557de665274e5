// The home screen's pure decisions: list rows from the server's JSON, sort, filters, chip
// counts, badges and times; message previews; the member picker's candidates and result;
// broadcast recipients, refusals and closing texts; starred titles and dates.
#include "home/broadcast_logic.h"
#include "home/chat_list_logic.h"
#include "home/contact_picker_logic.h"
#include "core/i18n.h"
#include "widgets/message_bubble.h"
#include "home/starred_logic.h"

#include <QDateTime>
#include <limits>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QSignalSpy>

using namespace chat_list;

namespace {

QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds an instant from wall-clock fields in the machine's local zone. The time and date cases
// pair it with texts such as 09:07, so they expect the formatters to read local time and pass in
// any zone.
qint64 localMs(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
}

// A list of three chats and two groups used by the filter and count cases.
QList<ChatListItem> sampleItems()
{
    // Chat times 5000, 3000 and 1000 with unread 150, 0 and 2. The third chat's null last message
    // still parses as a row.
    const auto chats = parseChats(R"([
        {"phone":"911","name":"Asha","lastMessage":"hi","time":5000,"unread":150,"online":true},
        {"phone":"912","name":"Bala","lastMessage":"ok","time":3000,"unread":0},
        {"phone":"913","name":"Chen","lastMessage":null,"time":1000,"unread":2}
    ])");
    // Group times 4000 and 2000 fall between the chat times, so the merged list must interleave
    // the two kinds. The second group has no lastMessage key at all.
    const auto groups = parseGroups(R"([
        {"id":"g1","name":"Family","lastMessage":"","time":4000,"unread":0,"memberCount":5},
        {"id":"g2","name":"Work","time":2000,"unread":3,"memberCount":12}
    ])");
    // The other cases rely on these numbers. The sorted order is 911, g1, 912, g2, 913. The unread
    // total is 150 + 2 + 3 = 155.
    return allItems(*chats, *groups);
}

} // namespace

// Registers Filter with the meta-type system so it can be a QTest data column and be read back
// through QFETCH.
Q_DECLARE_METATYPE(chat_list::Filter)

class HomeLogicTest : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate test locations, so anything the code under test
    // stores stays out of the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // JSON typing: only true is online, absent numbers are 0, null texts are empty.
    void chatSummaryTyping_data()
    {
        // The rows expect that a number field is kept only when it is an integer-valued JSON
        // number of magnitude at most 2^53. Anything else reads as 0.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("online");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("last");
        QTest::newRow("full")
            << QByteArray(
                   R"({"phone":"91","name":"A","lastMessage":"x","time":1734000000000,"unread":4,"online":true})")
            << true << qint64(1734000000000) << qint64(4) << "x";
        // Only the JSON boolean true counts as online. The number 1 and the string "true" both
        // read as false.
        QTest::newRow("online 1") << QByteArray(R"({"phone":"91","name":"A","online":1})") << false
                                  << qint64(0) << qint64(0) << "";
        QTest::newRow("online text") << QByteArray(R"({"phone":"91","name":"A","online":"true"})") << false
                                     << qint64(0) << qint64(0) << "";
        QTest::newRow("null last") << QByteArray(
                                          R"({"phone":"91","name":"A","lastMessage":null,"unread":null})")
                                   << false << qint64(0) << qint64(0) << "";
        // A fractional unread of 1.5 and a time given as the string "5" both fall back to 0 rather
        // than being rounded or parsed.
        QTest::newRow("fraction unread") << QByteArray(R"({"phone":"91","name":"A","unread":1.5,"time":"5"})")
                                         << false << qint64(0) << qint64(0) << "";
        // The row has no name, yet it still parses because only the phone is required. Values of
        // magnitude 1e300 are out of range and become 0.
        QTest::newRow("huge numbers") << QByteArray(R"({"phone":"91","unread":1e300,"time":-1e300})") << false
                                      << qint64(0) << qint64(0) << "";
        // JSON numbers arrive as doubles. 9223372036854775807 rounds to 2^63, and 9007199254740994
        // is 2^53 + 2. Both exceed 2^53, so both are rejected.
        QTest::newRow("beyond 2^53") << QByteArray(R"({"phone":"91","unread":9223372036854775807,"time":9007199254740994})")
                                     << false << qint64(0) << qint64(0) << "";
        // 2^53 itself is the largest value accepted. A negative time of -5 is kept, so the sign
        // alone does not reject a value.
        QTest::newRow("largest exact") << QByteArray(R"({"phone":"91","unread":9007199254740992,"time":-5})") << false
                                       << qint64(-5) << qint64(9007199254740992) << "";
    }
    void chatSummaryTyping()
    {
        QFETCH(QByteArray, element);
        // Wraps the single element in brackets so that it forms a list reply like the server's.
        const auto list = parseChats("[" + element + "]");
        // parseChats returns an empty optional for a reply that is not a list. A one-element list
        // must therefore yield a value.
        QVERIFY(list);
        QCOMPARE(list->size(), 1);
        QFETCH(bool, online);
        QFETCH(qint64, time);
        QFETCH(qint64, unread);
        QFETCH(QString, last);
        QCOMPARE(list->first().online, online);
        QCOMPARE(list->first().time, time);
        QCOMPARE(list->first().unread, unread);
        QCOMPARE(list->first().lastMessage, last);
    }

    void listReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: not a list
        QTest::newRow("object") << QByteArray(R"({"error":"x"})") << -1;
        QTest::newRow("garbage") << QByteArray("<html>") << -1;
        QTest::newRow("empty") << QByteArray("[]") << 0;
        // Numbers, strings and objects without a phone are skipped silently, not treated as
        // errors, so only the last element survives.
        QTest::newRow("skips non-objects and phoneless")
            << QByteArray(R"([1,"a",{"name":"x"},{"phone":"91","name":"A"}])") << 1;
        // A numeric phone is kept here. registeredPhone, by contrast, rejects a numeric phone.
        QTest::newRow("numeric phone kept as text") << QByteArray(R"([{"phone":919876,"name":"A"}])") << 1;
    }
    void listReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        const auto list = parseChats(body);
        // A count of -1 in the data marks replies that must produce no list at all, as opposed to
        // an empty list.
        QCOMPARE(list.has_value(), count >= 0);
        if (list)
            QCOMPARE(int(list->size()), count);
    }

    void groupRows_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("subline");
        // The group subline joins the member count and the last message with a middle dot.
        QTest::newRow("with message")
            << QByteArray(R"({"id":"g1","name":"F","lastMessage":"Asha: hi","memberCount":4})")
            << "4 members · Asha: hi";
        // An empty, missing or null last message is replaced by "Group created". A missing
        // memberCount reads as 0.
        QTest::newRow("empty message")
            << QByteArray(R"({"id":"g1","name":"F","lastMessage":"","memberCount":3})")
            << "3 members · Group created";
        QTest::newRow("missing message")
            << QByteArray(R"({"id":"g1","name":"F","memberCount":3})") << "3 members · Group created";
        QTest::newRow("null message, no count")
            << QByteArray(R"({"id":"g1","name":"F","lastMessage":null})") << "0 members · Group created";
    }
    void groupRows()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, subline);
        const auto groups = parseGroups("[" + element + "]");
        QVERIFY(groups);
        const auto items = allItems({}, *groups);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().kind, ItemKind::Group);
        // Keys are prefixed "g:" for groups and "c:" for chats. Favourites are matched by these
        // keys, so a chat and a group with the same id cannot collide.
        QCOMPARE(items.first().key, QStringLiteral("g:g1"));
        QCOMPARE(items.first().subline(), subline);
    }

    void chatRowKeepsRawLastLine()
    {
        // The raw tagged text is kept in subline. Turning the tag into a preview happens only in
        // sublineShown, as the unconfirmed case shows.
        const auto chats = parseChats(R"([{"phone":"91","name":"A","lastMessage":"[img]x.jpg"}])");
        const auto items = allItems(*chats, {});
        QCOMPARE(items.first().key, QStringLiteral("c:91"));
        QCOMPARE(items.first().subline(), QStringLiteral("[img]x.jpg"));
    }

    void sortedNewestFirst()
    {
        QStringList order;
        for (const auto &item : sampleItems())
            order << item.id;
        // Rows are ordered by time, newest first, regardless of kind: 5000, 4000, 3000, 2000,
        // 1000.
        QCOMPARE(order, (QStringList{"911", "g1", "912", "g2", "913"}));
    }

    // My latest message the server has not confirmed stands for a row's last message when
    // it is newer: a clock while it is on its way, "Not sent" once it failed.
    void unconfirmedStandsForTheLastMessage()
    {
        // Of the four entries, the 913 entry at 6000 is newer than its row's 1000. The g2 entry at
        // 7000 is newer and failed. The 911 entry at 100 is older than its row's 5000 and so is
        // ignored. The 999 entry has no row.
        const QList<Unconfirmed> mine{
            {QStringLiteral("913"), false, QStringLiteral("[img]a.jpg"), 6000, false},
            {QStringLiteral("g2"), true, QStringLiteral("see you"), 7000, true},
            {QStringLiteral("911"), false, QStringLiteral("older than the row"), 100, false},
            {QStringLiteral("999"), false, QStringLiteral("no row yet"), 9000, false},
        };
        const auto items = withUnconfirmed(sampleItems(), mine);
        QStringList order;
        for (const auto &item : items)
            order << item.id;
        // Each replaced row takes the unconfirmed time, so g2 (7000) and 913 (6000) move to the
        // top. The entry for 999 adds no row.
        QCOMPARE(order, (QStringList{"g2", "913", "911", "g1", "912"}));
        // A failed group message keeps the member-count prefix and puts "Not sent" before the
        // text.
        QCOMPARE(items.at(0).sublineShown(), QStringLiteral("12 members · Not sent · see you"));
        QCOMPARE(items.at(0).sendState, QStringLiteral("failed"));
        // A message still on its way gets a clock mark and its tag turned into a preview.
        QCOMPARE(items.at(1).sublineShown(), QStringLiteral("🕓 📷 Photo"));
        QCOMPARE(items.at(2).sublineShown(), QStringLiteral("hi"));
        // A row whose unconfirmed entry is older keeps its server text and an empty send state.
        QVERIFY(items.at(2).sendState.isEmpty());
        // Converting the row to a record and back must reproduce the row, including the
        // unconfirmed text and state.
        QCOMPARE(ChatListItem::fromRecord(items.at(1).toRecord(false)), items.at(1));
    }

    void filters_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("favourites");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all") << Filter::All << QStringList{} << QStringList{"911", "g1", "912", "g2", "913"};
        QTest::newRow("unread") << Filter::Unread << QStringList{} << QStringList{"911", "g2", "913"};
        QTest::newRow("groups") << Filter::Groups << QStringList{} << QStringList{"g1", "g2"};
        // The Fav filter matches by key and ignores c:999, which has no row. Results follow the
        // list's time order, g1 before 912, not the order in which favourites are given.
        QTest::newRow("fav chat and group, stale key")
            << Filter::Fav << QStringList{"c:912", "g:g1", "c:999"} << QStringList{"g1", "912"};
        QTest::newRow("fav none") << Filter::Fav << QStringList{} << QStringList{};
    }
    void filters()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, favourites);
        QFETCH(QStringList, ids);
        QStringList got;
        // The favourites are passed as a set, so duplicates and order in the data carry no
        // meaning.
        for (const auto &item :
             filtered(sampleItems(), filter, QSet<QString>(favourites.begin(), favourites.end())))
            got << item.id;
        QCOMPARE(got, ids);
    }

    void chipCountsOverAllRows()
    {
        // The unread chip sums message counts, 150 + 2 + 3 = 155, rather than counting the three
        // unread rows. Fav counts only favourites that have a row.
        const QSet<QString> favs{"c:912", "g:g1", "c:999"}; // c:999 is stale: not counted
        const auto counts = chipCounts(sampleItems(), favs);
        QCOMPARE(counts.unread, qint64(155));
        QCOMPARE(counts.fav, qint64(2));
        QCOMPARE(counts.groups, qint64(2));
        // The All chip never shows a count. A count of zero, as in the default ChipCounts, gives
        // empty text rather than "0".
        QCOMPARE(chipCountText(Filter::All, counts), QString());
        QCOMPARE(chipCountText(Filter::Unread, counts), QStringLiteral("155"));
        QCOMPARE(chipCountText(Filter::Fav, ChipCounts{}), QString());
        QCOMPARE(chipLabel(Filter::Fav), QStringLiteral("Favourites"));
    }

    // Counts from the server add without wrapping: 1,100 rows at the largest exact count
    // exceed what a 64-bit sum holds; negative counts add nothing.
    void unreadSumSaturates()
    {
        // 2^63 / 2^53 = 1024, so 1,100 rows of 2^53 each pass the 64-bit limit. The sum must stop
        // at the maximum instead of wrapping negative.
        QList<ChatSummary> chats;
        for (int i = 0; i < 1100; ++i) {
            ChatSummary c;
            c.phone = QString::number(9100 + i);
            c.unread = 9007199254740992;
            chats.append(c);
        }
        ChatSummary negative;
        negative.phone = QStringLiteral("1");
        negative.unread = -9007199254740992;
        // The negative count is appended after the total has already reached the maximum. The sum
        // stays there, so negatives neither add nor subtract.
        chats.append(negative);
        const auto counts = chipCounts(chat_list::allItems(chats, {}), {});
        QCOMPARE(counts.unread, std::numeric_limits<qint64>::max());

        chats = {negative};
        // A negative count alone gives 0, not a negative total.
        QCOMPARE(chipCounts(chat_list::allItems(chats, {}), {}).unread, qint64(0));
    }

    void emptyTexts_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << Filter::All << "No chats yet. Tap the button below to start one";
        QTest::newRow("unread") << Filter::Unread << "No unread messages";
        QTest::newRow("fav") << Filter::Fav << "No favourites yet. Long-press a chat to add it";
        QTest::newRow("groups") << Filter::Groups << "No groups yet. Use the menu above to create one";
    }
    void emptyTexts()
    {
        QFETCH(Filter, filter);
        QFETCH(QString, text);
        QCOMPARE(emptyText(filter), text);
        // Each filter survives the trip through its text key and back.
        QCOMPARE(filterFromKey(filterKey(filter)), std::optional<Filter>(filter));
    }

    void badge_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("one") << qint64(1) << "1";
        QTest::newRow("99") << qint64(99) << "99";
        // The badge shows exact counts up to 99. From 100 it shows "99+".
        QTest::newRow("100") << qint64(100) << "99+";
        QTest::newRow("150") << qint64(150) << "99+";
    }
    void badge()
    {
        QFETCH(qint64, unread);
        QFETCH(QString, badge);
        QCOMPARE(unreadBadge(unread), badge);
    }

    void timeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << localMs(2025, 3, 5, 9, 7) << "09:07";
        QTest::newRow("evening") << localMs(2024, 12, 31, 23, 59) << "23:59";
        QTest::newRow("midnight") << localMs(2025, 1, 1, 0, 0) << "00:00";
        // A time of 0 stands for a row with no message and formats as empty text. Other times give
        // zero-padded 24-hour HH:mm.
        QTest::newRow("no message") << qint64(0) << "";
    }
    void timeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(fmt(ms), text);
    }

    void previews_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("plain") << "see you at 5"
                               << "see you at 5";
        // A bracketed word that is not a known tag is left as plain text.
        QTest::newRow("plain bracket") << "[note] hi"
                                       << "[note] hi";
        // The system tag is stripped and the rest shown as is.
        QTest::newRow("system") << "[sys]Asha added Bala"
                                << "Asha added Bala";
        QTest::newRow("sticker") << "[stk]s1.webp"
                                 << "🏷 Sticker";
        // A document shows the second pipe-separated field as its name. With a single field it
        // falls back to "Document".
        QTest::newRow("doc three fields") << "[doc]a.pdf|Report.pdf|1200"
                                          << "📄 Report.pdf";
        QTest::newRow("doc one field") << "[doc]a.pdf"
                                       << "📄 Document";
        QTest::newRow("once photo") << "[once][img]x.jpg"
                                    << "🔒 One-time photo";
        QTest::newRow("once video") << "[once][vid]x.mp4"
                                    << "🔒 One-time video";
        QTest::newRow("once audio") << "[once][aud]x.m4a"
                                    << "🔒 One-time voice message";
        // Under the one-time tag, anything other than an image or video tag counts as a voice
        // message.
        QTest::newRow("once other") << "[once]zzz"
                                    << "🔒 One-time voice message";
        QTest::newRow("photo") << "[img]x.jpg"
                               << "📷 Photo";
        QTest::newRow("audio") << "[aud]x.m4a"
                               << "🎤 Voice message";
        QTest::newRow("video") << "[vid]x.mp4"
                               << "🎬 Video";
        QTest::newRow("location") << "[loc]12.9,77.5|Home"
                                  << "📍 Location";
    }
    void previews()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(message_bubble::previewOf(text), preview);
    }

    void candidates_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QStringList>("phones");
        const QByteArray chats = R"([{"phone":"913","name":"chen"},{"phone":"911","name":"Asha"},
                                      {"phone":"900","name":"Me"},{"phone":"912","name":"Bala"}])";
        // A refused contacts permission is modelled by passing no chat reply. The owner's number,
        // 900, is dropped from the chats.
        QTest::newRow("sorted, me dropped")
            << true << chats << QStringList{} << QStringList{"911", "912", "913", "920"};
        QTest::newRow("exclusions") << true << chats << QStringList{"912", "920"}
                                    << QStringList{"911", "913"};
        QTest::newRow("refused: contacts only")
            << false << chats << QStringList{} << QStringList{"911", "920"};
        // A reply that is not a list contributes no chats. Only the phone contact 920 remains, and
        // the excluded 911 entry from contacts is dropped as well.
        QTest::newRow("not a list") << true << QByteArray(R"({"error":"x"})") << QStringList{"911"}
                                    << QStringList{"920"};
    }
    void candidates()
    {
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, exclude);
        QFETCH(QStringList, phones);
        // A phone contact already among the chats is not offered twice.
        const QList<PhoneContact> contacts{{"Zed", "920"}, {"Asha again", "911"}};
        const auto list =
            contact_picker::buildCandidates(ok ? std::optional(body) : std::nullopt, contacts,
                                            QSet<QString>(exclude.begin(), exclude.end()), "900");
        QStringList got;
        for (const auto &c : list)
            got << c.phone;
        QCOMPARE(got, phones);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("phones");
        // A whitespace-only query keeps every candidate in its given order.
        QTest::newRow("empty") << "  " << QStringList{"919876543210", "966501234567", "447700900123"};
        // The query is trimmed and matched against names without regard to case.
        QTest::newRow("name any case") << " aSH " << QStringList{"919876543210"};
        // Digits match anywhere inside a phone, not only at its start.
        QTest::newRow("middle digits") << "5012" << QStringList{"966501234567"};
        QTest::newRow("none") << "zz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, phones);
        const QList<contact_picker::Candidate> all{
            {"919876543210", "Asha", {}}, {"966501234567", "Omar", {}}, {"447700900123", "Pat", {}}};
        QStringList got;
        for (const auto &c : contact_picker::filterCandidates(all, query))
            got << c.phone;
        QCOMPARE(got, phones);
        QCOMPARE(contact_picker::emptyText(false), QStringLiteral("No earlier chats. Type numbers below"));
        QCOMPARE(contact_picker::emptyText(true), QStringLiteral("No match"));
    }

    void pickerResult_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("nothing") << QStringList{} << "" << QStringList{};
        // Typed text is split on commas and trimmed, a leading + is removed, and empty pieces are
        // dropped.
        QTest::newRow("typed cleaned") << QStringList{} << " +919876543210, ,966501234567 "
                                       << QStringList{"919876543210", "966501234567"};
        // Typed numbers come after the checked ones. A typed number that is already checked, 912,
        // is not repeated.
        QTest::newRow("typed also checked")
            << QStringList{"911", "912"} << "912,+913" << QStringList{"911", "912", "913"};
        QTest::newRow("initial kept first") << QStringList{"999", "911"} << "" << QStringList{"999", "911"};
        // The merge does no validation, so non-digit text passes through as a number.
        QTest::newRow("not validated") << QStringList{} << "abc" << QStringList{"abc"};
    }
    void pickerResult()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, typed);
        QFETCH(QStringList, result);
        QCOMPARE(contact_picker::mergeResult(selected, typed), result);
    }

    // Trace: [a]; adding c gives [a, c]; adding b gives [a, c, b]; adding c again changes nothing.
    // Removing a gives [c, b], and adding a again appends it: [c, b, a].
    void pickerSelectionOrder()
    {
        QStringList selected{"a"};
        contact_picker::select(selected, "c", true);
        contact_picker::select(selected, "b", true);
        contact_picker::select(selected, "c", true);
        contact_picker::select(selected, "a", false);
        contact_picker::select(selected, "a", true);
        QCOMPARE(selected, (QStringList{"c", "b", "a"}));
    }

    void recipients_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        // Commas, newlines, semicolons and spaces all separate numbers.
        QTest::newRow("separators") << "911,912\n913;914 915"
                                    << QStringList{"911", "912", "913", "914", "915"};
        QTest::newRow("runs of separators") << " ,;\n911 ,\n, 912;;" << QStringList{"911", "912"};
        // Because a blank separates, a spaced-out number splits into three numbers.
        QTest::newRow("blanks split a number") << "+91 98765 43210" << QStringList{"91", "98765", "43210"};
        // Inside a number, + and dashes are removed, so a dashed number stays whole.
        QTest::newRow("dashes kept together") << "+91-98765-43210" << QStringList{"919876543210"};
        // The owner's number 900 is dropped in every written form, including "+9-0-0" once
        // cleaned. The split-off "91" survives.
        QTest::newRow("own number dropped") << "+91 900, 900, +9-0-0, 911" << QStringList{"91", "911"};
        // Repeats are dropped once cleaned, so "+912" matches "912". The first position is kept.
        QTest::newRow("repeats dropped") << "912, 911, +912, 911" << QStringList{"912", "911"};
        // Pieces that contain no digits yield no number, so the result is empty.
        QTest::newRow("letters only") << "abc, -" << QStringList{};
    }
    void recipients()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QCOMPARE(broadcast::parseRecipients(text, "900"), numbers);
    }

    void broadcastRefusals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("refusal");
        // Surrounding whitespace around a real message does not cause a refusal.
        QTest::newRow("ok") << 3 << " hello "
                            << "";
        QTest::newRow("exactly 50") << 50 << "hello"
                                    << "";
        // The limit of 50 is inclusive. 50 passes and 51 is refused.
        QTest::newRow("51") << 51 << "hello"
                            << "Maximum 50 recipients";
        // A message that is only whitespace, or having no recipients, gets the same refusal text.
        QTest::newRow("blank message") << 3 << " \n "
                                       << "Enter at least one number and a message";
        QTest::newRow("nobody") << 0 << "hello"
                                << "Enter at least one number and a message";
    }
    void broadcastRefusals()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        QFETCH(QString, refusal);
        QStringList recipients;
        // Builds distinct twelve-digit numbers so that no repeat removal can shrink the count.
        for (int i = 0; i < count; ++i)
            recipients << QString::number(910000000000LL + i);
        // An empty optional means the broadcast may go ahead. It is compared as empty text.
        QCOMPARE(broadcast::refusal(recipients, message).value_or(QString()), refusal);
    }

    void broadcastTexts()
    {
        // The first argument is the number sent and the second the number not found. "people"
        // appears only when none were missing, and then the number-first form is used even for 1
        // sent.
        QCOMPARE(broadcast::resultText(3, 0), QStringLiteral("Sent to 3 people"));
        QCOMPARE(broadcast::resultText(2, 1), QStringLiteral("Sent to 2. 1 numbers not found on Palvo"));
        QCOMPARE(broadcast::resultText(0, 4), QStringLiteral("Sent to 0. 4 numbers not found on Palvo"));
        QCOMPARE(broadcast::unconfirmedText({}), QString());
        // Each unconfirmed number gets a + and they are joined by ", ". An empty list gives empty
        // text.
        QCOMPARE(broadcast::unconfirmedText({"491", "492"}), QStringLiteral("Not confirmed: +491, +492"));
        // With the language left at English, translating the text returns it unchanged.
        QCOMPARE(i18n::tr(broadcast::unconfirmedText({"491"})), QStringLiteral("Not confirmed: +491"));
        QCOMPARE(broadcast::registeredPhone(R"({"phone":"919876543210","name":"A"})"),
                 std::optional<QString>("919876543210"));
        // A registered phone must be a JSON string. A numeric phone or text that is not JSON gives
        // no value.
        QCOMPARE(broadcast::registeredPhone(R"({"phone":919876543210})"), std::nullopt);
        QCOMPARE(broadcast::registeredPhone("not json"), std::nullopt);
    }

    void starredTitles_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("title");
        // The owner's number shows as "You" whatever senderName says.
        QTest::newRow("mine") << obj(R"({"from":"900","senderName":"Me"})") << "You";
        QTest::newRow("group sender") << obj(R"({"from":"911","senderName":"Asha"})") << "Asha";
        // A null or empty senderName falls back to the sender's number.
        QTest::newRow("no sender name") << obj(R"({"from":"911","senderName":null})") << "911";
        QTest::newRow("empty sender name") << obj(R"({"from":"911","senderName":""})") << "911";
    }
    void starredTitles()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, title);
        QCOMPARE(starred::titleOf(record, "900"), title);
    }

    void starredDates_data()
    {
        QTest::addColumn<QJsonValue>("time");
        QTest::addColumn<QString>("date");
        // Day and month are not padded, the year has four digits, and a newline separates the date
        // from a zero-padded time.
        QTest::newRow("5 March 09:07") << QJsonValue(double(localMs(2025, 3, 5, 9, 7))) << "5/3/2025\n09:07";
        QTest::newRow("31 Dec 23:59")
            << QJsonValue(double(localMs(2024, 12, 31, 23, 59))) << "31/12/2024\n23:59";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("text") << QJsonValue("yesterday") << "";
        // Null, text, magnitudes of 1e300 and values past 2^53 all give an empty date rather than
        // a wrong one.
        QTest::newRow("huge") << QJsonValue(1e300) << "";
        QTest::newRow("-huge") << QJsonValue(-1e300) << "";
        QTest::newRow("beyond 2^53") << QJsonValue(9007199254740994.0) << "";
    }
    void starredDates()
    {
        QFETCH(QJsonValue, time);
        QFETCH(QString, date);
        QJsonObject record{{"id", "m1"}, {"from", "911"}, {"time", time}};
        QCOMPARE(starred::dateOf(record), date);
    }

    // Texts the home screens show translated: each needs a row (or a template) in the table,
    // or it stays English in every language.
    void shownTextsHaveTranslations_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::newRow("chip All") << chipLabel(Filter::All);
        // The member count is a variable part, so this text needs a template row to be translated.
        QTest::newRow("members chosen") << QStringLiteral("3 member(s) chosen");
        // Each tag's preview is produced here so that the exact text the list shows is what gets
        // checked.
        for (const char *text : {"[img]a.jpg", "[stk]s.webp", "[aud]a.m4a", "[vid]v.mp4", "[loc]1,2|Home",
                                 "[once][img]a.jpg", "[once][vid]v.mp4", "[once][aud]a.m4a", "[doc]a.pdf"})
            QTest::newRow(text) << message_bubble::previewOf(QString::fromUtf8(text));
    }
    void shownTextsHaveTranslations()
    {
        QFETCH(QString, shown);
        AppLang::set(QStringLiteral("ar"));
        const QString arabic = i18n::tr(shown);
        // The language goes back to English before the check. A failing check ends the function,
        // and this keeps later cases from running in Arabic.
        AppLang::set(QStringLiteral("en"));
        // A translation equal to the English text means the table has no entry for it.
        QVERIFY2(arabic != shown, qPrintable(shown));
    }

    // The home screen's own words in every language: the group line (the server's text
    // kept as it came), the singular broadcast result and the unread counts read aloud.
    void homeTextsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        // Each language is its own data row, so a failure names the language that lacks texts.
        for (const char *lang : {"ml", "ta", "hi", "ar"})
            QTest::newRow(lang) << QString::fromLatin1(lang);
    }
    void homeTextsInEveryLanguage()
    {
        QFETCH(QString, lang);
        const auto groups = parseGroups(R"([{"id":"g1","name":"Trek","memberCount":7},
                                            {"id":"g2","name":"Work","memberCount":3,"lastMessage":"Asha: ok?"}])");
        const auto items = allItems({}, *groups);
        AppLang::set(lang);
        // Every shown text is read while the language is set. It is reset to English before any
        // check for the same reason as in the translation case.
        const QString empty = items.at(0).sublineShown();
        const QString talked = items.at(1).sublineShown();
        const QString single = i18n::tr(broadcast::resultText(1, 0));
        const QString many = i18n::tr(broadcast::resultText(3, 0));
        ChatListItem unreadOne = items.at(0);
        unreadOne.unread = 1;
        ChatListItem unreadMany = items.at(0);
        unreadMany.unread = 4;
        const QString one = unreadOne.accessibleText();
        const QString four = unreadMany.accessibleText();
        AppLang::set(QStringLiteral("en"));
        // The translated empty-group line drops both English phrases but keeps the count 7.
        QVERIFY2(!empty.contains("members") && !empty.contains("Group created") && empty.contains('7'),
                 qPrintable(empty));
        // The server's last message appears unchanged while the English word "members" is gone.
        QVERIFY2(talked.contains(QStringLiteral("Asha: ok?")) && !talked.contains("members"), qPrintable(talked));
        QVERIFY(!single.contains("Sent") && !single.contains("people") && !single.contains("person"));
        // The singular text must come from its own translation, not from the plural template with
        // # replaced by 1.
        QVERIFY(single != i18n::value(lang, QStringLiteral("Sent to # people")).replace('#', '1'));
        QVERIFY(!many.contains("Sent") && many.contains('3'));
        // Read-aloud texts translate the word "unread" but keep the count, 4.
        QVERIFY2(!one.contains("unread") && !four.contains("unread") && four.contains('4'), qPrintable(four));
    }

    void englishHomeTexts()
    {
        // With one recipient and none missing, the English text uses "person". With failures it
        // uses the number-first form instead.
        QCOMPARE(broadcast::resultText(1, 0), QStringLiteral("Sent to 1 person"));
        QCOMPARE(broadcast::resultText(1, 2), QStringLiteral("Sent to 1. 2 numbers not found on Palvo"));
        const auto groups = parseGroups(R"([{"id":"g1","name":"Trek","memberCount":2}])");
        auto item = allItems({}, *groups).at(0);
        QCOMPARE(item.sublineShown(), QStringLiteral("2 members · Group created"));
        item.unread = 1;
        // The spoken row joins name, shown line and unread count with commas. A time of 0 adds no
        // time, and a count of 1 is singular.
        QCOMPARE(item.accessibleText(), QStringLiteral("Trek, 2 members · Group created, 1 unread message"));
        item.unread = 150;
        // Once the row has a time, its local HH:mm is spoken between the line and the count.
        // Counts above 99 are read in full, not as "99+".
        item.time = QDateTime(QDate(2026, 3, 4), QTime(9, 7)).toMSecsSinceEpoch();
        QCOMPARE(item.accessibleText(), QStringLiteral("Trek, 2 members · Group created, 09:07, 150 unread messages"));
        // A record of the list model reads back as the row it came from.
        const ChatListItem back = ChatListItem::fromRecord(item.toRecord(true));
        QCOMPARE(back.key, item.key);
        QCOMPARE(back.members, item.members);
        QCOMPARE(back.unread, item.unread);
        // noMessage survives the round trip even though a time was set afterwards, so the line
        // still reads "Group created".
        QVERIFY(back.noMessage);
        QCOMPARE(back.sublineShown(), item.sublineShown());
    }

    void starredPreview()
    {
        // A null text previews as empty.
        QCOMPARE(starred::previewOf(obj(R"({"text":null})")), QString());
        // A short document record still takes its name from the second field.
        QCOMPARE(starred::previewOf(obj(R"({"text":"[doc]a|Plan.pdf|9"})")), QStringLiteral("📄 Plan.pdf"));
        // Pads single digits with a leading zero.
        QCOMPARE(starred::two(7), QStringLiteral("07"));
        QCOMPARE(starred::two(12), QStringLiteral("12"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(HomeLogicTest)
#include "home_logic_test.moc"

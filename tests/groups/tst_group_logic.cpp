// The group screens' rules as values: who sees which control and which member menu, the
// detail as the server's answer gives it, the call banner and buttons, a deletion and the
// answers to it, the reply bar's author, and which deletion a selection may offer (the
// last ones by the conversations' shared rules, with a group's messages).
#include "chat/composer.h"
#include "chat/conversation_logic.h"
#include "groups/group_chat_logic.h"
#include "groups/group_info_logic.h"
#include "widgets/record_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using group_info::Detail;
using group_info::Member;
using group_info::MemberAction;

// Registers QList<MemberAction> with the meta-type system so QTest::addColumn and QFETCH can carry
// an expected menu as a data column.
Q_DECLARE_METATYPE(QList<MemberAction>)

namespace cl = conversation_logic;

namespace {

// The signed-in account; the tests pass it as "me", which is what triggers the own-row and "You"
// rules.
const QString kMe = QStringLiteral("4915100000001");
// The creator's number; the server's answer in detailOfTheServersAnswer gives it as a JSON number
// that must come back equal to this text.
const QString kCreator = QStringLiteral("4915100000002");
const QString kOther = QStringLiteral("4915100000003");

// The name is "N" plus the phone's last digit, e.g. "N1" for kMe, so it always differs from the
// number; no photo is set.
Member member(const QString &phone, const QString &role)
{
    return Member{phone, QStringLiteral("N") + phone.right(1), role, std::nullopt};
}

// The keys from extra come first, then id and from always overwrite them. text defaults to "hi
// <id>" only when extra gave none, so msg("1", kMe) has the text "hi 1" that the answers quote in
// the deletion test.
QJsonObject msg(const QString &id, const QString &from, const QJsonObject &extra = {})
{
    QJsonObject m = extra;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("from"), from);
    if (!m.contains(QStringLiteral("text")))
        m.insert(QStringLiteral("text"), QStringLiteral("hi ") + id);
    return m;
}

// The ids come out in list order; the comparisons rely on that order.
QStringList idsOf(const QList<QJsonObject> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.value(QLatin1String("id")).toString();
    return out;
}

/// A delete for everyone as the screen applies it: the changed records put back by id.
QStringList deleteInModel(RecordModel &model, const QString &id)
{
    // afterDelete returns only the records the deletion changes. Upserting them by id leaves every
    // other row where it stood, so row numbers stay valid for the checks that follow.
    const QList<QJsonObject> changed = cl::afterDelete(model.records(), id);
    for (const QJsonObject &m : changed)
        model.upsert(m);
    return idsOf(changed);
}

} // namespace

// Each _data slot fills a table, and QTest runs the slot of the same name without the suffix once
// per row.
class TestGroupLogic : public QObject {
    Q_OBJECT

private slots:
    // Who sees which member menu: only admins, never on their own row, never on the
    // creator's row (also when the creator is a plain member now).
    void memberMenu_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QList<MemberAction>>("menu");
        // The expected menu for every row that must offer no action.
        const QList<MemberAction> none;
        QTest::newRow("admin on a member") << "admin" << kOther << "member"
                                           << QList{MemberAction::Promote, MemberAction::Remove};
        QTest::newRow("admin on an admin") << "admin" << kOther << "admin"
                                           << QList{MemberAction::Demote, MemberAction::Remove};
        QTest::newRow("admin on own row") << "admin" << kMe << "admin" << none;
        QTest::newRow("admin on the creator, an admin") << "admin" << kCreator << "admin" << none;
        QTest::newRow("admin on the creator, a member") << "admin" << kCreator << "member" << none;
        QTest::newRow("member on a member") << "member" << kOther << "member" << none;
        QTest::newRow("member on an admin") << "member" << kOther << "admin" << none;
        // "Admin" with a capital letter is not taken as admin, so the role check is
        // case-sensitive.
        QTest::newRow("unknown role is no admin") << "Admin" << kOther << "member" << none;
    }
    void memberMenu()
    {
        QFETCH(QString, myRole);
        QFETCH(QString, phone);
        QFETCH(QString, role);
        QFETCH(QList<MemberAction>, menu);
        Detail d;
        d.myRole = myRole;
        d.creator = kCreator;
        // The creator is listed as a plain member, so only d.creator marks the creator. The
        // caller's own row carries myRole, so the menu cannot rely on the member list alone to
        // find the caller.
        d.members = {member(kCreator, QStringLiteral("member")), member(kMe, myRole), member(phone, role)};
        QCOMPARE(group_info::memberMenu(d, member(phone, role), kMe), menu);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QList<bool>>("shown"); // camera, remove photo, rename, add, note
        // Only admins get the camera, rename and add controls, and remove photo also needs a
        // photo. Every non-admin, including an empty role, gets the note instead.
        QTest::newRow("admin with photo") << "admin" << true << QList<bool>{true, true, true, true, false};
        QTest::newRow("admin without photo") << "admin" << false << QList<bool>{true, false, true, true, false};
        QTest::newRow("member with photo") << "member" << true << QList<bool>{false, false, false, false, true};
        QTest::newRow("no role") << "" << false << QList<bool>{false, false, false, false, true};
    }
    void controls()
    {
        QFETCH(QString, myRole);
        QFETCH(bool, photo);
        QFETCH(QList<bool>, shown);
        Detail d;
        d.myRole = myRole;
        if (photo)
            d.photo = QStringLiteral("p.png");
        const auto c = group_info::controlsOf(d);
        // The flags are gathered in the same order as the shown column, so a single comparison
        // checks all five.
        QCOMPARE((QList<bool>{c.camera, c.removePhoto, c.rename, c.addMembers, c.adminNote}), shown);
    }

    void detailOfTheServersAnswer()
    {
        // The answer mixes types on purpose: creator and one phone are JSON numbers, name and
        // photo may be null, one member has no phone, and one entry (7) is not an object.
        const QByteArray body = R"({"name":"Team","photo":null,"myRole":"admin","creator":4915100000002,
            "members":[{"phone":"4915100000002","name":"Ann","role":"member","photo":"a.png"},
                       {"phone":4915100000001,"name":null,"role":"admin","photo":""},
                       {"name":"no number"}, 7]})";
        const auto d = group_info::detailOf(body);
        QVERIFY(d);
        QCOMPARE(d->name, QStringLiteral("Team"));
        // A null photo means the group has no photo.
        QVERIFY(!d->photo);
        QVERIFY(d->isAdmin());
        // The numeric creator comes back as the text kCreator.
        QCOMPARE(d->creator, kCreator);
        QCOMPARE(d->members.size(), 2); // the rows without a number are skipped
        QCOMPARE(d->members[0].photo, std::optional<QString>(QStringLiteral("a.png")));
        QCOMPARE(d->members[1].phone, kMe);
        QCOMPARE(d->members[1].name, kMe); // no name: the number
        QVERIFY(!d->members[1].photo);     // "" is no photo
        // memberPhones holds exactly the two parsed numbers, so the skipped rows add nothing.
        QCOMPARE(d->memberPhones(), (QSet<QString>{kMe, kCreator}));
        // The caller's row is titled with its number plus " (You)". Tapping it opens no contact,
        // while another member's row does.
        QCOMPARE(group_info::titleOf(d->members[1], kMe), kMe + QStringLiteral(" (You)"));
        QVERIFY(!group_info::opensContact(d->members[1], kMe));
        QVERIFY(group_info::opensContact(d->members[0], kMe));

        // A body with no members, or with members as an object instead of an array, still gives a
        // detail with an empty list. A top-level array or text that is not JSON gives no detail.
        QVERIFY(group_info::detailOf(R"({"name":"Solo"})")->members.isEmpty());
        QVERIFY(group_info::detailOf(R"({"members":{"a":1}})")->members.isEmpty());
        QVERIFY(!group_info::detailOf("[1,2]"));
        QVERIFY(!group_info::detailOf("<html>"));
    }

    void requestsAndTexts()
    {
        // The body's own keys win over a stray one in extra.
        const QJsonObject body = group_info::requestBody(
            QStringLiteral("g1"), kMe, {{QStringLiteral("phone"), kOther}, {QStringLiteral("me"), kOther}});
        // The stray "me" in extra gives way to kMe. "phone" is kept because the body has no key of
        // that name.
        QCOMPARE(body, (QJsonObject{{"groupId", "g1"}, {"me", kMe}, {"phone", kOther}}));
        // cleanName trims spaces and newlines at both ends and keeps the inner space; a name of
        // only whitespace gives nullopt.
        QCOMPARE(group_info::cleanName(QStringLiteral("  Team A \n")), std::optional<QString>(QStringLiteral("Team A")));
        QVERIFY(!group_info::cleanName(QStringLiteral(" \t ")));
        QCOMPARE(group_info::errorOf(R"({"error":"Only admins can change the group name and photo or add members."})"),
                 QStringLiteral("Only admins can change the group name and photo or add members."));
        // Without a string "error" field, whether the body is not JSON or the field is a number,
        // the generic text is shown.
        QCOMPARE(group_info::errorOf("Bad gateway"), QStringLiteral("Could not do this"));
        QCOMPARE(group_info::errorOf(R"({"error":7})"), QStringLiteral("Could not do this"));
        // The actions map to the same role strings that members carry and that memberMenu reads.
        QCOMPARE(group_info::roleOf(MemberAction::Promote), QStringLiteral("admin"));
        QCOMPARE(group_info::roleOf(MemberAction::Demote), QStringLiteral("member"));
    }

    void isForGroup_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("mine");
        QTest::newRow("same text") << QJsonObject{{"groupId", "12"}} << true;
        // The id is compared as whole text: the number 12 matches "12", but "1" does not, and
        // neither does 12.5, whose text is not "12".
        QTest::newRow("number equal as text") << QJsonObject{{"groupId", 12}} << true;
        QTest::newRow("another group") << QJsonObject{{"groupId", "13"}} << false;
        QTest::newRow("a prefix only") << QJsonObject{{"groupId", "1"}} << false;
        QTest::newRow("missing") << QJsonObject{} << false;
        QTest::newRow("fraction") << QJsonObject{{"groupId", 12.5}} << false;
    }
    void isForGroup()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, mine);
        QCOMPARE(group_chat::isForGroup(payload, QStringLiteral("groupId"), QStringLiteral("12")), mine);
    }

    void banner_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("serviceIdle");
        QTest::addColumn<QString>("serviceGroup");
        QTest::addColumn<QString>("text"); // empty: hidden
        QTest::addColumn<QString>("action");
        // Columns after count: whether the call service is idle, and which group the service was
        // last on. This screen's group is always "g1".
        QTest::newRow("no call") << false << false << 0 << true << "" << "" << "";
        QTest::newRow("voice, 3: join") << true << false << 3 << true << ""
                                        << "Group voice call in progress · 3 people" << "Join";
        // Four people is the limit, so the action reads Full instead of Join.
        QTest::newRow("video, 4: full") << true << true << 4 << true << ""
                                        << "Group video call in progress · 4 people" << "Full";
        // The user is already in this group's call (service busy on g1), so no banner is shown. A
        // busy service on g2 still shows one with Join.
        QTest::newRow("in this group's call") << true << true << 2 << false << "g1" << "" << "";
        QTest::newRow("in another group's call") << true << false << 2 << false << "g2"
                                                 << "Group voice call in progress · 2 people" << "Join";
        // An idle service hides nothing, even when its last group is this one. One person reads in
        // the singular.
        QTest::newRow("idle, last on this group") << true << false << 1 << true << "g1"
                                                  << "Group voice call in progress · 1 person" << "Join";
    }
    void banner()
    {
        QFETCH(bool, active);
        QFETCH(bool, video);
        QFETCH(int, count);
        QFETCH(bool, serviceIdle);
        QFETCH(QString, serviceGroup);
        QFETCH(QString, text);
        QFETCH(QString, action);
        const auto b = group_chat::bannerOf({active, video, count}, serviceIdle, serviceGroup, QStringLiteral("g1"));
        QCOMPARE(b.shown, !text.isEmpty());
        // Text and action are checked only when the banner is shown. joinable must be true exactly
        // when the action reads Join.
        if (b.shown) {
            QCOMPARE(b.text(), text);
            QCOMPARE(b.action(), action);
            QCOMPARE(b.joinable, action == QLatin1String("Join"));
        }
    }

    void callButtons_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("runningVideo");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pressedVideo");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("video");
        // The CallStep values are stored as ints so the data column needs no extra meta-type
        // registration.
        const int start = int(group_chat::CallStep::Start), join = int(group_chat::CallStep::Join),
                  refuse = int(group_chat::CallStep::Refuse);
        QTest::newRow("none: start video") << false << false << 0 << true << start << true;
        QTest::newRow("none: start voice") << false << true << 0 << false << start << false;
        // When a call runs, its kind wins over the button pressed: a video call at 3 people is
        // joined as video even from the voice button.
        QTest::newRow("video at 3, voice pressed: join video") << true << true << 3 << false << join << true;
        QTest::newRow("voice at 1, video pressed: join voice") << true << false << 1 << true << join << false;
        // At 4 or more people the step is Refuse whatever was pressed; d.video is not compared for
        // Refuse.
        QTest::newRow("full at 4") << true << false << 4 << false << refuse << false;
        QTest::newRow("over the limit") << true << true << 5 << true << refuse << true;
    }
    void callButtons()
    {
        QFETCH(bool, active);
        QFETCH(bool, runningVideo);
        QFETCH(int, count);
        QFETCH(bool, pressedVideo);
        QFETCH(int, step);
        QFETCH(bool, video);
        const auto d = group_chat::callDecision({active, runningVideo, count}, pressedVideo);
        QCOMPARE(int(d.step), step);
        if (d.step != group_chat::CallStep::Refuse)
            QCOMPARE(d.video, video);
        // The refusal text names the same limit of four that the Refuse rows use.
        QCOMPARE(group_chat::fullCallMessage(), QStringLiteral("Maximum 4 people in a call"));
    }

    void deletionMarksTheMessageAndItsAnswers()
    {
        RecordModel model;
        // Rows in order: 1, 2 (answers "1"), 3 (answers the number 7), 7 (answers "1" with no
        // reply text), and 8 (answers the number 1).
        model.reload({msg("1", kMe), msg("2", kOther, {{"replyTo", "1"}, {"replyText", "hi 1"}}),
                      msg("3", kMe, {{"replyTo", 7}, {"replyText", "old"}}), msg("7", kOther, {{"replyTo", "1"}}),
                      msg("8", kOther, {{"replyTo", 1}, {"replyText", "hi 1"}})});
        // Deleting 7 changes message 7 itself and message 3, which answers it; they come back in
        // list order.
        QCOMPARE(deleteInModel(model, QStringLiteral("7")), (QStringList{"3", "7"}));
        const auto at = [&model](int row) { return model.record(row); };
        // Row 3 is message 7: it is marked with deleted 1, its text is emptied and its own replyTo
        // is dropped.
        QCOMPARE(at(3).value("deleted"), QJsonValue(1));
        QCOMPARE(at(3).value("text"), QJsonValue(QString()));
        QVERIFY(!at(3).contains("replyTo"));
        // Row 2 is message 3: only its quoted text changes.
        QCOMPARE(at(2).value("replyText").toString(), QStringLiteral("🚫 This message was deleted"));
        QCOMPARE(at(2).value("replyTo"), QJsonValue(7)); // an answer keeps what it answers

        // A numeric id in "replyTo" matches as text; the deleted message answers nothing
        // any more, so it takes no reply text.
        QCOMPARE(deleteInModel(model, QStringLiteral("1")), (QStringList{"1", "2", "8"}));
        // Row 4 is message 8, reached through its numeric replyTo of 1.
        QCOMPARE(at(4).value("replyText").toString(), QStringLiteral("🚫 This message was deleted"));
        // Message 7 lost its replyTo on its own deletion, so deleting 1 leaves it out of the
        // changed ids.
        QVERIFY(!at(3).contains("replyText"));
        // An empty id changes nothing and returns no ids.
        QVERIFY(deleteInModel(model, QString()).isEmpty());

        // Deleted for me: the message goes.
        QVERIFY(model.remove(QStringLiteral("2")));
        // The remaining keys keep their order, and a second remove of the same id reports false.
        QCOMPARE(model.keys(), (QStringList{"1", "3", "7", "8"}));
        QVERIFY(!model.remove(QStringLiteral("2")));
    }

    void hiddenSenders()
    {
        const QSet<QString> blocked{kOther};
        QVERIFY(group_chat::isHidden(msg("1", kOther), blocked));
        QVERIFY(!group_chat::isHidden(msg("1", kMe), blocked));
        QJsonObject numeric = msg("2", kMe);
        // A numeric "from" still matches the blocked number held as text.
        numeric.insert(QStringLiteral("from"), 4915100000003.0);
        QVERIFY(group_chat::isHidden(numeric, blocked));
    }

    void namesOfSenders_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("replyAuthor");
        QTest::addColumn<QString>("label");
        // Own messages are quoted as "You" but labelled with their senderName. Other senders fall
        // back to their number when the name is missing or empty.
        QTest::newRow("mine") << msg("1", kMe, {{"senderName", "Me"}}) << "You" << "Me";
        QTest::newRow("named") << msg("1", kOther, {{"senderName", "Cat"}}) << "Cat" << "Cat";
        QTest::newRow("no name") << msg("1", kOther) << kOther << kOther;
        QTest::newRow("empty name") << msg("1", kOther, {{"senderName", ""}}) << kOther << kOther;
    }
    void namesOfSenders()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QString, replyAuthor);
        QFETCH(QString, label);
        // The reply author comes from the composer configuration built for group g1 with kMe as
        // the user.
        const ComposerConfig group = composer::configFor({kMe, QStringLiteral("g1"), true, {}});
        QCOMPARE(group.replyAuthor(message), replyAuthor);
        QCOMPARE(group_chat::senderLabel(message), label);
    }

    void reports()
    {
        // The reasons are compared as an ordered list, so their order is part of the rule.
        QCOMPARE(cl::reportReasons(),
                 (QStringList{"Spam", "Abuse or harassment", "Fake account", "Inappropriate content", "Other"}));
        // A member report adds the group id in parentheses after the chosen reason.
        QCOMPARE(group_chat::memberReportReason(QStringLiteral("Spam"), QStringLiteral("g7")),
                 QStringLiteral("Spam (group g7)"));
    }

    void deleteForEveryone_data()
    {
        QTest::addColumn<QList<QJsonObject>>("selected");
        QTest::addColumn<bool>("allowed");
        // Allowed only when the selection is not empty, every message is from kMe, and none has
        // deleted equal to 1.
        QTest::newRow("all mine") << QList{msg("1", kMe), msg("2", kMe)} << true;
        QTest::newRow("one of someone else") << QList{msg("1", kMe), msg("2", kOther)} << false;
        QTest::newRow("one already deleted") << QList{msg("1", kMe), msg("2", kMe, {{"deleted", 1}})} << false;
        // Only the number 1 marks a deletion, so deleted set to true leaves the message deletable.
        QTest::newRow("deleted as true is not deleted") << QList{msg("1", kMe, {{"deleted", true}})} << true;
        QTest::newRow("nothing") << QList<QJsonObject>{} << false;
    }
    void deleteForEveryone()
    {
        QFETCH(QList<QJsonObject>, selected);
        QFETCH(bool, allowed);
        QCOMPARE(cl::canDeleteForEveryone(selected, kMe, false), allowed); // a group has no delete mark
    }

    void selectionInListOrder()
    {
        const QList<QJsonObject> list{msg("1", kMe), msg("2", kOther), msg("3", kMe)};
        // Result order follows the list, not the selection, and the unknown id 9 is ignored.
        QCOMPARE(idsOf(cl::selectedInOrder(list, {"3", "1", "9"})), (QStringList{"1", "3"}));
    }
};

// No widget is built here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestGroupLogic)
#include "tst_group_logic.moc"

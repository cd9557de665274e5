/*
 * Turns the server's group answer into a Detail and derives everything else from that Detail:
 * which header controls and member-menu entries a viewer gets, what member rows say, and the
 * bodies and messages of the administration requests. detailOf is the only function that reads raw
 * JSON. The MemberAction helpers map each enum value to its request value, label, role and done
 * message, so the page can match a menu choice back to its action through valueOf.
 */
#include "groups/group_info_logic.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"

#include <QJsonArray>

namespace group_info {

namespace {

// A photo counts only when the value is a non-empty string; null, a number or "" all give nullopt,
// and controlsOf's has_value check depends on this.
std::optional<QString> photoOf(const QJsonValue &value)
{
    return value.isString() && !value.toString().isEmpty() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

QSet<QString> Detail::memberPhones() const
{
    QSet<QString> out;
    for (const Member &m : members)
        out.insert(m.phone);
    return out;
}

std::optional<Detail> detailOf(const QByteArray &body)
{
    const auto object = json_body::objectOf(body);
    // A body that is not a JSON object yields nothing, so the caller keeps whatever detail it
    // already shows.
    if (!object)
        return std::nullopt;
    Detail d;
    d.name = json_body::asText(object->value(QLatin1String("name")));
    d.photo = photoOf(object->value(QLatin1String("photo")));
    d.myRole = json_body::asText(object->value(QLatin1String("myRole")));
    d.creator = json_body::idText(object->value(QLatin1String("creator")));
    const QJsonArray members = object->value(QLatin1String("members")).toArray();
    d.members.reserve(members.size());
    for (const QJsonValue &value : members) {
        // toObject on an element that is not an object gives an empty object; its missing phone
        // then makes the skip below drop it.
        const QJsonObject m = value.toObject();
        Member member;
        member.phone = json_body::idText(m.value(QLatin1String("phone")));
        if (member.phone.isEmpty())
            continue;
        member.name = json_body::asText(m.value(QLatin1String("name")));
        // A member without a name falls back to the number, so a row's title is never empty.
        if (member.name.isEmpty())
            member.name = member.phone;
        member.role = json_body::asText(m.value(QLatin1String("role")));
        member.photo = photoOf(m.value(QLatin1String("photo")));
        d.members.append(member);
    }
    return d;
}

Controls controlsOf(const Detail &detail)
{
    Controls c;
    // Every control follows the one admin flag, and only removePhoto also needs a photo. For
    // example, an admin of a group without a photo gets the camera, rename and add, but no Remove
    // photo; a plain member gets only the note.
    const bool admin = detail.isAdmin();
    c.camera = admin;
    c.removePhoto = admin && detail.photo.has_value();
    c.rename = admin;
    c.addMembers = admin;
    c.adminNote = !admin;
    return c;
}

QList<MemberAction> memberMenu(const Detail &detail, const Member &member, const QString &me)
{
    // The self and creator checks come before any role test, so the creator is never offered
    // Demote or Remove, whatever role the creator is listed with.
    if (!detail.isAdmin() || member.phone == me || member.phone == detail.creator)
        return {};
    // Always two entries, the role toggle first and then Remove: a plain member gets Promote, an
    // admin gets Demote.
    return {member.isAdmin() ? MemberAction::Demote : MemberAction::Promote, MemberAction::Remove};
}

QString valueOf(MemberAction action)
{
    // These values are also compared to match a chosen menu item back to its action, so the three
    // strings must stay distinct.
    switch (action) {
    case MemberAction::Promote: return QStringLiteral("promote");
    case MemberAction::Demote: return QStringLiteral("demote");
    case MemberAction::Remove: return QStringLiteral("remove");
    }
    return {};
}

QString labelOf(MemberAction action)
{
    switch (action) {
    case MemberAction::Promote: return QStringLiteral("Make admin");
    case MemberAction::Demote: return QStringLiteral("Remove admin");
    case MemberAction::Remove: return QStringLiteral("Remove from group");
    }
    return {};
}

QString roleOf(MemberAction action)
{
    switch (action) {
    case MemberAction::Promote: return QStringLiteral("admin");
    case MemberAction::Demote: return QStringLiteral("member");
    // Remove changes no role; the empty result makes the page's setRole return without sending
    // anything.
    case MemberAction::Remove: break;
    }
    return {};
}

QString doneMessage(MemberAction action)
{
    switch (action) {
    case MemberAction::Promote: return QStringLiteral("Made admin");
    case MemberAction::Demote: return QStringLiteral("Admin removed");
    case MemberAction::Remove: return QStringLiteral("Member removed");
    }
    return {};
}

QString titleOf(const Member &member, const QString &me)
{
    return member.phone == me ? member.name + QStringLiteral(" (You)") : member.name;
}

bool opensContact(const Member &member, const QString &me)
{
    return member.phone != me;
}

QString spokenOf(const Member &member, const QString &me)
{
    // For example, an admin named Ann with number 4470 reads "Ann, +4470, Admin", with the title
    // and "Admin" each passed through tr.
    QString out = i18n::tr(titleOf(member, me)) + QStringLiteral(", +") + member.phone;
    if (member.isAdmin())
        out += QStringLiteral(", ") + i18n::tr(QStringLiteral("Admin"));
    return out;
}

QString countText(int count)
{
    return QString::number(count) + QStringLiteral(" members");
}

QJsonObject requestBody(const QString &groupId, const QString &me, const QJsonObject &extra)
{
    // groupId and me are inserted after extra is copied, so they overwrite any keys of the same
    // name in extra.
    QJsonObject body = extra;
    body.insert(QStringLiteral("groupId"), groupId);
    body.insert(QStringLiteral("me"), me);
    return body;
}

std::optional<QString> cleanName(const QString &typed)
{
    // Only surrounding whitespace goes: "  Team  " becomes "Team", and "   " becomes nothing. The
    // length is not checked here.
    const QString name = typed.trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

QString errorOf(const QByteArray &body)
{
    return ErrorReply::textOr(body, QStringLiteral("Could not do this"));
}

} // namespace group_info

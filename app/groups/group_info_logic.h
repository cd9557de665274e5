#pragma once
// The group information screen's decisions, as values: the group detail read from the
// server's answer, which controls and member menus a viewer gets, what a member row says,
// and the bodies and messages of the administration requests. Pure: QtCore only.
//
// The controls only hide what the server would refuse; the server checks every right.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace group_info {

/// The largest cropped group photo that is uploaded (5 MB).
inline constexpr qsizetype kMaxPhotoBytes = 5'242'880;
/// The longest group name, in characters (code points), as the server counts them.
inline constexpr int kMaxNameLength = 40;

struct Member {
    QString phone;
    QString name;
    QString role; ///< "admin" or "member"
    std::optional<QString> photo;

    bool isAdmin() const { return role == QLatin1String("admin"); }
};

struct Detail {
    QString name;
    std::optional<QString> photo;
    QString myRole;
    QString creator;
    QList<Member> members; ///< in the server's order

    /// Exactly "admin" makes the viewer an admin; any other role is a plain member.
    bool isAdmin() const { return myRole == QLatin1String("admin"); }
    /// The members' numbers (the picker leaves them out).
    QSet<QString> memberPhones() const;
};

/// The detail in a GET "/group/<id>/<me>" answer; nothing when the body is no JSON object.
/// A missing or malformed "members" list reads as empty, members without a number are
/// skipped, and an empty "photo" counts as none.
std::optional<Detail> detailOf(const QByteArray &body);

/// What the top of the screen offers the viewer.
struct Controls {
    bool camera = false;      ///< the change-photo button on the avatar
    bool removePhoto = false; ///< "Remove photo": admins, when there is a photo
    bool rename = false;      ///< the edit button beside the name
    bool addMembers = false;  ///< the "Add members" entry
    bool adminNote = false;   ///< the note for plain members
};
Controls controlsOf(const Detail &detail);

enum class MemberAction { Promote, Demote, Remove };

/// The entries of a member's menu in their order; empty when the row has no menu: the
/// viewer is no admin, or the row is the viewer's own or the creator's (whatever its role).
QList<MemberAction> memberMenu(const Detail &detail, const Member &member, const QString &me);
/// "promote", "demote", "remove".
QString valueOf(MemberAction action);
/// The English label of an entry (a translation key).
QString labelOf(MemberAction action);
/// The role a role change sets ("admin" for Promote, "member" for Demote); empty for Remove.
QString roleOf(MemberAction action);
/// The message after the change went through.
QString doneMessage(MemberAction action);

/// The row's title: the name, followed by " (You)" on the viewer's own row.
QString titleOf(const Member &member, const QString &me);
/// Whether tapping the row opens the member's contact screen (every row but my own).
bool opensContact(const Member &member, const QString &me);
/// What a screen reader says for the row: title, number, "Admin".
QString spokenOf(const Member &member, const QString &me);
/// "<count> members".
QString countText(int count);

/// The body of an administration request: {"groupId", "me"} with the keys of extra.
QJsonObject requestBody(const QString &groupId, const QString &me, const QJsonObject &extra = {});
/// The new name as it is sent (trimmed), or nothing when that leaves it empty.
std::optional<QString> cleanName(const QString &typed);
/// The text of a refused change: the answer's "error", else "Could not do this".
QString errorOf(const QByteArray &body);

} // namespace group_info

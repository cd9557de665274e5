#pragma once
// One group's details and administration: the photo, the name, the members with their
// roles, the group's sounds, and, for admins, changing the photo and the name, adding
// members, making members admins or plain members again and removing them; everybody
// may leave. The server has the last word on every change; this screen only offers the
// controls to admins and shows the server's refusal.
//
// The screen reloads itself after each change and on "group_updated" for its group
// (the listener is bound to the socket present when it opened and goes with the page).

#include "groups/group_info_logic.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class GroupInfoHeader;
class MemberListView;
class QProgressBar;
class QStackedWidget;
class RecordListView;
class RecordModel;

namespace settings_rows {
class Row;
}

class GroupInfoPage : public QWidget {
    Q_OBJECT
public:
    GroupInfoPage(QString me, QString groupId, QWidget *parent = nullptr);

    QString me() const { return m_me; }
    QString groupId() const { return m_groupId; }
    const std::optional<group_info::Detail> &detail() const { return m_detail; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    RecordListView *memberList() const;
    RecordModel *memberModel() const;

    /// GET the detail; a failure keeps the one shown.
    QCoro::Task<> load();
    /// Shows detail (what a successful load does).
    void showDetail(group_info::Detail detail);
    QCoro::Task<> leave();
    QCoro::Task<> removeMember(QString phone, QString name);
    QCoro::Task<> setRole(QString phone, group_info::MemberAction action);
    QCoro::Task<> addMembers();
    QCoro::Task<> rename();
    QCoro::Task<> removePhoto();
    QCoro::Task<> changePhoto();
    /// The menu of the member with this number at globalPos (nothing when the row has none).
    QCoro::Task<> showMemberMenu(QString phone, QPoint globalPos);

private:
    /// POST path with {"groupId", "me"} and extra; true on 200, else the refusal's text.
    QCoro::Task<bool> post(QString path, QJsonObject extra);
    void setBusy(bool on);
    void redraw();
    void fillMembers();
    void message(const QString &english);
    std::optional<group_info::Member> memberOf(const QString &phone) const;

    QString m_me;
    QString m_groupId;
    std::optional<group_info::Detail> m_detail;

    // The stack shows the spinner while loading, then the failure or the detail; the thin
    // bar shows busy.
    bool m_loading = true;
    QStackedWidget *m_stack = nullptr;
    bool m_busy = false;
    QProgressBar *m_progress = nullptr;
    GroupInfoHeader *m_header = nullptr;
    settings_rows::Row *m_add = nullptr;
    settings_rows::Row *m_leave = nullptr;
    MemberListView *m_members = nullptr;
};

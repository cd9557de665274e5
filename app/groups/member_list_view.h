#pragma once
// MemberListView: the members of the group information screen, a painted list as tall as
// its rows inside the page's scroll area, which keeps the keyboard's current row in view.
// A tap on a row's menu button, or a long press, asks for that member's menu; a tap
// elsewhere on the row, or Enter, opens the member (except my own row).

#include "groups/group_info_logic.h"
#include "widgets/record_list_view.h"

#include <QPoint>
#include <QString>

#include <optional>

class QScrollArea;
class RecordModel;

class MemberListView : public RecordListView {
    Q_OBJECT
public:
    /// scroll: the page's scroll area, that shows this list among the page's other rows.
    MemberListView(QString me, QScrollArea *scroll, QWidget *parent = nullptr);

    RecordModel *records() const { return m_model; }
    /// Shows the members of detail (none without one).
    void setDetail(const std::optional<group_info::Detail> &detail);
    std::optional<group_info::Member> memberOf(const QString &phone) const;

signals:
    void menuAsked(const QString &phone, QPoint globalPos);
    void memberOpened(const group_info::Member &member);

private:
    void fill();
    void openRow(const QModelIndex &index);
    void tapRow(const QModelIndex &index, QPoint pos);
    void followCurrentRow();

    QString m_me;
    QScrollArea *m_scroll;
    std::optional<group_info::Detail> m_detail;
    RecordModel *m_model;
};

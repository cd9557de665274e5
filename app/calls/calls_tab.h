#pragma once
// The Calls tab of the home screen: the call history, newest first, with a call-back
// button on every row and "Clear" at the top. It follows the log while it exists.

#include "calls/call_format.h"
#include "widgets/record_list_view.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class CallService;
class QPushButton;
class Text;

/// The history's rows. A reload that only put entries at the front inserts those rows;
/// anything else resets.
class CallLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<QJsonObject> &entries);
    const call_format::LogRow &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QJsonObject> m_entries;
    QList<call_format::LogRow> m_rows;
};

/// Paints a history row: avatar, name (red when missed), direction and time, call button.
class CallRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 72;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    /// Where the call button of a row sits.
    static QRect buttonRect(const QStyleOptionViewItem &option);
};

/// The list: a click, Enter or Space on a row calls back. The last row scrolls clear of
/// the home screen's floating button.
class CallLogView : public RecordListView {
    Q_OBJECT
public:
    explicit CallLogView(QWidget *parent = nullptr);

signals:
    void callBack(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class CallsTab : public QWidget {
    Q_OBJECT
public:
    /// Calls back through service (the application's one when null).
    explicit CallsTab(CallService *service = nullptr, QWidget *parent = nullptr);

    CallLogModel *model() const { return m_model; }
    CallLogView *view() const { return m_view; }
    /// Rereads the log (it also follows every change of it).
    void reload();

private:
    void callBack(int row);
    QCoro::Task<> askClear();

    QPointer<CallService> m_service;
    CallLogModel *m_model = nullptr;
    CallLogView *m_view = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_empty = nullptr;
};

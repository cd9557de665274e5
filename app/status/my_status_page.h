#pragma once
// MyStatusPage: the user's own live posts with their age and views. A row opens the
// viewer from that post on; its delete button (or the Delete key) removes the post after
// asking; the round button adds one.

#include "widgets/record_delegate.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;
class RecordListView;
class RecordModel;
class Text;

/// Paints an own post: thumbnail or badge, title, "age · N views", the delete button.
class MyStatusDelegate : public RecordDelegate {
    Q_OBJECT
public:
    explicit MyStatusDelegate(RecordListView *view);
    static constexpr int kRowHeight = 72;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// Where a row's delete button is.
    static QRect deleteRect(const QRect &row, Qt::LayoutDirection direction);

private:
    RecordListView *m_view;
};

class MyStatusPage : public QWidget {
    Q_OBJECT
public:
    MyStatusPage(QString name, std::optional<QString> photo, QWidget *parent = nullptr);

    const QList<QJsonObject> &items() const { return m_items; }
    bool loaded() const { return m_loaded; }
    RecordListView *list() const { return m_list; }

    QCoro::Task<> load();
    QCoro::Task<> open(int position);
    QCoro::Task<> remove(QJsonObject item);
    QCoro::Task<> add();

signals:
    void loadFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();

    QString m_name;
    std::optional<QString> m_photo;
    QList<QJsonObject> m_items;
    bool m_loaded = false;
    RecordModel *m_model;
    RecordListView *m_list;
    Text *m_empty;
    QToolButton *m_add;
};

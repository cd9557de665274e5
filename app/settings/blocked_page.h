#pragma once
// The accounts I have blocked, each with its name and number, and an "Unblock" button per
// row. The names are looked up one after another before anything is shown.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

/// One row: the blocked phone and the account's name (the phone when it has none).
struct BlockedEntry {
    QString phone;
    QString name;
    bool operator==(const BlockedEntry &) const = default;
};

class BlockedPage : public QWidget {
    Q_OBJECT
public:
    explicit BlockedPage(QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<BlockedEntry> &rows() const { return m_rows; }

    QCoro::Task<> load();
    QCoro::Task<> unblock(QString phone);

private:
    void redraw();

    QList<BlockedEntry> m_rows;
    bool m_loading = true;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};

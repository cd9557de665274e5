#pragma once
// The community tab of the sticker packs page: the server's packs, searched by name, in a
// list whose rows a delegate paints (only the visible rows and covers cost anything).
// Each row adds its pack to this device; the edit and delete buttons show where the
// server allows them, and administrators get the floating "Create new pack" button.
// Keyboard: Enter or Space adds the current pack, the menu key (or a right click, or a
// hold) opens a menu of the row's actions.

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class RecordListView;
class RecordModel;
class Spinner;
class Text;
namespace pack_row {
class Delegate;
}

class CommunityTab : public QWidget {
    Q_OBJECT
public:
    explicit CommunityTab(QWidget *parent = nullptr);

    QCoro::Task<> search();
    QCoro::Task<> checkAdmin();
    QCoro::Task<> addPack(QJsonObject pack);
    QCoro::Task<> deletePack(QJsonObject pack);
    QCoro::Task<> editPack(QJsonObject pack);
    QCoro::Task<> publish();

    QString query() const;
    void setQuery(const QString &query);
    const QJsonArray &packs() const { return m_packs; }
    bool loading() const { return m_loading; }
    QString addingId() const { return m_addingId; }
    bool isAdmin() const { return m_isAdmin; }
    RecordListView *list() const { return m_list; }

signals:
    /// Every bottom message the tab shows (tests follow the outcomes through it).
    void messageShown(const QString &text);
    void packsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showMessage(const QString &text);
    void showState();
    void setAddingId(const QString &id);
    void openMenu(const QJsonObject &pack, QPoint globalPos);
    void placeCreateButton();

    QWidget *m_column = nullptr;
    QLineEdit *m_field = nullptr;
    Spinner *m_spinner = nullptr;
    RecordListView *m_list = nullptr;
    RecordModel *m_model = nullptr;
    pack_row::Delegate *m_delegate = nullptr;
    Text *m_empty = nullptr;
    QPushButton *m_create = nullptr;
    QTimer m_turn; // turns the row spinner while a pack is added
    QJsonArray m_packs;
    bool m_loading = false;
    QString m_addingId;
    bool m_isAdmin = false;
};

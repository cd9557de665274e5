#pragma once
// My own profile: the photo (pick, crop, remove), the display name, the fixed number, the
// server address, my status posts and the privacy policy, logging out and deleting the
// account. Saving uploads a new photo first, then stores name and photo; after a save the
// screen closes with true so that its opener refreshes what it shows.

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class PhotoHeader;
namespace settings_rows {
class Row;
}

class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(QString me, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    std::optional<QString> photo() const { return m_photo; }
    std::optional<QByteArray> picked() const { return m_picked; }
    bool removePhoto() const { return m_removePhoto; }

    /// Seam: the total time limit of the profile load (8 s).
    static int loadLimitMs();
    static void setLoadLimitMs(int ms);

    QCoro::Task<> pick();
    void removeCurrent();
    QCoro::Task<> save();
    QCoro::Task<> logoutNow();
    QCoro::Task<> deleteAccount();

private:
    QCoro::Task<> load();
    QCoro::Task<> openServerSettings();
    QCoro::Task<> openMyStatus();
    QCoro::Task<> decodePreview(QByteArray bytes);
    void setSaving(bool on);
    void redraw();
    void message(const QString &english);
    /// Still a route of its navigator and not under another route.
    bool shown() const;

    QString m_me;
    std::optional<QString> m_photo;
    std::optional<QByteArray> m_picked;
    QImage m_pickedPreview;
    QString m_ext = QStringLiteral("jpg");
    bool m_removePhoto = false;
    bool m_loading = true;
    bool m_saving = false;

    QStackedWidget *m_stack = nullptr;
    PhotoHeader *m_header = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_counter = nullptr;
    settings_rows::Row *m_server = nullptr;
    QPushButton *m_save = nullptr;
    settings_rows::Row *m_logOut = nullptr;
    settings_rows::Row *m_delete = nullptr;
};

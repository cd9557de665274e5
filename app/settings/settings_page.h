#pragma once
// The settings screen: my picture, name and number at the top, the list of settings and
// account entries with a search over their English texts, my QR code, the theme dialog,
// the invitation text and the download page. It closes with "logout" when the user taps
// "Log out" (the home screen then signs out), otherwise with nothing.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;
class Text;
class UserAvatar;
namespace settings_rows {
class Row;
}
namespace tk {
class AppBar;
}

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QString me, QWidget *parent = nullptr);

    QString me() const { return m_me; }
    QString name() const { return m_name; }
    std::optional<QString> photo() const { return m_photo; }
    bool searching() const { return m_searching; }
    /// The keys of the entries shown now, in order ("logOut" last when shown).
    QStringList shownEntries() const;

    /// GET "/user/" + me; a 200 fills the header, anything else leaves it.
    QCoro::Task<> loadMe();
    void setSearching(bool on);
    void setQuery(const QString &text);

private:
    QCoro::Task<> openProfileAndReload();
    QCoro::Task<> pickTheme();
    QCoro::Task<> showMyQr();
    void invite();
    void appUpdates();
    void open(const QString &key);
    void logOut();
    void applySearch();
    void refreshHeader();
    void refreshSubtitles();

    QString m_me;
    QString m_name;
    std::optional<QString> m_photo;
    bool m_searching = false;
    quint64 m_meTicket = 0;

    tk::AppBar *m_bar = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_qrButton = nullptr;
    QToolButton *m_editButton = nullptr;
    QWidget *m_header = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_nameText = nullptr;
    QList<settings_rows::Row *> m_rows; // in entry order
    settings_rows::Row *m_logOut = nullptr;
};

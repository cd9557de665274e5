#pragma once
// ChatTools: what both conversation screens share besides the bubbles: searching the
// conversation, selecting messages, the main menu and the more menu, the chat wallpaper
// and the delete, clear and report dialogs. A screen owns one over its message list and
// model and tells it only what differs: one-to-one or group, the wallpaper key, the
// more-menu entries, whether the delete mark rules out deleting for everyone.
//
// Search filters the list in place (a filter over the screen's model), so a keystroke
// costs one pass over the messages and no rebuilt rows. Selection covers the list: while
// selecting, a click or Enter/Space on a message toggles it and the bubbles' own gestures
// (menus, media taps) are held back; selected messages are tinted green.

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class MessageListView;
class QLineEdit;
class QSortFilterProxyModel;
class SearchFilter;
class RecordModel;
class SelectionLayer;
class QWidget;

class ChatTools : public QObject {
    Q_OBJECT
public:
    /// screen: the page (overlays open from it, awaited steps stop once it is gone).
    ChatTools(QWidget *screen, RecordModel *messages, bool group);

    bool group() const { return m_group; }
    /// What the list shows: the messages, filtered while searching. Hand it to
    /// MessageListView::setMessages, then call attach().
    QSortFilterProxyModel *shown() const;
    /// Covers list for selection mode.
    void attach(MessageListView *list);

    // Search.
    bool searching() const { return m_searching; }
    /// The borderless field the app bar shows while searching (built on first use).
    QLineEdit *searchField();
    void startSearch();
    void closeSearch();

    // Selection.
    bool selecting() const { return m_selecting; }
    const QSet<QString> &selectedIds() const { return m_selected; }
    void startSelect();
    void clearSelection();
    void toggleSelect(const QString &id);
    /// The selected messages in list order.
    QList<QJsonObject> selectedMessages() const;

    // Menus, at the button's lower corner on its trailing side.
    /// "Search", "Media, links and docs", "Select messages", "More  ›".
    QCoro::Task<> showMainMenu(QWidget *button, std::function<void()> onMedia, std::function<void()> onMore);
    /// entries: value and English label, in order; the chosen value, or nothing.
    QCoro::Task<std::optional<QString>> showMoreMenu(QWidget *button, QList<std::pair<QString, QString>> entries);

    // Wallpaper.
    /// Reads the chat's stored wallpaper (key: conversation_logic::wallpaperKeyOf...); a
    /// stored path whose file is gone is ignored.
    void loadWallpaper(const QString &key);
    QString wallpaperKey() const { return m_wallpaperKey; }
    std::optional<QString> wallpaperPath() const { return m_wallpaperPath; }
    /// "Choose a photo" and, while a wallpaper is set, "Back to default".
    QCoro::Task<> wallpaperMenu();
    /// Picks a photo, crops it to the window's shape and stores it as the wallpaper.
    QCoro::Task<> pickWallpaper();
    /// Stores path (nothing: back to default) and deletes the previous file when it differs.
    void setWallpaper(const std::optional<QString> &path);

    // Dialogs.
    /// "me", "all" or nothing (dismissed or "Cancel").
    QCoro::Task<std::optional<QString>> askDeleteChoice(int count, bool allowEveryone);
    QCoro::Task<bool> confirmClear();
    /// The report reasons under title (shown translated); the English reason chosen, or
    /// nothing (dismissed or "Cancel").
    QCoro::Task<std::optional<QString>> pickReason(QString title);

signals:
    void searchChanged();
    void selectionChanged();
    void wallpaperChanged();

private:
    QPoint menuPoint(QWidget *button) const;
    void say(const QString &english);

    QPointer<QWidget> m_screen;
    QPointer<RecordModel> m_messages;
    SearchFilter *m_shown = nullptr;
    QPointer<MessageListView> m_list;
    QPointer<SelectionLayer> m_layer;
    QPointer<QLineEdit> m_searchField;
    bool m_group = false;
    bool m_searching = false;
    bool m_selecting = false;
    QSet<QString> m_selected;
    QString m_wallpaperKey;
    std::optional<QString> m_wallpaperPath;
};

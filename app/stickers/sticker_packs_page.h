#pragma once
// The sticker packs page: the community packs of the server (search, add to this device,
// edit and delete where allowed, publish for administrators), the Telegram import and the
// GIF sticker search. Each tab is built when it is chosen and destroyed when it is left,
// so a tab shown again starts over.

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "stickers/community_tab.h"

class QLineEdit;
class QVBoxLayout;
class UnderlineTabs;

namespace sticker_packs {

/// Adds a community pack to this device as local pack "k_<id>": the files are downloaded
/// into a staging folder and replace the earlier copy only when at least one sticker was
/// saved and no request failed on the way. True when the pack was added.
QCoro::Task<bool> addCommunityPack(QString id, QString name);

/// The outcome of downloading a pack's stickers into its staging folder and swapping it in.
struct PackDownload {
    bool failed = false; // a request got no answer or a save failed: nothing was swapped
    int saved = 0;       // stickers saved (the pack is swapped in only when this is not 0)
};
/// Downloads stored names (with the token; non-200 answers are skipped) into local pack
/// id, saved as ext (or the name's own extension when ext is empty), and registers name
/// once the pack was swapped in.
QCoro::Task<PackDownload> downloadPack(QString id, QString name, QStringList storedNames, QString ext = {});

/// The client's own time limit on the requests answered from an outside service: 20 s for
/// the GIF search and a GIF's download, three times that for the Telegram import (the
/// server fetches every sticker of the pack). Settable for tests.
int outsideLimitMs();
void setOutsideLimitMs(int ms);
/// The largest GIF saved as a sticker (8 MiB); a larger one is refused while it downloads.
inline constexpr qint64 kGifMaxBytes = 8 * 1024 * 1024;

/// Sets the emoji panel's "Add sticker packs" route to push the page.
void installRoute();

/// Seams for the screens not built here (publishing and editing a pack): push the screen
/// over context and finish with true when something was saved. Empty: the buttons are hidden.
extern std::function<QCoro::Task<bool>(QWidget *context)> openPublish;
extern std::function<QCoro::Task<bool>(QWidget *context, QString id, QString name)> openEdit;

} // namespace sticker_packs

class TelegramTab : public QWidget {
    Q_OBJECT
public:
    explicit TelegramTab(QWidget *parent = nullptr);

    QCoro::Task<> importPack();
    void setInput(const QString &text);
    bool importing() const { return m_importing; }
    QString status() const { return m_statusText; }

signals:
    void statusChanged(const QString &text);

private:
    void setStatus(const QString &text);

    QLineEdit *m_input = nullptr;
    class QPushButton *m_button = nullptr;
    class Text *m_status = nullptr;
    QString m_statusText;
    bool m_importing = false;
};

class GifTab : public QWidget {
    Q_OBJECT
public:
    explicit GifTab(QWidget *parent = nullptr);

    QCoro::Task<> search();
    /// Saves one result into the "gif" pack; only http and https addresses are fetched.
    QCoro::Task<> save(QString url);
    void setQuery(const QString &text);
    QStringList results() const { return m_results; }
    bool loading() const { return m_loading; }
    QString message() const { return m_message; }
    class CellGrid *grid() const { return m_grid; }
    class GifAnimations *animations() const { return m_animations; }

signals:
    void messageShown(const QString &text);
    void resultsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildGrid();
    void showState();

    QLineEdit *m_field = nullptr;
    class Spinner *m_spinner = nullptr;
    class CellGrid *m_grid = nullptr;
    class GifAnimations *m_animations = nullptr;
    class Text *m_line = nullptr;
    QStringList m_results;
    QString m_message;
    bool m_loading = false;
};

class StickerPacksPage : public QWidget {
    Q_OBJECT
public:
    enum Tab { Community = 0, Telegram = 1, Gifs = 2 };
    explicit StickerPacksPage(QWidget *parent = nullptr);

    void showTab(int index);
    int currentTab() const;
    /// The widget of the tab shown now (built when it was chosen).
    QWidget *currentTabWidget() const { return m_current; }

private:
    UnderlineTabs *m_tabs = nullptr;
    QVBoxLayout *m_body = nullptr;
    QPointer<QWidget> m_current;
    int m_shown = -1;
};

#include "chat/chat_tools.h"

#include "chat/conversation_logic.h"
#include "chat/image_crop_page.h"
#include "chat/message_list_view.h"
#include "core/documents.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "settings/settings_seams.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

namespace cl = conversation_logic;

// The messages that match the search. A new query swaps the rows in one reset: filtering
// 10,000 messages row range by row range would lay the list out again for each range.
// Each message's searchable text is lower-cased once and kept by its row, in step with the
// messages' rows, until the message changes, so a keystroke costs a match per message.
class SearchFilter : public QSortFilterProxyModel {
public:
    explicit SearchFilter(RecordModel *messages, QObject *parent) : QSortFilterProxyModel(parent), m_messages(messages)
    {
        // Connected before the filter's own handlers (setSourceModel below), so the texts
        // follow the rows before the filter reads them again.
        connect(messages, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    for (int row = topLeft.row(); row <= bottomRight.row() && row < int(m_texts.size()); ++row)
                        m_texts[size_t(row)].reset();
                });
        connect(messages, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            if (!inStep(int(m_texts.size()) + last - first + 1) || first > int(m_texts.size()))
                return;
            m_texts.insert(m_texts.begin() + first, size_t(last - first + 1), std::nullopt);
            // While a search is open, messages that come in (the rest of the history) are
            // read as they come, not by the next keystroke.
            if (m_prepared)
                for (int row = first; row <= last; ++row)
                    textOf(row);
        });
        connect(messages, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            if (inStep(int(m_texts.size()) - (last - first + 1)) && last < int(m_texts.size()))
                m_texts.erase(m_texts.begin() + first, m_texts.begin() + last + 1);
        });
        connect(messages, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    if (!inStep(int(m_texts.size())) || last >= int(m_texts.size()) || to > int(m_texts.size()))
                        return;
                    // [first, last] goes before row `to` as the rows stood before the move.
                    const auto begin = m_texts.begin();
                    if (to < first)
                        std::rotate(begin + to, begin + first, begin + last + 1);
                    else if (to > last + 1)
                        std::rotate(begin + first, begin + last + 1, begin + to);
                });
        // A new order or a new set of messages: read again (at once while a search is open).
        connect(messages, &QAbstractItemModel::modelReset, this, [this] { readAgain(); });
        connect(messages, &QAbstractItemModel::layoutChanged, this, [this] { readAgain(); });
        setSourceModel(messages);
    }
    void setQuery(const QString &query)
    {
        if (query == m_query)
            return;
        beginResetModel();
        m_query = query;
        endResetModel();
    }
    /// Reads every message's text now (a search opened), so no keystroke waits for it.
    void prepare()
    {
        m_prepared = true;
        for (int row = 0; row < m_messages->count(); ++row)
            textOf(row);
    }
    /// A search ended: nothing to keep.
    void forget()
    {
        m_prepared = false;
        m_texts.clear();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        if (m_query.isEmpty())
            return true;
        const QString &text = textOf(sourceRow);
        return !text.isNull() && text.contains(m_query);
    }

private:
    /// Whether the texts held, with the change under way applied, stand for the messages'
    /// rows, `rows` of them; when they do not (nothing read yet, a change missed), they are
    /// dropped and read again as they are asked for.
    bool inStep(int rows)
    {
        if (rows == m_messages->count())
            return true;
        m_texts.clear();
        return false;
    }
    void readAgain()
    {
        m_texts.clear();
        if (m_prepared)
            prepare();
    }
    const QString &textOf(int row) const
    {
        if (int(m_texts.size()) != m_messages->count())
            m_texts.assign(size_t(m_messages->count()), std::nullopt);
        std::optional<QString> &text = m_texts[size_t(row)];
        if (!text)
            text = cl::searchText(m_messages->record(row));
        return *text;
    }

    RecordModel *m_messages;
    QString m_query;
    bool m_prepared = false;
    mutable std::vector<std::optional<QString>> m_texts; // by row of m_messages; nullopt: not read yet
};

// Lies over the list's viewport while selecting: tints the selected messages and takes
// the pointer, so a click toggles the message under it instead of reaching its bubble.
class SelectionLayer : public QWidget {
public:
    SelectionLayer(MessageListView *list, ChatTools *tools)
        : QWidget(list), m_list(list), m_viewport(list->viewport()), m_tools(tools)
    {
        setObjectName(QStringLiteral("selectionLayer"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        hide();
    }

    void setActive(bool on)
    {
        setGeometry(m_list->viewport()->geometry());
        setVisible(on);
        if (on)
            raise();
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport is kept from the start: while the list is being destroyed its events
        // still come here, and the list is then no scroll area any more.
        if (watched == m_viewport && event->type() == QEvent::Resize)
            setGeometry(m_viewport->geometry());
        if (!isVisible() || watched != m_list)
            return false;
        // Keys reach the list itself: Enter or Space toggles the current message, the
        // menu key opens nothing.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                const QModelIndex index = m_list->currentIndex();
                if (index.isValid())
                    m_tools->toggleSelect(index.data(RecordModel::KeyRole).toString());
                return true;
            }
            if (key->key() == Qt::Key_Menu || key->key() == Qt::Key_F10)
                return true;
        }
        if (event->type() == QEvent::ContextMenu)
            return true;
        return false;
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = m_list->indexAt(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex index = m_list->indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && index == m_pressed) {
            m_list->setCurrentIndex(index);
            m_tools->toggleSelect(index.data(RecordModel::KeyRole).toString());
        }
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { QCoreApplication::sendEvent(m_list->viewport(), event); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor tint(0xFF0E7A55);
        tint.setAlphaF(0.22f);
        for (const QString &id : m_tools->selectedIds()) {
            const QRect row = m_list->rowRect(id);
            if (!row.isEmpty() && row.intersects(rect()))
                p.fillRect(row, tint);
        }
    }

private:
    MessageListView *m_list;
    QWidget *m_viewport;
    ChatTools *m_tools;
    QPersistentModelIndex m_pressed;
};

ChatTools::ChatTools(QWidget *screen, RecordModel *messages, bool group)
    : QObject(screen), m_screen(screen), m_messages(messages), m_group(group)
{
    m_shown = new SearchFilter(messages, this);
}

QSortFilterProxyModel *ChatTools::shown() const
{
    return m_shown;
}

void ChatTools::attach(MessageListView *list)
{
    m_list = list;
    m_layer = new SelectionLayer(list, this);
    // A change of the rows moves the tints with them.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_shown, signal, m_layer, qOverload<>(&QWidget::update));
    connect(m_shown, &QAbstractItemModel::layoutChanged, m_layer, qOverload<>(&QWidget::update));
    connect(m_shown, &QAbstractItemModel::modelReset, m_layer, qOverload<>(&QWidget::update));
}

QLineEdit *ChatTools::searchField()
{
    if (!m_searchField) {
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("chatSearchField"));
        field->setFrame(false);
        QFont font = field->font();
        font.setPointSizeF(17);
        field->setFont(font);
        const auto name = [field] {
            field->setPlaceholderText(i18n::tr(QStringLiteral("Search messages")));
            field->setAccessibleName(field->placeholderText());
        };
        name();
        connect(AppLang::instance(), &AppLang::languageChanged, field, name);
        tk::setRole(field, "search");
        connect(field, &QLineEdit::textChanged, this, [this](const QString &typed) {
            m_shown->setQuery(m_searching ? cl::searchQuery(typed) : QString());
            // The newest match is where a search result is read from.
            if (m_list)
                tk::scrollToEndAfterLayout(m_list);
            emit searchChanged();
        });
        m_searchField = field;
    }
    return m_searchField;
}

void ChatTools::startSearch()
{
    m_searching = true;
    searchField();
    emit searchChanged();
    m_searchField->setFocus(Qt::OtherFocusReason);
    // Once the field shows.
    QTimer::singleShot(0, this, [this] {
        if (m_searching)
            m_shown->prepare();
    });
}

void ChatTools::closeSearch()
{
    m_searching = false;
    if (m_searchField)
        m_searchField->clear(); // also lifts the filter
    m_shown->setQuery(QString());
    m_shown->forget();
    if (m_list)
        tk::scrollToEndAfterLayout(m_list);
    emit searchChanged();
}

void ChatTools::startSelect()
{
    m_selecting = true;
    if (m_layer)
        m_layer->setActive(true);
    emit selectionChanged();
}

void ChatTools::clearSelection()
{
    m_selected.clear();
    m_selecting = false;
    if (m_layer)
        m_layer->setActive(false);
    emit selectionChanged();
}

void ChatTools::toggleSelect(const QString &id)
{
    m_selected = cl::toggled(m_selected, id);
    if (m_selected.isEmpty()) {
        clearSelection();
        return;
    }
    if (m_layer)
        m_layer->update();
    emit selectionChanged();
}

QList<QJsonObject> ChatTools::selectedMessages() const
{
    if (!m_messages || m_selected.isEmpty())
        return {};
    return cl::selectedInOrder(m_messages->records(), m_selected);
}

QPoint ChatTools::menuPoint(QWidget *button) const
{
    if (!button)
        return m_screen ? m_screen->mapToGlobal(QPoint(m_screen->width(), 0)) : QPoint();
    // The lower corner on the trailing side, the menu's edge one pixel inside it.
    const bool rtl = button->isRightToLeft();
    return button->mapToGlobal(QPoint(rtl ? 1 : button->width() - 1, button->height()));
}

QCoro::Task<> ChatTools::showMainMenu(QWidget *button, std::function<void()> onMedia, std::function<void()> onMore)
{
    auto self = tk::guard(this);
    // Opened from the keyboard (the button had the focus), the keyboard follows the choice.
    const bool byKeyboard = button && button->hasFocus();
    const QList<tk::MenuItem> items{
        {i18n::tr(QStringLiteral("Search")), QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("menuSearch")},
        {i18n::tr(QStringLiteral("Media, links and docs")), QStringLiteral("media"), QStringLiteral("image"),
         QStringLiteral("menuMedia")},
        {i18n::tr(QStringLiteral("Select messages")), QStringLiteral("select"), QString(), QStringLiteral("menuSelect")},
        {i18n::tr(QStringLiteral("More  \u203A")), QStringLiteral("more"), QString(), QStringLiteral("menuMore")},
    };
    const tk::Result chosen =
        co_await tk::showMenu(m_screen, menuPoint(button), items, i18n::tr(QStringLiteral("More options")));
    if (!self || !m_screen || !chosen)
        co_return;
    const QString value = chosen->toString();
    if (value == QLatin1String("search"))
        startSearch();
    else if (value == QLatin1String("media") && onMedia)
        onMedia();
    else if (value == QLatin1String("select")) {
        startSelect();
        // The header that held the button is gone: the keyboard goes on in the list, at the
        // newest message unless one is current, where Space selects.
        if (byKeyboard && m_list && m_list->isVisible() && m_list->model()) {
            if (!m_list->currentIndex().isValid() && m_list->model()->rowCount() > 0)
                m_list->setCurrentIndex(m_list->model()->index(m_list->model()->rowCount() - 1, 0));
            m_list->setFocus(Qt::OtherFocusReason);
        }
    } else if (value == QLatin1String("more") && onMore)
        onMore();
}

QCoro::Task<std::optional<QString>> ChatTools::showMoreMenu(QWidget *button, QList<std::pair<QString, QString>> entries)
{
    auto self = tk::guard(this);
    QList<tk::MenuItem> items;
    for (const auto &[value, label] : entries)
        items.append({i18n::tr(label), value, QString(), QStringLiteral("more_") + value});
    const tk::Result chosen =
        co_await tk::showMenu(m_screen, menuPoint(button), items, i18n::tr(QStringLiteral("More options")));
    if (!self || !m_screen || !chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

void ChatTools::loadWallpaper(const QString &key)
{
    m_wallpaperKey = key;
    const std::optional<QString> stored = prefs::freshPrefs().getString(cl::wallpaperPrefKey(key));
    // A path whose file went stays in the preferences and shows the default.
    if (stored && !stored->isEmpty() && QFile::exists(*stored)) {
        m_wallpaperPath = stored;
        emit wallpaperChanged();
    }
}

QCoro::Task<> ChatTools::wallpaperMenu()
{
    auto self = tk::guard(this);
    QList<tk::MenuItem> items{{i18n::tr(QStringLiteral("Choose a photo")), QStringLiteral("choose"),
                               QStringLiteral("image"), QStringLiteral("wallpaperChoose")}};
    if (m_wallpaperPath)
        items.append({i18n::tr(QStringLiteral("Back to default")), QStringLiteral("default"), QString(),
                      QStringLiteral("wallpaperDefault")});
    const tk::Result chosen =
        co_await tk::showActionSheet(m_screen, i18n::tr(QStringLiteral("Chat wallpaper")), items);
    if (!self || !m_screen || !chosen)
        co_return;
    if (chosen->toString() == QLatin1String("choose"))
        co_await pickWallpaper();
    else if (chosen->toString() == QLatin1String("default"))
        setWallpaper(std::nullopt);
}

QCoro::Task<> ChatTools::pickWallpaper()
{
    auto self = tk::guard(this);
    const std::optional<QByteArray> bytes = co_await settings_seams::pickGalleryImage(m_screen, 2000, 85);
    if (!self || !m_screen || !bytes)
        co_return;
    QWidget *window = m_screen->window();
    const double aspect = window && window->height() > 0 ? double(window->width()) / window->height() : 9.0 / 16.0;
    const std::optional<QByteArray> png = co_await image_crop_page::cropImage(
        m_screen, *bytes, i18n::tr(QStringLiteral("Chat wallpaper")), false, aspect, 1080);
    if (!self || !m_screen || !png)
        co_return;
    const QString folder = documents::folder();
    const QString path = QDir(folder).filePath(cl::wallpaperFileName(m_wallpaperKey, QDateTime::currentMSecsSinceEpoch()));
    QDir().mkpath(folder);
    // A temporary name, then a rename: a kill mid-write never leaves a torn picture named.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit()) {
        file.cancelWriting();
        say(QStringLiteral("Could not save the wallpaper"));
        co_return;
    }
    setWallpaper(path);
}

void ChatTools::setWallpaper(const std::optional<QString> &path)
{
    const std::optional<QString> old = m_wallpaperPath;
    auto &store = prefs::freshPrefs();
    const QString key = cl::wallpaperPrefKey(m_wallpaperKey);
    const bool stored = path ? store.setString(key, *path) : store.remove(key);
    // The old picture goes only once nothing names it any more.
    if (stored && old && old != path)
        QFile::remove(*old);
    m_wallpaperPath = path;
    emit wallpaperChanged();
}

QCoro::Task<std::optional<QString>> ChatTools::askDeleteChoice(int count, bool allowEveryone)
{
    auto self = tk::guard(this);
    tk::DialogSpec spec;
    spec.title = i18n::tr(cl::deleteTitle(count));
    spec.objectName = QStringLiteral("deleteChoiceDialog");
    spec.actions.append({i18n::tr(QStringLiteral("Cancel")), QVariant(), tk::ActionRole::Normal,
                         QStringLiteral("deleteCancel")});
    spec.actions.append({i18n::tr(QStringLiteral("Delete for me")), QStringLiteral("me"),
                         tk::ActionRole::Destructive, QStringLiteral("deleteForMe")});
    if (allowEveryone)
        spec.actions.append({i18n::tr(QStringLiteral("Delete for everyone")), QStringLiteral("all"),
                             tk::ActionRole::Destructive, QStringLiteral("deleteForEveryone")});
    const tk::Result chosen = co_await tk::showDialog(m_screen, spec);
    if (!self || !chosen || !chosen->isValid())
        co_return std::nullopt;
    const QString value = chosen->toString();
    if (value == QLatin1String("me") || value == QLatin1String("all"))
        co_return value;
    co_return std::nullopt;
}

QCoro::Task<bool> ChatTools::confirmClear()
{
    const bool yes = co_await tk::confirm(
        m_screen, i18n::tr(QStringLiteral("Clear chat?")),
        i18n::tr(QStringLiteral(
            "All messages will be removed from your phone and your chat list. Other people keep their copy.")),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Clear")), true);
    co_return yes;
}

QCoro::Task<std::optional<QString>> ChatTools::pickReason(QString title)
{
    auto self = tk::guard(this);
    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("reportReasons"));
    auto *list = new QVBoxLayout(options);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const QString &reason : cl::reportReasons()) {
        auto *option = new QPushButton(i18n::tr(reason), options);
        option->setObjectName(QStringLiteral("reason_") + reason.left(4).toLower());
        tk::setRole(option, "textButton");
        option->setStyleSheet(QStringLiteral("text-align: start;"));
        connect(option, &QPushButton::clicked, options, [options, reason] { tk::closeOverlay(options, reason); });
        list->addWidget(option);
    }
    tk::DialogSpec spec;
    spec.title = title;
    spec.content = options;
    spec.objectName = QStringLiteral("reportDialog");
    spec.actions.append({i18n::tr(QStringLiteral("Cancel")), QVariant(), tk::ActionRole::Normal,
                         QStringLiteral("reportCancel")});
    const tk::Result chosen = co_await tk::showDialog(m_screen, spec);
    if (!self || !chosen || !chosen->isValid() || chosen->toString().isEmpty())
        co_return std::nullopt;
    co_return chosen->toString();
}

void ChatTools::say(const QString &english)
{
    if (m_screen && m_screen->isVisible())
        tk::showBottomMessage(m_screen, i18n::tr(english), 4000);
}

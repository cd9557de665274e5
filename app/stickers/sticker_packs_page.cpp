/*
 * Builds the sticker packs page and its three tabs: community packs, Telegram import and GIF
 * search. It also provides shared helpers. downloadPack fills a pack's staging folder one sticker
 * at a time, then commits and registers it, or drops it. addCommunityPack fetches a community
 * pack's file list and hands it to downloadPack. installRoute fills the navigation hooks that open
 * this page, the publish page and the edit page. Waits on outside services are bounded by
 * outsideLimitMs, which a setter can change. The page keeps only the shown tab alive and builds a
 * fresh one on each switch.
 */
#include "stickers/sticker_packs_page.h"

#include "stickers/edit_pack_page.h"
#include "widgets/gif_animations.h"
#include "stickers/pack_form.h"
#include "stickers/sticker_cells.h"
#include "stickers/publish_pack_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/sticker_store.h"
#include "toolkit/app_bar.h"
#include "toolkit/completion.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"
#include "widgets/emoji_panel.h"
#include "widgets/cell_grid.h"
#include "widgets/image_loader.h"
#include "widgets/spinner.h"
#include "widgets/text.h"
#include "widgets/underline_tabs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace sticker_packs {

// Empty until installRoute assigns them.
std::function<QCoro::Task<bool>(QWidget *context)> openPublish;
std::function<QCoro::Task<bool>(QWidget *context, QString id, QString name)> openEdit;

namespace {
// 20 seconds by default; GIF search and saves wait this long, the Telegram import three times as
// long.
int g_outsideLimitMs = 20000;
}

int outsideLimitMs()
{
    return g_outsideLimitMs;
}

void setOutsideLimitMs(int ms)
{
    g_outsideLimitMs = ms;
}

namespace {

/// The download of a local pack that runs, with the later downloads of that pack waiting
/// for their turn.
struct Turn {
    // Completions of later downloads of the same pack, completed all at once when the running one
    // ends.
    QList<tk::Completion> waiting;
};

// A function-local static keyed by pack id; an entry exists only while a download of that id runs.
QHash<QString, std::shared_ptr<Turn>> &downloadsInFlight()
{
    static QHash<QString, std::shared_ptr<Turn>> turns;
    return turns;
}

} // namespace

// Outcomes: an empty staging path gives failed with nothing saved. No reply, or a sticker that
// cannot be stored, stops the loop with failed set. A reply that is not ok skips that sticker. The
// folder is committed only with no failure and at least one sticker saved. Example: of three names
// one gets a 404 and two save, so saved is 2 and failed is false. If all three get 404s, saved is
// 0, failed stays false, the staging folder is dropped and callers treat zero as no pack.
QCoro::Task<PackDownload> downloadPack(QString id, QString name, QStringList storedNames, QString ext)
{
    // Downloads of one pack take turns: they share its staging folder, and a second one
    // starting would clear the folder under the first. Each waiter is woken through a
    // completion of its own when the running one ends.
    while (const std::shared_ptr<Turn> running = downloadsInFlight().value(id)) {
        tk::Completion next;
        running->waiting.append(next);
        co_await next;
    }
    const auto turn = std::make_shared<Turn>();
    downloadsInFlight().insert(id, turn);
    // Runs however the coroutine ends: it frees the id and wakes every waiter, and those then race
    // through the loop for the next turn.
    const auto finished = qScopeGuard([id, turn] {
        downloadsInFlight().remove(id);
        for (tk::Completion &waiter : turn->waiting)
            waiter.complete(std::nullopt);
    });
    PackDownload out;
    const QString staging = co_await emoji_panel::beginStagedPack(id);
    if (staging.isEmpty()) {
        out.failed = true;
        co_return out;
    }
    for (const QString &stored : std::as_const(storedNames)) {
        if (stored.isEmpty())
            continue;
        const auto reply = co_await api::get(api::uploadUrl(stored));
        if (!reply) {
            out.failed = true;
            break;
        }
        if (!reply.ok())
            continue; // a sticker the server no longer has: the others still make the pack
        // With no forced extension it takes the stored name's suffix in lower case: "a.PNG" gives
        // "png". A name without a dot yields the whole name lowercased.
        const QString saveAs = ext.isEmpty() ? stored.mid(stored.lastIndexOf(u'.') + 1).toLower() : ext;
        const auto result = co_await emoji_panel::saveStagedSticker(reply->body, saveAs, id);
        if (!result.ok()) {
            out.failed = true;
            break;
        }
        ++out.saved;
    }
    bool committed = false;
    if (!out.failed && out.saved > 0)
        committed = co_await emoji_panel::commitStagedPack(id);
    if (!committed) {
        // A commit that fails after stickers were saved counts as a failure; with nothing saved,
        // failed stays as the loop left it.
        if (out.saved > 0)
            out.failed = true;
        co_await emoji_panel::dropStagedPack(id);
        co_return out;
    }
    // Registered only after a successful commit, so a dropped folder never appears as a pack.
    co_await emoji_panel::registerStickerPack(id, name);
    co_return out;
}

// The id is percent-encoded into the path, and the local pack id gets the "k_" prefix. Non-string
// entries in "files" become empty names, which downloadPack skips. Success needs no failure and at
// least one sticker saved.
QCoro::Task<bool> addCommunityPack(QString id, QString name)
{
    const auto list = co_await api::get(QStringLiteral("/sticker_packs/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
    if (!list.ok())
        co_return false;
    const auto body = json_body::objectOf(list->body);
    if (!body)
        co_return false;
    QStringList files;
    for (const QJsonValue &file : body->value(QStringLiteral("files")).toArray())
        files.append(file.toString());
    const auto result = co_await downloadPack(QStringLiteral("k_") + id, name, files);
    co_return !result.failed && result.saved > 0;
}

// Each hook finds the navigator from its context widget and does nothing, or yields false, when
// there is none. A page closed without a value also yields false.
void installRoute()
{
    emoji_panel::openStickerPacks = [](QWidget *context) -> QCoro::Task<> {
        auto *navigator = tk::Navigator::of(context);
        if (!navigator)
            co_return;
        co_await navigator->push(new StickerPacksPage);
    };
    openPublish = [](QWidget *context) -> QCoro::Task<bool> {
        auto *navigator = tk::Navigator::of(context);
        if (!navigator)
            co_return false;
        const auto saved = co_await navigator->pushFor<bool>(new PublishPackPage);
        co_return saved.value_or(false);
    };
    openEdit = [](QWidget *context, QString id, QString name) -> QCoro::Task<bool> {
        auto *navigator = tk::Navigator::of(context);
        if (!navigator)
            co_return false;
        const auto saved = co_await navigator->pushFor<bool>(new EditPackPage(id, name));
        co_return saved.value_or(false);
    };
}

} // namespace sticker_packs

namespace {

// A word-wrapped caption-styled label.
Text *note(const QString &text, QWidget *parent)
{
    auto *t = new Text(text, parent);
    t->setWordWrap(true);
    tk::setRole(t, "caption");
    return t;
}

/// Only addresses on the web are fetched: the network layer would also read file: and
/// qrc: addresses, which would copy local files into a pack.
bool isWebAddress(const QString &url)
{
    // StrictMode rejects malformed input; a host is required and the scheme is compared in lower
    // case.
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

// Builds the import column: hint, input field with a link mark, Import button, status line hidden
// until used, and a small notice.
TelegramTab::TelegramTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("telegramTab"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *v = pack_form::centredColumn(this, root);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    v->addWidget(note(QStringLiteral("Paste a Telegram sticker pack link (t.me/addstickers/NAME) or just the pack name"), this));
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("telegramInput"));
    m_input->setPlaceholderText(i18n::tr(QStringLiteral("Pack link or name")));
    m_input->setAccessibleName(i18n::tr(QStringLiteral("Pack link or name")));
    // The link icon only marks the field: its button takes neither clicks nor the keyboard.
    QAction *mark = m_input->addAction(tk::icon(QStringLiteral("link")), QLineEdit::LeadingPosition);
    mark->setText(i18n::tr(QStringLiteral("Pack link or name")));
    // QLineEdit creates a tool button for the action; it is found among the field's children by
    // its default action.
    for (auto *button : m_input->findChildren<QToolButton *>()) {
        if (button->defaultAction() == mark) {
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setFocusPolicy(Qt::NoFocus);
            button->setAccessibleName(mark->text());
        }
    }
    // The icon is fetched again on each theme change so its colour follows the theme.
    tk::onThemeChange(mark, [mark] { mark->setIcon(tk::icon(QStringLiteral("link"))); });
    tk::setRole(m_input, "input");
    // Enter and the button both start an import; m_importing keeps a second one from starting
    // while one runs.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { importPack(); });
    v->addWidget(m_input);
    m_button = new QPushButton(pack_form::buttonText(QStringLiteral("Import pack")), this);
    m_button->setObjectName(QStringLiteral("telegramImport"));
    tk::setRole(m_button, "filled");
    m_button->setFixedHeight(48);
    connect(m_button, &QPushButton::clicked, this, [this] { importPack(); });
    v->addWidget(m_button);
    m_status = new Text(QString(), this);
    m_status->setObjectName(QStringLiteral("telegramStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    v->addWidget(m_status);
    auto *small = note(QStringLiteral("Only normal (not animated) stickers are imported. Stickers belong to their "
                                      "creators; use them for personal chatting."),
                       this);
    QFont f = small->font();
    f.setPixelSize(12);
    small->setFont(f);
    v->addWidget(small);
    v->addStretch(1);
}

void TelegramTab::setInput(const QString &text)
{
    m_input->setText(text);
}

// Stores the text, shows the label only when the text is not empty, and emits it.
void TelegramTab::setStatus(const QString &text)
{
    m_statusText = text;
    m_status->setData(text);
    m_status->setVisible(!text.isEmpty());
    emit statusChanged(text);
}

// Ignores empty input and calls made while an import runs. It disables the button, asks the server
// to import the named pack, downloads the returned files, then restores the button and shows the
// outcome.
QCoro::Task<> TelegramTab::importPack()
{
    auto self = tk::guard(this);
    const QString input = m_input->text().trimmed();
    if (input.isEmpty() || m_importing)
        co_return;
    m_importing = true;
    m_button->setEnabled(false);
    m_button->setText(i18n::tr(QStringLiteral("Importing...")));
    setStatus(QStringLiteral("Importing..."));
    // The server asks Telegram for the pack and each of its files; this bounds the wait
    // whatever the server's own limits are.
    const auto reply = co_await api::get(QStringLiteral("/sticker_import/telegram?name=") +
                                             QString::fromLatin1(QUrl::toPercentEncoding(input)),
                                         api::Options{sticker_packs::outsideLimitMs() * 3, {}});
    if (!self)
        co_return;
    QString status;
    if (!reply) {
        status = QStringLiteral("Could not connect to the server");
    } else if (reply->status != 200) {
        // Any status other than 200 shows the server's error text, or "Could not import" when the
        // body has none.
        status = ErrorReply::textOr(reply->body, QStringLiteral("Could not import"));
    } else if (const auto body = json_body::objectOf(reply->body); !body) {
        status = QStringLiteral("Could not connect to the server");
    } else {
        // The pack name is the text after the last slash, cut before any query: "a/b/Cats?x=1"
        // gives "Cats", and a plain "Cats" stays "Cats".
        const QString name = input.mid(input.lastIndexOf(u'/') + 1).section(u'?', 0, 0);
        const QJsonValue titleValue = body->value(QStringLiteral("title"));
        // A missing or null title falls back to the name.
        const QString title = titleValue.isUndefined() || titleValue.isNull() ? name : json_body::asText(titleValue);
        QStringList files;
        for (const QJsonValue &f : body->value(QStringLiteral("files")).toArray())
            files.append(f.toString());
        // Every file is saved as webp. The local id "tg_" plus the name is the same on each import
        // of one pack, so repeat imports take turns.
        const auto result = co_await sticker_packs::downloadPack(QStringLiteral("tg_") + name, title, files,
                                                                 QStringLiteral("webp"));
        if (!self)
            co_return;
        // A download failure reads as a connection error; a download that saved nothing reads as
        // "Could not import".
        if (result.failed)
            status = QStringLiteral("Could not connect to the server");
        else if (result.saved == 0)
            status = QStringLiteral("Could not import");
        else
            status = QStringLiteral("Added %1 stickers from \"%2\" to your sticker packs").arg(result.saved).arg(title);
    }
    m_importing = false;
    m_button->setEnabled(true);
    m_button->setText(i18n::tr(QStringLiteral("Import pack")));
    setStatus(status);
}

// Builds the search row, spinner, message line, GIF grid and credit, then searches at once with
// the empty query.
GifTab::GifTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gifTab"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *v = pack_form::centredColumn(this, root);
    v->setContentsMargins(0, 10, 0, 8);
    v->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("gifSearch"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("Search stickers (love, hello, funny...)")));
    tk::makeSearchField(m_field, i18n::tr(QStringLiteral("Search stickers (love, hello, funny...)")));
    auto *go = pack_form::searchArrow(QStringLiteral("gifSearchButton"), this);
    row->addWidget(m_field, 1);
    row->addWidget(go);
    v->addLayout(row);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(go, &QToolButton::clicked, this, [this] { search(); });

    m_spinner = new Spinner(32, this);
    v->addWidget(m_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_line = new Text(QString(), this);
    m_line->setObjectName(QStringLiteral("gifMessage"));
    m_line->setWordWrap(true);
    m_line->setAlignment(Qt::AlignCenter);
    v->addWidget(m_line, 1);

    CellGrid::Look look;
    look.maxCell = 120;
    look.spacing = 8;
    look.margin = 10;
    m_grid = new CellGrid(look, this);
    m_grid->setObjectName(QStringLiteral("gifGrid"));
    m_grid->setAccessibleName(i18n::tr(QStringLiteral("GIF stickers")));
    m_animations = new GifAnimations(this);
    // Plain look: the picture alone, moving through m_animations.
    sticker_cells::install(m_grid, sticker_cells::Look::Plain, m_animations);
    connect(m_grid, &CellGrid::tapped, this, [this](const Cell &cell) { save(cell.imagePath); });
    v->addWidget(m_grid, 1);

    auto *credit = note(QStringLiteral("Tap a sticker to add it. Powered by GIPHY"), this);
    credit->setAlignment(Qt::AlignCenter);
    QFont f = credit->font();
    f.setPixelSize(12);
    credit->setFont(f);
    v->addWidget(credit);
    showState();
    search();
}

void GifTab::setQuery(const QString &text)
{
    m_field->setText(text);
}

void GifTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Animations run only while the tab is visible.
    m_animations->setRunning(true);
}

void GifTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animations->setRunning(false);
}

// Shows exactly one of three: the spinner while loading, otherwise the message when there is one,
// otherwise the grid.
void GifTab::showState()
{
    m_spinner->setVisible(m_loading);
    m_line->setVisible(!m_loading && !m_message.isEmpty());
    m_grid->setVisible(!m_loading && m_message.isEmpty());
}

// Sends the trimmed query, percent-encoded, with the outside limit.
QCoro::Task<> GifTab::search()
{
    auto self = tk::guard(this);
    m_loading = true;
    m_message.clear();
    showState();
    const auto reply = co_await api::get(QStringLiteral("/sticker_search?q=") +
                                             QString::fromLatin1(QUrl::toPercentEncoding(m_field->text().trimmed())),
                                         api::Options{sticker_packs::outsideLimitMs(), {}});
    if (!self)
        co_return;
    m_loading = false;
    // With no reply, the earlier results stay in m_results but are rebuilt behind the message, so
    // the grid stays hidden.
    if (!reply) {
        m_message = QStringLiteral("Could not connect to the server");
    } else if (reply->status != 200) {
        m_message = ErrorReply::textOr(reply->body, QStringLiteral("Search failed"));
        m_results.clear();
    } else {
        m_results.clear();
        // A body that is not a JSON array yields no results, and only web addresses are kept.
        for (const QJsonValue &v : QJsonDocument::fromJson(reply->body).array()) {
            const QString url = json_body::asText(v.toObject().value(QStringLiteral("url")));
            if (isWebAddress(url))
                m_results.append(url);
        }
    }
    m_line->setData(m_message);
    rebuildGrid();
    showState();
    emit resultsChanged();
}

// Cells are keyed by index and marked "remote", so sticker_cells loads them through ImageLoader.
// Requests held on the viewport are cancelled and decoded animations cleared before the new cells
// are set.
void GifTab::rebuildGrid()
{
    QList<Cell> cells;
    cells.reserve(m_results.size());
    for (int i = 0; i < m_results.size(); ++i) {
        Cell c;
        c.key = QString::number(i);
        c.imagePath = m_results[i];
        c.state = QStringLiteral("remote");
        c.accessibleName = stickerName(i + 1, i18n::tr(QStringLiteral("GIF stickers")));
        cells.append(c);
    }
    ImageLoader::instance()->cancel(m_grid->viewport());
    m_animations->clear();
    m_grid->setCells(cells);
}

// The address is checked again before fetching, and the reply is capped at kGifMaxBytes. The "gif"
// pack is registered before the save so the sticker has a pack to land in. The outcome is both
// shown at the bottom and emitted.
QCoro::Task<> GifTab::save(QString url)
{
    auto self = tk::guard(this);
    bool added = false;
    if (isWebAddress(url)) {
        const auto reply =
            co_await api::get(url, api::Options{sticker_packs::outsideLimitMs(), {}, sticker_packs::kGifMaxBytes});
        if (!self)
            co_return;
        if (reply.ok()) {
            co_await emoji_panel::registerStickerPack(QStringLiteral("gif"), QStringLiteral("GIF stickers"));
            const auto saved = co_await emoji_panel::saveSticker(reply->body, QStringLiteral("gif"), QStringLiteral("gif"));
            if (!self)
                co_return;
            added = saved.ok();
        }
    }
    const QString text = added ? QStringLiteral("Added to your sticker packs") : QStringLiteral("Could not add the sticker");
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

StickerPacksPage::StickerPacksPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stickerPacksPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Sticker packs")), this);
    v->addWidget(bar);
    // The tabs sit on the app bar's colour: white labels and underline, the others pale green.
    UnderlineTabs::Look look;
    look.height = 48;
    look.selected = Qt::white;
    // Pale green for unselected labels.
    look.unselected = QColor(0xFFC4E5D6);
    look.ring = Qt::white; // as the app bar's own buttons: the theme's green is lost on it
    m_tabs = new UnderlineTabs(look, this);
    m_tabs->setObjectName(QStringLiteral("packTabs"));
    m_tabs->setAutoFillBackground(true);
    // The tab row's background follows the theme's app bar colour.
    tk::onThemeChange(m_tabs, [this] {
        QPalette pal = m_tabs->palette();
        pal.setColor(QPalette::Window, tk::currentTheme().appBar);
        m_tabs->setPalette(pal);
    });
    m_tabs->addIconTab(QStringLiteral("forward"), QStringLiteral("Palvo packs"), QStringLiteral("tabCommunity"));
    m_tabs->addIconTab(QStringLiteral("link"), QStringLiteral("Telegram"), QStringLiteral("tabTelegram"));
    m_tabs->addIconTab(QStringLiteral("search"), QStringLiteral("GIF stickers"), QStringLiteral("tabGifs"));
    v->addWidget(m_tabs);
    m_body = new QVBoxLayout;
    v->addLayout(m_body, 1);
    // Community is shown first.
    connect(m_tabs, &UnderlineTabs::chosen, this, &StickerPacksPage::showTab);
    showTab(Community);
}

int StickerPacksPage::currentTab() const
{
    return m_tabs->current();
}

// The old tab is deleted before the new one is built, so switching away drops its state, such as
// search results or a typed link. Any index other than Community or Telegram builds the GIF tab.
void StickerPacksPage::showTab(int index)
{
    // The tab row marks a clicked or arrowed-to tab before it announces it, so the tab shown
    // is told by the page's own record, not by the row.
    if (m_current && index == m_shown)
        return;
    // Also marks the row when showTab is called directly and not from a click.
    m_tabs->setCurrent(index);
    m_shown = index;
    delete m_current.data();
    QWidget *tab = nullptr;
    if (index == Community) {
        tab = new CommunityTab(this);
    } else if (index == Telegram) {
        tab = new TelegramTab(this);
    } else {
        tab = new GifTab(this);
    }
    m_current = tab;
    m_body->addWidget(tab);
}

/*
 * Builds the settings screen: an app bar whose title slot holds a hidden search field, a header
 * with avatar, name and phone number, one row per settings entry, then Log out. Rows sit in m_rows
 * in the order settingsEntries returns, and refreshSubtitles and applySearch pair each row with
 * the entry at the same index from a freshly built list. The header starts with placeholders and
 * is filled by loadMe from the "/user/<phone>" reply; a ticket lets only the newest reply count. A
 * row click goes through open, which pushes the matching page on the navigator or runs a dialog or
 * action, and Log out closes this route with "logout" for its opener.
 */
#include "settings/settings_page.h"

#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/links.h"
#include "home/starred_page.h"
#include "settings/app_lock_page.h"
#include "settings/blocked_page.h"
#include "settings/language_page.h"
#include "settings/privacy_page.h"
#include "settings/profile_page.h"
#include "settings/server_settings_page.h"
#include "settings/settings_logic.h"
#include "settings/settings_rows.h"
#include "settings/sound_settings_page.h"
#include "signin/linked_devices_page.h"
#include "start/theme_controller.h"
#include "widgets/qr_code_view.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using settings_rows::Row;

namespace {

QString themeName(ThemeMode mode)
{
    // System breaks out of the switch so it shares the fallback return, which also covers any
    // value outside the three cases.
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("Light");
    case ThemeMode::Dark:
        return QStringLiteral("Dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("Same as phone");
}

QList<settings_logic::SettingsEntry> currentEntries()
{
    // Built anew on each call, so the language and theme subtitles always reflect the current
    // state rather than the one at construction.
    return settings_logic::settingsEntries(AppLang::currentNative(), themeName(ThemeController::mode()));
}

// The title area of the bar: the search field goes where the title stands.
QBoxLayout *titleBox(tk::AppBar *bar)
{
    // Looks through the bar's top-level layout items for a nested box layout that holds the title
    // label; nullptr when there is none, and the caller then leaves the search field out of the
    // layout.
    for (int i = 0; i < bar->layout()->count(); ++i) {
        auto *box = qobject_cast<QBoxLayout *>(bar->layout()->itemAt(i)->layout());
        if (box && box->indexOf(bar->titleLabel()) >= 0)
            return box;
    }
    return nullptr;
}

// Built outside the coroutines: braced lists inside a coroutine body trip GCC 12.
tk::DialogSpec themeSpec(QWidget *content)
{
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Choose theme"));
    spec.content = content;
    spec.objectName = QStringLiteral("themeDialog");
    return spec;
}

QWidget *themeChoices()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("themeChoices"));
    // The three choices are one group of radio buttons, named as the dialog is.
    tk::setAccessibleRole(box, QAccessible::Grouping);
    box->setAccessibleName(i18n::tr(QStringLiteral("Choose theme")));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Each pair is a mode and the objectName suffix of its row, for example "theme_dark".
    const QList<std::pair<ThemeMode, QString>> modes{{ThemeMode::Light, QStringLiteral("light")},
                                                     {ThemeMode::Dark, QStringLiteral("dark")},
                                                     {ThemeMode::System, QStringLiteral("system")}};
    for (const auto &[mode, key] : modes) {
        auto *row = new Row(QString(), themeName(mode), QString(), Row::Trailing::Radio, box);
        row->setObjectName(QStringLiteral("theme_") + key);
        // Only the row of the mode in use starts checked.
        row->setChecked(mode == ThemeController::mode());
        // The click closes the dialog with the mode as an int; pickTheme reads it back with toInt
        // and casts it to ThemeMode, so the two conversions must stay in step.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, mode = mode] {
            row->setChecked(true);
            tk::closeOverlay(row, QVariant::fromValue(int(mode)));
        });
        col->addWidget(row);
    }
    return box;
}

tk::DialogSpec qrSpec(const QString &name, const QString &me)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // One payload feeds both the QR code and the number under it, so the scanned and the shown
    // text cannot differ.
    const QString payload = settings_logic::qrPayload(me);
    auto *qr = new QrCodeView(content);
    qr->setObjectName(QStringLiteral("myQrCode"));
    qr->setFixedSize(200, 200);
    qr->setText(payload);
    qr->setAccessibleName(i18n::tr(QStringLiteral("My QR code")));
    col->addWidget(qr, 0, Qt::AlignHCenter);
    auto *number = new Text(payload, content);
    number->setObjectName(QStringLiteral("myQrNumber"));
    // The number is a phone, not a text key, so it is shown as is.
    number->setTranslate(false);
    number->setAlignment(Qt::AlignCenter);
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(number);

    tk::DialogSpec spec;
    // Without a loaded name the dialog falls back to "My number" as its title.
    spec.title = name.isEmpty() ? i18n::tr(QStringLiteral("My number")) : name;
    spec.content = content;
    tk::DialogAction close;
    close.text = i18n::tr(QStringLiteral("Close"));
    close.objectName = QStringLiteral("qrClose");
    close.role = tk::ActionRole::Primary;
    // A single Close action; showMyQr ignores the dialog's result, so it carries no meaning.
    spec.actions = {close};
    spec.objectName = QStringLiteral("qrDialog");
    return spec;
}

} // namespace

SettingsPage::SettingsPage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("settingsPage"));
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground, true);
    onLanguageChange(this, [this] { setAccessibleName(i18n::tr(QStringLiteral("Settings"))); });
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new tk::AppBar(QString(), this);
    // The search field lives in the bar and stays hidden until setSearching(true) shows it.
    m_search = new QLineEdit(m_bar);
    m_search->setObjectName(QStringLiteral("settingsSearch"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: white;"
                                           " font-size: 17px; padding: 4px; }"));
    m_search->hide();
    onLanguageChange(m_search, [this] {
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search settings")));
        m_search->setAccessibleName(i18n::tr(QStringLiteral("Search settings")));
    });
    // Inserted at the title label's index, so the field takes the title's place; the label itself
    // is then hidden.
    if (QBoxLayout *box = titleBox(m_bar))
        box->insertWidget(box->indexOf(m_bar->titleLabel()), m_search);
    m_bar->titleLabel()->hide(); // this screen has no title
    // Every keystroke re-filters the rows; setSearching blocks this signal while it clears the
    // field and filters once itself.
    connect(m_search, &QLineEdit::textChanged, this, &SettingsPage::applySearch);
    m_searchButton = m_bar->addAction(QStringLiteral("search"), QString(), QStringLiteral("settingsSearchButton"));
    // The one button both starts and ends a search; setSearching swaps its icon between search and
    // close.
    connect(m_searchButton, &QToolButton::clicked, this, [this] { setSearching(!m_searching); });
    m_qrButton = m_bar->addAction(QStringLiteral("qr_code"), QString(), QStringLiteral("myQrButton"));
    connect(m_qrButton, &QToolButton::clicked, this, [this] { showMyQr(); });
    m_editButton = m_bar->addAction(QStringLiteral("edit"), QString(), QStringLiteral("editProfileButton"));
    connect(m_editButton, &QToolButton::clicked, this, [this] { openProfileAndReload(); });
    onLanguageChange(m_bar, [this] {
        for (auto [button, tip] : {std::pair{m_searchButton, QStringLiteral("Search")},
                                   std::pair{m_qrButton, QStringLiteral("My QR code")},
                                   std::pair{m_editButton, QStringLiteral("Edit profile")}}) {
            button->setToolTip(i18n::tr(tip));
            button->setAccessibleName(i18n::tr(tip));
        }
    });
    page->addWidget(m_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the rows
    page->addWidget(scroll, 1);
    auto *outer = new QWidget;
    scroll->setWidget(outer);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 16);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(640);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_header = new QWidget(column);
    m_header->setObjectName(QStringLiteral("settingsHeader"));
    auto *head = new QVBoxLayout(m_header);
    head->setContentsMargins(16, 24, 16, 16);
    head->setSpacing(8);
    // Starts without a photo and with "?" as the name; loadMe replaces both once the profile
    // arrives.
    m_avatar = new UserAvatar(std::nullopt, QStringLiteral("?"), 90, {}, m_header);
    m_avatar->setObjectName(QStringLiteral("settingsAvatar"));
    m_avatar->setCursor(Qt::PointingHandCursor);
    // A pointer shortcut to "Edit profile"; the keyboard reaches it through the pen button.
    m_avatar->setFocusPolicy(Qt::NoFocus);
    onLanguageChange(m_avatar, [this] { m_avatar->setAccessibleName(i18n::tr(QStringLiteral("Edit profile"))); });
    tk::onTap(m_avatar, [this] { openProfileAndReload(); });
    head->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_nameText = new Text(QString(), m_header);
    m_nameText->setObjectName(QStringLiteral("settingsName"));
    m_nameText->setAlignment(Qt::AlignCenter);
    m_nameText->setWordWrap(true);
    tk::setRole(m_nameText, "headline");
    head->addWidget(m_nameText);
    auto *number = new Text(QStringLiteral("+") + m_me, m_header);
    number->setObjectName(QStringLiteral("settingsNumber"));
    number->setTranslate(false);
    number->setAlignment(Qt::AlignCenter);
    tk::setRole(number, "caption");
    head->addWidget(number);
    col->addWidget(m_header);

    // Rows are appended in the entries' order, so m_rows[i] belongs to entry i as long as no row
    // is inserted elsewhere.
    for (const auto &entry : currentEntries()) {
        auto *row = new Row(entry.icon, entry.title, entry.subtitle, Row::Trailing::None, column);
        row->setObjectName(QStringLiteral("settings_") + entry.key);
        // The key is kept as a property so shownEntries can report it without the objectName
        // prefix.
        row->setProperty("entryKey", entry.key);
        // The language subtitle is the language's own native name, so it must not go through
        // translation.
        if (entry.key == QLatin1String("language"))
            row->setSubtitleTranslated(false);
        connect(row, &QAbstractButton::clicked, this, [this, key = entry.key] { open(key); });
        col->addWidget(row);
        m_rows.append(row);
    }
    col->addWidget(settings_rows::divider(column));
    m_logOut = new Row(QStringLiteral("logout"), QStringLiteral("Log out"), QString(), Row::Trailing::None, column);
    m_logOut->setObjectName(QStringLiteral("settings_logOut"));
    m_logOut->setAccent(settings_rows::kDanger);
    connect(m_logOut, &QAbstractButton::clicked, this, &SettingsPage::logOut);
    col->addWidget(m_logOut);
    col->addStretch(1);

    // The two subtitles that change while the page is open.
    connect(ThemeController::instance(), &ThemeController::modeChanged, this, &SettingsPage::refreshSubtitles);
    connect(AppLang::instance(), &AppLang::languageChanged, this, &SettingsPage::refreshSubtitles);
    // The placeholders are painted first; loadMe is started here without being awaited and
    // repaints the header when its reply is usable.
    refreshHeader();
    loadMe();
}

// Reports the keys of rows not explicitly hidden, plus "logOut"; isHidden is used rather than
// isVisible, so the answer holds even while the page itself is not shown.
QStringList SettingsPage::shownEntries() const
{
    QStringList out;
    for (const Row *row : m_rows) {
        if (!row->isHidden())
            out << row->property("entryKey").toString();
    }
    if (!m_logOut->isHidden())
        out << QStringLiteral("logOut");
    return out;
}

QCoro::Task<> SettingsPage::loadMe()
{
    // The guard turns null if the page is deleted while the request is in flight, so nothing below
    // touches a dead page.
    auto self = tk::guard(this);
    // Each call takes a new ticket; when an older request answers after a newer one has started,
    // its ticket no longer equals m_meTicket and its reply is dropped.
    const auto ticket = ++m_meTicket;
    const api::Result reply = co_await api::get(QStringLiteral("/user/") + settings_logic::segment(m_me));
    // Any failure (deleted page, stale ticket, no reply, non-200) leaves the header as it was,
    // with nothing reported.
    if (!self || ticket != m_meTicket || !reply || reply->status != 200)
        co_return;
    const auto profile = json_body::objectOf(reply->body);
    if (!profile)
        co_return;
    m_name = json_body::asText(profile->value(QStringLiteral("name")));
    const QJsonValue photo = profile->value(QStringLiteral("photo"));
    // A missing, non-string or empty photo becomes nullopt, so the avatar falls back to the name.
    m_photo = photo.isString() && !photo.toString().isEmpty() ? std::optional(photo.toString()) : std::nullopt;
    refreshHeader();
}

void SettingsPage::refreshHeader()
{
    m_avatar->setPhoto(m_photo);
    // An empty name shows "?" in the avatar and "Your name" under it.
    m_avatar->setName(m_name.isEmpty() ? QStringLiteral("?") : m_name);
    m_nameText->setData(m_name.isEmpty() ? QStringLiteral("Your name") : m_name);
}

void SettingsPage::refreshSubtitles()
{
    const auto entries = currentEntries();
    // Bounded by both sizes, so a shorter entry list or row list never indexes past its end.
    for (qsizetype i = 0; i < entries.size() && i < m_rows.size(); ++i)
        m_rows[i]->setSubtitle(entries[i].subtitle);
    // A changed subtitle can change what matches, for example a search for "dark" after the theme
    // switched, so the filter runs again.
    applySearch();
}

void SettingsPage::setSearching(bool on)
{
    m_searching = on;
    // Read before the field is hidden, because hiding a focused widget moves the focus away.
    const bool typing = m_search->hasFocus();
    // Each flip starts from an empty query.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    m_search->setVisible(on);
    m_header->setVisible(!on);
    m_qrButton->setVisible(!on);
    m_editButton->setVisible(!on);
    tk::bindIcon(m_searchButton, on ? QStringLiteral("close") : QStringLiteral("search"),
                 tk::currentTheme().onAppBar);
    // While searching, Escape ends the search before it leaves the screen.
    tk::setEscapeRole(m_searchButton, on ? tk::EscapeRole::Close : tk::EscapeRole::None);
    if (on) {
        m_search->setFocus(Qt::OtherFocusReason);
    } else if (typing && m_searchButton->isVisible()) {
        m_searchButton->setFocus(Qt::OtherFocusReason);
    }
    applySearch();
}

void SettingsPage::setQuery(const QString &text)
{
    m_search->setText(text);
}

void SettingsPage::applySearch()
{
    // While not searching every row shows; while searching with an empty query every row and Log
    // out show as well.
    const QString query = settings_logic::normalizedQuery(m_search->text());
    const auto entries = currentEntries();
    for (qsizetype i = 0; i < entries.size() && i < m_rows.size(); ++i)
        m_rows[i]->setVisible(!m_searching || settings_logic::entryMatches(entries[i], query));
    m_logOut->setVisible(settings_logic::logOutShown(m_searching, query));
}

void SettingsPage::open(const QString &key)
{
    // Without a navigator no row does anything.
    auto *nav = tk::Navigator::of(this);
    if (!nav)
        return;
    // The keys must equal those of settingsEntries; a key with no branch here is silently ignored.
    if (key == QLatin1String("account"))
        nav->push(new ProfilePage(m_me)); // the header reloads only after the picture or the pen
    else if (key == QLatin1String("privacy"))
        nav->push(new BlockedPage);
    else if (key == QLatin1String("language"))
        nav->push(new LanguagePage); // its changes arrive through languageChanged
    else if (key == QLatin1String("appLock"))
        nav->push(new AppLockPage);
    else if (key == QLatin1String("starred"))
        nav->push(new StarredPage(m_me));
    else if (key == QLatin1String("appearance"))
        pickTheme();
    else if (key == QLatin1String("notifications"))
        nav->push(new SoundSettingsPage(std::nullopt, QStringLiteral("Notifications & sounds")));
    else if (key == QLatin1String("linkedDevices"))
        nav->push(new LinkedDevicesPage);
    else if (key == QLatin1String("help"))
        nav->push(new PrivacyPage);
    else if (key == QLatin1String("invite"))
        invite();
    else if (key == QLatin1String("appUpdates"))
        appUpdates();
    else if (key == QLatin1String("server"))
        nav->push(new ServerSettingsPage);
}

QCoro::Task<> SettingsPage::openProfileAndReload()
{
    auto self = tk::guard(this);
    auto *nav = tk::Navigator::of(this);
    if (!nav)
        co_return;
    // Waits until the profile page's route ends, then reloads the header; the guard stops the
    // reload if this page was deleted while the profile was open.
    co_await nav->push(new ProfilePage(m_me));
    if (!self)
        co_return;
    co_await loadMe();
}

QCoro::Task<> SettingsPage::pickTheme()
{
    auto self = tk::guard(this);
    // A dialog dismissed without a choice gives an empty result and leaves the theme unchanged.
    const tk::Result chosen = co_await tk::showDialog(this, themeSpec(themeChoices()));
    if (!self || !chosen)
        co_return;
    ThemeController::set(ThemeMode(chosen->toInt()));
}

QCoro::Task<> SettingsPage::showMyQr()
{
    // The dialog's result is not used.
    co_await tk::showDialog(this, qrSpec(m_name, m_me));
}

void SettingsPage::invite()
{
    // The fixed text is translated here and the server address is appended untranslated, followed
    // by "/".
    QGuiApplication::clipboard()->setText(settings_logic::invitation(
        i18n::tr(QStringLiteral("Join me on Palvo! Download the app here: ")), config::serverUrl()));
    // The confirmation stays on screen for 4000 ms.
    tk::showBottomMessage(this, i18n::tr(QStringLiteral("Invite message copied. Paste it in any chat to send")),
                          4000);
}

void SettingsPage::appUpdates()
{
    // A failure to open is not reported.
    links::open(QUrl(settings_logic::downloadPage(config::serverUrl())));
}

void SettingsPage::logOut()
{
    // Closes only while this page is still an open route of its navigator, so a page already
    // closing does not close twice; the opener receives "logout" as the route's result.
    if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->close(this, QVariant(QStringLiteral("logout")));
}

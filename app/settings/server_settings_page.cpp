/*
 * Runs the server address screen. save() normalises the typed address and pings it with
 * server_ping::check. It asks whether to keep an address that does not answer, then stores it
 * through config. applyAndLeave() then reconnects the socket and either opens home or closes the
 * page. reset() takes the same exit with the default address. m_busy keeps the two actions from
 * overlapping, and after every await the page checks that it still exists and is still in its
 * navigator before it touches widgets or stores anything.
 */
#include "settings/server_settings_page.h"

#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "widgets/page_frame.h"
#include "core/prefs.h"
#include "settings/server_ping.h"
#include "signin/sign_in.h"
#include "core/socket_service.h"
#include "widgets/text.h"
#include "toolkit/app_bar.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcServerSettings, "palvo.settings.server")

namespace {

const QString kHelp = QStringLiteral("Enter the IP address of the computer running the server. Type ipconfig "
                                     "in a terminal on that computer and "
                                     "look for the Wi-Fi \"IPv4 Address\". Just the numbers are enough; the "
                                     "app adds http:// and :3000. The phone "
                                     "and the computer must be on the same Wi-Fi.");

// Built outside the coroutine: braced lists inside a coroutine body trip GCC 12.
tk::DialogSpec keepSpec()
{
    // The actions return false and true, and confirmKeep reads the dialog's result as a bool, so
    // only "Save" gives a true answer.
    return tk::dialogSpec(
        i18n::tr(QStringLiteral("Server not found")), QStringLiteral("serverNotFoundDialog"),
        {tk::dialogAction(i18n::tr(QStringLiteral("No")), false, QStringLiteral("keepNo")),
         tk::dialogAction(i18n::tr(QStringLiteral("Save")), true, QStringLiteral("keepSave"),
                          tk::ActionRole::Primary)},
        i18n::tr(QStringLiteral(
            "The server cannot be reached at this address. This can happen if the server is not "
            "running, the address "
            "is wrong, or the phone is not on the same Wi-Fi as the computer. Save anyway?")));
}

// Both store failures share one log format: a prefix naming what failed, then the error text that
// config returned.
void logStoreFailure(const char *what, const QString &error)
{
    // The address is in use for this run either way; only the next start is affected.
    qCWarning(lcServerSettings) << what << error;
}

} // namespace

ServerSettingsPage::ServerSettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("serverSettingsPage"));
    const auto body = buildCentredColumn(buildPageFrame(this, QStringLiteral("Server address")).scroll, 460);
    body.outer->setObjectName(QStringLiteral("serverSettingsBody"));
    QWidget *column = body.column;
    QVBoxLayout *col = body.layout;

    auto *currentLabel = new Text(QStringLiteral("Current address"), column);
    tk::setRole(currentLabel, "caption");
    col->addWidget(currentLabel);
    col->addSpacing(4);
    m_current = new Text(config::serverUrl(), column);
    m_current->setObjectName(QStringLiteral("currentAddress"));
    m_current->setTranslate(false);
    m_current->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_current->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    // An address is Latin text: keep it at the start of the screen's direction, under its label.
    onLanguageChange(m_current, [this] {
        m_current->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                                (AppLang::rtl() ? Qt::AlignRight : Qt::AlignLeft));
    });
    col->addWidget(m_current);
    col->addSpacing(20);

    auto *fieldLabel = new Text(QStringLiteral("New address"), column);
    fieldLabel->setStyleSheet(QStringLiteral("font-size: 13px;"));
    col->addWidget(fieldLabel);
    col->addSpacing(6);
    // Starts with the address in use, so "Check and save" with no edit re-checks the current
    // server.
    m_field = new QLineEdit(config::serverUrl(), column);
    m_field->setObjectName(QStringLiteral("newAddress"));
    fieldLabel->setBuddy(m_field);
    // An address: no capitals, corrections or suggestions.
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    onLanguageChange(m_field,
                     [this] { m_field->setPlaceholderText(i18n::tr(QStringLiteral("192.168.1.7"))); });
    // Enter runs the same save as the button; save() returns at once while busy.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { save(); });
    col->addWidget(m_field);
    col->addSpacing(12);

    auto *help = new Text(kHelp, column);
    help->setObjectName(QStringLiteral("serverHelp"));
    help->setWordWrap(true);
    tk::setRole(help, "caption");
    col->addWidget(help);
    col->addSpacing(12);

    m_statusLine = new Text(QString(), column);
    m_statusLine->setObjectName(QStringLiteral("serverStatus"));
    m_statusLine->setWordWrap(true);
    // Hidden until setStatus gives it text.
    m_statusLine->hide();
    col->addWidget(m_statusLine);
    col->addSpacing(16);
    // The status colour comes from the theme, so a theme change repaints it from the stored
    // m_status.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this,
            &ServerSettingsPage::paintStatus);

    m_save = new QPushButton(column);
    m_save->setObjectName(QStringLiteral("checkAndSave"));
    tk::setRole(m_save, "filled");
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    col->addWidget(m_save);
    col->addSpacing(8);

    m_reset = new QPushButton(column);
    m_reset->setObjectName(QStringLiteral("resetAddress"));
    tk::setRole(m_reset, "textButton");
    connect(m_reset, &QPushButton::clicked, this, &ServerSettingsPage::reset);
    col->addWidget(m_reset);
    col->addStretch(1);

    // The button text depends on m_busy, so a language switch during a check keeps "Please
    // wait..." instead of bringing back "Check and save".
    onLanguageChange(this, [this] {
        m_save->setText(
            i18n::tr(m_busy ? QStringLiteral("Please wait...") : QStringLiteral("Check and save")));
        m_reset->setText(i18n::tr(QStringLiteral("Reset to default address")));
    });
}

// Any position in the navigator's stack counts, unlike ProfilePage::shown(). A page under another
// route is still open; a page popped or removed from the stack is not.
bool ServerSettingsPage::isOpen() const
{
    const tk::Navigator *nav = tk::Navigator::of(this);
    return nav && nav->pages().contains(const_cast<ServerSettingsPage *>(this));
}

// Disables both buttons, so neither save nor reset can start a second time. It sets the text
// directly as well as in the language callback.
void ServerSettingsPage::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_reset->setEnabled(!busy);
    m_save->setText(i18n::tr(busy ? QStringLiteral("Please wait...") : QStringLiteral("Check and save")));
}

// Keeps the status for paintStatus; empty text hides the line.
void ServerSettingsPage::setStatus(const server_settings::Status &status)
{
    m_status = status;
    m_statusLine->setData(status.text);
    m_statusLine->setVisible(!status.text.isEmpty());
    paintStatus();
}

// An error status uses the scheme's error colour, any other the secondary text colour.
// "Checking..." gets the secondary colour and "Invalid address..." the error colour.
void ServerSettingsPage::paintStatus()
{
    const tk::Theme &theme = tk::currentTheme();
    const QColor colour = m_status.isError ? theme.scheme.error : theme.secondaryText;
    m_statusLine->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(colour.name()));
}

// An invalid address only shows its refusal and stays idle. A valid one shows "Checking...", turns
// busy and is pinged. If the ping fails, the dialog decides: "No" or a dismissal gives "Not saved"
// and frees the buttons. The page must still exist and be in its navigator after each await, or
// nothing is stored.
QCoro::Task<> ServerSettingsPage::save()
{
    QPointer self(this);
    if (m_busy)
        co_return;
    const server_settings::SaveStart start = server_settings::startSave(m_field->text());
    setStatus(start.status);
    if (!start.address)
        co_return;
    const QString address = *start.address;
    setBusy(true);

    const bool reachable = co_await server_ping::check(address);
    // Closed meanwhile: the answer is dropped and nothing is stored.
    if (!self || !isOpen())
        co_return;
    if (server_settings::afterCheck(reachable) == server_settings::AfterCheck::AskKeep) {
        const bool keep = co_await confirmKeep();
        if (!self || !isOpen())
            co_return;
        if (!keep) {
            setBusy(false);
            setStatus(server_settings::notSaved());
            co_return;
        }
    }

    // config::serverUrl() changes before the write; a failed write must not stop here, or
    // REST would use the new address while the socket stays on the old one.
    QString error;
    // A failed write is only logged, and the flow goes on with the address already in use.
    const bool stored = config::saveServerUrl(address, &error);
    if (!stored)
        logStoreFailure("could not store the server address:", error);
    m_field->setText(address);
    m_current->setData(address);
    applyAndLeave(stored ? server_settings::savedMessage(reachable) : server_settings::storeFailedMessage());
}

QCoro::Task<bool> ServerSettingsPage::confirmKeep()
{
    const tk::Result answer = co_await tk::showDialog(this, keepSpec());
    // Dismissed (Escape, a tap outside, the stack replaced) counts as no.
    co_return answer && answer->toBool();
}

// Unlike save(), there is no ping and no dialog: the default address applies at once, and a failed
// removal of the stored address is only logged.
void ServerSettingsPage::reset()
{
    if (m_busy)
        return;
    setBusy(true);
    QString error;
    const bool stored = config::resetServerUrl(&error);
    if (!stored)
        logStoreFailure("could not remove the stored server address:", error);
    m_field->setText(config::serverUrl());
    m_current->setData(config::serverUrl());
    applyAndLeave(stored ? server_settings::resetMessage() : server_settings::storeFailedMessage());
}

// Reads the token, phone and name before anything else. The reconnect happens even if the page has
// already left its navigator, since the new address is already in use. The message and the
// navigation happen only while the page is open. With a token and a phone it reconnects and opens
// home; with a token only it reconnects and closes; with no token it just closes.
void ServerSettingsPage::applyAndLeave(const QString &message)
{
    const std::optional<QString> token = Session::token;
    Prefs &store = prefs::freshPrefs();
    const std::optional<QString> phone = store.getString(Store::k(QStringLiteral("phone")));
    const QString name = store.getString(Store::k(QStringLiteral("name"))).value_or(QString());
    const server_settings::Leave plan = server_settings::planLeave(token.has_value(), phone.has_value());

    if (plan.reconnect) {
        // The same token on the new address: the old socket is disposed (its listeners,
        // the old screens' included, go with it) and a new one connects.
        SocketService::instance()->connect(*token);
    }
    if (!isOpen())
        return;
    // The bottom message is shown only while the page is visible.
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(message), 4000);
    if (plan.toHome) {
        // Deletes this page later: nothing below may touch it.
        sign_in::openHome(this, *phone, name);
        return;
    }
    if (tk::Navigator *nav = tk::Navigator::of(this))
        nav->close(this);
}

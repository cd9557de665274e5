/*
 * Builds the phone-number sign-in screen and runs its request flow. The constructor places a
 * PhoneInput bound to a PhoneInputController, a testing note and the Send button on an auth
 * scaffold that also carries a server-settings gear and a menu. Send and Enter both go through
 * submit to requestOtp, which checks the number with login_page::checkNumber, asks the user to
 * confirm it and posts it to "/otp/request". Depending on the reply it may walk the user through
 * the Telegram bot dialog, and it then pushes an OtpPage. m_busy is set only just before the
 * request goes out and is cleared once the reply has been handled.
 */
#include "signin/login_page.h"

#include "signin/auth_scaffold.h"
#include "core/i18n.h"
#include "core/links.h"
#include "signin/link_as_companion_page.h"
#include "signin/otp_page.h"
#include "signin/phone_input.h"
#include "settings/server_settings_page.h"
#include "signin/sign_in.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using login_page::NumberCheck;

namespace {
// Built outside the coroutines: braced lists inside a coroutine body trip GCC 12.
tk::DialogAction action(const QString &text, const QVariant &value, tk::ActionRole role, const QString &name)
{
    // Fills one dialog button: value is the answer the dialog gives when the button is pressed,
    // and requestOtp reads it with toBool.
    tk::DialogAction a;
    a.text = text;
    a.value = value;
    a.role = role;
    a.objectName = name;
    return a;
}

// The request body for "/otp/request", holding only the phone text.
QJsonObject phoneBody(const QString &phone)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    return body;
}

QList<tk::MenuItem> menuItems()
{
    // The menu returns the chosen item's value; openMenu checks only for "link" and treats any
    // other value as help.
    tk::MenuItem link;
    link.text = i18n::tr(QStringLiteral("Link as companion device"));
    link.value = QStringLiteral("link");
    link.objectName = QStringLiteral("menuLink");
    tk::MenuItem help;
    help.text = i18n::tr(QStringLiteral("Help"));
    help.value = QStringLiteral("help");
    help.objectName = QStringLiteral("menuHelp");
    return {link, help};
}
} // namespace
using login_page::detail::PalvoAuthScaffold;

LoginPage::LoginPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginPage"));
    // The controller holds the code and number texts; it is created first because PhoneInput reads
    // its starting values from it.
    m_controller = new PhoneInputController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new PalvoAuthScaffold(
        i18n::tr(QStringLiteral("Your phone number")),
        i18n::tr(QStringLiteral("Enter your phone number. We will send an OTP to verify it.")), this);
    layout->addWidget(scaffold);

    QToolButton *gear = scaffold->addAction(QStringLiteral("gear"),
                                                      i18n::tr(QStringLiteral("Server address")),
                                                      QStringLiteral("serverSettings"));
    // Navigator::of can return null, and in that case the gear does nothing.
    connect(gear, &QToolButton::clicked, this, [this] {
        if (tk::Navigator *nav = tk::Navigator::of(this))
            nav->push(new ServerSettingsPage);
    });
    QToolButton *more = scaffold->addAction(QStringLiteral("more_vert"), i18n::tr(QStringLiteral("More")),
                                            QStringLiteral("loginMenu"));
    connect(more, &QToolButton::clicked, this, [this] { openMenu(); });

    // Enter in the number field calls the same submit as the button, so both respect m_busy.
    m_input = new PhoneInput(m_controller, [this] { submit(); }, QStringLiteral("Phone number"), scaffold);
    scaffold->children()->addWidget(m_input);
    // Typing starts in the number: the code is proposed from the user's country.
    tk::setFirstFocus(m_input->numberField());

    auto *note = new QLabel(i18n::tr(QStringLiteral("For testing, the OTP is shown in the server terminal.")),
                            scaffold);
    note->setObjectName(QStringLiteral("otpNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    tk::onThemeChange(note, [note] {
        note->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px;").arg(tk::currentTheme().secondaryText.name()));
    });
    scaffold->children()->addWidget(note);

    m_send = new QPushButton(i18n::tr(QStringLiteral("Send OTP")), scaffold);
    m_send->setObjectName(QStringLiteral("sendOtp"));
    m_send->setMinimumHeight(48);
    tk::setRole(m_send, "filled");
    connect(m_send, &QPushButton::clicked, this, [this] { submit(); });
    scaffold->children()->addWidget(m_send);
}

void LoginPage::submit()
{
    if (m_busy)
        return;
    requestOtp();
}

void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    m_send->setEnabled(!busy);
    m_send->setText(i18n::tr(busy ? QStringLiteral("Please wait...") : QStringLiteral("Send OTP")));
}

void LoginPage::message(const QString &english)
{
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english));
}

QCoro::Task<> LoginPage::requestOtp()
{
    QPointer self(this);
    // Reads the controller rather than the fields; PhoneInput writes every user edit through to
    // it.
    const NumberCheck check = login_page::checkNumber(m_controller->code(), m_controller->number());
    if (check.verdict == NumberCheck::Verdict::NoDigits) {
        message(QStringLiteral("Enter your phone number"));
        co_return;
    }
    // The dialog offers only Edit number, its answer is ignored, and the flow stops so the user
    // can correct the field.
    if (check.verdict == NumberCheck::Verdict::Incorrect) {
        tk::DialogSpec spec;
        spec.title = i18n::tr(QStringLiteral("Incorrect number"));
        // Composed of the code and lengths; its templates translate it, the range included.
        spec.message = i18n::tr(login_page::incorrectNumberText(check));
        spec.actions.append(action(i18n::tr(QStringLiteral("Edit number")), true, tk::ActionRole::Primary,
                                   QStringLiteral("editNumber")));
        spec.objectName = QStringLiteral("incorrectNumberDialog");
        co_await tk::showDialog(this, spec);
        co_return;
    }

    // The number gets a label of its own so it can be larger and selectable; confirmNumberLine
    // gives, for example, "+91 9876543210".
    auto *line = new QLabel(login_page::confirmNumberLine(check));
    line->setObjectName(QStringLiteral("confirmNumberLine"));
    line->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A selectable label lays its text out in the text's own direction: the left-to-right
    // number is set at the dialog's leading side by hand (the right in Arabic).
    line->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                       (AppLang::rtl() ? Qt::AlignRight : Qt::AlignLeft));
    tk::DialogSpec confirm;
    confirm.title = i18n::tr(QStringLiteral("Confirm your number"));
    confirm.message = i18n::tr(QStringLiteral("Is this number correct?")) + u'\n';
    confirm.content = line;
    confirm.actions.append(action(i18n::tr(QStringLiteral("Edit")), false, tk::ActionRole::Normal, QStringLiteral("edit")));
    confirm.actions.append(
        action(i18n::tr(QStringLiteral("Confirm")), true, tk::ActionRole::Primary, QStringLiteral("confirm")));
    confirm.objectName = QStringLiteral("confirmNumberDialog");
    // Confirm carries true and Edit carries false; any answer other than true ends the flow below.
    const tk::Result answer = co_await tk::showDialog(this, confirm);
    // The page may have been deleted while the dialog was open.
    if (!self)
        co_return;
    if (!answer || !answer->toBool())
        co_return;
    // Busy before anything else can run: a second Enter now is ignored.
    if (m_busy)
        co_return;
    setBusy(true);

    // Posts check.full, the number as phone_input::fullNumber builds it from the code and the
    // number.
    const api::Result result = co_await sign_in::postPlain(QStringLiteral("/otp/request"), phoneBody(check.full));
    // Closed meanwhile (gone, or still sliding out): nothing more happens.
    if (!self || !tk::Navigator::isOpen(this))
        co_return;
    if (!result) {
        message(QStringLiteral("Could not connect to the server. Tap ⚙ and check the server address"));
    } else if (result->status == 200) {
        const auto otp = login_page::parseOtpRequest(result->body);
        if (!otp) {
            message(QStringLiteral("Could not connect to the server. Tap ⚙ and check the server address"));
        } else {
            bool open = true;
            // link_needed means the user must first start the bot: the dialog is awaited, and the
            // page must still be open before the flow goes on. A telegram delivery only adds a
            // message, and any other via goes straight on.
            if (otp->via == QLatin1String("link_needed")) {
                co_await showTelegramLinkDialog(otp->bot);
                open = self && tk::Navigator::isOpen(this);
            } else if (otp->via == QLatin1String("telegram")) {
                message(QStringLiteral("Login code sent to your Telegram"));
            }
            if (!open)
                co_return;
            // The OTP page gets the phone as the server returned it, not check.full.
            if (tk::Navigator *nav = tk::Navigator::of(this))
                nav->push(new OtpPage(otp->phone));
        }
    } else {
        // When the server refuses, its own "error" text is shown if the reply has one.
        message(login_page::errorText(result->body, QStringLiteral("Could not send the OTP")));
    }
    // Also runs after the OTP page has been pushed, so the number screen is usable again if the
    // user goes back.
    setBusy(false);
}

QCoro::Task<> LoginPage::showTelegramLinkDialog(QString bot)
{
    QStringList lines;
    // The closing sentence is a text of its own in the translations.
    const QString once = QStringLiteral("You only do this once.");
    // Each line is translated whole except the last paragraph, whose closing sentence is split
    // off. once is 22 characters long, so left(size - 23) drops that sentence and its leading
    // space, and the two parts are translated separately and joined with a space. Empty lines stay
    // empty.
    for (const QString &l : login_page::telegramDialogLines(bot)) {
        if (l.endsWith(u' ' + once))
            lines.append(i18n::tr(l.left(l.size() - once.size() - 1)) + u' ' + i18n::tr(once));
        else
            lines.append(l.isEmpty() ? l : i18n::tr(l));
    }
    const QUrl link = login_page::telegramLink(bot);
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Get your code on Telegram"));
    spec.message = lines.join(u'\n');
    spec.dismissible = false;
    spec.objectName = QStringLiteral("telegramDialog");
    tk::DialogAction open =
        action(i18n::tr(QStringLiteral("Open Telegram")), QVariant(), tk::ActionRole::Normal, QStringLiteral("openTelegram"));
    open.resolve = [link]() -> tk::Result {
        links::open(link);
        return std::nullopt; // the dialog stays open
    };
    spec.actions.append(open);
    spec.actions.append(
        action(i18n::tr(QStringLiteral("I have done it")), true, tk::ActionRole::Primary, QStringLiteral("telegramDone")));
    co_await tk::showDialog(this, spec);
}

QCoro::Task<> LoginPage::openMenu()
{
    QPointer self(this);
    // The menu hangs from the bottom-right corner of the More button, found by the object name the
    // constructor gave it; if that button is missing, it hangs from the page's top-right corner.
    QWidget *anchor = findChild<QWidget *>(QStringLiteral("loginMenu"));
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()))
                             : mapToGlobal(QPoint(width(), 0));
    const tk::Result chosen = co_await tk::showMenu(this, at, menuItems(), i18n::tr(QStringLiteral("More")));
    // Nothing happens when there is no choice or when the page was deleted while the menu was
    // open.
    if (!self || !chosen)
        co_return;
    if (chosen->toString() == QLatin1String("link")) {
        if (tk::Navigator *nav = tk::Navigator::of(this))
            nav->push(new LinkAsCompanionPage);
    } else {
        showHelp();
    }
}

void LoginPage::showHelp()
{
    // The dialog's task is not awaited, so showHelp returns at once and the OK answer is not used;
    // the contact address from PALVO_CONTACT_EMAIL is appended untranslated.
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Help"));
    spec.message = i18n::tr(QStringLiteral("Enter your phone number with country code to get an OTP.")) +
                   QStringLiteral("\n\n") +
                   i18n::tr(QStringLiteral("Already use Palvo on another phone? Tap ⋮ → Link as companion device.")) +
                   QStringLiteral("\n\n") + i18n::tr(QStringLiteral("Contact: ")) +
                   QStringLiteral(PALVO_CONTACT_EMAIL);
    spec.actions.append(action(i18n::tr(QStringLiteral("OK")), true, tk::ActionRole::Primary, QStringLiteral("ok")));
    spec.objectName = QStringLiteral("helpDialog");
    tk::showDialog(this, spec);
}

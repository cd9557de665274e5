/*
 * Runs the second step of one-time-code sign-in: the user types the six-digit code and a display
 * name for the phone chosen on the previous screen. Verify, or Enter in either field, runs verify
 * unless m_busy is set. verify screens the input with login_page::verifyProblem and posts phone,
 * code and name to "/otp/verify". On a 200 reply that parseLogin accepts, it starts the session
 * and opens the home screen. resend posts the phone to "/otp/request" again, and setBusy disables
 * both buttons while a verification runs.
 */
#include "signin/otp_page.h"

#include "signin/auth_scaffold.h"
#include "core/i18n.h"
#include "core/phone_contacts.h"
#include "signin/login_logic.h"
#include "signin/sign_in.h"
#include "widgets/digit_limit.h"
#include "widgets/text.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using login_page::detail::PalvoAuthScaffold;

namespace {
// Six digits: the field takes no more than this, and verifyProblem requires exactly this many.
constexpr int kCodeLength = 6;
// Longer names are cut off by the field itself.
constexpr int kNameMaxChars = 40;

QJsonObject requestBody(const QString &phone)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    return body;
}

/// "OTP" and "Your name" are shown as they stand in every language; each names its field.
QLabel *caption(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new Text(text, parent);
    label->setTranslate(false);
    tk::setRole(label, "caption");
    label->setBuddy(field);
    field->setProperty("accessibleNameAsShown", true); // named by the caption, as it stands
    return label;
}
} // namespace

OtpPage::OtpPage(const QString &phone, QWidget *parent) : QWidget(parent), m_phone(phone)
{
    setObjectName(QStringLiteral("otpPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new PalvoAuthScaffold(i18n::tr(QStringLiteral("Verify OTP")),
                                           i18n::tr(QStringLiteral("Enter the 6-digit OTP sent to ") +
                                                    PhoneContacts::shownInText(phone) + QStringLiteral(".")),
                                           this);
    layout->addWidget(scaffold);

    m_codeField = new QLineEdit(scaffold);
    scaffold->children()->addWidget(caption(QStringLiteral("OTP"), m_codeField, scaffold));
    m_codeField->setObjectName(QStringLiteral("otpCode"));
    m_codeField->setAlignment(Qt::AlignCenter);
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    // Wider letter spacing and a font 1.4 times larger: a 14 px font becomes qRound(19.6) = 20 px,
    // and a 10 pt font becomes 14 pt.
    QFont wide = m_codeField->font();
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    // The application font is sized in pixels, and then pointSizeF() is -1.
    if (wide.pixelSize() > 0)
        wide.setPixelSize(qRound(wide.pixelSize() * 1.4));
    else
        wide.setPointSizeF(wide.pointSizeF() * 1.4);
    m_codeField->setFont(wide);
    tk::setRole(m_codeField, "input");
    scaffold->children()->addWidget(m_codeField);
    // The limit is read through a callback, here always kCodeLength.
    limitToDigits(m_codeField, [] { return kCodeLength; });

    m_nameField = new QLineEdit(scaffold);
    scaffold->children()->addWidget(caption(QStringLiteral("Your name"), m_nameField, scaffold));
    m_nameField->setObjectName(QStringLiteral("otpName"));
    // Typing and pasting stop at 40 characters.
    m_nameField->setMaxLength(kNameMaxChars);
    tk::setRole(m_nameField, "input");
    scaffold->children()->addWidget(m_nameField);
    // Enter in either field honours busy like the button: a second verification would
    // sign in twice.
    for (QLineEdit *field : {m_codeField, m_nameField}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (!m_busy)
                verify();
        });
    }

    m_verify = new QPushButton(i18n::tr(QStringLiteral("Verify")), scaffold);
    m_verify->setObjectName(QStringLiteral("verifyOtp"));
    m_verify->setMinimumHeight(48);
    tk::setRole(m_verify, "filled");
    connect(m_verify, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            verify();
    });
    scaffold->children()->addWidget(m_verify);

    m_resend = new QPushButton(i18n::tr(QStringLiteral("Resend OTP")), scaffold);
    m_resend->setObjectName(QStringLiteral("resendOtp"));
    tk::setRole(m_resend, "textButton");
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(); });
    scaffold->children()->addWidget(m_resend, 0, Qt::AlignHCenter);
}

void OtpPage::setBusy(bool busy)
{
    m_busy = busy;
    m_verify->setEnabled(!busy);
    m_resend->setEnabled(!busy);
    m_verify->setText(i18n::tr(busy ? QStringLiteral("Please wait...") : QStringLiteral("Verify")));
}

void OtpPage::message(const QString &english)
{
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english));
}

QCoro::Task<> OtpPage::verify()
{
    QPointer self(this);
    // The raw texts are checked, and the trimmed copies below are what gets sent.
    if (const auto problem = login_page::verifyProblem(m_codeField->text(), m_nameField->text())) {
        message(*problem);
        co_return;
    }
    const QString code = m_codeField->text().trimmed();
    const QString name = m_nameField->text().trimmed();
    const QString phone = m_phone;
    // Busy from here until the reply is handled, which disables Verify and Resend.
    setBusy(true);
    QJsonObject body = requestBody(phone);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("name"), name);
    const api::Result result = co_await sign_in::postPlain(QStringLiteral("/otp/verify"), body);
    // A verification that succeeded signs in even when its screen was closed meanwhile.
    const auto login = result && result->status == 200 ? login_page::parseLogin(result->body) : std::nullopt;
    if (login) {
        // The session starts before the page check, so closing the page does not lose a login that
        // succeeded.
        sign_in::startSession(login->phone, login->name, login->token);
        // Closed meanwhile (gone, or still sliding out): signed in, but no screen changes.
        if (self && tk::Navigator::isOpen(self))
            sign_in::openHome(self, login->phone, login->name);
        co_return; // busy stays set on the screen that goes away
    }
    if (!self || !tk::Navigator::isOpen(self))
        co_return;
    // A 200 reply that parseLogin rejects is reported as a failed connection; other statuses show
    // the server's error text, or "Could not verify".
    if (!result || result->status == 200)
        message(QStringLiteral("Could not connect to the server"));
    else
        message(login_page::errorText(result->body, QStringLiteral("Could not verify")));
    setBusy(false);
}

QCoro::Task<> OtpPage::resend()
{
    // resend leaves m_busy unchanged, so Verify stays usable while it runs; it only checks that
    // the page still exists, and message stays silent if the page is hidden.
    QPointer self(this);
    const api::Result result = co_await sign_in::postPlain(QStringLiteral("/otp/request"), requestBody(m_phone));
    if (!self)
        co_return;
    if (!result)
        message(QStringLiteral("Could not connect to the server"));
    else if (result->status == 200)
        message(QStringLiteral("New OTP sent"));
    else
        message(login_page::errorText(result->body, QStringLiteral("Could not send the OTP")));
}

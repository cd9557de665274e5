/*
 * Lets a signed-in user approve the code that another device shows while linking. The constructor
 * builds a centred column with two explanatory labels, a captioned code field and a Link button,
 * and the button runs approve unless a request is already running. approve reduces the typed text
 * to eight digits with link_logic::approvalDigits and posts them as "code" to "/link/approve". It
 * turns the reply into one bottom message: a connection failure, success (which also clears the
 * field), or an unknown or expired code. setBusy and m_busy keep one approval running at a time.
 */
#include "signin/linked_devices_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "signin/link_logic.h"
#include "toolkit/app_bar.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QJsonObject>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Upper bound on the column's width in pixels; the field and button never grow wider than this
// minus the 24 px side margins.
constexpr int kColumnWidth = 560;
}

LinkedDevicesPage::LinkedDevicesPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linkedDevicesPage"));
    setAttribute(Qt::WA_StyledBackground);
    tk::setRole(this, "page");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new tk::AppBar(i18n::tr(QStringLiteral("Linked devices")), this));

    // On a wide window the column keeps a readable width in the middle.
    auto *page = new QWidget(this);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(page);
    body->setMaximumWidth(kColumnWidth);
    centre->addWidget(body);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(24, 20, 24, 24);
    v->setSpacing(14);
    auto *intro = new QLabel(i18n::tr(QStringLiteral("Use Palvo on another phone or computer with the same account.")),
                             body);
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto *hint = new QLabel(i18n::tr(QStringLiteral("On the other device, tap ⋮ → Link as companion device on the "
                                                    "first screen. Then scan the QR code shown there.")),
                            body);
    hint->setWordWrap(true);
    tk::onThemeChange(hint, [hint] {
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(tk::currentTheme().secondaryText.name()));
    });
    v->addWidget(hint);

    auto *label = new QLabel(i18n::tr(QStringLiteral("Code from the other device")), body);
    tk::setRole(label, "caption");
    v->addWidget(label);
    m_codeField = new QLineEdit(body);
    m_codeField->setObjectName(QStringLiteral("linkCodeField"));
    label->setBuddy(m_codeField);
    // Only a hint for on-screen keyboards: separators and a pasted prefix still get into the
    // field, and approvalDigits strips them.
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    tk::setRole(m_codeField, "input");
    v->addWidget(m_codeField);

    m_button = new QPushButton(i18n::tr(QStringLiteral("Link a device")), body);
    m_button->setObjectName(QStringLiteral("linkDevice"));
    m_button->setMinimumHeight(48);
    tk::setRole(m_button, "filled");
    // Clicks that arrive during a request are dropped here as well as by the disabled button, so
    // two approvals never overlap.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            approve();
    });
    v->addWidget(m_button);
    v->addStretch(1);
    outer->addWidget(page, 1);
}

// Switches between idle and waiting: the flag blocks new approvals, and the button is greyed out
// and shows a waiting label.
void LinkedDevicesPage::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setEnabled(!busy);
    m_button->setText(i18n::tr(busy ? QStringLiteral("Please wait...") : QStringLiteral("Link a device")));
}

// Messages are skipped while the page is hidden, so a reply that lands after another screen covers
// it shows nothing.
void LinkedDevicesPage::message(const QString &english)
{
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english));
}

QCoro::Task<> LinkedDevicesPage::approve()
{
    // Guards every use of the page after the await, since the page may be deleted while the
    // request runs.
    QPointer self(this);
    const auto digits = link_logic::approvalDigits(m_codeField->text());
    // Bad input never reaches the server and never sets busy: for example, "1234-567" has seven
    // digits and only produces this message.
    if (!digits) {
        message(QStringLiteral("Enter the 8-digit code"));
        co_return;
    }
    setBusy(true);
    QJsonObject json;
    json.insert(QStringLiteral("code"), *digits);
    const api::Result result = co_await api::postJson(QStringLiteral("/link/approve"), json);
    // Closed meanwhile (a forced log-out replaced the stack): its message stays on screen.
    if (!self || !tk::Navigator::isOpen(self))
        co_return;
    // Any non-200 status, server errors included, is reported as an unknown or expired code.
    if (!result) {
        message(QStringLiteral("Could not connect to the server"));
    } else if (result->status == 200) {
        m_codeField->clear();
        message(QStringLiteral("Device linked"));
    } else {
        message(QStringLiteral("Code not found or expired"));
    }
    // Reached only on the path where the page is still open; after an early return the page is
    // gone or leaving, so its busy state no longer matters.
    setBusy(false);
}

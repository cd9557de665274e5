/*
 * Runs the new device's side of linking: request() asks /link/request for a code, then m_timer
 * calls poll() every g_pollIntervalMs to fetch /link/status/<code> until approval, expiry or
 * closing. render() maps m_code and m_error to the view: an error shows the error label, no code
 * the spinner, a code the QR card and the spaced code. m_generation, m_pollInFlight and m_approved
 * keep overlapping coroutine replies from acting on a stale code, running two polls at once or
 * signing in twice. The constructor requests at once; "Get new code" requests again.
 */
#include "signin/link_as_companion_page.h"

#include "core/api.h"
#include "signin/auth_scaffold.h"
#include "core/i18n.h"
#include "signin/link_logic.h"
#include "widgets/qr_code_view.h"
#include "signin/sign_in.h"
#include "toolkit/app_bar.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLink, "palvo.link")

namespace {
// Changed by setPollIntervalForTesting; takes effect the next time request() starts the timer.
int g_pollIntervalMs = 2000;
constexpr int kQrSize = 200;
constexpr int kColumnWidth = 560;
} // namespace

void LinkAsCompanionPage::setPollIntervalForTesting(int ms)
{
    g_pollIntervalMs = ms;
}

LinkAsCompanionPage::LinkAsCompanionPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linkAsCompanionPage"));
    setAttribute(Qt::WA_StyledBackground);
    tk::setRole(this, "page");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new tk::AppBar(i18n::tr(QStringLiteral("Link as companion device")), this));

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes through the controls; the view follows
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *page = new QWidget;
    tk::setRole(page, "page");
    page->setAttribute(Qt::WA_StyledBackground);
    scroll->setWidget(page);
    // On a wide window the column keeps a readable width in the middle.
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(page);
    body->setMaximumWidth(kColumnWidth);
    centre->addWidget(body);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(24, 20, 24, 24);
    v->setSpacing(16);

    auto *heading = new QLabel(i18n::tr(QStringLiteral("On your main phone:")), body);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(heading);
    // Translated as one string, so translations keep the numbered steps together.
    auto *steps = new QLabel(i18n::tr(QStringLiteral("1. Open Palvo\n2. Tap ⋮ → Linked devices\n3. Tap Scan QR "
                                                     "code\n4. Point the camera at this QR code (or type the code)")),
                             body);
    steps->setWordWrap(true);
    v->addWidget(steps);

    m_qrCard = new QWidget(body);
    m_qrCard->setObjectName(QStringLiteral("qrCard"));
    m_qrCard->setAttribute(Qt::WA_StyledBackground);
    // The card stays white in every theme, giving the code a light background.
    m_qrCard->setStyleSheet(QStringLiteral("#qrCard { background: white; border-radius: 14px; }"));
    auto *card = new QVBoxLayout(m_qrCard);
    card->setContentsMargins(16, 16, 16, 16);
    m_qr = new QrCodeView(m_qrCard);
    m_qr->setFixedSize(kQrSize, kQrSize);
    card->addWidget(m_qr);
    v->addWidget(m_qrCard, 0, Qt::AlignHCenter);

    // Order of pages matters: render() picks the spinner by index 1, so the error label, spinner
    // and code label are added in this order.
    m_status = new QStackedWidget(body);
    m_errorLabel = new QLabel(m_status);
    m_errorLabel->setObjectName(QStringLiteral("linkError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    tk::onThemeChange(m_errorLabel, [this] {
        m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(tk::currentTheme().scheme.error.name()));
    });
    auto *spinner = new QProgressBar(m_status);
    spinner->setObjectName(QStringLiteral("linkSpinner"));
    // A 0..0 range makes the bar an endless busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    m_codeLabel = new QLabel(m_status);
    m_codeLabel->setObjectName(QStringLiteral("linkCode"));
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = m_codeLabel->font();
    big.setPixelSize(32);
    big.setBold(true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_codeLabel->setFont(big);
    tk::onThemeChange(m_codeLabel, [this] {
        m_codeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(login_page::detail::brandGreen().name()));
    });
    m_status->addWidget(m_errorLabel);
    m_status->addWidget(spinner);
    m_status->addWidget(m_codeLabel);
    v->addWidget(m_status);

    auto *again = new QPushButton(i18n::tr(QStringLiteral("Get new code")), body);
    again->setObjectName(QStringLiteral("getNewCode"));
    tk::setRole(again, "textButton");
    // The returned task is not awaited; the coroutine runs on its own.
    connect(again, &QPushButton::clicked, this, [this] { request(); });
    v->addWidget(again, 0, Qt::AlignHCenter);
    v->addStretch(1);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });

    render();
    request();
}

LinkAsCompanionPage::~LinkAsCompanionPage()
{
    // Stopped here so no tick reaches poll() during destruction.
    m_timer->stop();
}

bool LinkAsCompanionPage::isOpen() const
{
    // A closed page may live on a moment longer (its closing transition, its waiter).
    return tk::Navigator::isOpen(this);
}

bool LinkAsCompanionPage::polling() const
{
    return m_timer->isActive();
}

void LinkAsCompanionPage::render()
{
    // An error wins over a code: after expiry m_code stays set but the QR is hidden.
    const bool showQr = m_code && !m_error;
    m_qrCard->setVisible(showQr);
    m_qr->setText(showQr ? link_logic::qrText(*m_code) : QString());
    if (m_error) {
        m_errorLabel->setText(i18n::tr(*m_error));
        m_status->setCurrentWidget(m_errorLabel);
    } else if (!m_code) {
        m_status->setCurrentIndex(1);
    } else {
        m_codeLabel->setText(link_logic::displayCode(*m_code));
        m_status->setCurrentWidget(m_codeLabel);
    }
}

QCoro::Task<> LinkAsCompanionPage::request()
{
    // Lets the coroutine find out, after co_await, whether the page was deleted meanwhile.
    QPointer self(this);
    // The old code's polling stops before the new request, and its late replies are
    // recognised by their generation.
    m_timer->stop();
    // A later request() increments again, so this coroutine's reply is then dropped.
    const quint64 generation = ++m_generation;
    // Cleared because a poll from the old generation returns early without resetting it.
    m_pollInFlight = false;
    m_approved = false;
    m_code.reset();
    m_error.reset();
    render();

    const api::Result result = co_await api::post(QStringLiteral("/link/request"));
    if (!self || generation != m_generation)
        co_return;
    if (!result) {
        // A failed request, a non-200 reply and a body without a string code each leave an error
        // instead of a code.
        m_error = QStringLiteral("Could not connect to the server");
    } else if (result->status != 200) {
        m_error = QStringLiteral("Could not get a code. Try again.");
    } else if (const auto code = link_logic::parseLinkRequest(result->body)) {
        m_code = *code;
        // Polling starts only once a code is known.
        m_timer->start(g_pollIntervalMs);
    } else {
        m_error = QStringLiteral("Could not connect to the server");
    }
    render();
}

QCoro::Task<> LinkAsCompanionPage::poll()
{
    // One status request at a time: a tick while one runs is skipped, so replies cannot
    // overtake each other and the approval cannot be seen twice.
    if (!m_code || m_pollInFlight || m_approved)
        co_return;
    if (!isOpen()) {
        // Closed, but still alive while it slides out: closing cancels the polling.
        m_timer->stop();
        co_return;
    }
    QPointer self(this);
    const quint64 generation = m_generation;
    // Copied so the reply can be matched against the code shown when it arrives.
    const QString code = *m_code;
    m_pollInFlight = true;
    const api::Result result = co_await api::get(QStringLiteral("/link/status/") + code);
    if (self) {
        // A reply about a code this screen no longer shows is dropped.
        if (generation != m_generation || !m_code || *m_code != code)
            co_return;
        m_pollInFlight = false;
    }
    // With the page deleted, self is null and no member is touched; only the session start below
    // may still happen.
    if (!self || !isOpen()) {
        // Closed while this request ran (gone, or still sliding out): an approval still
        // signs this device in (it is the only request left for the code), but no screen
        // changes and no further request goes out.
        if (self)
            m_timer->stop();
        if (result && result->status == 200) {
            const auto status = link_logic::parseLinkStatus(result->body);
            if (link_logic::pollOutcome(200, status) == link_logic::PollOutcome::Approved) {
                if (self)
                    m_approved = true;
                // openHome needs a live page, so only the session is started here.
                sign_in::startSession(status->phone, status->name, status->token);
            }
        }
        co_return;
    }
    // A network failure is ignored; the next tick tries again.
    if (!result)
        co_return;
    // Non-200 replies pass no status: 404 then means expired, any other code no news.
    const auto status = result->status == 200 ? link_logic::parseLinkStatus(result->body) : std::nullopt;
    switch (link_logic::pollOutcome(result->status, status)) {
    // A 200 that is not approved, or any other HTTP code than 404, waits for the next tick.
    case link_logic::PollOutcome::NoNews:
        co_return;
    case link_logic::PollOutcome::Expired:
        m_timer->stop();
        m_error = QStringLiteral("Code expired. Tap Get new code.");
        render();
        co_return;
    case link_logic::PollOutcome::Approved:
        m_timer->stop();
        m_approved = true;
        qCInfo(lcLink) << "link approved";
        // status is set here, since Approved requires a parsed status.
        sign_in::startSession(status->phone, status->name, status->token);
        sign_in::openHome(this, status->phone, status->name);
        co_return;
    }
}

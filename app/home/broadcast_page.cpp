/*
 * The broadcast form and its sending loop. The constructor builds the numbers field, the message
 * field and the send button. sendAll checks the input with the broadcast helpers and looks up each
 * number on the server. It queues one outbox message per registered number with a pause between
 * them, then polls the outbox until the messages settle or time runs out, and reports the counts.
 * setSending ties the button's text and enabled state to m_sending, which also blocks a second
 * run.
 */
#include "home/broadcast_page.h"

#include "core/api.h"
#include "home/broadcast_logic.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/socket_service.h"
#include "widgets/styles.h"
#include "widgets/text.h"

#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QCoroTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

Q_LOGGING_CATEGORY(lcBroadcast, "palvo.app.broadcast")

namespace {

// Shared by every page, read at each pause, and changed only through setPauseMs.
int g_pauseMs = 150;

// A field between minLines and maxLines tall.
QPlainTextEdit *makeField(const QString &name, const QString &english, int minLines, int maxLines,
                          QWidget *parent)
{
    auto *field = new QPlainTextEdit(parent);
    field->setObjectName(name);
    // Tab goes on to the next control: a tab character means nothing in a number or a message.
    field->setTabChangesFocus(true);
    field->setAccessibleName(i18n::tr(english));
    const int line = QFontMetrics(field->font()).lineSpacing();
    // A fixed 28 pixels is added to the lines. With a line spacing of 20, two to five lines give
    // 68 to 128 pixels.
    field->setMinimumHeight(minLines * line + 28);
    field->setMaximumHeight(maxLines * line + 28);
    return field;
}

// The label above a field (its hint goes once the field holds text).
Text *fieldLabel(const QString &english, QWidget *parent)
{
    auto *label = new Text(english, parent);
    // Long in some languages: it wraps on a narrow window instead of running off the page.
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, tk::currentTheme().scheme.primary);
    label->setPalette(p);
    // The label is the connection's context, so the recolouring stops when the label is destroyed.
    QObject::connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, label, [label] {
        QPalette now = label->palette();
        now.setColor(QPalette::WindowText, tk::currentTheme().scheme.primary);
        label->setPalette(now);
    });
    return label;
}

} // namespace

int BroadcastPage::pauseMs()
{
    return g_pauseMs;
}

void BroadcastPage::setPauseMs(int ms)
{
    g_pauseMs = ms;
}

BroadcastPage::BroadcastPage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("broadcastPage"));
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(QString(), this);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("New broadcast"))); });
    column->addWidget(bar);

    // The form keeps the home screen's readable column on a wide window, centred.
    auto *outer = new QHBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("broadcastForm"));
    body->setMaximumWidth(styles::kListMaxWidth);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The form takes the width up to its limit; the two sides share what is left.
    outer->addStretch(1);
    outer->addWidget(body, 10000);
    outer->addStretch(1);
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(8);
    auto *note = new Text(
        QStringLiteral(
            "Your message goes to each person as a private message. They will not see the other recipients."),
        body);
    note->setWordWrap(true);
    tk::setRole(note, "caption");
    form->addWidget(note);
    form->addSpacing(8);
    form->addWidget(
        fieldLabel(QStringLiteral("Recipient numbers (with country code, comma or new line)"), body));
    m_numbers =
        makeField(QStringLiteral("recipients"),
                  QStringLiteral("Recipient numbers (with country code, comma or new line)"), 2, 5, body);
    form->addWidget(m_numbers);
    form->addSpacing(8);
    form->addWidget(fieldLabel(QStringLiteral("Message"), body));
    m_message = makeField(QStringLiteral("broadcastMessage"), QStringLiteral("Message"), 2, 6, body);
    form->addWidget(m_message);
    m_send = new QPushButton(body);
    m_send->setObjectName(QStringLiteral("sendBroadcast"));
    tk::setRole(m_send, "filled");
    m_send->setCursor(Qt::PointingHandCursor);
    tk::bindIcon(m_send, QStringLiteral("send"), tk::currentTheme().onFilledButton, 20);
    connect(m_send, &QPushButton::clicked, this, [this] { sendAll(); });
    form->addSpacing(12);
    form->addWidget(m_send);
    form->addStretch(1);
    column->addLayout(outer, 1);
    // Sets the button's first text. The language connection below sets it again for the current
    // state, idle or sending.
    setSending(false);
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] { setSending(m_sending); });
}

void BroadcastPage::setSending(bool on)
{
    m_sending = on;
    m_send->setEnabled(!on);
    m_send->setText(i18n::tr(on ? QStringLiteral("Sending...") : QStringLiteral("Send broadcast")));
}

void BroadcastPage::message(const QString &text)
{
    // On a hidden or closed page the text is dropped, so a result that arrives after the user left
    // is not shown.
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(text), 4000);
}

QCoro::Task<> BroadcastPage::sendAll()
{
    // m_sending stays set for the whole run, so a second press or call during one returns at once.
    if (m_sending)
        co_return;
    auto self = tk::guard(this);
    // The loop outlives the page: everything it needs lives in this frame.
    const QString me = m_me;
    const QStringList recipients = broadcast::parseRecipients(m_numbers->toPlainText(), me);
    const QString text = m_message->toPlainText().trimmed();
    // A refusal leaves both fields as typed.
    if (const auto refused = broadcast::refusal(recipients, text)) {
        message(*refused);
        co_return;
    }
    // Without a live connection nothing would leave: refuse instead of counting people as
    // reached, and keep the text for another try.
    if (!SocketService::instance()->canSend()) {
        message(QStringLiteral("Could not connect to the server"));
        co_return;
    }
    setSending(true);
    int notFound = 0;
    QList<QPair<QString, QString>> queued; // phone, cid
    Outbox *outbox = Outbox::instance();
    for (const auto &number : recipients) {
        // One lookup per number, in order. A failed request, any status but 200, or a body without
        // a text "phone" counts as not found, and no pause follows it.
        const api::Result reply = co_await api::get(QStringLiteral("/user/") + number);
        const auto phone =
            reply && reply->status == 200 ? broadcast::registeredPhone(reply->body) : std::nullopt;
        if (!phone) {
            ++notFound;
            continue;
        }
        OutboxEntry entry;
        entry.from = me;
        // The message goes to the phone the server returned, not to the text typed.
        entry.to = *phone;
        entry.text = text;
        // send returns the entry's cid, which is kept with the phone so the entry's state can be
        // checked later.
        queued.append({*phone, outbox->send(entry)});
        co_await QCoro::sleepFor(std::chrono::milliseconds(g_pauseMs));
    }
    // Until every message is confirmed or refused, or one acknowledgement time has passed
    // after the last one went.
    const auto waiting = [&queued, outbox] {
        for (const auto &[phone, cid] : queued)
            if (const auto e = outbox->entry(cid); e && e->state == OutboxEntry::State::Pending)
                return true;
        return false;
    };
    // Polls every 50 ms. With an acknowledgement timeout of 10000 ms it gives up after at most
    // 10500 ms, about 210 polls.
    for (int waited = 0; waiting() && waited < outbox->ackTimeoutMs() + 500; waited += 50)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    int sent = 0;
    QStringList unconfirmed;
    for (const auto &[phone, cid] : queued) {
        // An entry still in the outbox, in any state, counts as not confirmed; one gone from it
        // counts as sent.
        if (outbox->entry(cid))
            unconfirmed << phone;
        else
            ++sent;
    }
    qCDebug(lcBroadcast) << "broadcast done:" << sent << "confirmed," << unconfirmed.size() << "not confirmed,"
                         << notFound << "not found";
    // The counts are logged even when the page is gone, but every step from here on touches the
    // page.
    if (!self)
        co_return;
    setSending(false);
    // The numbers stay for another broadcast. The message is cleared only once at least one person
    // got it.
    if (sent >= 1)
        m_message->clear();
    QString shown = i18n::tr(broadcast::resultText(sent, notFound));
    if (!unconfirmed.isEmpty())
        shown += QStringLiteral("\n") + i18n::tr(broadcast::unconfirmedText(unconfirmed));
    // The message stays eight seconds instead of four when the unconfirmed numbers are listed too.
    if (isVisible())
        tk::showBottomMessage(this, shown, unconfirmed.isEmpty() ? 4000 : 8000);
}

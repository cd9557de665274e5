/*
 * Builds a column with a reply bar above a row holding a text field and a send button. The reply
 * bar, a one-line preview and a cancel button, stays hidden until a reply is chosen. setReplyingTo
 * keeps the quoted message, shows or hides the bar and emits heightChanged so the screen can lay
 * out again. send, reached from Return in the field or from the button, trims the text, adds the
 * quoted message's id if there is one, and hands it to the shared socket as a group or direct
 * message. Only when the socket takes it are the field and the reply cleared.
 */
#include "chat/plain_chat_input.h"

#include "core/i18n.h"
#include "core/socket_service.h"
#include "widgets/message_bubble.h"
#include "widgets/message_kinds.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

PlainChatInput::PlainChatInput(QString me, QString to, bool group, QWidget *parent)
    : ChatInput(parent), m_me(std::move(me)), m_to(std::move(to)), m_group(group)
{
    setObjectName(QStringLiteral("plainChatInput"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(4);

    m_replyBar = new QWidget(this);
    m_replyBar->setObjectName(QStringLiteral("replyBar"));
    tk::setRole(m_replyBar, "card");
    m_replyBar->setAttribute(Qt::WA_StyledBackground, true);
    auto *replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setContentsMargins(10, 4, 4, 4);
    m_replyText = new Text;
    m_replyText->setTranslate(false);
    m_replyText->setMaxLines(1);
    replyRow->addWidget(m_replyText, 1);
    auto *cancel = new QToolButton(m_replyBar);
    cancel->setObjectName(QStringLiteral("replyCancel"));
    tk::setRole(cancel, "iconButton");
    tk::setTip(cancel, i18n::tr(QStringLiteral("Cancel reply")));
    tk::bindIcon(cancel, QStringLiteral("close"), std::nullopt, 18);
    // Cancelling goes through setReplyingTo with an empty object, which hides the bar and emits
    // heightChanged.
    connect(cancel, &QToolButton::clicked, this, [this] { setReplyingTo({}); });
    replyRow->addWidget(cancel);
    m_replyBar->hide();
    column->addWidget(m_replyBar);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("messageField"));
    tk::setRole(m_field, "input");
    // Runs once now and again on each language change, so the placeholder, and the accessible name
    // copied from it, follow the language.
    const auto name = [this] {
        m_field->setPlaceholderText(i18n::tr(QStringLiteral("Message")));
        m_field->setAccessibleName(m_field->placeholderText());
    };
    name();
    // With m_field as the context, the connection ends when the field is destroyed.
    connect(AppLang::instance(), &AppLang::languageChanged, m_field, name);
    connect(m_field, &QLineEdit::returnPressed, this, &PlainChatInput::send);
    row->addWidget(m_field, 1);
    setFocusProxy(m_field); // a screen that focuses the input focuses its field
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setFixedSize(44, 44);
    m_send->setIconSize(QSize(22, 22));
    m_send->setCursor(Qt::PointingHandCursor);
    tk::setRole(m_send, "fab");
    tk::setTip(m_send, i18n::tr(QStringLiteral("Send")));
    // The icon's colour comes from the current theme, so the binding is redone when the theme
    // changes.
    tk::onThemeChange(m_send, [this] { tk::bindIcon(m_send, QStringLiteral("send"), tk::currentTheme().onFab); });
    connect(m_send, &QPushButton::clicked, this, &PlainChatInput::send);
    row->addWidget(m_send);
    column->addLayout(row);
}

void PlainChatInput::setReplyingTo(const QJsonObject &message)
{
    m_replyingTo = message;
    // An empty object means no reply: the bar hides and the old preview text is left in place,
    // unseen.
    m_replyBar->setVisible(!message.isEmpty());
    if (!message.isEmpty())
        m_replyText->setText(message_bubble::previewOf(message_kinds::textOf(message)));
    // Emitted on every call, even when the bar's visibility did not change.
    emit heightChanged();
}

void PlainChatInput::focusInput()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

bool PlainChatInput::send()
{
    const QString text = m_field->text().trimmed();
    // Text that is only whitespace sends nothing and leaves the field as it is.
    if (text.isEmpty())
        return false;
    std::optional<QString> replyTo;
    // The reply id goes out only while a quoted message is set; otherwise replyTo stays empty.
    if (!m_replyingTo.isEmpty())
        replyTo = message_kinds::idOf(m_replyingTo);
    auto *socket = SocketService::instance();
    const bool sent = m_group ? socket->sendGroupMessage(m_me, m_to, text, replyTo)
                              : socket->sendMessage(m_me, m_to, text, replyTo);
    if (!sent) {
        // Nothing took it: the text and the reply stay for another try.
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not connect to the server")), 4000);
        return false;
    }
    // The field and the reply are cleared only after the socket took the text, so a failed send
    // loses nothing.
    m_field->clear();
    setReplyingTo({});
    return true;
}

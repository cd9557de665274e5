/*
 * Renders the fixed privacy policy as headings and rich-text bodies in a centred column that stays
 * left to right. sections() holds the content as English headings over blocks, each block either
 * one paragraph or a bulleted list. bodyHtml() turns a section into HTML, passing each piece
 * through i18n::tr and escaping it. The section headed "Contact" is handled apart: its body is a
 * mailto link built from contactEmail(). The constructor makes a heading Text and a body QLabel
 * per section and rebuilds each body's HTML on a language change, while headings() returns the
 * heading order from the same list.
 */
#include "settings/privacy_page.h"

#include "core/i18n.h"
#include "core/links.h"
#include "widgets/page_frame.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QFont>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A body is paragraphs and bulleted lists; each piece is one English text.
struct Block {
    // A paragraph keeps one string here and a list keeps one string per bullet.
    QStringList items;
    bool bullets = false;
};

struct Section {
    QString heading;
    QList<Block> body;
};

Block para(const QString &text)
{
    return {{text}, false};
}

Block list(const QStringList &items)
{
    return {items, true};
}

// The list is built afresh on each call. bodyHtml() finds the contact section by its heading text,
// so that heading must stay "Contact".
QList<Section> sections()
{
    return {
        {QStringLiteral("Who we are"),
         {para(QStringLiteral(
             "Palvo is a messaging app made by Orlevan. This page explains what information the "
             "app uses, why it uses it, and how you can control it."))}},
        {QStringLiteral("What we collect"),
         {para(QStringLiteral("To run the service, the app and its server handle:")),
          list({QStringLiteral("your phone number and the name you choose;"),
                QStringLiteral("your profile photo, if you add one;"),
                QStringLiteral(
                    "the messages, photos, voice messages and locations you share, so that they can be "
                    "delivered;"),
                QStringLiteral(
                    "a notification token, so that your device can receive message and call alerts;"),
                QStringLiteral("whether you are online and when you are typing.")})}},
        {QStringLiteral("Permissions the app asks for"),
         {para(QStringLiteral("The app asks for a permission only when a feature needs it:")),
          list({QStringLiteral("Microphone: for voice messages and calls."),
                QStringLiteral("Camera: for video calls, and for profile and chat photos."),
                QStringLiteral("Location: only when you share a location in a chat."),
                QStringLiteral("Notifications: for message and call alerts.")})}},
        {QStringLiteral("How we use it"),
         {para(QStringLiteral(
             "We use this information only to run the app: to log you in, to deliver your messages "
             "and calls, to show your name and photo to your contacts, and to send you "
             "notifications. We do not sell your data, and there is no advertising."))}},
        {QStringLiteral("Security"),
         {para(QStringLiteral(
             "Your data is stored on the Palvo server. Your login token is kept on the server only "
             "as a hash. Messages are not end-to-end encrypted: the server can technically read "
             "them."))}},
        {QStringLiteral("Access by the Palvo administrator"),
         {para(QStringLiteral(
              "The Palvo administrator can view the data stored on the server through a "
              "password-protected administration page: account names and numbers, profile photos, "
              "status posts, and all messages and media sent, in groups too. This access is used "
              "only to keep the service running and safe, to handle reports of abuse, spam or "
              "illegal content, to fix problems and to follow the law; never for advertising or "
              "marketing.")),
          para(QStringLiteral(
              "A message deleted for everyone, or sent to an administrator, may still be visible to "
              "the administrator. \"Delete for me\" only hides a message from your own view.")),
          para(QStringLiteral("By using the app you agree to this access."))}},
        {QStringLiteral("Your choices"),
         {para(QStringLiteral(
             "You can change your name and photo in Profile. You can delete your account at any "
             "time from Profile → Delete account; this removes your account, your messages, your "
             "group memberships and your notification tokens from the server."))}},
        {QStringLiteral("Children"), {para(QStringLiteral("The app is not meant for children under 13."))}},
        // The contact body is built with the address (see bodyHtml).
        {QStringLiteral("Contact"), {}},
    };
}

QString bodyHtml(const Section &section)
{
    // %1 is the bottom margin and %2 the text. The first arg() fills %1; "150%;" is not a
    // placeholder.
    const QString p = QStringLiteral("<p style=\"line-height:150%; margin:0 0 %1px 0;\">%2</p>");
    QString html;
    if (section.heading == QLatin1String("Contact")) {
        const QString email = PrivacyPage::contactEmail();
        // The address is percent-encoded for the href, with '@' kept literal, and HTML-escaped for
        // the visible text.
        html = p.arg(0).arg(
            i18n::tr(QStringLiteral("Questions or requests: ")).toHtmlEscaped() +
            QStringLiteral("<a href=\"mailto:%1\">%2</a>")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(email, "@")), email.toHtmlEscaped()));
        return html;
    }
    for (qsizetype b = 0; b < section.body.size(); ++b) {
        const Block &block = section.body.at(b);
        // Blocks are 8 px apart, and the last has no margin. A section with two blocks gets 8
        // after the first and 0 after the second.
        const int after = b + 1 < section.body.size() ? 8 : 0;
        if (!block.bullets) {
            // A paragraph block uses only its first item.
            html += p.arg(after).arg(i18n::tr(block.items.first()).toHtmlEscaped());
            continue;
        }
        // -qt-list-indent is Qt's rich-text property for the bullet list's indent level.
        html += QStringLiteral("<ul style=\"margin:0 0 %1px 0; -qt-list-indent:1;\">").arg(after);
        for (const QString &item : block.items)
            html += QStringLiteral("<li style=\"line-height:150%;\">") + i18n::tr(item).toHtmlEscaped() +
                    QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    return html;
}

// Sizes in the design's logical pixels, as points at 96 dpi (QFont takes fractional points).
QFont sized(const QFont &base, qreal px, QFont::Weight weight)
{
    QFont f = base;
    // 96 px make one inch and 72 points make one inch. For example, 17 px gives 12.75 pt and 14.5
    // px gives 10.875 pt.
    f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

} // namespace

// Headings come in display order, with "Contact" last.
QStringList PrivacyPage::headings()
{
    QStringList out;
    for (const Section &s : sections())
        out.append(s.heading);
    return out;
}

QString PrivacyPage::contactEmail()
{
    // The address comes from the build-time macro PALVO_CONTACT_EMAIL.
    return QStringLiteral(PALVO_CONTACT_EMAIL);
}

PrivacyPage::PrivacyPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacyPage"));
    auto *scroll = buildPageFrame(this, QStringLiteral("Privacy Policy")).scroll;
    scroll->setObjectName(QStringLiteral("privacyScroll"));
    // A page of text: it takes the keyboard itself, so the arrow and page keys scroll it.
    scroll->setFocusPolicy(Qt::StrongFocus);
    tk::setRole(scroll, "document");
    tk::setAccessibleRole(scroll, QAccessible::Document);
    onLanguageChange(scroll, [scroll] { scroll->setAccessibleName(i18n::tr(QStringLiteral("Privacy Policy"))); });
    // The text column is at most 640 px wide.
    const auto body = buildCentredColumn(scroll, 640);
    body.column->setObjectName(QStringLiteral("privacyColumn"));
    // The policy is English in every language, so it reads left to right, headings, bullets
    // and all, also in a right-to-left window (the bar above stays in the window's direction).
    body.outer->setLayoutDirection(Qt::LeftToRight);
    QWidget *column = body.column;
    QVBoxLayout *col = body.layout;

    int index = 0;
    for (const Section &section : sections()) {
        auto *heading = new Text(section.heading, column);
        heading->setObjectName(QStringLiteral("privacyHeading%1").arg(index));
        heading->setProperty("privacyHeading", true);
        heading->setWordWrap(true);
        heading->setFont(sized(heading->font(), 17, QFont::DemiBold));
        heading->setStyleSheet(QStringLiteral("color: #0E7A55;"));
        col->addWidget(heading);
        col->addSpacing(6);
        auto *body = new QLabel(column);
        body->setObjectName(QStringLiteral("privacyBody%1").arg(index));
        body->setTextFormat(Qt::RichText);
        body->setWordWrap(true);
        body->setFont(sized(body->font(), 14.5, QFont::Normal));
        // Only the body with a link is a stop for Tab (the contact address).
        const bool linked = section.heading == QLatin1String("Contact");
        // TextBrowserInteraction lets the label take focus and activate the link from the
        // keyboard. The other bodies are only selectable by mouse.
        body->setTextInteractionFlags(linked ? Qt::TextBrowserInteraction : Qt::TextSelectableByMouse);
        // External opening is off, so a click arrives as linkActivated and goes through
        // links::open.
        body->setOpenExternalLinks(false);
        if (linked)
            tk::exposeLinks(body);
        connect(body, &QLabel::linkActivated, this,
                [](const QString &link) { links::open(QUrl(link)); });
        // The section is captured by value. Each language change rebuilds the HTML, so every
        // i18n::tr call in bodyHtml() uses the current language.
        onLanguageChange(body, [body, section] { body->setText(bodyHtml(section)); });
        col->addWidget(body);
        col->addSpacing(20);
        // The index gives each heading and body a numbered object name, in section order.
        ++index;
    }
    col->addStretch(1);
}

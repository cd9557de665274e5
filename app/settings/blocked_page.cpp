/*
 * Shows the blocked accounts as a three-page stack: a spinner while loading, a caption when the
 * list is empty, and one row per account with an Unblock button. The constructor builds all three
 * pages once and starts load(). load() fetches the blocked phones, then each account's name one
 * request at a time, stores the result in m_rows, clears m_loading and calls redraw(). unblock()
 * posts one phone and, only on status 200, drops the matching rows and redraws. redraw() picks the
 * page from m_loading and m_rows, rebuilds the list rows from scratch, and also runs on every
 * language change so the button labels follow.
 */
#include "settings/blocked_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "settings/settings_logic.h"
#include "settings/settings_rows.h"
#include "widgets/page_frame.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/helpers.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Builds the avatar and text part of one row. redraw() later appends the Unblock button through
// row->layout(), so the row's top layout must stay this horizontal line. The object name carries
// the phone, which gives each row its own name.
QWidget *entryRow(const BlockedEntry &entry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("blocked_") + entry.phone);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 8, 8);
    line->setSpacing(14);
    line->addWidget(new UserAvatar(std::nullopt, entry.name, 22, {}, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new Text(entry.name, row);
    name->setObjectName(QStringLiteral("blockedName"));
    name->setMaxLines(1);
    name->setStyleSheet(QStringLiteral("font-size: 16px;"));
    styles::alignStart(name);
    texts->addWidget(name);
    // The number gets a leading '+' and is kept out of translation.
    auto *number = new Text(QLatin1Char('+') + entry.phone, row);
    number->setObjectName(QStringLiteral("blockedNumber"));
    number->setTranslate(false);
    tk::setRole(number, "caption");
    styles::alignStart(number);
    texts->addWidget(number);
    // Stretch factor 1 lets the texts take the spare width, which pushes the button that redraw()
    // adds to the end of the line.
    line->addLayout(texts, 1);
    return row;
}

// Built outside the coroutine: braced lists inside a coroutine body trip GCC 12.
QJsonObject unblockBody(const QString &phone)
{
    return {{QStringLiteral("phone"), phone}};
}

} // namespace

BlockedPage::BlockedPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("blockedPage"));
    const PageFrame frame = buildPageFrame(this, QStringLiteral("Blocked accounts"));
    m_stack = new QStackedWidget;
    frame.scroll->setWidget(m_stack);

    auto *spinnerPage = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinnerPage);
    spinnerBox->addWidget(new settings_rows::Spinner(spinnerPage), 0, Qt::AlignCenter);
    // The order of addWidget calls fixes the indexes redraw() uses: 0 spinner, 1 empty caption, 2
    // list. The spinner, added first, is current until load() ends.
    m_stack->addWidget(spinnerPage);

    auto *emptyPage = new QWidget;
    auto *emptyBox = new QVBoxLayout(emptyPage);
    auto *empty = new Text(QStringLiteral("No blocked accounts"), emptyPage);
    empty->setObjectName(QStringLiteral("noBlocked"));
    empty->setAlignment(Qt::AlignCenter);
    tk::setRole(empty, "caption");
    emptyBox->addWidget(empty, 0, Qt::AlignCenter);
    m_stack->addWidget(emptyPage);

    auto *listPage = new QWidget;
    auto *centre = new QHBoxLayout(listPage);
    centre->setContentsMargins(0, 8, 0, 8);
    m_list = new QWidget(listPage);
    m_list->setObjectName(QStringLiteral("blockedList"));
    m_list->setMaximumWidth(styles::kListMaxWidth);
    centre->addWidget(m_list);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch is the one item redraw() keeps. It removes items from the front until only the
    // stretch is left, and then inserts rows ahead of it by index.
    m_listLayout->addStretch(1);
    m_stack->addWidget(listPage);

    onLanguageChange(this, [this] { redraw(); });
    // The task is not awaited; the constructor returns while the requests run.
    load();
}

QCoro::Task<> BlockedPage::load()
{
    // After each co_await a null self means the page was destroyed, and the coroutine must stop
    // before touching any member.
    auto self = tk::guard(this);
    QList<BlockedEntry> collected;
    const api::Result list = co_await api::get(QStringLiteral("/blocks"));
    if (!self)
        co_return;
    // A transport failure or a non-200 reply leaves collected empty, so the page ends on "No
    // blocked accounts" and shows no error.
    if (list && list->status == 200) {
        // A body that is not a JSON array gives an empty array here, with the same result as an
        // empty list.
        const QJsonArray phones = QJsonDocument::fromJson(list->body).array();
        // One lookup at a time, in the server's order; the spinner stays meanwhile.
        for (const QJsonValue &value : phones) {
            const QString phone = json_body::idText(value);
            if (phone.isEmpty())
                continue;
            // The phone is the fallback name. If the profile request fails or the name is empty, a
            // row for phone 441234 reads "441234" over "+441234".
            QString name = phone;
            const api::Result profile = co_await api::get(QStringLiteral("/user/") + settings_logic::segment(phone));
            if (!self)
                co_return;
            if (profile && profile->status == 200) {
                const auto object = json_body::objectOf(profile->body);
                const QString given = object ? json_body::asText(object->value(QStringLiteral("name"))) : QString();
                if (!given.isEmpty())
                    name = given;
            }
            BlockedEntry entry;
            entry.phone = phone;
            entry.name = name;
            collected.append(entry);
        }
    }
    // Assigned only once every lookup is done, so all rows appear together and a partial list is
    // never shown.
    m_rows = collected;
    m_loading = false;
    redraw();
}

QCoro::Task<> BlockedPage::unblock(QString phone)
{
    auto self = tk::guard(this);
    const api::Result reply =
        co_await api::postJson(QStringLiteral("/unblock"), unblockBody(phone));
    // A failed or refused unblock leaves m_rows and the screen as they were, with no message.
    if (!self || !reply || reply->status != 200)
        co_return;
    // Walking backwards lets removeAt run without skipping the next element. Every row with this
    // phone goes, duplicates included.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).phone == phone)
            m_rows.removeAt(i);
    }
    redraw();
}

void BlockedPage::redraw()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_rows.isEmpty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    // A short list: the rows are built again.
    while (m_listLayout->count() > 1) {
        // Deleting the row widget also deletes its avatar, texts and button, which are its
        // children.
        QLayoutItem *item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const BlockedEntry &entry = m_rows.at(i);
        QWidget *row = entryRow(entry, m_list);
        auto *button = new QPushButton(i18n::tr(QStringLiteral("Unblock")), row);
        button->setObjectName(QStringLiteral("unblock"));
        tk::setRole(button, "textButton");
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(i18n::tr(QStringLiteral("Unblock")) + QLatin1Char(' ') + entry.name);
        // The phone is captured by value, so the lambda does not depend on entry, which refers
        // into m_rows, and m_rows changes when rows are removed.
        connect(button, &QPushButton::clicked, this, [this, phone = entry.phone] { unblock(phone); });
        row->layout()->addWidget(button);
        // Inserting at i keeps the server's order ahead of the stretch. With two rows, [stretch]
        // becomes [row0, stretch] and then [row0, row1, stretch].
        m_listLayout->insertWidget(int(i), row);
    }
    m_stack->setCurrentIndex(2);
}

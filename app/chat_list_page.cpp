/*
 * Builds the home page as a styled page holding only an app bar, without a back button, above
 * empty stretch; the two strings are only stored for the accessors.
 */
#include "chat_list_page.h"

#include "i18n.h"
#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QVBoxLayout>

ChatListPage::ChatListPage(QString me, QString name, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("chatListPage"));
    tk::setRole(this, "page");
    // Without WA_StyledBackground a plain QWidget subclass does not paint a style-sheet
    // background.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Palvo")), this);
    bar->setBackVisible(false);
    box->addWidget(bar);
    box->addStretch(1);
}

/*
 * Builds the server address page: an app bar over empty space, with the bar's title retranslated
 * on each language change.
 */
#include "server_settings_page.h"

#include "i18n.h"
#include "text.h"
#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QVBoxLayout>

ServerSettingsPage::ServerSettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("serverSettingsPage"));
    tk::setRole(this, "page");
    // A plain QWidget paints no style-sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tk::AppBar(QString(), this);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("Server address"))); });
    box->addWidget(bar);
    box->addStretch(1);
}

/*
 * Builds the Privacy Policy page: an app bar whose title is retranslated on each language change,
 * over empty space.
 */
#include "privacy_page.h"

#include "i18n.h"
#include "text.h"
#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QVBoxLayout>

PrivacyPage::PrivacyPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacyPage"));
    tk::setRole(this, "page");
    // A plain QWidget paints no style-sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tk::AppBar(QString(), this);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("Privacy Policy"))); });
    box->addWidget(bar);
    box->addStretch(1);
}

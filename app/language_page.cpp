/*
 * Builds a page with one button per choice: first a phone-language entry with an empty code, then
 * each language from AppLang::all() under its native name. Clicking a button passes its code to
 * AppLang::set() and closes the page through its navigator, when there is one. Labels are
 * translated once, when the page is built.
 */
#include "language_page.h"

#include "i18n.h"
#include "toolkit/app_bar.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QPushButton>
#include <QVBoxLayout>

LanguagePage::LanguagePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("languagePage"));
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground, true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Language")), this);
    box->addWidget(bar);
    QList<QPair<QString, QString>> choices{{QString(), i18n::tr(QStringLiteral("Phone language (default)"))}};
    for (const auto &lang : AppLang::all())
        choices.append({lang.code, lang.nativeName});
    for (const auto &[code, label] : choices) {
        auto *item = new QPushButton(label, this);
        // Object names are "lang_" plus the code, with "default" for the empty code; for example,
        // "lang_ta".
        item->setObjectName(QStringLiteral("lang_") + (code.isEmpty() ? QStringLiteral("default") : code));
        tk::setRole(item, "sheetItem");
        item->setCursor(Qt::PointingHandCursor);
        // Each button's lambda keeps its own copy of its code.
        connect(item, &QPushButton::clicked, this, [this, code = code] {
            AppLang::set(code);
            if (auto *nav = tk::Navigator::of(this))
                nav->close(this, std::nullopt);
        });
        box->addWidget(item);
    }
    box->addStretch(1);
}

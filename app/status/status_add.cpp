/*
 * Builds the round green add button and pushes a page over a screen, acting only once that page
 * reports a post. button styles itself from its side and re-translates its tooltip on language
 * changes. afterPost waits on the navigator's pushFor result. create is afterPost with a fresh
 * StatusCreatePage.
 */
#include "status/status_add.h"

#include "core/i18n.h"
#include "status/status_create_page.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"

#include <QPointer>
#include <QToolButton>

#include <optional>

namespace status_add {

QToolButton *button(const QString &objectName, int side, int iconSide, const QString &border, int focus,
                    QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(tk::icon(QStringLiteral("add"), QColor(Qt::white)));
    b->setIconSize(QSize(iconSide, iconSide));
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: #19A35B; border: %1; border-radius: %2px; }"
                                    "QToolButton:focus { border: %3px solid #3B9EE6; }")
                         .arg(border)
                         .arg(side / 2)
                         .arg(focus));
    onLanguageChange(b, [b] { tk::setTip(b, i18n::tr(QStringLiteral("Add status"))); });
    return b;
}

QCoro::Task<> afterPost(QWidget *from, QWidget *page, std::function<void()> then)
{
    // The QPointer goes null if from is destroyed while the page is open, so then never runs for
    // an opener that is gone.
    QPointer<QWidget> alive(from);
    tk::Navigator *nav = tk::Navigator::of(from);
    if (!nav) {
        // Without a navigator the page is never shown, so it is deleted here.
        delete page;
        co_return;
    }
    // nullopt when the page closed without a value; only an explicit true counts as a post.
    const std::optional<bool> posted = co_await nav->pushFor<bool>(page);
    if (alive && posted && *posted)
        then();
}

QCoro::Task<> create(QWidget *from, std::function<void()> reload)
{
    return afterPost(from, new StatusCreatePage, std::move(reload));
}

} // namespace status_add

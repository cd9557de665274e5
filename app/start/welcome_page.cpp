/*
 * Shows the signed-out start screen: the welcome content fills the page, and a hand-placed gear
 * button sits in the trailing top corner. The content's four callbacks and the gear each push a
 * page onto the navigator that holds this page, and do nothing if there is none. The gear is in no
 * layout, so resizes, direction changes and the return from the language page all go through
 * placeGear to keep it in its corner and above the content.
 */
#include "start/welcome_page.h"

#include "core/i18n.h"
#include "settings/language_page.h"
#include "signin/login_page.h"
#include "palvo/palvo_welcome_page.h"
#include "settings/privacy_page.h"
#include "settings/server_settings_page.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QResizeEvent>
#include <QToolButton>

namespace {
constexpr int kGearMargin = 8;
}

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomePage"));
    // A plain QWidget subclass paints its stylesheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    // White in both themes, so the gear's ring is the screen's own green too.
    setStyleSheet(QStringLiteral("#welcomePage { background: #ffffff; }\n"
                                 "QToolButton#serverSettingsButton:focus { border-color: #0E7A55; }"));
    // The second and third callbacks both open the privacy page.
    m_content = new PalvoWelcomePage([this] { openLogin(); }, [this] { openPrivacy(); },
                                     [this] { openPrivacy(); }, [this] { chooseLanguage(); }, this);

    m_gear = new QToolButton(this);
    m_gear->setObjectName(QStringLiteral("serverSettingsButton"));
    m_gear->setCursor(Qt::PointingHandCursor);
    tk::setRole(m_gear, "iconButton");
    tk::bindIcon(m_gear, QStringLiteral("gear"), QColor(0xFF8696A0), 24);
    // Re-sets the tooltip whenever the language changes, so it follows the current translation.
    onLanguageChange(m_gear, [this] { tk::setTip(m_gear, i18n::tr(QStringLiteral("Server address"))); });
    connect(m_gear, &QToolButton::clicked, this, &WelcomePage::openServerSettings);
}

void WelcomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content has no layout parent, so it is resized by hand to cover the page.
    m_content->setGeometry(rect());
    placeGear();
}

void WelcomePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A direction change moves the corner without any resize, so it must be handled here as well.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeGear();
}

void WelcomePage::placeGear()
{
    // Sized first so width() is current. Example: a 400 px page and a 40 px gear give x = 400 - 40
    // - 8 = 352 left-to-right, and 8 right-to-left.
    m_gear->adjustSize();
    // The trailing top corner: right in left-to-right, left in right-to-left.
    const int x =
        layoutDirection() == Qt::RightToLeft ? kGearMargin : width() - m_gear->width() - kGearMargin;
    m_gear->move(x, kGearMargin);
    // Raised so the full-page content never covers it.
    m_gear->raise();
}

void WelcomePage::openLogin()
{
    if (auto *nav = tk::Navigator::of(this))
        nav->push(new LoginPage);
}

void WelcomePage::openPrivacy()
{
    if (auto *nav = tk::Navigator::of(this))
        nav->push(new PrivacyPage);
}

QCoro::Task<> WelcomePage::chooseLanguage()
{
    // The page can be destroyed while the language page is open, so self is checked after the
    // await before this is touched.
    auto self = tk::guard(this);
    auto *nav = tk::Navigator::of(this);
    if (!nav)
        co_return;
    // The language button and the direction follow AppLang's change by themselves.
    co_await nav->push(new LanguagePage);
    if (!self)
        co_return;
    // Placed again in case the chosen language flipped the direction while this page was covered.
    placeGear();
}

void WelcomePage::openServerSettings()
{
    if (auto *nav = tk::Navigator::of(this))
        nav->push(new ServerSettingsPage);
}

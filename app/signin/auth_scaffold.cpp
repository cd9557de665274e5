/*
 * Builds the frame both sign-in screens share: an app bar recoloured to the page background, then
 * a scroll area holding a centred column with a round logo, the title, the subtitle and an empty
 * layout the screen fills through children(). The retint closure is run once, connected to theme
 * changes and kept in m_retint so addAction can rerun it after each new button. Title and subtitle
 * colours are re-read from the theme through tk::onThemeChange, so they follow a switch between
 * dark and light.
 */
#include "signin/auth_scaffold.h"

#include "palvo/palvo_assets.h"
#include "toolkit/app_bar.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace login_page::detail {

namespace {

// Side of the logo in device-independent pixels; logoPixmap multiplies it by the pixel ratio, so
// at ratio 2 the pixmap is 168 px square but lays out as 84.
constexpr int kLogoSize = 84;
constexpr int kColumnWidth = 400;

// Renders the logo into a square pixmap of kLogoSize × dpr pixels clipped to a circle, so a square
// asset still appears round.
QPixmap logoPixmap(qreal dpr)
{
    // int() truncates: at dpr 1.5 this gives 126, at 1.25 it gives 105.
    const int px = int(kLogoSize * dpr);
    QPixmap out(px, px);
    // The transparent fill keeps the corners outside the circular clip see-through.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, px, px));
    // The clip is set before either branch, so the fallback fill is round as well.
    p.setClipPath(circle);
    const QPixmap logo = palvo_assets::pixmap(QStringLiteral("palvo/palvo_logo_round.png"));
    if (!logo.isNull()) {
        // The whole asset is scaled into the target square, whatever its own size.
        p.drawPixmap(QRectF(0, 0, px, px), logo, QRectF(logo.rect()));
    } else {
        // Without the asset (tests, a broken install) a drawn mark keeps the layout.
        p.fillRect(QRectF(0, 0, px, px), QColor(0x19, 0xA3, 0x5B));
        QFont f = p.font();
        f.setPixelSize(px / 2);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, QStringLiteral("P"));
    }
    p.end();
    // The ratio tag makes Qt treat the px-wide pixmap as kLogoSize logical pixels, matching the
    // label's fixed size.
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

// Callers read this inside theme-change handlers, so the colour follows a switch between dark and
// light themes.
QColor brandGreen()
{
    return tk::currentTheme().dark ? QColor(0x19, 0xA3, 0x5B) : QColor(0x0E, 0x7A, 0x55);
}

PalvoAuthScaffold::PalvoAuthScaffold(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The bar gets no title; the column's own title label carries the text.
    m_appBar = new tk::AppBar(QString(), this);
    // The bar takes the page's colour, not the usual app bar colour, so its icons take the
    // page's icon colour. Connected after the bar's own re-tint of its back button, so this
    // one wins (the actions, added later, connect again below).
    const auto retint = [this] {
        // On the page's colour, hover and focus use the page's ink, not the bar's white.
        const tk::Theme &t = tk::currentTheme();
        QColor tint = t.text;
        tint.setAlphaF(0.08);
        // Falls back to the scheme's primary colour when the theme defines no focus ring colour.
        const QColor ring = t.focusRing.isValid() ? t.focusRing : t.scheme.primary;
        // Set on the bar alone: its background becomes the page background, and its buttons' hover
        // and focus use the text colour at 8% alpha.
        m_appBar->setStyleSheet(
            QStringLiteral("*[tkRole=\"appBar\"] { background: %1; }\n"
                           "QToolButton[tkRole=\"appBarButton\"]:hover { background: %2; }\n"
                           "QToolButton[tkRole=\"appBarButton\"]:focus { border-color: %3; background: %2; }\n")
                .arg(t.background.name(), tint.name(QColor::HexArgb), ring.name()));
        // In right-to-left layouts the "forward" icon points the way back.
        tk::bindIcon(m_appBar->backButton(),
                     layoutDirection() == Qt::RightToLeft ? QStringLiteral("forward") : QStringLiteral("back"),
                     tk::currentTheme().icon);
        // QPointer entries become null once a button is deleted; those are skipped.
        for (const auto &[button, icon] : std::as_const(m_actions)) {
            if (button)
                tk::bindIcon(button, icon, tk::currentTheme().icon);
        }
    };
    // Run once now so the first paint already uses the page colours.
    retint();
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, retint);
    // Kept so addAction can recolour after adding each button.
    m_retint = retint;
    outer->addWidget(m_appBar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("authScroll"));
    // No stop for Tab: the keyboard goes through the controls, and the view follows it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the page widget stretch to the viewport width, giving the centring stretches room.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);

    auto *page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    tk::setRole(page, "page");
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 8, 24, 24);
    auto *column = new QWidget(page);
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Once the column hits kColumnWidth the two stretches share the rest: on a 1000 px page with
    // 24 px margins each side gets about (952 − 400) / 2 = 276 px.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    scroll->setWidget(page);

    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("authLogo"));
    logo->setFixedSize(kLogoSize, kLogoSize);
    // Never below ratio 2: on a ratio-1 screen the 168 px pixmap is drawn into 84 logical pixels;
    // above 2 it matches the screen.
    logo->setPixmap(logoPixmap(devicePixelRatioF() > 1 ? devicePixelRatioF() : 2.0));
    v->addWidget(logo, 0, Qt::AlignHCenter);

    m_title = new QLabel(title, column);
    m_title->setObjectName(QStringLiteral("authTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    tk::setRole(m_title, "headline");
    tk::onThemeChange(m_title, [this] {
        m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; font-weight: 600;").arg(brandGreen().name()));
    });
    v->addWidget(m_title);

    auto *sub = new QLabel(subtitle, column);
    sub->setObjectName(QStringLiteral("authSubtitle"));
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    tk::onThemeChange(sub, [sub] {
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(tk::currentTheme().secondaryText.name()));
    });
    v->addWidget(sub);
    v->addSpacing(8);

    // Created without a parent; addLayout below puts it inside the column.
    m_children = new QVBoxLayout;
    m_children->setSpacing(14);
    v->addLayout(m_children);
    // Pushes the content to the top when the column is taller than it.
    v->addStretch(1);
}

QToolButton *PalvoAuthScaffold::addAction(const QString &icon, const QString &tooltip, const QString &objectName)
{
    QToolButton *button = m_appBar->addAction(icon, tooltip, objectName);
    m_actions.append({button, icon});
    // Recolours at once, so the new button starts in page colours.
    m_retint();
    // The bar re-tints its new button white on a theme change; this runs after it.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, button, [this] { m_retint(); });
    return button;
}

} // namespace login_page::detail

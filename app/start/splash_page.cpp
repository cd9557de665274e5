#include "start/splash_page.h"

#include "core/i18n.h"
#include "palvo/palvo_assets.h"
#include "toolkit/navigator.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
const QColor kGreen{0xFF0E7A55};
constexpr int kGap = 24;
} // namespace

SplashPage::SplashPage(std::function<QWidget *()> next, QWidget *parent)
    : QWidget(parent), m_next(std::move(next))
{
    setObjectName(QStringLiteral("splashPage"));
    // The first frame shows the intro's start, the bare green: the logo is read on a worker
    // meanwhile and grows in once it is there.
    palvo_assets::pixmapLater(QStringLiteral("palvo/palvo_logo_round.png"), this, [this](QPixmap logo) {
        m_logo = std::move(logo);
        update();
    });
    m_timer.setSingleShot(true);
    m_timer.setInterval(kStayMs);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    connect(&m_timer, &QTimer::timeout, this, &SplashPage::goNext);
    m_intro = new QVariantAnimation(this);
    m_intro->setDuration(kIntroMs);
    m_intro->setStartValue(0.0);
    m_intro->setEndValue(1.0);
    connect(m_intro, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    connect(AppLang::instance(), &AppLang::languageChanged, this, qOverload<>(&SplashPage::update));
}

int SplashPage::logoDiameter(const QSize &window)
{
    return qBound(140, qMin(window.width(), window.height()) / 2, 300);
}

void SplashPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Both clocks start when the screen first shows; the timer dies with the page.
    m_started = true;
    m_intro->start();
    m_timer.start();
}

void SplashPage::goNext()
{
    // Replaced where it stands: a page pushed over the splash meanwhile (an incoming call)
    // stays on top, with the next screen waiting beneath it.
    auto *nav = tk::Navigator::of(this);
    if (!nav || !tk::Navigator::isOpen(this) || !m_next)
        return;
    nav->replaceRoute(this, m_next(), tk::Transition::Fade);
}

void SplashPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), kGreen);
    // The intro starts from nothing: the first frame is the bare green, and the fonts and
    // the logo it would not show wait for the frames that do.
    const qreal opacity = qBound(0.0, m_progress, 1.0);
    if (opacity <= 0)
        return;

    const int d = logoDiameter(size());
    QFont f = font();
    f.setPixelSize(34);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QFontMetrics fm(f);
    const QString title = i18n::tr(QStringLiteral("Palvo"));
    const int blockHeight = d + kGap + fm.height();
    const QPointF center(width() / 2.0, height() / 2.0);

    // Fade linearly, grow with a slight overshoot.
    const qreal scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_progress);
    p.setOpacity(opacity);
    p.translate(center);
    p.scale(scale, scale);
    p.translate(-center);

    const QRectF circle(center.x() - d / 2.0, center.y() - blockHeight / 2.0, d, d);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (!m_logo.isNull()) {
        p.save();
        p.setClipPath(clip);
        const QSizeF scaled = QSizeF(m_logo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                     m_logo, QRectF(m_logo.rect()));
        p.restore();
    } else {
        p.fillPath(clip, Qt::white);
    }

    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF textRect(0, circle.bottom() + kGap, width(), fm.height());
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, title);
}

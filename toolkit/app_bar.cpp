#include "toolkit/app_bar.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tk {

namespace {

/// The title: one line, ended with an ellipsis when the bar is too narrow for it (a long
/// title in Malayalam on a phone-wide window). text() keeps the whole title, which is also
/// what screen readers read.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        // The bar has set the side already (the leading one, whatever the text's script).
        style()->drawItemText(&p, area, int(alignment() | Qt::AlignAbsolute), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

} // namespace

AppBar::AppBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    setRole(this, "appBar");
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    setEscapeRole(m_back, EscapeRole::Back);
    setRole(m_back, "appBarButton");
    m_back->setCursor(Qt::PointingHandCursor);
    const auto nameBack = [this] { setTip(m_back, translated(QStringLiteral("Back"))); };
    nameBack();
    connect(TranslationNotifier::instance(), &TranslationNotifier::changed, m_back, nameBack);
    row->addWidget(m_back);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&AppBar::backPressed)))
            emit backPressed();
        else if (auto *nav = Navigator::of(this)) {
            // Close the route this bar belongs to, which need not be the top one.
            QWidget *page = this;
            while (page && page->parentWidget() != nav)
                page = page->parentWidget();
            if (page && nav->canPop())
                nav->close(page, std::nullopt);
        }
    });

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->setContentsMargins(8, 0, 0, 0);
    m_title = new TitleLabel(title, this);
    m_title->setProperty("tkElides", true);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    setRole(m_title, "appBarTitle");
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("appBarSubtitle"));
    setRole(m_subtitle, "appBarSubtitle");
    m_subtitle->hide();
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    row->addLayout(titles, 1);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(0);
    row->addLayout(m_actions);

    tintBack();
    alignTitles();
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, &AppBar::tintBack);
}

void AppBar::alignTitles()
{
    // A label lines its text up by the text's script, so an English title would sit at
    // the left of a right-to-left bar; pin it to the bar's leading side instead.
    const Qt::Alignment leading = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setAlignment(leading);
    m_subtitle->setAlignment(leading);
}

void AppBar::tintBack()
{
    // The arrow points to where the user came from: left, or right in right-to-left.
    bindIcon(m_back,
             layoutDirection() == Qt::RightToLeft ? QStringLiteral("forward") : QStringLiteral("back"),
             currentTheme().onAppBar);
}

void AppBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        tintBack();
        alignTitles();
    }
}

void AppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void AppBar::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QToolButton *AppBar::addAction(const QString &iconName, const QString &tooltip, const QString &objectName)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    setTip(button, tooltip);
    button->setCursor(Qt::PointingHandCursor);
    setRole(button, "appBarButton");
    bindIcon(button, iconName, currentTheme().onAppBar);
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, button,
            [button, iconName] { bindIcon(button, iconName, currentTheme().onAppBar); });
    m_actions->addWidget(button);
    return button;
}

void AppBar::addWidget(QWidget *w)
{
    m_actions->addWidget(w);
}

void AppBar::setBackVisible(bool visible)
{
    m_backForced = true;
    m_backVisible = visible;
    m_back->setVisible(visible);
}

void AppBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_backForced) {
        auto *nav = Navigator::of(this);
        m_back->setVisible(nav && nav->canPop());
    }
}

} // namespace tk

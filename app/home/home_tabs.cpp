#include "home/home_tabs.h"

#include "widgets/styles.h"
#include "core/i18n.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace home_tabs {

namespace {

using styles::kGreen;

// One tab of the strip under the app bar: its label, and an underline while chosen.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString &english, const QString &name, QWidget *parent)
        : QAbstractButton(parent), m_english(english)
    {
        setObjectName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // As the app bar's buttons: a click leaves the keyboard where it was, so the ring
        // below shows for keyboard use.
        setFocusPolicy(Qt::TabFocus);
        // A page tab of the strip, named by its label in the language shown.
        tk::setAccessibleRole(this, QAccessible::PageTab);
        rename();
        connect(AppLang::instance(), &AppLang::languageChanged, this, [this] { rename(); });
    }
    void rename() { setAccessibleName(i18n::tr(m_english)); }
    QSize sizeHint() const override { return {120, 46}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = tk::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), t.appBar);
        const QColor on = t.dark ? kGreen : t.onAppBar;
        QColor off = t.onAppBar;
        off.setAlphaF(0.72);
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(isChecked() ? on : off);
        p.drawText(rect(), Qt::AlignCenter, i18n::tr(m_english));
        if (isChecked()) {
            const int w = std::min(width() - 24, QFontMetrics(f).horizontalAdvance(i18n::tr(m_english)) + 28);
            p.setPen(Qt::NoPen);
            p.setBrush(on);
            p.drawRoundedRect(QRectF((width() - w) / 2.0, height() - 3.0, w, 3.0), 1.5, 1.5);
        }
        if (hasFocus()) {
            // On the bar's own colour the ring is in the bar's text colour, as round its buttons.
            p.setPen(QPen(t.onAppBar, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -6), 8, 8);
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }

private:
    QString m_english;
};

} // namespace

TabStrip::TabStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabStrip"));
    tk::setAccessibleRole(this, QAccessible::PageTabList);
    m_line = new QHBoxLayout(this);
    m_line->setContentsMargins(0, 0, 0, 0);
    m_line->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &TabStrip::currentChanged);
    // The labels are drawn translated: draw them again in the new language.
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] { update(); });
}

void TabStrip::paintEvent(QPaintEvent *)
{
    // The app bar's colour on both sides of the tabs.
    QPainter(this).fillRect(rect(), tk::currentTheme().appBar);
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tabs share the list's column: on a wide window they stay over the list.
    const int side = std::max(0, (width() - styles::kListMaxWidth) / 2);
    m_line->setContentsMargins(side, 0, side, 0);
}

void TabStrip::addTab(const QString &english, const QString &objectName)
{
    auto *tab = new TabButton(english, objectName, this);
    const int index = int(m_group->buttons().size());
    m_group->addButton(tab, index);
    m_line->addWidget(tab);
    tab->setChecked(index == 0);
}

// A later tab's body until its screen exists.
QWidget *placeholderTab(const QString &name, const QString &iconName, const QString &english)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *icon = new QLabel(page);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(tk::iconPixmap(iconName, tk::currentTheme().secondaryText, 48));
    column->addWidget(icon);
    auto *text = new Text(english, page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    tk::setRole(text, "caption");
    column->addWidget(text);
    column->addStretch(2);
    return page;
}

} // namespace home_tabs

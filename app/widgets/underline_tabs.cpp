#include "widgets/underline_tabs.h"

#include "core/i18n.h"
#include "widgets/glyph_cache.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace {

QPixmap iconPixmap(const QString &name, const QColor &colour, int px, qreal dpr);

// Rows kept clear above and below a labelled tab's icon and label: the focus ring's edge
// (a 2 px line inset by 2 at the top and 5 at the bottom) and the 3 px underline.
constexpr int kAbove = 4;
constexpr int kBelow = 8;
constexpr int kLabelGap = 2;

class UnderlineTab : public QAbstractButton {
public:
    UnderlineTab(const UnderlineTabs::Look &look, QWidget *parent) : QAbstractButton(parent), m_look(look)
    {
        setCheckable(true);
        tk::setAccessibleRole(this, QAccessible::PageTab);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(look.height);
    }

    QString iconName, glyph, label, tip;
    bool translateTip = true;

    QSize sizeHint() const override { return {48, minimumHeight()}; }
    QSize minimumSizeHint() const override { return {24, minimumHeight()}; }

    void retranslate()
    {
        const QString shownTip = translateTip ? i18n::tr(tip) : tip;
        setToolTip(label.isEmpty() ? shownTip : QString());
        setAccessibleName(label.isEmpty() ? shownTip : i18n::tr(label));
        update();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A button moves the focus on with the arrows; here they move along the row (the
        // row handles them).
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End: event->ignore(); return;
        default: QAbstractButton::keyPressEvent(event);
        }
    }

public:
    /// The label's font and the height its line takes in the script it is shown in (a
    /// fallback font for Arabic or Malayalam is taller than the interface font).
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(m_look.labelPx);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    int labelHeight() const
    {
        if (label.isEmpty())
            return 0;
        const QFontMetrics metrics(labelFont());
        return qMax(metrics.height(), metrics.boundingRect(i18n::tr(label)).height());
    }
    /// The icon and the label with the focus ring's edge above them and the ring's edge
    /// and the underline below them, clear of both.
    int neededHeight() const
    {
        if (label.isEmpty())
            return m_look.height;
        return kAbove + m_look.iconSize + kLabelGap + labelHeight() + kBelow;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isChecked() ? m_look.selected : m_look.unselected;
        const qreal dpr = devicePixelRatioF();
        const QFont f = labelFont();
        const QString shown = i18n::tr(label);
        const int textH = labelHeight();
        const int iconPx = m_look.iconSize;
        const int gap = label.isEmpty() ? 0 : kLabelGap;
        // Centred in what the lines along the edges leave free (a tab without a label keeps
        // its whole height: its lines stay clear of a lone icon).
        const int above = label.isEmpty() ? 0 : kAbove;
        const int below = label.isEmpty() ? 0 : kBelow;
        const int top = above + (height() - above - below - iconPx - gap - textH) / 2;
        const QRect iconRect((width() - iconPx) / 2, top, iconPx, iconPx);
        if (!iconName.isEmpty()) {
            p.drawPixmap(iconRect, iconPixmap(iconName, colour, iconPx, dpr));
        } else if (!glyph.isEmpty()) {
            // A glyph cannot be tinted: the unchosen ones are faded instead.
            p.setOpacity(isChecked() ? 1.0 : 0.55);
            const QPixmap pm =
                GlyphCache::instance()->get(glyph, GlyphCache::Look{iconPx, true, Qt::black, dpr});
            if (!pm.isNull()) {
                const QSizeF logical = QSizeF(pm.size()) / pm.devicePixelRatio();
                p.drawPixmap(QPointF(iconRect.center().x() + 1 - logical.width() / 2.0,
                                     iconRect.center().y() + 1 - logical.height() / 2.0),
                             pm);
            }
            p.setOpacity(1.0);
        }
        if (!label.isEmpty()) {
            p.setFont(f);
            p.setPen(colour);
            const QRect textRect(2, top + iconPx + gap, width() - 4, textH);
            p.drawText(textRect, Qt::AlignCenter,
                       QFontMetrics(f).elidedText(shown, Qt::ElideRight, textRect.width()));
        }
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_look.selected);
            p.drawRect(QRectF(0, height() - 3.0, width(), 3.0));
        }
        if (hasFocus()) {
            QPen pen(tk::currentTheme().scheme.primary, 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -5), 6, 6);
        }
    }

private:
    UnderlineTabs::Look m_look;
};

/// Tinted icons are drawn from their SVG: keep each colour and size once.
QPixmap iconPixmap(const QString &name, const QColor &colour, int px, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(colour.rgba()).arg(px).arg(dpr);
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, tk::iconPixmap(name, colour, px, dpr));
    return *it;
}

UnderlineTab *asTab(QAbstractButton *b)
{
    return static_cast<UnderlineTab *>(b);
}

} // namespace

UnderlineTabs::UnderlineTabs(Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    tk::setAccessibleRole(this, QAccessible::PageTabList);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    setFixedHeight(look.height);
    connect(GlyphCache::instance(), &GlyphCache::ready, this, [this] {
        for (auto *t : std::as_const(m_tabs)) {
            if (!asTab(t)->glyph.isEmpty())
                t->update();
        }
    });
    onLanguageChange(this, [this] {
        for (auto *t : std::as_const(m_tabs))
            asTab(t)->retranslate();
        fitHeight();
    });
}

void UnderlineTabs::fitHeight()
{
    int height = m_look.height;
    for (auto *t : std::as_const(m_tabs))
        height = qMax(height, asTab(t)->neededHeight());
    for (auto *t : std::as_const(m_tabs))
        t->setFixedHeight(height);
    setFixedHeight(height);
}

int UnderlineTabs::addIconTab(const QString &iconName, const QString &label, const QString &objectName)
{
    auto *t = new UnderlineTab(m_look, this);
    t->iconName = iconName;
    t->label = label;
    t->tip = label;
    t->setObjectName(objectName);
    add(t);
    return int(m_tabs.size()) - 1;
}

int UnderlineTabs::addGlyphTab(const QString &glyph, const QString &tooltip, const QString &objectName,
                               bool translate)
{
    auto *t = new UnderlineTab(m_look, this);
    t->glyph = glyph;
    t->tip = tooltip;
    t->translateTip = translate;
    t->setObjectName(objectName);
    add(t);
    return int(m_tabs.size()) - 1;
}

void UnderlineTabs::add(QAbstractButton *tab)
{
    const int index = int(m_tabs.size());
    m_tabs.append(tab);
    m_row->addWidget(tab);
    asTab(tab)->retranslate();
    fitHeight();
    // Only the chosen tab is a tab stop; the arrows move along the row.
    tab->setFocusPolicy(Qt::ClickFocus);
    connect(tab, &QAbstractButton::clicked, this, [this, index] {
        setCurrent(index);
        emit chosen(index);
    });
    if (m_current < 0)
        setCurrent(0);
}

void UnderlineTabs::setCurrent(int index)
{
    m_current = (index >= 0 && index < m_tabs.size()) ? index : -1;
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setChecked(i == m_current);
        m_tabs[i]->setFocusPolicy(i == m_current || (m_current < 0 && i == 0) ? Qt::StrongFocus
                                                                              : Qt::ClickFocus);
    }
}

QAbstractButton *UnderlineTabs::tab(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index] : nullptr;
}

void UnderlineTabs::moveTo(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    setCurrent(index);
    m_tabs[index]->setFocus(Qt::TabFocusReason);
    emit chosen(index);
}

void UnderlineTabs::keyPressEvent(QKeyEvent *event)
{
    const int at = qMax(0, m_current);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left: moveTo(rtl ? at + 1 : at - 1); return;
    case Qt::Key_Right: moveTo(rtl ? at - 1 : at + 1); return;
    case Qt::Key_Home: moveTo(0); return;
    case Qt::Key_End: moveTo(int(m_tabs.size()) - 1); return;
    default: QWidget::keyPressEvent(event);
    }
}

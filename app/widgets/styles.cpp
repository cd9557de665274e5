/*
 * Holds two look helpers: a cached icon renderer, and an aligner. The aligner attaches a
 * StartAlign filter to a label, which sets the label's direction and alignment at once and again
 * whenever the label or its parent changes layout direction.
 */
#include "widgets/styles.h"

#include "toolkit/icons.h"

#include <QEvent>
#include <QLabel>
#include <QPixmapCache>

namespace styles {

namespace {

class StartAlign : public QObject {
public:
    // Parented to the label, so it lives and dies with it.
    StartAlign(QLabel *label, Qt::Alignment vertical) : QObject(label), m_label(label), m_vertical(vertical)
    {
        apply();
        label->installEventFilter(this);
        if (label->parentWidget())
            label->parentWidget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            apply();
        // Returns false so the watched widgets still receive every event.
        return false;
    }

private:
    void apply()
    {
        // The side follows the surrounding layout; the paragraph follows the text itself,
        // so wrapped English keeps its punctuation at the ends of its lines in Arabic.
        const QWidget *around = m_label->parentWidget() ? m_label->parentWidget() : m_label;
        const Qt::Alignment side = around->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
        m_label->setLayoutDirection(m_label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        // AlignAbsolute makes left and right literal, not swapped by the label's own right-to-left
        // direction.
        m_label->setAlignment(Qt::AlignAbsolute | side | m_vertical);
    }

    QLabel *m_label;
    Qt::Alignment m_vertical;
};

} // namespace

QPixmap iconPixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("tk-icon:%1:%2:%3:%4").arg(name, colour.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = tk::iconPixmap(name, colour, size, devicePixelRatio);
        // The pixmap cache may evict this entry; the next call then renders it again.
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void alignStart(QLabel *label, Qt::Alignment vertical)
{
    if (label)
        new StartAlign(label, vertical);
}

} // namespace styles

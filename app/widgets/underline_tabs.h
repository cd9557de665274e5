#pragma once
// A row of equal tabs, each an icon (a toolkit icon or a glyph) with an optional label
// under it; the chosen one is drawn in the accent colour with a 3-px underline, the others
// grey. One tab stop for the whole row: the arrow keys, Home and End move between tabs.
// The emoji panel's tabs and the emoji keyboard's categories use it.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

class UnderlineTabs : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int height = 40;
        int iconSize = 18;
        int labelPx = 13;
        QColor selected = QColor(0xFF0E7A55);
        QColor unselected = QColor(0xFF7A8B94);
        /// The keyboard's ring (invalid: the theme's).
        QColor ring;
    };

    explicit UnderlineTabs(Look look, QWidget *parent = nullptr);

    /// A tab with a toolkit icon and an English label (shown translated), or with a glyph
    /// (an emoji drawn in the emoji font) and no label; tooltip is its accessible name
    /// (English key, shown translated). Returns its index.
    int addIconTab(const QString &iconName, const QString &label, const QString &objectName);
    int addGlyphTab(const QString &glyph, const QString &tooltip, const QString &objectName, bool translate);

    int current() const { return m_current; }
    /// Chooses a tab without announcing it (-1: none).
    void setCurrent(int index);
    QAbstractButton *tab(int index) const;
    int count() const { return int(m_tabs.size()); }

signals:
    /// The user chose a tab (also when choosing the one already chosen).
    void chosen(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void add(QAbstractButton *tab);
    /// As tall as the look asks, or as the tallest label needs in the language shown.
    void fitHeight();
    void moveTo(int index);

    Look m_look;
    QHBoxLayout *m_row;
    QList<QAbstractButton *> m_tabs;
    int m_current = -1;
};

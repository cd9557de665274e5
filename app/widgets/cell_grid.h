#pragma once
// A scrolling grid of square cells (emoji, symbols, favourites, stickers) as one list view:
// a model of cells and one delegate that paints a glyph, an image or an "add" cell, so only
// the visible cells cost anything. Cells are as wide as the columns asked for allow, or at
// most a given width.
//
// A tap or Enter/Space on a cell is tapped(); holding it, a right click or the menu key
// is longPressed().

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QPoint>
#include <QString>

#include <functional>

class CellDelegate;

struct Cell {
    QString key;            // what the cell stands for: the emoji, the symbol, the file path, or "+"
    QString glyph;          // text drawn large (emoji, symbol); empty for images and add cells
    QString imagePath;      // a sticker file
    QString iconName;       // an add cell: toolkit icon above label
    QString label;          // the add cell's label (English key)
    QString accessibleName; // what a screen reader says (the emoji's name, the label)
    QString state;          // for a screen's own cell painter (selected, marked, ...)

    bool operator==(const Cell &) const = default;
};

/// What a screen reader calls a sticker cell: "Sticker 3 of Cats" (number counted from 1,
/// the pack's name as shown), "Sticker 3" when the pack has no name yet.
QString stickerName(int number, const QString &pack);

class CellModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, GlyphRole, ImageRole, IconRole, LabelRole };
    using QAbstractListModel::QAbstractListModel;

    void setCells(QList<Cell> cells);
    /// The same number of cells: only the changed ones report (no reset); else setCells.
    void updateCells(QList<Cell> cells);
    const QList<Cell> &cells() const { return m_cells; }
    const Cell *cellAt(int row) const { return row >= 0 && row < m_cells.size() ? &m_cells[row] : nullptr; }
    /// Repaints the cells showing this image (its thumbnail arrived).
    void imageReady(const QString &path);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Cell> m_cells;
};

class CellGrid : public QListView {
    Q_OBJECT
public:
    /// Paints a cell's content in place of the built-in look (the grid still lays the
    /// cells out, takes taps and keys, and draws the keyboard's focus ring).
    using CellPainter = std::function<void(QPainter *painter, const QRect &cell, const Cell &c, qreal dpr)>;

    struct Look {
        int columns = 0;       // a fixed number of columns; 0: as many as maxCell allows
        int maxCell = 44;      // widest cell when columns is 0
        int spacing = 0;       // between cells
        int margin = 0;        // around the grid
        int glyphPx = 28;      // glyph size
        bool emojiFont = true; // glyphs in the colour emoji font, else the text font
        int imageRadius = 10;
        QColor background; // invalid: the theme's card colour
    };

    explicit CellGrid(Look look, QWidget *parent = nullptr);

    void setCells(QList<Cell> cells);
    /// Like setCells, but the current cell and the scroll position stay where they are
    /// (a cell's state changed, a cell came or went): the keyboard keeps its place.
    void updateCells(QList<Cell> cells);
    void setCellPainter(CellPainter painter);
    /// Local GIF pictures move with these animations (they run while the grid shows);
    /// without them a GIF shows its first frame.
    void setAnimations(class GifAnimations *animations);
    CellModel *cellModel() const { return m_model; }
    /// The side of one cell now.
    int cellSize() const { return m_cell; }
    /// The cell's rectangle in viewport coordinates (for tests and pop-ups).
    QRect cellRect(int row) const;
    /// Whether a hold on a cell does anything (a screen reader then offers its menu).
    bool answersLongPress() const;

signals:
    void tapped(const Cell &cell);
    void longPressed(const Cell &cell, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void relayout();
    void applyBackground();

    Look m_look;
    CellModel *m_model;
    CellDelegate *m_delegate;
    int m_cell = 0;
    QPoint m_pressPos;
};

#pragma once
// What the two pack screens (create, edit) share: the name field, the grey hint, the
// "Add from gallery" button, the sticker grid and the full-width main button, plus the
// gallery pick and the sequential upload of the chosen files.

#include "stickers/sticker_cells.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QStringList>

#include <optional>

class CellGrid;
class QLineEdit;
class QBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class Text;

namespace pack_form {

inline constexpr int kMaxName = 40;
inline constexpr int kMaxStickers = 30;

struct Form {
    QLineEdit *name = nullptr;
    Text *hint = nullptr;
    QPushButton *gallery = nullptr;
    CellGrid *grid = nullptr;
    QPushButton *main = nullptr;
};

inline constexpr int kColumnWidth = 760;

/// Lays owner out as one column of at most maxWidth, centred (a wide window keeps its
/// rows and grids at a readable width); the column's layout, for its content.
QVBoxLayout *centredColumn(QWidget *owner, QBoxLayout *into, int maxWidth = kColumnWidth);

/// A button's text for label (translated, its "&" shown as such, not as a shortcut mark).
QString buttonText(const QString &label);

/// The arrow behind a search field: it points along the reading direction.
QToolButton *searchArrow(const QString &objectName, QWidget *parent);

/// Builds the form into page below its app bar (column is the page's layout).
Form build(QWidget *page, QVBoxLayout *column, sticker_cells::Look look, const QString &mainText);

/// Several images from the picker; empty when nothing was picked, nullopt when there is
/// no picker to ask.
QCoro::Task<std::optional<QStringList>> pickImages(QWidget *context);

/// Uploads the files one after another (the extension after the last dot, lower-cased);
/// nullopt when a file cannot be read or an upload is not answered with a name.
QCoro::Task<std::optional<QJsonArray>> uploadAll(QStringList paths);

} // namespace pack_form

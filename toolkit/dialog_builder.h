#pragma once
// Building what showDialog shows (toolkit/overlays.h): a button in one call, the
// DialogSpec of a titled dialog with its buttons, and the content of a dialog that asks
// for input — its fields in a column and the red line that says why the input was refused.
//
// Texts are shown as given: pass them through i18n::tr first. Build a DialogSpec outside a
// coroutine body: braced lists of temporaries inside one trip GCC 12.

#include "toolkit/overlays.h"

#include <QList>
#include <QString>
#include <QVariant>

class QLabel;
class QWidget;

namespace tk {

/// A dialog's button: its text, the value it closes the dialog with (an empty QVariant is
/// a value too: the dialog finishes, with nothing in it), its objectName and its role.
DialogAction dialogAction(const QString &text, const QVariant &value, const QString &objectName,
                          ActionRole role = ActionRole::Normal);

/// A dialog with a title, its buttons in the order shown and a message under the title
/// (may be empty), found by objectName; set the content and the rest on the result.
DialogSpec dialogSpec(const QString &title, const QString &objectName, const QList<DialogAction> &actions,
                      const QString &message = {});

/// The content of a dialog that asks for input: widgets one under the other in a column
/// without margins of its own (the dialog has them), spacing px apart (negative: the
/// style's spacing). The column takes the widgets; the dialog takes the column.
QWidget *dialogForm(const QList<QWidget *> &widgets, int spacing = -1);

/// The line under a form's fields that says why its input was refused: red, wrapped,
/// hidden until the dialog gives it a text and shows it.
QLabel *errorLine(const QString &objectName, QWidget *parent = nullptr);

} // namespace tk

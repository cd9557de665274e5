/*
 * Small builders for what showDialog takes: a DialogAction, a DialogSpec filled field by field, a
 * column widget holding form fields, and a hidden error label.
 */
#include "toolkit/dialog_builder.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tk {

DialogAction dialogAction(const QString &text, const QVariant &value, const QString &objectName,
                          ActionRole role)
{
    return DialogAction{text, value, role, objectName, {}};
}

DialogSpec dialogSpec(const QString &title, const QString &objectName, const QList<DialogAction> &actions,
                      const QString &message)
{
    DialogSpec spec;
    spec.title = title;
    spec.message = message;
    spec.objectName = objectName;
    spec.actions = actions;
    return spec;
}

QWidget *dialogForm(const QList<QWidget *> &widgets, int spacing)
{
    // The form has no parent, so the caller owns it until a dialog takes it; the layout reparents
    // each given widget to the form.
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        column->setSpacing(spacing);
    for (QWidget *w : widgets)
        column->addWidget(w);
    return form;
}

QLabel *errorLine(const QString &objectName, QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setObjectName(objectName);
    line->setStyleSheet(QStringLiteral("color: #E5484D;"));
    line->setWordWrap(true);
    // Hidden from the start, so it takes no room in a layout until shown.
    line->hide();
    return line;
}

} // namespace tk

/*
 * Makes a field's caption: a Text styled as a caption, buddied to the field and named after the
 * field's object name plus "Label".
 */
#include "widgets/field_caption.h"

#include "widgets/text.h"

#include "toolkit/theme.h"

Text *fieldCaption(const QString &english, QWidget *field, QWidget *parent)
{
    auto *label = new Text(english, parent);
    if (field && !field->objectName().isEmpty())
        label->setObjectName(field->objectName() + QStringLiteral("Label"));
    tk::setRole(label, "caption");
    label->setBuddy(field);
    return label;
}

/*
 * Builds the rename dialog as a spec for tk::showDialog: a captioned line edit holding the current
 * name, plus Cancel and Save actions. Cancel carries a null QVariant. Save reads the field when
 * pressed and returns its text, which the info page trims and sends. The validator caps the length
 * in code points, so the count matches the server's.
 */
#include "groups/group_rename_dialog.h"

#include "core/i18n.h"
#include "groups/group_info_logic.h"
#include "widgets/text.h"

#include "toolkit/theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

namespace group_rename {

namespace {

// At most the server's length in code points: a longer name cannot be typed or pasted.
class NameLimit : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // toUcs4 counts code points, so a surrogate pair counts once; for example, 40 emoji pass
        // even though they are 80 UTF-16 units. Returning Invalid rather than Intermediate makes
        // the field reject the keystroke or paste.
        return input.toUcs4().size() <= group_info::kMaxNameLength ? Acceptable : Invalid;
    }
};

} // namespace

tk::DialogSpec dialog(const QString &current)
{
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    auto *label = new Text(QStringLiteral("Group name"), content);
    tk::setRole(label, "caption");
    box->addWidget(label);
    auto *field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("groupNameField"));
    field->setValidator(new NameLimit(field));
    field->setText(current);
    // The whole current name is selected, so typing replaces it.
    field->selectAll();
    field->setAccessibleName(i18n::tr(QStringLiteral("Group name")));
    label->setBuddy(field);
    box->addWidget(field);
    // Save captures a QPointer rather than the raw field, so a read after the content is destroyed
    // gives an empty string instead of touching freed memory.
    QPointer<QLineEdit> read(field);

    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Change group name"));
    spec.content = content;
    spec.objectName = QStringLiteral("renameGroupDialog");
    spec.actions = {
        tk::DialogAction{i18n::tr(QStringLiteral("Cancel")), QVariant(), tk::ActionRole::Normal,
                         QStringLiteral("renameCancel"), {}},
        tk::DialogAction{i18n::tr(QStringLiteral("Save")), QVariant(), tk::ActionRole::Primary,
                         QStringLiteral("renameSave"),
                         [read]() -> tk::Result { return QVariant(read ? read->text() : QString()); }},
    };
    return spec;
}

} // namespace group_rename

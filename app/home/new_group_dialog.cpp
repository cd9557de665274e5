/*
 * Builds the "New group" dialog. NewGroupContent holds a name field and a button-like entry that
 * opens the member picker and keeps its result in m_members. askNewGroup shows that content in a
 * dialog with Cancel and Create, and reads the name and members from it only when the dialog
 * closes with a true result and the content still exists.
 */
#include "home/new_group_dialog.h"

#include "home/contact_picker.h"
#include "core/i18n.h"
#include "widgets/text.h"

#include "toolkit/dialog_builder.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog's body. m_members starts empty and is replaced as a whole by each confirmed pick.
class NewGroupContent : public QWidget {
public:
    explicit NewGroupContent(QString me) : m_me(std::move(me))
    {
        setObjectName(QStringLiteral("newGroupContent"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("groupName"));
        m_name->setPlaceholderText(i18n::tr(QStringLiteral("Group name")));
        m_name->setAccessibleName(i18n::tr(QStringLiteral("Group name")));
        column->addWidget(m_name);

        m_entry = new QPushButton(this);
        m_entry->setObjectName(QStringLiteral("chooseMembers"));
        m_entry->setCursor(Qt::PointingHandCursor);
        m_entry->setFlat(true);
        // A row of a sheet's look: the ring and tint of the keyboard's focus, as a flat
        // button alone shows nothing.
        tk::setRole(m_entry, "sheetItem");
        m_entry->setMinimumHeight(56);
        // The layout sits on the button itself; its labels below ignore the mouse, so clicks on
        // the texts or icon reach the button.
        auto *line = new QHBoxLayout(m_entry);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(14);
        auto *icon = new QLabel(m_entry);
        icon->setPixmap(tk::iconPixmap(QStringLiteral("group"), tk::currentTheme().scheme.primary, 24));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_entryTitle = new Text(QStringLiteral("Choose members"), m_entry);
        m_entryTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *subtitle = new Text(QStringLiteral("From your chats, or type numbers"), m_entry);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        tk::setRole(subtitle, "caption");
        // Long in some languages: on a narrow window both lines end in an ellipsis instead
        // of being cut at the dialog's edge.
        m_entryTitle->setMaxLines(1);
        subtitle->setMaxLines(1);
        // An ignored horizontal policy lets the labels shrink below their text's width, which is
        // what lets the one-line limit end them in an ellipsis.
        m_entryTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_subtitle = subtitle;
        texts->addWidget(m_entryTitle);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        connect(m_entry, &QPushButton::clicked, this, [this] { choose(); });
        // Renames the entry on a language change, as its accessible name and description come from
        // the labels' shown texts.
        onLanguageChange(m_entry, [this] { nameEntry(); });
        column->addWidget(m_entry);
    }

    NewGroupInput input() const { return {m_name->text(), m_members}; }

private:
    // Opens the picker with the current members preselected. A cancelled pick keeps them; an empty
    // pick resets the title, and three members give "3 member(s) chosen".
    QCoro::Task<> choose()
    {
        auto self = tk::guard(this);
        const auto picked =
            co_await contact_picker::pickMembers(this, m_me, {}, m_members, QStringLiteral("Group members"));
        if (!self || !picked)
            co_return;
        m_members = *picked;
        m_entryTitle->setData(m_members.isEmpty()
                                  ? QStringLiteral("Choose members")
                                  : QString::number(m_members.size()) + QStringLiteral(" member(s) chosen"));
        // Called after the title changes, so the accessible name follows the new count.
        nameEntry();
    }

    // The entry is a button whose texts are labels: it is named by both.
    void nameEntry()
    {
        m_entry->setAccessibleName(m_entryTitle->shownText());
        m_entry->setAccessibleDescription(m_subtitle->shownText());
    }

    QString m_me;
    QStringList m_members;
    QLineEdit *m_name = nullptr;
    QPushButton *m_entry = nullptr;
    Text *m_entryTitle = nullptr;
    Text *m_subtitle = nullptr;
};

// Built outside the coroutine: brace-initialised temporaries inside one trip the compiler.
tk::DialogSpec newGroupSpec(QWidget *content)
{
    tk::DialogSpec spec = tk::dialogSpec(
        i18n::tr(QStringLiteral("New group")), QStringLiteral("newGroupDialog"),
        {tk::dialogAction(i18n::tr(QStringLiteral("Cancel")), false, QStringLiteral("newGroupCancel")),
         tk::dialogAction(i18n::tr(QStringLiteral("Create")), true, QStringLiteral("newGroupCreate"),
                          tk::ActionRole::Primary)});
    spec.content = content;
    return spec;
}

} // namespace

// Create's action is built with true and Cancel's with false; only a true close reads the input.
QCoro::Task<std::optional<NewGroupInput>> askNewGroup(QWidget *context, QString me)
{
    auto *content = new NewGroupContent(std::move(me));
    // Lets the code after the await tell whether the content has been deleted before it reads it.
    QPointer<NewGroupContent> alive(content);
    const tk::Result closed = co_await tk::showDialog(context, newGroupSpec(content));
    // The content is deleted only after this waiter has run, so it can still be read here.
    if (!closed || !closed->toBool() || !alive)
        co_return std::nullopt;
    co_return alive->input();
}

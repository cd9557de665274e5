#include "groups/group_info_header.h"

#include "core/i18n.h"
#include "widgets/photo_header.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A centred caption line under the name.
Text *caption(const QString &english, const QString &objectName, QWidget *parent)
{
    auto *text = new Text(english, parent);
    text->setObjectName(objectName);
    text->setAlignment(Qt::AlignCenter);
    tk::setRole(text, "caption");
    return text;
}

} // namespace

/// The name, centred, with the edit button after it; a spacer as wide keeps it centred.
class GroupNameLine : public QWidget {
public:
    explicit GroupNameLine(QWidget *parent) : QWidget(parent)
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addStretch(1);
        m_balance = new QWidget(this);
        m_balance->setFixedSize(40, 1);
        line->addWidget(m_balance);
        m_name = new Text(QString(), this);
        m_name->setObjectName(QStringLiteral("groupName"));
        m_name->setAlignment(Qt::AlignCenter);
        m_name->setWordWrap(true);
        tk::setRole(m_name, "headline");
        // A wrapping label asks for a fraction of its text's width; the name may take the
        // line's width (see fit) before it wraps.
        m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(m_name, 100); // before the stretches, up to its one-line width
        m_rename = new QToolButton(this);
        m_rename->setObjectName(QStringLiteral("renameGroup"));
        tk::setRole(m_rename, "iconButton");
        tk::bindIcon(m_rename, QStringLiteral("edit"));
        onLanguageChange(m_rename, [this] { tk::setTip(m_rename, i18n::tr(QStringLiteral("Change name"))); });
        line->addWidget(m_rename);
        line->addStretch(1);
    }

    QToolButton *rename() const { return m_rename; }

    void setName(const QString &name, bool editable)
    {
        m_name->setData(name);
        fit();
        m_rename->setVisible(editable);
        m_balance->setVisible(editable);
    }

private:
    /// Lets the name take up to its one-line width before it wraps.
    void fit()
    {
        m_name->ensurePolished();
        const QFontMetrics metrics(m_name->font());
        const int oneLine = metrics.horizontalAdvance(m_name->text()) + 2 * m_name->margin() + 2;
        m_name->setMaximumWidth(std::max(1, oneLine));
    }

    QWidget *m_balance;
    Text *m_name;
    QToolButton *m_rename;
};

GroupInfoHeader::GroupInfoHeader(int gap, QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(gap);

    // The photo with the camera button on its lower corner, "Remove photo".
    m_photo = new PhotoHeader(QStringLiteral("group"), gap, this);
    m_photo->avatar()->setObjectName(QStringLiteral("groupPhoto"));
    m_photo->camera()->setObjectName(QStringLiteral("changeGroupPhoto"));
    m_photo->removeButton()->setObjectName(QStringLiteral("removeGroupPhoto"));
    connect(m_photo->camera(), &QToolButton::clicked, this, &GroupInfoHeader::changePhotoAsked);
    connect(m_photo->removeButton(), &QPushButton::clicked, this, &GroupInfoHeader::removePhotoAsked);
    col->addWidget(m_photo);

    m_nameLine = new GroupNameLine(this);
    connect(m_nameLine->rename(), &QToolButton::clicked, this, &GroupInfoHeader::renameAsked);
    col->addWidget(m_nameLine);

    // The member count, the note for plain members.
    m_count = caption(QString(), QStringLiteral("memberCount"), this);
    col->addWidget(m_count);
    m_note = caption(QStringLiteral("Only admins can change the group name and photo or add members."),
                     QStringLiteral("adminNote"), this);
    m_note->setWordWrap(true);
    col->addWidget(m_note);
}

void GroupInfoHeader::setDetail(const group_info::Detail &detail, const group_info::Controls &controls)
{
    m_photo->avatar()->setPhoto(detail.photo);
    m_photo->avatar()->setName(detail.name);
    m_nameLine->setName(detail.name, controls.rename);
    m_count->setData(group_info::countText(int(detail.members.size())));
    m_photo->camera()->setVisible(controls.camera);
    m_photo->removeButton()->setVisible(controls.removePhoto);
    m_note->setVisible(controls.adminNote);
}

void GroupInfoHeader::setBusy(bool busy)
{
    for (QWidget *w : {static_cast<QWidget *>(m_photo->camera()), static_cast<QWidget *>(m_photo->removeButton()),
                       static_cast<QWidget *>(m_nameLine->rename())})
        w->setEnabled(!busy);
}

#include "home/contact_picker.h"

#include "core/api.h"
#include "home/contact_picker_logic.h"
#include "widgets/styles.h"
#include "core/i18n.h"
#include "core/phone_contacts.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace contact_picker {

namespace {

// The dialog's content: search, the check list, and the typed-numbers field. It keeps the
// selection; the Done button's label follows the checked count.
class PickerContent : public QWidget {
public:
    PickerContent(QList<Candidate> candidates, QStringList initial)
        : m_candidates(std::move(candidates)), m_selected(std::move(initial))
    {
        setObjectName(QStringLiteral("memberPicker"));
        setMinimumHeight(330);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("pickerSearch"));
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search name or number")));
        m_search->addAction(tk::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
        m_search->setClearButtonEnabled(true);
        connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
        column->addWidget(m_search);

        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("pickerList"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list = new QWidget;
        m_listLayout = new QVBoxLayout(m_list);
        m_listLayout->setContentsMargins(0, 0, 0, 0);
        m_listLayout->setSpacing(0);
        m_scroll->setWidget(m_list);
        column->addWidget(m_scroll, 1);

        m_empty = new Text(QString(), this);
        m_empty->setObjectName(QStringLiteral("pickerEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        tk::setRole(m_empty, "caption");
        column->addWidget(m_empty, 1);

        auto *typedLabel = new Text(QStringLiteral("Or type numbers (with country code)"), this);
        tk::setRole(typedLabel, "caption");
        column->addWidget(typedLabel);
        m_typed = new QLineEdit(this);
        m_typed->setObjectName(QStringLiteral("pickerTyped"));
        m_typed->setPlaceholderText(QStringLiteral("919876543210, 966501234567"));
        column->addWidget(m_typed);
        rebuild();
    }

    QStringList result() const { return mergeResult(m_selected, m_typed->text()); }
    int checkedCount() const { return int(m_selected.size()); }

    static QString doneText(int count) { return i18n::tr(QStringLiteral("Done (%1)").arg(count)); }

private:
    void rebuild()
    {
        while (auto *item = m_listLayout->takeAt(0)) {
            if (auto *w = item->widget()) {
                w->hide(); // gone at once: an old row must not take a click before it is deleted
                w->deleteLater();
            }
            delete item;
        }
        const auto shown = filterCandidates(m_candidates, m_search->text());
        for (const auto &c : shown)
            m_listLayout->addWidget(makeRow(c));
        m_listLayout->addStretch(1);
        const bool none = shown.isEmpty();
        m_empty->setData(none ? emptyText(!m_candidates.isEmpty()) : QString());
        m_empty->setVisible(none);
        m_scroll->setVisible(!none);
    }

    QWidget *makeRow(const Candidate &c)
    {
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("pickerRow:") + c.phone);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(12);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("pick:") + c.phone);
        box->setChecked(m_selected.contains(c.phone));
        connect(box, &QCheckBox::toggled, this, [this, phone = c.phone](bool on) {
            select(m_selected, phone, on);
            updateDone();
        });
        line->addWidget(box);
        auto *avatar =
            new UserAvatar(c.photo.isEmpty() ? std::nullopt : std::optional(c.photo), c.name, 18, {}, row);
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = new Text(c.name, row);
        name->setMaxLines(1);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *phone = new Text(QStringLiteral("+") + c.phone, row);
        phone->setTranslate(false);
        tk::setRole(phone, "caption");
        styles::alignStart(name);
        styles::alignStart(phone);
        texts->addWidget(name);
        texts->addWidget(phone);
        line->addLayout(texts, 1);
        return row;
    }

    void updateDone()
    {
        // The Done button belongs to the dialog around this content.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *done = w->findChild<QAbstractButton *>(QStringLiteral("pickerDone"))) {
                done->setText(doneText(checkedCount()));
                return;
            }
        }
    }

    QList<Candidate> m_candidates;
    QStringList m_selected;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_typed = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    Text *m_empty = nullptr;
};

// Built outside the coroutine: brace-initialised temporaries inside one trip the compiler.
tk::DialogSpec pickerSpec(const QString &title, PickerContent *content, int checked)
{
    QPointer<PickerContent> picker(content);
    tk::DialogSpec spec;
    spec.title = i18n::tr(title);
    spec.content = content;
    spec.objectName = QStringLiteral("memberPickerDialog");
    tk::DialogAction cancel;
    cancel.text = i18n::tr(QStringLiteral("Cancel"));
    cancel.objectName = QStringLiteral("pickerCancel");
    tk::DialogAction done;
    done.text = PickerContent::doneText(checked);
    done.role = tk::ActionRole::Primary;
    done.objectName = QStringLiteral("pickerDone");
    done.resolve = [picker]() -> tk::Result {
        if (!picker)
            return std::nullopt;
        return QVariant(picker->result());
    };
    spec.actions = {cancel, done};
    return spec;
}

} // namespace

QCoro::Task<std::optional<QStringList>> pickMembers(QWidget *context, QString me, QSet<QString> exclude,
                                                    QStringList initial, QString title)
{
    QPointer<QWidget> alive(context);
    const api::Result reply = co_await api::get(QStringLiteral("/chats/") + me);
    if (!alive)
        co_return std::nullopt;
    const std::optional<QByteArray> body =
        reply && reply->status == 200 ? std::optional<QByteArray>(reply->body) : std::nullopt;
    QStringList selected;
    for (const auto &phone : initial)
        select(selected, phone, true);
    auto *content =
        new PickerContent(buildCandidates(body, PhoneContacts::registered(), exclude, me), selected);

    const tk::Result chosen =
        co_await tk::showDialog(context, pickerSpec(title, content, int(selected.size())));
    if (!chosen || chosen->typeId() != QMetaType::QStringList)
        co_return std::nullopt;
    co_return chosen->toStringList();
}

} // namespace contact_picker

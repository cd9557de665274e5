/*
 * Lets the user pick group members in an in-window dialog. pickMembers loads the user's earlier
 * chats, merges them with registered phone contacts into candidates, and puts them in a
 * PickerContent. The dialog's Done action then reads the content's result. PickerContent keeps the
 * selection as an ordered list that is the one truth: each row mirrors it through its "checked"
 * field. A search swaps the predicate of a filter model over the record model, and a toggle
 * upserts one record. The Done label follows the count by finding the dialog's "pickerDone" button
 * among its ancestors.
 */
#include "home/contact_picker.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/phone_contacts.h"
#include "home/contact_picker_logic.h"
#include "home/picker_row_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QPointer>
#include <QVBoxLayout>

namespace contact_picker {

namespace {

// The record of one row, keyed by "phone" (the model's key field). "checked" is the field the
// model reads as the row's check state.
QJsonObject recordOf(const Candidate &c, bool checked)
{
    return {{QStringLiteral("phone"), c.phone},
            {QStringLiteral("name"), c.name},
            {QStringLiteral("photo"), c.photo},
            {QStringLiteral("checked"), checked}};
}

// The dialog's content: search, the check list, and the typed-numbers field. It keeps the
// selection (in the order numbers were chosen); the rows show it through their "checked"
// field, and the Done button's label follows the count. A search filters the rows in
// place: nothing is built again on a keystroke.
class PickerContent : public QWidget {
public:
    // initial is expected free of duplicates and in choice order; pickMembers passes it through
    // select first. The model is filled before the filter and list are built over it, and
    // showEmptyText comes last because it reads all of them.
    PickerContent(const QList<Candidate> &candidates, QStringList initial) : m_selected(std::move(initial))
    {
        setObjectName(QStringLiteral("memberPicker"));
        setMinimumHeight(330);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("pickerSearch"));
        QAction *mark = m_search->addAction(tk::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
        m_search->setClearButtonEnabled(true);
        // The field makes a small button for each of its actions: the search icon only marks
        // the field; the clear button empties it and is named for that.
        QAction *clear = m_search->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
        // The button showing the search icon is found by its default action. It is made blind to
        // the mouse and unfocusable, so it only marks the field and never takes a click or a Tab
        // stop.
        for (auto *button : m_search->findChildren<QToolButton *>()) {
            if (button->defaultAction() == mark) {
                button->setAttribute(Qt::WA_TransparentForMouseEvents);
                button->setFocusPolicy(Qt::NoFocus);
            }
        }
        onLanguageChange(m_search, [this, mark, clear] {
            m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search name or number")));
            m_search->setAccessibleName(i18n::tr(QStringLiteral("Search name or number")));
            mark->setText(i18n::tr(QStringLiteral("Search name or number")));
            // The clear action is looked up by name and may not exist, so its text is set only
            // when it was found.
            if (clear)
                clear->setText(i18n::tr(QStringLiteral("Clear")));
        });
        // A keystroke only replaces the filter's predicate; the records and the model stay as they
        // are.
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { search(text); });
        column->addWidget(m_search);

        m_model = new RecordModel(QStringLiteral("phone"), this);
        m_model->setCheckField(QStringLiteral("checked"));
        // The spoken and searchable text of a row, e.g. name "Sam" and phone "4412345" give "Sam,
        // +4412345".
        m_model->setTextOf([](const QJsonObject &r) {
            return i18n::tr(r.value(QLatin1String("name")).toString()) + QStringLiteral(", +") +
                   r.value(QLatin1String("phone")).toString();
        });
        QList<QJsonObject> records;
        records.reserve(candidates.size());
        for (const auto &c : candidates)
            records.append(recordOf(c, m_selected.contains(c.phone)));
        m_model->reload(records);
        m_filter = new RecordFilterModel(this);
        m_filter->setSourceModel(m_model);

        m_list = new RecordListView(this);
        m_list->setObjectName(QStringLiteral("pickerList"));
        m_list->setPreferredHeight(9 * 51); // nine rows before it scrolls, as much as the window allows
        m_list->setItemDelegate(new picker_row::Delegate(m_list));
        m_list->setRecords(m_filter, ScrollKeeper::Edge::Top);
        onLanguageChange(m_list, [this] { m_list->setAccessibleName(i18n::tr(QStringLiteral("Group members"))); });
        // The key of the activated row is its phone, which is what toggle and the selection use.
        connect(m_list, &RecordListView::rowActivated, this, [this](const QModelIndex &index) {
            toggle(index.data(RecordModel::KeyRole).toString());
        });
        m_list->viewport()->setCursor(Qt::PointingHandCursor);
        // The rows are drawn from shared avatars and theme colours, so the viewport repaints when
        // either changes.
        connect(AvatarCache::instance(), &AvatarCache::loaded, m_list->viewport(), qOverload<>(&QWidget::update));
        connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, m_list->viewport(),
                qOverload<>(&QWidget::update));
        column->addWidget(m_list, 1);

        // The empty text shares the list's stretch; showEmptyText keeps exactly one of the two
        // visible.
        m_empty = new Text(QString(), this);
        m_empty->setObjectName(QStringLiteral("pickerEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        tk::setRole(m_empty, "caption");
        column->addWidget(m_empty, 1);

        auto *typedLabel = new Text(QStringLiteral("Or type numbers (with country code)"), this);
        typedLabel->setWordWrap(true);
        tk::setRole(typedLabel, "caption");
        column->addWidget(typedLabel);
        m_typed = new QLineEdit(this);
        m_typed->setObjectName(QStringLiteral("pickerTyped"));
        m_typed->setPlaceholderText(QStringLiteral("919876543210, 966501234567"));
        onLanguageChange(m_typed, [this] {
            m_typed->setAccessibleName(i18n::tr(QStringLiteral("Or type numbers (with country code)")));
        });
        typedLabel->setBuddy(m_typed);
        column->addWidget(m_typed);
        showEmptyText();
    }

    // The selection in choice order, then the typed numbers not already in it. For example,
    // selected ["111"] with typed "+222, 111" gives ["111", "222"].
    QStringList result() const { return mergeResult(m_selected, m_typed->text()); }
    int checkedCount() const { return int(m_selected.size()); }
    RecordListView *list() const { return m_list; }

    static QString doneText(int count) { return i18n::tr(QStringLiteral("Done (%1)").arg(count)); }

private:
    // An empty query removes the predicate so every row shows. Either way the number of visible
    // rows may change, so the empty text is decided again.
    void search(const QString &text)
    {
        const QString query = queryOf(text);
        if (query.isEmpty()) {
            m_filter->setPredicate({});
        } else {
            m_filter->setPredicate([query](const QJsonObject &r) {
                return matches(r.value(QLatin1String("name")).toString(), r.value(QLatin1String("phone")).toString(),
                               query);
            });
        }
        showEmptyText();
    }

    void showEmptyText()
    {
        // With no visible row, the text depends on whether any candidate exists at all: "No match"
        // when the model has rows, otherwise the hint to type numbers.
        const bool none = m_filter->rowCount() == 0;
        m_empty->setData(none ? emptyText(m_model->count() > 0) : QString());
        m_empty->setVisible(none);
        m_list->setVisible(!none);
    }

    // A phone with no record in the model changes nothing. Otherwise the selection flips first.
    // The record is then rewritten with the new "checked" value and upserted under the same key,
    // so only that row repaints.
    void toggle(const QString &phone)
    {
        QJsonObject record = m_model->recordOf(phone);
        if (record.isEmpty())
            return;
        const bool on = !m_selected.contains(phone);
        select(m_selected, phone, on);
        record.insert(QStringLiteral("checked"), on);
        m_model->upsert(record);
        updateDone();
    }

    // Each ancestor's descendants are searched for the button named "pickerDone", the name
    // pickerSpec gives Done. The first match is relabelled; if none is found the label stays as it
    // was.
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

    // Ordered and without duplicates, as select keeps it; result and the Done count read it.
    QStringList m_selected;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_typed = nullptr;
    RecordModel *m_model = nullptr;
    RecordFilterModel *m_filter = nullptr;
    RecordListView *m_list = nullptr;
    Text *m_empty = nullptr;
};

// Built outside the coroutine: brace-initialised temporaries inside one trip the compiler.
tk::DialogSpec pickerSpec(const QString &title, PickerContent *content, int checked)
{
    // Guarded, so Done resolves to nothing rather than touching a content that has been destroyed.
    QPointer<PickerContent> picker(content);
    tk::DialogSpec spec;
    spec.title = i18n::tr(title);
    spec.content = content;
    spec.objectName = QStringLiteral("memberPickerDialog");
    tk::DialogAction cancel;
    cancel.text = i18n::tr(QStringLiteral("Cancel"));
    cancel.objectName = QStringLiteral("pickerCancel");
    tk::DialogAction done;
    // The label starts with the count of the initial selection, and updateDone keeps it current
    // afterwards.
    done.text = PickerContent::doneText(checked);
    done.role = tk::ActionRole::Primary;
    done.objectName = QStringLiteral("pickerDone");
    // Done yields a QVariant holding a QStringList, the type pickMembers checks for.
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
    // The context may be destroyed while the request is awaited. In that case nothing is built and
    // the call ends with no result.
    QPointer<QWidget> alive(context);
    const api::Result reply = co_await api::get(QStringLiteral("/chats/") + me);
    if (!alive)
        co_return std::nullopt;
    // Only a 200 reply passes its body on. A failed call or any other status gives none, and the
    // candidates then come from phone contacts alone.
    const std::optional<QByteArray> body =
        reply && reply->status == 200 ? std::optional<QByteArray>(reply->body) : std::nullopt;
    // The initial numbers pass through select, so duplicates drop and first occurrences keep their
    // order: ["a", "b", "a"] becomes ["a", "b"].
    QStringList selected;
    for (const auto &phone : initial)
        select(selected, phone, true);
    auto *content =
        new PickerContent(buildCandidates(body, PhoneContacts::registered(), exclude, me), selected);

    const tk::Result chosen =
        co_await tk::showDialog(context, pickerSpec(title, content, int(selected.size())));
    // Cancel, dismissal, or any value that is not a string list ends with no result. An empty list
    // from Done is still returned as a list.
    if (!chosen || chosen->typeId() != QMetaType::QStringList)
        co_return std::nullopt;
    co_return chosen->toStringList();
}

} // namespace contact_picker

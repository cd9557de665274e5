/*
 * Builds the add-contact form and a filterable list of phone contacts, and handles a save or a tap
 * on a listed contact. Both paths end in openIfOnPalvo, which asks the server for /user/<phone>
 * and, on a 200 reply, pops the page with the phone and name. saveNew stores the contact locally
 * before asking, refuses a second run while m_saving is set, and clears the fields only when the
 * number has no account. The coroutines take a guard on the page before awaiting and check it
 * afterwards before touching any widget.
 */
#include "settings/add_contact_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "settings/settings_rows.h"
#include "widgets/page_frame.h"
#include "widgets/spinner.h"
#include "widgets/styles.h"
#include "widgets/field_caption.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// Capitalises the first letter of every word as it is typed (the name field).
class WordCaps final : public QObject {
public:
    explicit WordCaps(QLineEdit *field) : QObject(field), m_field(field)
    {
        // textEdited fires only for the user's edits, not for setText, so the setText below does
        // not run this handler again.
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) {
            QString out = text;
            // For "anna maria" the loop upper-cases index 0 and index 5 (after the space), giving
            // "Anna Maria"; capitals, digits and letters inside a word stay as they are.
            for (qsizetype i = 0; i < out.size(); ++i) {
                if ((i == 0 || out.at(i - 1).isSpace()) && out.at(i).isLower())
                    out[i] = out.at(i).toUpper();
            }
            // Each replacement swaps one QChar for one QChar, so the length stays the same and the
            // saved caret still points at the same place after setText moves it to the end.
            if (out != text) {
                const int caret = m_field->cursorPosition();
                m_field->setText(out);
                m_field->setCursorPosition(caret);
            }
        });
    }

private:
    QLineEdit *m_field;
};

// Makes a 44-pixel-high line edit with a leading icon action named by objectName; the icon is
// fetched again from tk::icon on each theme change.
QLineEdit *field(const QString &name, const QString &icon, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    QAction *mark = edit->addAction(tk::icon(icon), QLineEdit::LeadingPosition);
    // The icon only marks the field; the field's own name is what a screen reader says.
    for (auto *button : edit->findChildren<QToolButton *>()) {
        if (button->defaultAction() == mark) {
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
    // The action is the context object, so the connection ends when the action is deleted.
    QObject::connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, mark,
                     [mark, icon] { mark->setIcon(tk::icon(icon)); });
    edit->setMinimumHeight(44);
    return edit;
}

} // namespace

AddContactPage::AddContactPage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("addContactPage"));
    const auto body = buildCentredColumn(buildPageFrame(this, QStringLiteral("Add contact")).scroll, 560);
    QWidget *column = body.column;
    QVBoxLayout *col = body.layout;
    col->setSpacing(12);
    col->setContentsMargins(0, 16, 0, 16);

    // Each field keeps its label over it while it holds text; the hint shows while empty.
    m_name = field(QStringLiteral("contactName"), QStringLiteral("person"), column);
    // The helper is parented to the field, so it is deleted with it.
    new WordCaps(m_name);
    auto *nameBox = new QVBoxLayout;
    nameBox->setSpacing(4);
    nameBox->addWidget(fieldCaption(QStringLiteral("Name"), m_name, column));
    nameBox->addWidget(m_name);
    col->addLayout(nameBox);
    m_phone = field(QStringLiteral("contactPhone"), QStringLiteral("dialpad"), column);
    // This is only a hint to an on-screen keyboard; other characters can still be typed or pasted.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *phoneBox = new QVBoxLayout;
    phoneBox->setSpacing(4);
    phoneBox->addWidget(fieldCaption(QStringLiteral("Phone number"), m_phone, column));
    phoneBox->addWidget(m_phone);
    col->addLayout(phoneBox);
    m_save = new QPushButton(column);
    m_save->setObjectName(QStringLiteral("saveContact"));
    tk::setRole(m_save, "filled");
    tk::bindIcon(m_save, QStringLiteral("person_add"), QColor(Qt::white), 20);
    m_save->setMinimumHeight(44);
    connect(m_save, &QPushButton::clicked, this, [this] { saveNew(); });
    // Enter in the phone field saves like the button; both reach saveNew, whose m_saving check
    // stops a second save while one is running.
    connect(m_phone, &QLineEdit::returnPressed, this, [this] { saveNew(); });
    col->addWidget(m_save);

    auto *heading = settings_rows::heading(QStringLiteral("Or search your phone contacts"), column);
    heading->setObjectName(QStringLiteral("contactsHeading"));
    tk::onThemeChange(heading, [heading] {
        heading->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(styles::kGreen.name()));
    });
    col->addSpacing(8);
    col->addWidget(heading);
    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("contactSearch"));
    tk::makeSearchField(m_search, i18n::tr(QStringLiteral("Search name or number")));
    // textChanged also fires for programmatic changes, so any change of the query rebuilds the
    // list.
    connect(m_search, &QLineEdit::textChanged, this, &AddContactPage::refilter);
    col->addWidget(m_search);
    m_spinner = new Spinner(28, column);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_note = settings_rows::note(QStringLiteral("Phone contacts are available in the Android and iPhone app."), column);
    m_note->setObjectName(QStringLiteral("contactsNote"));
    m_note->hide();
    col->addWidget(m_note);
    m_rows = new QWidget(column);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_rows);
    col->addStretch(1);

    // Field names, hints, the action texts read for the icons and the button label are all
    // reapplied through i18n::tr on a language change.
    onLanguageChange(this, [this] {
        m_name->setAccessibleName(i18n::tr(QStringLiteral("Name")));
        for (QAction *a : m_name->actions())
            a->setText(i18n::tr(QStringLiteral("Name")));
        for (QAction *a : m_phone->actions())
            a->setText(i18n::tr(QStringLiteral("Phone number")));
        m_phone->setPlaceholderText(i18n::tr(QStringLiteral("With country code")));
        m_phone->setAccessibleName(i18n::tr(QStringLiteral("Phone number")));
        m_phone->setAccessibleDescription(i18n::tr(QStringLiteral("With country code")));
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search name or number")));
        m_save->setText(i18n::tr(QStringLiteral("Save contact")));
    });
    tk::setFirstFocus(m_name);
    loadContacts();
}

// Shows nothing once the page is no longer open in its navigator, so a reply arriving after the
// page closed stays silent.
void AddContactPage::snack(const QString &text)
{
    if (tk::Navigator::isOpen(this))
        tk::showBottomMessage(this, text);
}

void AddContactPage::loadContacts()
{
    // The phone book answers at once on the desktop (it is empty).
    m_contacts = PhoneContacts::all();
    // Loading is finished at once, so the spinner goes and the note about phone contacts shows.
    m_loadingContacts = false;
    m_spinner->hide();
    m_note->show();
    refilter();
}

void AddContactPage::refilter()
{
    // Every old row goes before rebuilding: takeAt hands back each layout item, and both its
    // widget and the item are deleted.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // For the query "+44 20", q is "+44 20" and digits is "4420"; a contact whose phone is
    // "442071234567" matches on digits though its name does not contain the query.
    const QString q = m_search->text().trimmed().toLower();
    QString digits;
    for (const QChar c : q)
        if (c.isDigit())
            digits += c;
    for (const PhoneContact &c : std::as_const(m_contacts)) {
        // An empty query matches everyone; the digit test needs at least one digit, because an
        // empty string is contained in every phone.
        const bool match = q.isEmpty() || c.name.toLower().contains(q) || (!digits.isEmpty() && c.phone.contains(digits));
        if (!match)
            continue;
        // Phones are shown with a leading "+"; names and numbers are marked not to be translated.
        auto *row = new settings_rows::Row(QStringLiteral("person"), c.name, QStringLiteral("+") + c.phone,
                                           settings_rows::Row::Trailing::None, m_rows);
        row->subtitle()->setTranslate(false);
        row->title()->setTranslate(false);
        // The contact is captured by value, so the row's click still has it after the list is
        // rebuilt.
        connect(row, &QAbstractButton::clicked, this, [this, c] { openContact(c); });
        m_rowsLayout->addWidget(row);
    }
}

QCoro::Task<> AddContactPage::openContact(PhoneContact contact)
{
    auto self = tk::guard(this);
    const Lookup found = co_await openIfOnPalvo(contact.phone, contact.name);
    // Only NotRegistered needs a message here: Registered has already closed the page, and
    // NoConnection has already shown its own message.
    if (!self || found != Lookup::NotRegistered)
        co_return;
    snack(i18n::tr(contact.name + QStringLiteral(" is not on Palvo yet")));
}

QCoro::Task<AddContactPage::Lookup> AddContactPage::openIfOnPalvo(QString phone, QString name)
{
    auto self = tk::guard(this);
    const api::Result reply = co_await api::get(QStringLiteral("/user/") + phone);
    // A page deleted or closed during the request gets NotRegistered and no message; callers then
    // check the page again themselves.
    if (!self || !tk::Navigator::isOpen(this))
        co_return Lookup::NotRegistered;
    // A false result means no reply arrived; a reply with an error status is handled below.
    if (!reply) {
        snack(i18n::tr(QStringLiteral("Could not connect to the server")));
        co_return Lookup::NoConnection;
    }
    // Any status but 200 counts as no account.
    if (reply->status != 200)
        co_return Lookup::NotRegistered;
    if (auto *nav = tk::Navigator::of(this))
        nav->pop(QVariantMap{{QStringLiteral("phone"), phone}, {QStringLiteral("name"), name}});
    co_return Lookup::Registered;
}

QCoro::Task<> AddContactPage::saveNew()
{
    auto self = tk::guard(this);
    // A second call while a save awaits the server returns at once.
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    // The user's own number supplies the country code handed to normalize; an empty result counts
    // as an invalid number.
    const QString number = PhoneContacts::normalize(m_phone->text().trimmed(), PhoneContacts::countryCodeOf(m_me));
    if (name.isEmpty() || number.isEmpty()) {
        snack(i18n::tr(QStringLiteral("Enter a name and a valid number with country code")));
        co_return;
    }
    m_saving = true;
    m_save->setEnabled(false);
    // The local save happens before the lookup, and its result only changes the wording of the
    // message below.
    const bool saved = PhoneContacts::save(name, number);
    const Lookup found = co_await openIfOnPalvo(number, name);
    // Nothing on the page is touched if it was deleted during the lookup.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    // Registered has already closed the page; a page closed meanwhile keeps its fields.
    if (found == Lookup::Registered || !tk::Navigator::isOpen(this))
        co_return;
    // Not reached: the fields stay for another try, and it is not "not on Palvo".
    if (found == Lookup::NoConnection)
        co_return;
    // For name "Anna" and a stored contact this reads "Anna saved. Not on Palvo yet".
    snack(i18n::tr(name + (saved ? QStringLiteral(" saved. Not on Palvo yet") : QStringLiteral(" is not on Palvo yet"))));
    m_name->clear();
    m_phone->clear();
    // Reloads the phone book and rebuilds the list.
    loadContacts();
}

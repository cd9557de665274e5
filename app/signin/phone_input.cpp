/*
 * Builds a phone-number entry from a country button, a code field drawn with a "+" prefix and a
 * number field, kept in step with a PhoneInputController. User edits reach the controller through
 * textEdited, and controller changes come back to the fields, where an unchanged value ends the
 * loop. The selected country is an index into m_countries. It changes when a country is picked
 * from a bottom sheet, when a detected country applies, or, once the widget has first been shown,
 * when the typed code points to another country. Each change of selection redraws the country
 * button.
 */
#include "signin/phone_input.h"

#include "core/i18n.h"
#include "signin/phone_input_logic.h"
#include "widgets/digit_limit.h"
#include "widgets/field_caption.h"
#include "widgets/text.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The code field takes at most four digits.
constexpr int kCodeMaxChars = 4;
const QColor kBrandGreen(0x0E, 0x7A, 0x55);
const QColor kBrandGreenOnDark(0x19, 0xA3, 0x5B);

/// A field label shown as it stands (the labels stay English in every language).
QLabel *englishCaption(const QString &text, QWidget *field, QWidget *parent)
{
    // fieldCaption ties the label to the field; translation is switched off so the label reads
    // exactly as passed.
    Text *label = fieldCaption(text, field, parent);
    label->setTranslate(false);
    field->setProperty("accessibleNameAsShown", true); // named by the caption, as it stands
    return label;
}

/// One line, cut with an ellipsis when the box is narrow.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the full text so it can be elided again at every size, and shows it in full as the
    // tooltip.
    void setFullText(const QString &text)
    {
        m_full = text;
        setToolTip(text);
        relayout();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            relayout();
    }

private:
    void relayout()
    {
        // Pinned to the leading side: an English name would otherwise sit at the left of
        // a right-to-left box.
        setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter));
        // std::max keeps the width passed to elidedText from going below zero.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }
    QString m_full;
};

/// The country sheet's content (its sheet draws the handle): the search field and the list
/// sorted by name.
/// Closes its sheet with the chosen country's ISO code.
class CountrySheet : public QWidget {
public:
    // The list is sorted once, and row i shows m_countries[i]; applyFilter depends on that order.
    CountrySheet(const QList<Country> &countries, const QString &selectedIso, int height)
        : m_countries(phone_input::sortedByName(countries)), m_selectedIso(selectedIso)
    {
        setObjectName(QStringLiteral("countrySheet"));
        setFixedHeight(height);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("countrySearch"));
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search country or code")));
        tk::makeSearchField(m_search, m_search->placeholderText());
        layout->addWidget(m_search);

        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("countryList"));
        m_list->setAccessibleName(i18n::tr(QStringLiteral("Choose country")));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setUniformItemSizes(true);
        // The chosen row is marked softly; its code carries the emphasis. The row the
        // keyboard is on has the ring.
        tk::onThemeChange(m_list, [this] {
            const tk::Theme &t = tk::currentTheme();
            m_list->setStyleSheet(
                QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"
                               "QListWidget::item { border: 2px solid transparent; border-radius: 10px; }"
                               "QListWidget::item:selected, QListWidget::item:hover { background: %1; }"
                               "QListWidget::item:focus { border-color: %2; }")
                    .arg(t.dark ? QStringLiteral("rgba(255,255,255,0.08)") : t.scheme.secondaryContainer.name(),
                         (t.focusRing.isValid() ? t.focusRing : t.scheme.primary).name()));
        });
        layout->addWidget(m_list, 1);
        for (const Country &c : m_countries)
            addRow(c);

        // Each keystroke stores the query and filters every row again.
        QObject::connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_query = text;
            applyFilter();
        });
        // A click, or Enter on the row the keyboard is on.
        const auto choose = [this](QListWidgetItem *item) { tk::closeOverlay(this, item->data(Qt::UserRole)); };
        QObject::connect(m_list, &QListWidget::itemClicked, this, choose);
        QObject::connect(m_list, &QListWidget::itemActivated, this, choose);
        // Focus starts in the search field, so typing filters at once.
        m_search->setFocus();
    }

private:
    void addRow(const Country &c)
    {
        auto *item = new QListWidgetItem(m_list);
        // UserRole holds the ISO code that choose returns.
        item->setData(Qt::UserRole, c.iso);
        // The row is drawn by its widget; screen readers read this.
        item->setData(Qt::AccessibleTextRole, i18n::tr(c.name) + QStringLiteral(" +") + c.code);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(8, 6, 8, 6);
        auto *flag = new QLabel(c.flag, row);
        flag->setStyleSheet(QStringLiteral("font-size: 18px;"));
        auto *name = new Text(c.name, row);
        auto *code = new QLabel(QStringLiteral("+") + c.code, row);
        h->addWidget(flag);
        h->addWidget(name, 1);
        h->addWidget(code);
        // Only the current country's row is pre-selected. Its code is drawn bold in the brand
        // green for the theme, and the row becomes the current item so keyboard navigation starts
        // there.
        if (c.iso == m_selectedIso) {
            item->setSelected(true);
            tk::onThemeChange(code, [code] {
                const QColor green = tk::currentTheme().dark ? kBrandGreenOnDark : kBrandGreen;
                code->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(green.name()));
            });
            m_list->setCurrentItem(item);
        }
        // Every row is 44 px high; the width of 0 leaves the row's width to the list.
        item->setSizeHint(QSize(0, 44));
        m_list->setItemWidget(item, row);
    }

    void applyFilter()
    {
        // Rows are hidden rather than removed, so row indexes keep matching m_countries.
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setHidden(!phone_input::matchesQuery(m_countries.at(i), m_query));
    }

    QList<Country> m_countries;
    QString m_selectedIso;
    QString m_query;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace

// An unchanged value emits nothing. This ends the round trip in which a field edit reaches the
// controller and its signal comes back to the field.
void PhoneInputController::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit codeChanged(code);
}

void PhoneInputController::setNumber(const QString &number)
{
    if (number == m_number)
        return;
    m_number = number;
    emit numberChanged(number);
}

// Combined by phone_input::fullNumber each time it is asked; nothing is cached.
QString PhoneInputController::full() const
{
    return phone_input::fullNumber(m_code, m_number);
}

PhoneInput::PhoneInput(PhoneInputController *controller, std::function<void()> onSubmit, const QString &label,
                       QWidget *parent)
    : QWidget(parent), m_controller(controller), m_onSubmit(std::move(onSubmit)),
      m_countries(country_table::all())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The country box is a button with its own layout holding the flag, the name and a drop-down
    // arrow.
    m_countryBox = new QPushButton(this);
    m_countryBox->setObjectName(QStringLiteral("countryBox"));
    m_countryBox->setMinimumHeight(52);
    m_countryBox->setCursor(Qt::PointingHandCursor);
    tk::setRole(m_countryBox, "outlined");
    auto *box = new QHBoxLayout(m_countryBox);
    box->setContentsMargins(14, 0, 10, 0);
    m_flag = new QLabel(m_countryBox);
    m_flag->setStyleSheet(QStringLiteral("font-size: 20px; background: transparent;"));
    m_countryName = new ElidedLabel(m_countryBox);
    m_countryName->setObjectName(QStringLiteral("countryName"));
    m_countryName->setStyleSheet(QStringLiteral("background: transparent;"));
    // With the Ignored horizontal policy a long country name cannot widen the box; ElidedLabel
    // shortens it instead.
    m_countryName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *arrow = new QLabel(m_countryBox);
    tk::onThemeChange(arrow, [arrow] {
        arrow->setPixmap(tk::iconPixmap(QStringLiteral("arrow_drop_down"), tk::currentTheme().icon, 24));
    });
    arrow->setStyleSheet(QStringLiteral("background: transparent;"));
    // The labels let mouse events through, so a click anywhere on the box reaches the button.
    for (QLabel *l : {m_flag, m_countryName, arrow})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(m_flag);
    box->addWidget(m_countryName, 1);
    box->addWidget(arrow);
    layout->addWidget(m_countryBox);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *codeColumn = new QVBoxLayout;
    codeColumn->setSpacing(4);
    m_codeField = new QLineEdit(this);
    codeColumn->addWidget(englishCaption(QStringLiteral("Code"), m_codeField, this));
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_codeField->setFixedWidth(92);
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    tk::setRole(m_codeField, "input");
    // The "+" is a child label over the field's left edge at x = 12. A text margin of its width
    // plus 4 px makes typed digits start after it.
    auto *plus = new QLabel(QStringLiteral("+ "), m_codeField);
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    plus->setStyleSheet(QStringLiteral("background: transparent;"));
    plus->move(12, 0);
    plus->setFixedHeight(40);
    m_codeField->setTextMargins(plus->sizeHint().width() + 4, 0, 0, 0);
    codeColumn->addWidget(m_codeField);
    row->addLayout(codeColumn);

    auto *numberColumn = new QVBoxLayout;
    numberColumn->setSpacing(4);
    m_numberField = new QLineEdit(this);
    numberColumn->addWidget(englishCaption(label, m_numberField, this));
    m_numberField->setObjectName(QStringLiteral("numberField"));
    m_numberField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    tk::setRole(m_numberField, "input");
    numberColumn->addWidget(m_numberField);
    row->addLayout(numberColumn, 1);
    layout->addLayout(row);

    // The fields start with the controller's current values.
    m_codeField->setText(m_controller->code());
    m_numberField->setText(m_controller->number());
    // Both refuse a key past their limit. The number's limit follows the code and is asked
    // at each edit, never by setMaxLength: that would cut an existing number at once when
    // a longer code shrinks the limit. A pasted "+91" still gives its digits.
    limitToDigits(m_codeField, [] { return kCodeMaxChars; });
    limitToDigits(m_numberField, [this] { return numberMaxLength(); });
    // The label takes the field's own height, so the "+" lines up with the text.
    plus->setFixedHeight(m_codeField->sizeHint().height());

    // textEdited fires only for user edits and not for setText, so writing the fields from the
    // controller below does not echo back.
    connect(m_codeField, &QLineEdit::textEdited, this, &PhoneInput::onCodeEdited);
    connect(m_numberField, &QLineEdit::textEdited, this, &PhoneInput::onNumberEdited);
    connect(m_numberField, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
    // The controller may be written by its owner too; the fields follow it.
    connect(m_controller, &PhoneInputController::codeChanged, this, [this](const QString &code) {
        if (m_codeField->text() != code)
            m_codeField->setText(code);
    });
    connect(m_controller, &PhoneInputController::numberChanged, this, [this](const QString &number) {
        if (m_numberField->text() != number)
            m_numberField->setText(number);
    });
    connect(m_countryBox, &QPushButton::clicked, this, [this] { pick(); });
    // Draws the box for the current selection, which may be none: then a globe and "Choose
    // country" are shown.
    refreshCountryBox();
}

PhoneInput::~PhoneInput()
{
    // Drops the codeChanged connection to this widget that attachCodeListener made.
    detachCodeListener();
}

const Country *PhoneInput::selected() const
{
    // m_selected is an index into m_countries and is negative when no country is chosen.
    return m_selected >= 0 ? &m_countries.at(m_selected) : nullptr;
}

int PhoneInput::numberMaxLength() const
{
    return phone_input::numberMaxLength(phone_input::digitsOf(m_controller->code()));
}

void PhoneInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show attaches the code listener and starts detection; before that, typed
    // codes do not change the country.
    if (m_detectStarted)
        return;
    m_detectStarted = true;
    attachCodeListener();
    detect();
}

void PhoneInput::onCodeEdited(const QString &text)
{
    // Stores the typed text as is; once attached, codeTyped reacts to the codeChanged this emits.
    m_controller->setCode(text);
}

void PhoneInput::onNumberEdited(const QString &text)
{
    m_controller->setNumber(text);
}

void PhoneInput::attachCodeListener()
{
    // Connects only once: m_codeListener is non-empty while attached.
    if (!m_codeListener)
        m_codeListener = connect(m_controller, &PhoneInputController::codeChanged, this, &PhoneInput::codeTyped);
}

void PhoneInput::detachCodeListener()
{
    disconnect(m_codeListener);
    // Reset so that attachCodeListener can connect again and setCountry can tell the listener is
    // detached.
    m_codeListener = {};
}

void PhoneInput::codeTyped()
{
    // selectionForCode is given the current selection, and nothing is redrawn when it keeps that
    // selection.
    const int next = phone_input::selectionForCode(m_countries, m_selected, m_controller->code());
    if (next == m_selected)
        return;
    m_selected = next;
    refreshCountryBox();
}

void PhoneInput::setCountry(int index)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= m_countries.size())
        return;
    m_selected = index;
    refreshCountryBox();
    const QString code = m_countries.at(index).code;
    // When the chosen country has the code already entered, the code is left as it is and only the
    // box changes.
    if (m_controller->code() != code) {
        // Written with the listener detached, or it would pick the first country of
        // this code instead of the one chosen.
        const bool listening = bool(m_codeListener);
        detachCodeListener();
        m_controller->setCode(code);
        // Before the first show the listener was never attached, and it stays detached.
        if (listening)
            attachCodeListener();
    }
}

QCoro::Task<> PhoneInput::pick()
{
    // One sheet at a time: a second click while the sheet is open is dropped.
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer self(this);
    QWidget *root = tk::overlayRootFor(this);
    // 80% of the overlay root's height, or of the window's height without a root: 800 px gives 640
    // px.
    const int height = int((root ? root->height() : window()->height()) * 0.8);
    tk::SheetSpec spec;
    // The sheet marks the current country, or no country when nothing is selected.
    spec.content = new CountrySheet(m_countries, selected() ? selected()->iso : QString(), height);
    spec.objectName = QStringLiteral("countrySheetOverlay");
    spec.accessibleName = i18n::tr(QStringLiteral("Choose country"));
    const tk::Result chosen = co_await tk::showSheet(this, spec);
    // m_picking is not reset if the widget was deleted during the sheet, since nothing is left to
    // use it.
    if (!self)
        co_return;
    m_picking = false;
    if (!chosen)
        co_return;
    const QString iso = chosen->toString();
    // An ISO code that is not in the list leaves the selection unchanged.
    for (int i = 0; i < m_countries.size(); ++i) {
        if (m_countries.at(i).iso == iso) {
            setCountry(i);
            break;
        }
    }
}

void PhoneInput::detect()
{
    // The callback may arrive later. detectionApplies decides, from visibility, whether a country
    // is already chosen and the current code, if the result is still wanted.
    phone_input::detectCountryIso(this, [this](QString iso) {
        if (!phone_input::detectionApplies(isVisible(), m_selected >= 0, m_controller->code()))
            return;
        const Country *found = country_table::byIso(m_countries, iso);
        // An unknown ISO code falls back to "IN"; if that is missing too, nothing changes.
        if (!found)
            found = country_table::byIso(m_countries, QStringLiteral("IN"));
        // found - constData() turns the pointer back into an index, so byIso must return a pointer
        // into m_countries itself.
        if (found)
            setCountry(int(found - m_countries.constData()));
    });
}

void PhoneInput::refreshCountryBox()
{
    const Country *c = selected();
    m_flag->setText(c ? c->flag : QStringLiteral("🌐"));
    const QString name = c ? i18n::tr(c->name) : i18n::tr(QStringLiteral("Choose country"));
    // The cast holds because the constructor created m_countryName as an ElidedLabel.
    static_cast<ElidedLabel *>(m_countryName)->setFullText(name);
    m_countryBox->setAccessibleName(name);
    // With no country the name already reads Choose country, so the description is left empty
    // instead of repeating it.
    m_countryBox->setAccessibleDescription(c ? i18n::tr(QStringLiteral("Choose country")) : QString());
}

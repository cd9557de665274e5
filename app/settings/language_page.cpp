#include "settings/language_page.h"

#include "core/i18n.h"
#include "widgets/page_frame.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A label reads from the start of the line of the screen's direction: QLabel would
// otherwise align plain text by its own script (Latin names left in Arabic, and the
// other way round).
void alignToStart(QLabel *label)
{
    onLanguageChange(label, [label] {
        label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                            (AppLang::rtl() ? Qt::AlignRight : Qt::AlignLeft));
    });
}

// One single choice: a radio mark, the title and an optional subtitle. The whole row is
// the button; the mark only shows the state.
QPushButton *choiceRow(const QString &value, const QString &title, bool translateTitle,
                       const QString &subtitle, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("lang_") + (value.isEmpty() ? QStringLiteral("default") : value));
    row->setProperty("langValue", value);
    row->setCheckable(true);
    row->setAutoExclusive(false); // marks follow AppLang::choice(), not the last click
    // One of a group of single choices, named by its title and told apart by its subtitle.
    tk::setAccessibleRole(row, QAccessible::RadioButton);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(subtitle.isEmpty() ? 56 : 68);
    tk::setRole(row, "sheetItem");
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 24, 8);
    line->setSpacing(16);
    auto *mark = new QRadioButton(row);
    mark->setObjectName(QStringLiteral("mark"));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setFocusPolicy(Qt::NoFocus);
    line->addWidget(mark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new Text(title, row);
    name->setTranslate(translateTitle);
    row->setProperty("accessibleNameAsShown", !translateTitle); // a language's own name
    onLanguageChange(row, [row, name] { row->setAccessibleName(name->text()); });
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setStyleSheet(QStringLiteral("font-size: 16px;"));
    alignToStart(name);
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        row->setAccessibleDescription(subtitle);
        auto *sub = new Text(subtitle, row);
        sub->setObjectName(QStringLiteral("subtitle"));
        sub->setTranslate(false);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        tk::setRole(sub, "caption");
        alignToStart(sub);
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    QObject::connect(row, &QPushButton::toggled, mark, &QRadioButton::setChecked);
    return row;
}

// The radio marks in the theme's colours (Qt's own marks vanish on the dark theme).
QString markStyle()
{
    const tk::Theme &t = tk::currentTheme();
    return QStringLiteral("QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px; border: "
                          "2px solid %1;"
                          " background: transparent; }\n"
                          "QRadioButton::indicator:checked { border-color: %2; background: "
                          "qradialgradient(cx:0.5, cy:0.5,"
                          " radius:0.5, fx:0.5, fy:0.5, stop:0 %2, stop:0.55 %2, stop:0.6 transparent); }\n")
        .arg(t.scheme.onSurfaceVariant.name(), t.scheme.primary.name());
}

} // namespace

LanguagePage::LanguagePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("languagePage"));
    auto *scroll = buildPageFrame(this, QStringLiteral("Language")).scroll;
    // On a wide window the list keeps a readable width in the middle.
    auto *outer = new QWidget;
    scroll->setWidget(outer);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *list = new QWidget(outer);
    list->setObjectName(QStringLiteral("languageList"));
    list->setMaximumWidth(640);
    centre->addWidget(list);
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(0);

    const QString device = AppLang::byCode(AppLang::phoneCode()).nativeName;
    m_rows.append(choiceRow(QString(), QStringLiteral("Phone language (default)"), true, device, list));
    col->addWidget(m_rows.last());
    auto *divider = new QFrame(list);
    tk::setRole(divider, "divider");
    col->addWidget(divider);
    for (const Lang &lang : AppLang::all()) {
        m_rows.append(choiceRow(lang.code, lang.nativeName, false, QString(), list));
        col->addWidget(m_rows.last());
    }
    auto *noteBox = new QVBoxLayout;
    noteBox->setContentsMargins(24, 16, 24, 16);
    auto *note =
        new Text(QStringLiteral("Some long texts, like the Privacy Policy, are in English only."), list);
    note->setObjectName(QStringLiteral("languageNote"));
    note->setWordWrap(true);
    tk::setRole(note, "caption");
    noteBox->addWidget(note);
    col->addLayout(noteBox);
    col->addStretch(1);

    list->setStyleSheet(markStyle());
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, list,
            [list] { list->setStyleSheet(markStyle()); });

    for (QAbstractButton *row : std::as_const(m_rows)) {
        connect(row, &QAbstractButton::clicked, this,
                [this, row] { pick(row->property("langValue").toString()); });
    }
    redraw();
}

void LanguagePage::pick(const QString &value)
{
    if (value == AppLang::choice()) {
        redraw(); // a click toggled the marked row off: put its mark back
        return;
    }
    // Announces the change at once: every Text re-translates and the root flips the
    // direction (Arabic is right to left) before this returns. The page itself stays.
    AppLang::set(value);
    redraw();
}

void LanguagePage::redraw()
{
    const QString choice = AppLang::choice();
    for (QAbstractButton *row : std::as_const(m_rows))
        row->setChecked(row->property("langValue").toString() == choice);
}

/*
 * Builds the first-run welcome screen: a scrolling white page whose centred column holds a
 * picture, a title, an agreement check box beside a sentence with two links, a language button and
 * a continue button. The four callbacks are the page's only outputs: continue runs only once the
 * box is checked, each link's href picks the privacy or terms callback, and the language button
 * calls its own. retranslate refills every translated text at construction and whenever AppLang
 * changes language; fitDoodle resizes the picture on each resize.
 */
#include "palvo/palvo_welcome_page.h"

#include "core/i18n.h"
#include "palvo/palvo_assets.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The same green as #0E7A55 in the style sheet, for the icons painted outside it.
const QColor kGreen{0xFF0E7A55};
const QColor kLanguageFill{0xFFE7F5EC};
// The picture's largest side in logical pixels; fitDoodle shrinks it to no less than 96.
constexpr int kDoodleSize = 290;
constexpr int kSideMargin = 32;
constexpr int kMaxColumnWidth = 560;
// The hrefs of the sentence's two links, matched in linkActivated; they are keys, not addresses.
const QString kPrivacyLink = QStringLiteral("privacy");
const QString kTermsLink = QStringLiteral("terms");

// The welcome screen is drawn on white in both themes, so its colours are its own.
const char *kStyle = R"(
#welcomeContent { background: #ffffff; }
#welcomeTitle { color: #111B21; font-size: 26px; font-weight: 500; }
#agreeText { color: #7A8B94; font-size: 14px; selection-background-color: #0E7A55; } /* the keyboard's link: the screen's own green */
#languageButton { background: #E7F5EC; outline: none; border: 2px solid transparent; border-radius: 20px; padding: 0 12px; min-height: 36px; }
#languageButton:hover { background: #d6efdf; }
#languageButton:focus { border-color: #0E7A55; background: #d6efdf; }
#languageName { color: #0E7A55; font-weight: 600; font-size: 15px; }
#fromLabel { color: #8696A0; font-size: 13px; }
#makerLabel { color: #111B21; font-size: 15px; font-weight: 700; letter-spacing: 2px; }
QCheckBox#agreeCheck { border: 2px solid transparent; border-radius: 6px; padding: 2px; }
QCheckBox#agreeCheck:focus { border-color: #0E7A55; }
QCheckBox#agreeCheck::indicator { width: 18px; height: 18px; border: 2px solid #7A8B94; border-radius: 4px; background: #ffffff; }
QCheckBox#agreeCheck::indicator:checked { background: #0E7A55; border-color: #0E7A55; image: url(:/tk/check.svg); }
#continueButton { background: #0E7A55; color: #ffffff; outline: none; border: 2px solid transparent; border-radius: 24px; min-height: 44px; max-height: 44px; font-size: 15px; font-weight: 600; }
#continueButton:hover { background: #118a60; }
#continueButton:focus { border-color: #111B21; background: #0A5C40; }
#continueButton:disabled { background: #DDE3E0; color: #9AA6AC; }
)";

QLabel *iconLabel(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(tk::iconPixmap(name, color, size));
    label->setFixedSize(size, size);
    // So a click on the icon reaches the button it sits in.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PalvoWelcomePage::PalvoWelcomePage(Callback onContinue, Callback onPrivacy, Callback onTerms,
                                   Callback onLanguage, QWidget *parent)
    : QWidget(parent), m_onContinue(std::move(onContinue)), m_onPrivacy(std::move(onPrivacy)),
      m_onTerms(std::move(onTerms)), m_onLanguage(std::move(onLanguage))
{
    setObjectName(QStringLiteral("palvoWelcomePage"));
    // The style sheet applies to this page and every child, matched by the object names set below.
    setStyleSheet(QString::fromLatin1(kStyle));

    auto *scroll = new QScrollArea(this);
    // No stop for Tab: the keyboard goes through the controls, and the view follows it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content takes the viewport's width, so only its height can exceed the view and scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Only the height scrolls: on a narrow window the picture shrinks instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("welcomeContent"));
    // Without this the plain widget would not paint the white background the style sheet gives
    // #welcomeContent.
    content->setAttribute(Qt::WA_StyledBackground, true);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // On a wide window the column keeps a phone-like width in the middle.
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(content);
    column->setMaximumWidth(kMaxColumnWidth);
    // Once the column reaches kMaxColumnWidth, the spare width goes to the two stretches on either
    // side, which centres it.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(kSideMargin, 40, kSideMargin, 24);
    box->setSpacing(0);

    m_doodle = new QLabel(content);
    m_doodle->setObjectName(QStringLiteral("welcomeDoodle"));
    m_doodle->setScaledContents(false);
    // Cached for the process; a null pixmap when the file is missing, and fitDoodle then only
    // sizes the empty label.
    m_art = palvo_assets::pixmap(QStringLiteral("palvo/welcome_doodle.png"));
    fitDoodle();
    box->addWidget(m_doodle, 0, Qt::AlignHCenter);
    box->addSpacing(28);

    auto *title = new Text(QStringLiteral("Welcome to Palvo"), content);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    box->addWidget(title);
    box->addSpacing(24);

    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(10);
    m_check = new QCheckBox(content);
    m_check->setObjectName(QStringLiteral("agreeCheck"));
    m_check->setCursor(Qt::PointingHandCursor);
    m_check->setFocusPolicy(Qt::TabFocus); // the ring shows for the keyboard, not after a click
    // An undecided state counts as not agreed.
    connect(m_check, &QCheckBox::stateChanged, this, [this](int state) { setAgreed(state == Qt::Checked); });
    m_sentence = new QLabel(content);
    m_sentence->setObjectName(QStringLiteral("agreeText"));
    m_sentence->setTextFormat(Qt::RichText);
    m_sentence->setWordWrap(true);
    // Links answer to mouse and keyboard but open nothing themselves: each activation reaches
    // linkActivated with its href.
    m_sentence->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_sentence->setOpenExternalLinks(false);
    connect(m_sentence, &QLabel::linkActivated, this, &PalvoWelcomePage::linkActivated);
    tk::exposeLinks(m_sentence);
    agreeRow->addWidget(m_check, 0, Qt::AlignTop);
    agreeRow->addWidget(m_sentence, 1);
    box->addLayout(agreeRow);
    box->addSpacing(22);

    m_language = new QPushButton(content);
    m_language->setObjectName(QStringLiteral("languageButton"));
    m_language->setCursor(Qt::PointingHandCursor);
    m_language->setFocusPolicy(Qt::TabFocus);
    auto *langRow = new QHBoxLayout(m_language);
    langRow->setContentsMargins(14, 0, 10, 0);
    langRow->setSpacing(8);
    langRow->addWidget(iconLabel(QStringLiteral("globe"), kGreen, 20, m_language));
    m_languageName = new QLabel(m_language);
    m_languageName->setObjectName(QStringLiteral("languageName"));
    // Clicks on the name pass through to the button.
    m_languageName->setAttribute(Qt::WA_TransparentForMouseEvents);
    langRow->addWidget(m_languageName);
    langRow->addWidget(iconLabel(QStringLiteral("arrow_drop_down"), kGreen, 22, m_language));
    // The language callback may be empty; the click is then ignored.
    connect(m_language, &QPushButton::clicked, this, [this] {
        if (m_onLanguage)
            m_onLanguage();
    });
    box->addWidget(m_language, 0, Qt::AlignHCenter);

    // When the window is taller than the content, the space gathers here and pushes the continue
    // button and the maker's name to the bottom.
    box->addStretch(1);
    box->addSpacing(28);

    m_continue = new QPushButton(content);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setCursor(Qt::PointingHandCursor);
    m_continue->setFocusPolicy(Qt::TabFocus);
    // Stays off until setAgreed(true), so the screen opens with nothing to continue.
    m_continue->setEnabled(false);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // Continues only while m_agreed holds and a callback was given, beside the button's
        // disabled state.
        if (m_agreed && m_onContinue)
            m_onContinue();
    });
    box->addWidget(m_continue);
    box->addSpacing(18);

    auto *from = new Text(QStringLiteral("from"), content);
    from->setObjectName(QStringLiteral("fromLabel"));
    from->setAlignment(Qt::AlignCenter);
    box->addWidget(from);
    auto *maker = new Text(QStringLiteral("ORLEVAN"), content);
    maker->setObjectName(QStringLiteral("makerLabel"));
    maker->setAlignment(Qt::AlignCenter);
    box->addWidget(maker);

    // Fills every text once now, then again on each language change.
    retranslate();
    connect(AppLang::instance(), &AppLang::languageChanged, this, &PalvoWelcomePage::retranslate);
}

QString PalvoWelcomePage::agreementText()
{
    // The same words as agreementHtml without markup, for the check box's accessible name.
    return i18n::tr(QStringLiteral("I have read and agree to:")) + u' ' + i18n::tr(QStringLiteral("Privacy Policy")) +
           u' ' + i18n::tr(QStringLiteral("and")) + u' ' + i18n::tr(QStringLiteral("Terms of Service"));
}

QString PalvoWelcomePage::agreementHtml()
{
    // href is the fixed key linkActivated compares against; only the translated label is escaped.
    const auto link = [](const QString &href, const QString &key) {
        return QStringLiteral("<a href=\"%1\" style=\"color:#027EB5; text-decoration:none;\">%2</a>")
            .arg(href, i18n::tr(key).toHtmlEscaped());
    };
    // Escaped so a translation containing < or & shows as text, not markup, in the rich-text
    // label.
    return i18n::tr(QStringLiteral("I have read and agree to:")).toHtmlEscaped() + QStringLiteral(" ") +
           link(kPrivacyLink, QStringLiteral("Privacy Policy")) + QStringLiteral(" ") +
           i18n::tr(QStringLiteral("and")).toHtmlEscaped() + QStringLiteral(" ") +
           link(kTermsLink, QStringLiteral("Terms of Service"));
}

void PalvoWelcomePage::retranslate()
{
    m_sentence->setText(agreementHtml());
    // The box itself shows no text: it is named by the sentence beside it.
    m_check->setAccessibleName(agreementText());
    // The language's own name, never translated.
    m_languageName->setText(AppLang::currentNative());
    // Read aloud as the button's name, with the translated word Language as its description.
    m_language->setAccessibleName(AppLang::currentNative());
    m_language->setAccessibleDescription(i18n::tr(QStringLiteral("Language")));
    // A push button does not size itself by its inner row; give it the row's width.
    m_language->setMinimumWidth(m_language->layout()->sizeHint().width());
    m_continue->setText(i18n::tr(QStringLiteral("Agree and continue")));
}

void PalvoWelcomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitDoodle();
}

void PalvoWelcomePage::fitDoodle()
{
    // The picture keeps its size while the column has room, and shrinks with a narrow
    // window; the column's width is the page less its margins and a vertical scroll bar.
    const int room = width() - 2 * kSideMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Assuming a scroll bar extent of 16: width 400 gives room 320 and side 290; width 300 gives
    // 220; width 150 gives 70, raised to 96.
    const int side = qBound(96, room, kDoodleSize);
    // Skipped when the size is unchanged, so most resizes do not reset the pixmap.
    if (m_doodle->minimumWidth() == side && m_doodle->maximumWidth() == side)
        return;
    m_doodle->setFixedSize(side, side);
    if (!m_art.isNull()) {
        QPixmap art = m_art;
        // Sets the art's pixel ratio so its logical width equals side: a 580-pixel-wide file at
        // side 290 gets ratio 2 and draws 290 wide without scaled contents.
        art.setDevicePixelRatio(qreal(art.width()) / side);
        m_doodle->setPixmap(art);
    }
}

void PalvoWelcomePage::setAgreed(bool agreed)
{
    m_agreed = agreed;
    // The button follows the flag; the click handler checks the flag too.
    m_continue->setEnabled(agreed);
}

void PalvoWelcomePage::linkActivated(const QString &link)
{
    // An unknown href, or a link whose callback is empty, does nothing.
    if (link == kPrivacyLink && m_onPrivacy)
        m_onPrivacy();
    else if (link == kTermsLink && m_onTerms)
        m_onTerms();
}

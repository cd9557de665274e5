/*
 * A label that shows either plain text, passed through i18n::tr when translation is on, or a
 * rich-text span, and recomputes what it shows on every setter call, on each language change and,
 * when held to one line, on each resize. A non-empty span wins over the data and the translate
 * flag. With one line the text is elided to the contents width and the full text goes to the
 * tooltip.
 */
#include "text.h"

#include "i18n.h"

#include <QFontMetrics>
#include <QResizeEvent>

Text::Text(const QString &data, QWidget *parent) : QLabel(parent), m_data(data)
{
    setTextFormat(Qt::PlainText);
    refresh();
    connect(AppLang::instance(), &AppLang::languageChanged, this, &Text::refresh);
}

Text *Text::span(const QString &richText, QWidget *parent)
{
    auto *t = new Text(QString(), parent);
    t->setSpan(richText);
    return t;
}

void Text::setData(const QString &data)
{
    m_data = data;
    refresh();
}

void Text::setTranslate(bool on)
{
    m_translate = on;
    refresh();
}

void Text::setSpan(const QString &richText)
{
    m_span = richText;
    refresh();
}

void Text::setMaxLines(int lines)
{
    // Negative counts become 0, and 0 or more than 1 wraps while 1 elides. Above 1 the height is
    // capped at that many line spacings plus the vertical margins: 3 lines of 17 px with 2 px
    // margins cap it at 55 px.
    m_maxLines = qMax(0, lines);
    setWordWrap(m_maxLines != 1);
    if (m_maxLines == 1)
        setMinimumWidth(1); // let layouts shrink it; the text elides instead
    if (m_maxLines > 1)
        setMaximumHeight(fontMetrics().lineSpacing() * m_maxLines + contentsMargins().top() +
                         contentsMargins().bottom());
    refresh();
}

QString Text::shownText() const
{
    if (!m_span.isEmpty())
        return m_span;
    return m_translate ? i18n::tr(m_data) : m_data;
}

void Text::refresh()
{
    if (!m_span.isEmpty()) {
        setTextFormat(Qt::RichText);
        QLabel::setText(m_span);
        return;
    }
    setTextFormat(Qt::PlainText);
    const QString shown = shownText();
    // Before the first layout the width is 0, so the whole text is set; the resize that follows
    // calls refresh again and elides it.
    if (m_maxLines == 1 && width() > 0) {
        const QString elided = fontMetrics().elidedText(shown, Qt::ElideRight, contentsRect().width());
        QLabel::setText(elided);
        setToolTip(elided == shown ? QString() : shown);
    } else {
        QLabel::setText(shown);
    }
}

void Text::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_maxLines == 1)
        refresh();
}

// Runs apply once now and again on each language change; the connection ends when context is
// destroyed.
void onLanguageChange(QObject *context, std::function<void()> apply)
{
    if (!context || !apply)
        return;
    apply();
    QObject::connect(AppLang::instance(), &AppLang::languageChanged, context, [apply] { apply(); });
}

#include "widgets/text.h"

#include "core/i18n.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTextOption>
#include <QStyle>

Text::Text(const QString &data, QWidget *parent) : QLabel(parent), m_data(data)
{
    m_logicalAlign = alignment();
    m_appliedAlign = m_logicalAlign;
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
    m_maxLines = qMax(0, lines);
    setWordWrap(m_maxLines != 1);
    if (m_maxLines == 1)
        setMinimumWidth(1); // let layouts shrink it; the text elides instead
    refresh();
}

QString Text::shownText() const
{
    if (!m_span.isEmpty())
        return m_span;
    return m_translate ? i18n::tr(m_data) : m_data;
}

void Text::alignToLayout()
{
    const Qt::Alignment now = alignment();
    if (now != m_appliedAlign)
        m_logicalAlign = now; // the screen set its own alignment since
    Qt::Alignment wanted = m_logicalAlign;
    // QLabel lines its text up by the text's own script (English to the left even in a
    // right-to-left window), plain and rich alike; an absolute side follows the layout.
    if (!(wanted & Qt::AlignAbsolute))
        wanted = QStyle::visualAlignment(layoutDirection(), wanted);
    m_appliedAlign = wanted;
    if (now != wanted)
        setAlignment(wanted);
}

void Text::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToLayout();
}

void Text::paintEvent(QPaintEvent *event)
{
    // Catches a setAlignment made after the last refresh (it is not virtual).
    if (alignment() != m_appliedAlign)
        alignToLayout();
    QLabel::paintEvent(event);
}

void Text::refresh()
{
    if (!m_span.isEmpty()) {
        setTextFormat(Qt::RichText);
        QLabel::setText(m_span);
        alignToLayout();
        return;
    }
    setTextFormat(Qt::PlainText);
    const QString shown = shownText();
    if (m_maxLines == 1 && width() > 0) {
        const QString elided = fontMetrics().elidedText(shown, Qt::ElideRight, contentsRect().width());
        QLabel::setText(elided);
        setToolTip(elided == shown ? QString() : shown);
    } else if (m_maxLines > 1 && width() > 0) {
        const QString cut = elidedLines(shown);
        QLabel::setText(cut);
        setToolTip(cut == shown ? QString() : shown);
    } else {
        QLabel::setText(shown);
    }
    alignToLayout();
}

QString Text::elidedLines(const QString &shown) const
{
    return elideLines(shown, font(), contentsRect().width(), m_maxLines);
}

QStringList wrapLines(const QString &shown, const QFont &font, int width, int maxLines, bool *cut)
{
    // Wrapped the way the label wraps (at word boundaries, anywhere for a longer word);
    // when more lines would be needed, the last allowed one takes the rest of the text
    // and ends in an ellipsis.
    const QFontMetrics metrics(font);
    QString text = shown;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            more = line.textStart() + line.textLength() < text.size();
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(more ? metrics.elidedText(rest.trimmed() + QChar(0x2026), Qt::ElideRight, width) : rest);
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // A wrapped line keeps its trailing blank, a line break its separator: neither
        // may start another line.
        QString &l = lines[i];
        while (!l.isEmpty() && (l.back().isSpace() || l.back() == QChar::LineSeparator))
            l.chop(1);
    }
    if (cut)
        *cut = more;
    return lines;
}

QString elideLines(const QString &shown, const QFont &font, int width, int maxLines)
{
    // The label then holds exactly that many lines, so its height fits them: no line is
    // cut in half.
    if (maxLines < 1)
        return shown;
    bool cut = false;
    const QStringList lines = wrapLines(shown, font, width, maxLines, &cut);
    return cut ? lines.join(QLatin1Char('\n')) : shown;
}

void Text::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_maxLines >= 1 && event->size().width() != event->oldSize().width())
        refresh();
}

void onLanguageChange(QObject *context, std::function<void()> apply)
{
    if (!context || !apply)
        return;
    apply();
    QObject::connect(AppLang::instance(), &AppLang::languageChanged, context, [apply] { apply(); });
}

#pragma once
// Text: the label every screen uses. It shows i18n::tr(data) (or the data as it is with
// translation off, or a rich span that is never translated) and shows it again in the
// new language after every AppLang change. Its text lines up with the layout direction,
// not with the text's own script, so English in a right-to-left window starts on the right.

#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>

class Text : public QLabel {
    Q_OBJECT
public:
    explicit Text(const QString &data = {}, QWidget *parent = nullptr);

    /// A label showing rich text exactly as given.
    static Text *span(const QString &richText, QWidget *parent = nullptr);

    QString data() const { return m_data; }
    void setData(const QString &data);
    bool translate() const { return m_translate; }
    void setTranslate(bool on);
    /// Rich text shown instead of the data; an empty span goes back to the data.
    void setSpan(const QString &richText);
    /// 0 = no limit. One line elides at the end; more lines wrap, and the last one elides
    /// when the text needs more.
    void setMaxLines(int lines);

    /// What the label shows for its data now.
    QString shownText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QString elidedLines(const QString &shown) const;
    void alignToLayout();

    QString m_data;
    QString m_span;
    bool m_translate = true;
    int m_maxLines = 0;
    // The alignment the screen asked for, and the one this label last applied for the
    // layout direction (to tell a screen's later setAlignment from our own).
    Qt::Alignment m_logicalAlign;
    Qt::Alignment m_appliedAlign;
};

/// Text wrapped as a label wraps it in width px (at word boundaries, anywhere in a longer
/// word), in at most maxLines lines joined by line breaks: when it needs more, the last
/// line takes the rest and ends in an ellipsis. Text that fits comes back as it is.
QString elideLines(const QString &text, const QFont &font, int width, int maxLines);
/// The lines of that wrap (every line when maxLines is 0); cut tells whether the last one
/// was cut short.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines, bool *cut = nullptr);

/// Runs apply now and again after every language change while context lives: for hints,
/// tooltips and titles that do not go through Text.
void onLanguageChange(QObject *context, std::function<void()> apply);

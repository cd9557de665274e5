#pragma once
// TextStatusPage: composes a text post. The screen is the live preview: the background,
// the text colour, size, font, bold and italic apply as they are chosen, drawn as the
// viewer will draw the post. Emoji and symbols come from panels under the toolbar. It
// closes with true after a post; a failed post keeps everything as it was.

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class Spinner;
class StatusTextField;
class TextStyleBar;

class TextStatusPage : public QWidget {
    Q_OBJECT
public:
    static const QList<QRgb> &backgroundSwatches();
    static const QList<QRgb> &textSwatches();
    static const QStringList &fontLabels();

    explicit TextStatusPage(QWidget *parent = nullptr);

    QColor background() const { return m_bg; }
    QColor textColour() const { return m_color; }
    double size() const { return m_size; }
    int font() const { return m_font; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    int panel() const { return m_panel; }
    bool posting() const { return m_posting; }
    /// Whether the top bar's icons are dark (on a light background).
    bool darkIcons() const;
    QTextEdit *field() const;
    QWidget *panelWidget() const { return m_panelWidget; }

    void setBackground(const QColor &colour);
    void setTextColour(const QColor &colour);
    void setPanel(int panel);

    /// The colour dialog, from current; nothing on "Cancel" or dismissal.
    QCoro::Task<std::optional<QColor>> pickCustom(QColor current);
    QCoro::Task<> post();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar();
    TextStyleBar *buildToolbar();
    QCoro::Task<> custom(bool background);
    void applyStyle();
    void refreshIcons();
    void refreshSwatches();
    void refreshChips();

    QColor m_bg = QColor(0xFF0E7A55);
    QColor m_color = Qt::white;
    double m_size = 30;
    int m_font = 0;
    bool m_bold = false;
    bool m_italic = false;
    int m_panel = 0;
    bool m_posting = false;

    QToolButton *m_back;
    QToolButton *m_send;
    Spinner *m_spinner;
    QToolButton *m_emoji;
    QToolButton *m_symbols;
    StatusTextField *m_field;
    QLabel *m_counter;
    TextStyleBar *m_toolbar;
    QVBoxLayout *m_panelBox;
    QWidget *m_panelWidget = nullptr;
};

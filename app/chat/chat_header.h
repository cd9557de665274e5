#pragma once
// The header of a conversation screen in its three modes: the selection bar (close, "N
// selected", delete), the search bar (the field and close), and the screen's own bar. The
// tools decide which shows: selecting first, then searching, else the screen's.

#include <QWidget>

#include <functional>

class ChatTools;
class QHBoxLayout;
class QStackedLayout;
class QToolButton;
class Text;

/// A bar in the app bar's colours: a row of icon buttons around a middle part.
class ChatBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatBar(QWidget *parent = nullptr);
    /// An icon button at the end of the row so far; the tooltip (English) is its name.
    QToolButton *addButton(const QString &iconName, const QString &tooltip, const QString &objectName);
    /// The part that takes the room left.
    void addMiddle(QWidget *w);
    QHBoxLayout *row() const { return m_row; }

private:
    QHBoxLayout *m_row;
};

/// A row that acts on a click, Enter or Space while tappable, and shows its focus: a
/// screen's title in its bar, the group call banner. With Qt::WA_StyledBackground it also
/// paints its style sheet's background.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(QWidget *parent = nullptr);
    std::function<void()> onTap;
    /// Takes focus and shows the hand while on (off at first).
    void setTappable(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

class ChatHeader : public QWidget {
    Q_OBJECT
public:
    /// normal: the screen's bar (shown outside selection and search).
    ChatHeader(ChatTools *tools, QWidget *normal, QWidget *parent = nullptr);

    QWidget *shownBar() const;
    QToolButton *deleteButton() const { return m_delete; }
    Text *selectionTitle() const { return m_count; }

signals:
    void deleteSelected();

private:
    void refresh();

    ChatTools *m_tools;
    QStackedLayout *m_stack;
    QWidget *m_normal;
    ChatBar *m_selection;
    ChatBar *m_search;
    Text *m_count;
    QToolButton *m_delete;
};

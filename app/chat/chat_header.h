#pragma once
// The header of a conversation screen in its three modes: the selection bar (close, "N
// selected", delete), the search bar (the field and close), and the screen's own bar. The
// tools decide which shows: selecting first, then searching, else the screen's.

#include <QWidget>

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

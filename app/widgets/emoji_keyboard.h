#pragma once
// Our emoji keyboard: a category bar (Recent first, selected on open), the grid of the
// chosen category or of the search's matches, and a search bar at the bottom with its
// backspace and search buttons. Holding an emoji that has skin tones (or right-clicking
// it, or the menu key) opens a strip of its five toned forms over the grid; the form
// chosen is what is picked and kept among the recents. English names and keywords; the texts "Search" and "No
// Recents" are the keyboard's own and not translated.

#include "widgets/emoji_keyboard_model.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class CellGrid;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class UnderlineTabs;
struct Cell;

class EmojiKeyboard : public QWidget {
    Q_OBJECT
public:
    struct Config {
        int height = 260;
        int columns = 10;
        int emojiSize = 28;
        QColor gridColor = Qt::white; // invalid: the theme's card colour
    };
    /// The grid colour of the panel's keyboards: white, or the card colour in a dark theme
    /// (a white grid in a dark window glares).
    static QColor panelGridColor();

    explicit EmojiKeyboard(Config config, QWidget *parent = nullptr);
    ~EmojiKeyboard() override;

    EmojiKeyboardModel &model() { return *m_model; }
    /// The category shown (0 Recent), or -1 while search matches are shown.
    int shownCategory() const { return m_searching ? -1 : m_category; }
    void showCategory(int category);
    /// The emoji the grid shows now, in order.
    QStringList shownEmoji() const;
    CellGrid *grid() const { return m_grid; }
    QLineEdit *searchField() const { return m_search; }
    UnderlineTabs *categoryBar() const { return m_categories; }
    /// Whether "No Recents" stands in for an empty Recent category.
    bool showsPlaceholder() const;

    /// Picks emoji as a tap would (recents, then emojiSelected).
    void pick(const QString &emoji);
    /// The strip of toned forms while it is open (buttons "emojiTone:0".."emojiTone:4"),
    /// else nullptr.
    QWidget *toneChoices() const;

signals:
    void emojiSelected(const QString &emoji);
    /// The backspace button with an empty search field (nobody here listens).
    void backspacePressed();

private:
    void refreshGrid();
    void onSearchEdited(const QString &text);
    void onBackspace();
    void offerTones(const Cell &cell);
    void closeTones();

    Config m_config;
    std::unique_ptr<EmojiKeyboardModel> m_model;
    UnderlineTabs *m_categories = nullptr;
    QStackedWidget *m_body = nullptr;
    CellGrid *m_grid = nullptr;
    QWidget *m_placeholder = nullptr;
    QString m_placeholderText; // English: what the placeholder says now
    QLineEdit *m_search = nullptr;
    QToolButton *m_backspace = nullptr;
    QToolButton *m_searchButton = nullptr;
    QPointer<QWidget> m_tones;
    int m_category = 0;
    bool m_searching = false;
};

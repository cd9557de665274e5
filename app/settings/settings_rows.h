#pragma once
// The rows the settings, profile, contact, sound and app lock screens are made of: one
// button per row with an optional leading icon, a translated title, an optional subtitle
// and an optional trailing part (a switch, a radio mark, a chevron or any widget). The
// whole row is the button: it takes the keyboard focus, shows it, and Enter or Space
// presses it. Titles and subtitles are English keys shown through Text.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class Text;

namespace settings_rows {

/// The red of destructive rows ("Log out", "Delete account").
inline const QColor kDanger{0xFFE5484D};

class Row : public QAbstractButton {
    Q_OBJECT
public:
    enum class Trailing { None, Chevron, Switch, Radio };

    Row(const QString &iconName, const QString &title, const QString &subtitle = {},
        Trailing trailing = Trailing::None, QWidget *parent = nullptr);

    Text *title() const { return m_title; }
    Text *subtitle() const { return m_subtitle; }
    /// An empty text hides the subtitle.
    void setSubtitle(const QString &english);
    /// Shows the subtitle as it stands (numbers, addresses, native language names).
    void setSubtitleTranslated(bool on);
    /// Title and icon in this colour (nothing: the theme's).
    void setAccent(const std::optional<QColor> &color);
    /// Puts w at the trailing end (after any switch or chevron is not allowed: use one).
    void setTrailingWidget(QWidget *w);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    /// A switch flips; a single choice is marked by its screen, not by the click.
    void nextCheckState() override;

private:
    void restyle();
    void updateAccessibleName();

    QString m_iconName;
    QLabel *m_icon = nullptr;
    Text *m_title = nullptr;
    Text *m_subtitle = nullptr;
    QHBoxLayout *m_line = nullptr;
    QWidget *m_mark = nullptr; // switch, radio or chevron
    Trailing m_trailing;
    std::optional<QColor> m_accent;
    bool m_hover = false;
    bool m_keyboardFocus = false;
};

/// A switch drawn as a track and a thumb; mirrors the checked state of its row.
class SwitchMark : public QWidget {
    Q_OBJECT
public:
    explicit SwitchMark(QAbstractButton *row);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_row;
};

/// A radio mark that mirrors the checked state of its row.
class RadioMark : public QWidget {
    Q_OBJECT
public:
    explicit RadioMark(QAbstractButton *row);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_row;
};

/// A turning arc for "loading"; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

/// A bold section heading ("Lock type").
Text *heading(const QString &english, QWidget *parent);
/// A grey note under a list.
Text *note(const QString &english, QWidget *parent);
/// A grey note added to column under what it holds, found by objectName.
Text *addNote(QVBoxLayout *column, const QString &english, const QString &objectName);
/// A thin line between groups of rows.
QWidget *divider(QWidget *parent);

} // namespace settings_rows

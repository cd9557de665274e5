#pragma once
// The layout the two sign-in screens share: a plain app bar, then a centred scrolling
// column at most 400 px wide with the logo, the title, the subtitle and the screen's controls.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class QLabel;
class QToolButton;

namespace tk {
class AppBar;
}

namespace login_page::detail {

class PalvoAuthScaffold : public QWidget {
    Q_OBJECT
public:
    /// title and subtitle are shown as given (translate them first).
    PalvoAuthScaffold(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    tk::AppBar *appBar() const { return m_appBar; }
    /// An app-bar button tinted for the page-coloured bar.
    QToolButton *addAction(const QString &icon, const QString &tooltip, const QString &objectName);
    /// Where the screen puts its controls, under the subtitle.
    QVBoxLayout *children() const { return m_children; }
    QLabel *titleLabel() const { return m_title; }

private:
    tk::AppBar *m_appBar = nullptr;
    QList<QPair<QPointer<QToolButton>, QString>> m_actions;
    std::function<void()> m_retint;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_children = nullptr;
};

/// The brand's green for titles and emphasis in the current theme.
QColor brandGreen();

} // namespace login_page::detail

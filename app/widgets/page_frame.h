#pragma once
// The frame the simple settings screens share: the page role, an app bar whose title
// follows the language, and a frameless scroll area below it taking the rest.

class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

namespace tk {
class AppBar;
}

struct PageFrame {
    tk::AppBar *bar = nullptr;
    QScrollArea *scroll = nullptr;
};

/// Lays page out as a titled, scrolling screen. title is the English text; it is
/// translated now and again on every language change.
PageFrame buildPageFrame(QWidget *page, const QString &title);

struct CentredColumn {
    QWidget *outer = nullptr;  ///< the scroll area's widget
    QWidget *column = nullptr; ///< centred, at most maxWidth wide, 20 px from the edges
    QVBoxLayout *layout = nullptr;
};

/// Gives scroll a body whose content is one centred column of at most maxWidth.
CentredColumn buildCentredColumn(QScrollArea *scroll, int maxWidth);

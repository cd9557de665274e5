#pragma once
// Adding a post from the Status tab and from my own posts: the round green "Add status"
// button with its plus, and the creation page (or the text editor over it) over the
// screen that asked, with what follows a post.

#include <QCoroTask>
#include <QString>

#include <functional>

class QToolButton;
class QWidget;

namespace status_add {

/// The button, side across with an icon of iconSide; border: its CSS border when not
/// focused ("none" on a plain background); focus: the width of the focus ring in pixels.
QToolButton *button(const QString &objectName, int side, int iconSide, const QString &border, int focus,
                    QWidget *parent);

/// Pushes page over from; once it closed with true (it posted), then runs, but only while
/// from is still there. Without a navigator the page goes at once and nothing runs.
QCoro::Task<> afterPost(QWidget *from, QWidget *page, std::function<void()> then);
/// StatusCreatePage over from; after a post, reload runs (the opener's reload).
QCoro::Task<> create(QWidget *from, std::function<void()> reload);

} // namespace status_add

#pragma once
// Adding a post from the Status tab and from my own posts: the round green "Add status"
// button with its plus, and the creation page over the screen that asked.

#include <QCoroTask>
#include <QString>

class QToolButton;
class QWidget;

namespace status_add {

/// The button, side across with an icon of iconSide; border: its CSS border when not
/// focused ("none" on a plain background); focus: the width of the focus ring in pixels.
QToolButton *button(const QString &objectName, int side, int iconSide, const QString &border, int focus,
                    QWidget *parent);

/// StatusCreatePage over from; true once it closed after a post (the opener reloads
/// then). It never touches from after the page closes: from may be gone by then.
QCoro::Task<bool> create(QWidget *from);

} // namespace status_add

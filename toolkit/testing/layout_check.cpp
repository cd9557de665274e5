/*
 * Reports visible labels and buttons under root whose text does not fit their current size, one
 * readable line each. textsCutShort walks every descendant and compares what each widget asks for
 * with what it has, allowing 1 px of slack. For a label on one line, or a button, it compares the
 * size hint's width with the real width; for a wrapped label it compares heights. who formats each
 * report.
 */
#include "toolkit/testing/layout_check.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace tk::testing {

namespace {

// Gives class name, then objectName if set, then the quoted text, e.g. QLabel title "Hello", or
// QLabel "Hello" when the label is unnamed.
QString who(const QWidget *w, const QString &text)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += u' ' + w->objectName();
    return name + QStringLiteral(" \"") + text + u'"';
}

} // namespace

QStringList textsCutShort(QWidget *root)
{
    QStringList cut;
    if (!root)
        return cut;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // isVisibleTo(root) drops widgets hidden themselves or by an ancestor below root, so pages
        // not shown are not reported.
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A pixmap label shows an image rather than its text, so its text cannot be cut.
            if (label->text().isEmpty() || !label->pixmap().isNull() || label->property("tkElides").toBool())
                continue;
            if (label->wordWrap()) {
                // A wrapped label keeps its width and grows downward, so the check is the height
                // its text needs at the width it has.
                const int needed = label->heightForWidth(label->width());
                // The 1 px slack absorbs rounding: needing 41 px with 40 passes, needing 42 fails.
                if (needed > label->height() + 1)
                    cut.append(QStringLiteral("%1 needs %2 px high, has %3")
                                   .arg(who(label, label->text()))
                                   .arg(needed)
                                   .arg(label->height()));
            } else if (label->sizeHint().width() > label->width() + 1) {
                cut.append(QStringLiteral("%1 needs %2 px, has %3")
                               .arg(who(label, label->text()))
                               .arg(label->sizeHint().width())
                               .arg(label->width()));
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            const auto *tool = qobject_cast<QToolButton *>(button);
            if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue; // an icon button's text is its name, not shown
            if (button->property("tkElides").toBool())
                continue; // it ends its text with an ellipsis itself
            if (button->sizeHint().width() > button->width() + 1)
                cut.append(QStringLiteral("%1 needs %2 px, has %3")
                               .arg(who(button, button->text()))
                               .arg(button->sizeHint().width())
                               .arg(button->width()));
        }
    }
    return cut;
}

} // namespace tk::testing

#include "widgets/page_frame.h"

#include "core/i18n.h"
#include "widgets/text.h"
#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

PageFrame buildPageFrame(QWidget *page, const QString &title)
{
    tk::setRole(page, "page");
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *bar = new tk::AppBar(QString(), page);
    onLanguageChange(bar, [bar, title] { bar->setTitle(i18n::tr(title)); });
    box->addWidget(bar);

    auto *scroll = new QScrollArea(page);
    // No stop for Tab: the keyboard goes through the page's controls and the view follows.
    // A page of text alone gives it back the focus, so the keys scroll it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    box->addWidget(scroll, 1);
    return {bar, scroll};
}

CentredColumn buildCentredColumn(QScrollArea *scroll, int maxWidth)
{
    auto *outer = new QWidget;
    scroll->setWidget(outer);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(20, 20, 20, 20);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return {outer, column, col};
}

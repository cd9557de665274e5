#pragma once
// What the call pages' shot programs share: where the pictures go, a test picture for the
// video views, and the theme and language of a set.

#include "core/i18n.h"
#include "start/theme_controller.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace calltest::shots {

/// Where save() writes (set once by main).
inline QString &outDir()
{
    static QString dir;
    return dir;
}

inline void save(QWidget *w, const QString &name, int waitMs = 150)
{
    QTest::qWait(waitMs);
    w->grab().save(QDir(outDir()).filePath(name + QStringLiteral(".png")));
}

/// A test picture: a gradient with a disc, so the crop and the mirror show.
inline QImage picture(QColor a, QColor b, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(size.width() / 4, size.height() / 3), size.height() / 6, size.height() / 6);
    return img;
}

inline void style(bool dark, const QString &lang)
{
    AppLang::set(lang);
    QApplication::setLayoutDirection(AppLang::rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    tk::applyTheme(theme_controller::buildTheme(dark));
}

} // namespace calltest::shots

/*
 * Sets up a screenshot program and writes its pictures. The ShotsApp constructor stores the folder
 * and settle time in file-local state that folder() and save() read, so the ShotsApp must be
 * constructed before any save(). setLook() switches language, direction and theme together.
 */
#include "shots.h"

#include "core/i18n.h"
#include "start/theme_controller.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace palvo::shots {

namespace {

QString &outFolder()
{
    static QString folder;
    return folder;
}

int g_settleMs = 300;

} // namespace

ShotsApp::ShotsApp(int &argc, char **argv, const QString &defaultFolder, int settleMs)
    : ProgramApp(argc, argv, {.appFont = true, .transitions = false})
{
    g_settleMs = settleMs;
    const QString asked = qEnvironmentVariable("PALVO_SHOTS_DIR");
    // Precedence is argv[1], then a non-empty $PALVO_SHOTS_DIR, then defaultFolder; an empty
    // variable counts as unset.
    outFolder() = argc > 1 ? QString::fromLocal8Bit(argv[1]) : !asked.isEmpty() ? asked : defaultFolder;
    QDir().mkpath(outFolder());
    qputenv("PALVO_SHOTS_DIR", outFolder().toLocal8Bit());
}

QString folder()
{
    return outFolder();
}

void setLook(bool dark, const QString &lang)
{
    AppLang::set(lang);
    // Direction follows the language just set, so it must come after AppLang::set.
    QApplication::setLayoutDirection(AppLang::rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    ThemeController::set(dark ? ThemeMode::Dark : ThemeMode::Light);
    tk::applyTheme(theme_controller::buildTheme(dark));
}

QString save(QWidget *widget, const QString &name, int waitMs)
{
    QTest::qWait(waitMs < 0 ? g_settleMs : waitMs);
    const QString path = QDir(outFolder()).filePath(name + QStringLiteral(".png"));
    // Returns an empty string when the grabbed image cannot be saved to path.
    return widget->grab().save(path) ? path : QString();
}

} // namespace palvo::shots

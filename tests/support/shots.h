#pragma once
// What every screenshot program shares: an application set up for pictures (a
// palvo::test::ProgramApp with the program's font and no page transitions), the folder the
// pictures go to, a look (language, direction and theme) and save(), which writes what a
// widget shows once it has settled.

#include "program_app.h"

#include <QString>

class QWidget;

namespace palvo::shots {

/// The application of a shots program; construct it first thing in main(). The folder is
/// argv[1] when given, else $PALVO_SHOTS_DIR, else defaultFolder; it is created and set as
/// PALVO_SHOTS_DIR, where palvo::test::AppWindow::grab writes. settleMs is how long save()
/// waits unless told.
class ShotsApp : public palvo::test::ProgramApp {
public:
    ShotsApp(int &argc, char **argv, const QString &defaultFolder, int settleMs = 300);
};

/// Where save() writes: the ShotsApp's folder.
QString folder();

/// The look of a set: lang ("" or "en" is English; "ar" turns the application right to
/// left) and the light or dark theme, applied at once and stored as the user's choice, so
/// a root built afterwards starts in it too.
void setLook(bool dark, const QString &lang);

/// Waits waitMs (the ShotsApp's settle time when negative) for the widget to settle (late
/// loads, repaints), then writes what it paints as <folder>/<name>.png; returns the file's
/// path, empty when it was not written.
QString save(QWidget *widget, const QString &name, int waitMs = -1);

} // namespace palvo::shots

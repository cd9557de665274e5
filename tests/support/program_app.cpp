#include "program_app.h"

#include "start/main.h"
#include "toolkit/navigator.h"

#include <QFont>

namespace palvo::test {

namespace {

int &prepared(int &argc)
{
    // Before the application: the platform is chosen when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

ProgramApp::ProgramApp(int &argc, char **argv, ProgramOptions options)
    : m_app(std::make_unique<QApplication>(prepared(argc), argv))
{
    m_prefs.fresh();
    if (options.appFont)
        QApplication::setFont(appFont());
    if (!options.transitions)
        tk::Navigator::setAnimationsEnabled(false);
}

ProgramApp::~ProgramApp() = default;

} // namespace palvo::test

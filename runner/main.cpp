// The Palvo program.
#include "plat/system.h"
#include "runner_main.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Copied before QApplication, which may take arguments out of argv.
    plat::saveCommandLine(argc, argv);
    prepareEnvironment();
    QApplication app(argc, argv);
    prepareApplication();
    return runnerMain();
}

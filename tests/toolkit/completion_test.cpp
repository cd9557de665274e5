// A waiter on a route that closes just before the application goes: the turn of the event
// loop it was waiting for never comes, so it is resumed while the application goes. Left
// suspended, its coroutine frame leaked and the code after its co_await never ran.
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QSignalSpy>

#include <cstdio>

namespace {

QCoro::Task<> awaitRoute(tk::Navigator *nav)
{
    const tk::Result result = co_await nav->push(new QLabel(QStringLiteral("second")), tk::Transition::None);
    std::printf("resumed %s\n", result ? "with a value" : "with nothing");
    std::fflush(stdout);
}

// The child: a route is awaited, its root deleted, and the application ends without
// another turn of its event loop.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    tk::Navigator::setAnimationsEnabled(false);
    auto *root = new tk::AppRoot;
    root->navigator()->push(new QLabel(QStringLiteral("first")), tk::Transition::None);
    awaitRoute(root->navigator());
    delete root;
    return 0;
}

} // namespace

class CompletionTest : public QObject {
    Q_OBJECT
private slots:
    void waiterPendingAtExitIsResumed()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("resumed with nothing"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    CompletionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "completion_test.moc"

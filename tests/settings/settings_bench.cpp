// Not a test: prints how long the settings screen takes to its first frame, how long its
// search takes per keystroke (to the repainted list), and how long the contact screen takes
// to its first frame. The server accepts and never answers, so every figure is before any
// reply lands. Targets: 50 ms, 5 ms and 50 ms.
#include "bench_timing.h"
#include "program_app.h"

#include "core/config.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "settings/contact_page.h"
#include "settings/settings_page.h"
#include "start/my_app.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Counts paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

/// Milliseconds from creating page to its first paint on screen.
template <typename Make> double firstFrameMs(MyApp &app, Make make)
{
    QElapsedTimer clock;
    clock.start();
    QWidget *page = make();
    PaintCounter counter;
    page->installEventFilter(&counter);
    app.navigator()->push(page, tk::Transition::None);
    while (counter.paints == 0 && clock.elapsed() < 2000)
        QCoreApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    page->removeEventFilter(&counter);
    app.navigator()->pop();
    QTest::qWait(20);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    palvo::test::ProgramApp program(argc, argv, {.transitions = false});

    QTcpServer silent; // accepts and never answers
    silent.listen(QHostAddress::LocalHost, 0);
    config::setServerUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));

    MyApp app(std::nullopt, std::nullopt);
    app.resize(412, 800);
    app.show();
    app.navigator()->replaceAll(new QWidget, tk::Transition::None);
    QTest::qWait(200);

    constexpr int kRuns = 15;
    QList<double> settings, contact, keys;
    for (int i = 0; i < kRuns; ++i) {
        settings << firstFrameMs(app, [] { return new SettingsPage(QStringLiteral("4915100000001")); });
        contact << firstFrameMs(app, [] { return new ContactPage(QStringLiteral("4915100000002"), QStringLiteral("Bob")); });
    }

    auto *page = new SettingsPage(QStringLiteral("4915100000001"));
    app.navigator()->push(page, tk::Transition::None);
    QTest::qWait(100);
    page->setSearching(true);
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("settingsSearch"));
    PaintCounter counter;
    page->installEventFilter(&counter);
    for (int round = 0; round < 5; ++round) {
        field->clear();
        QTest::qWait(20);
        for (const QChar c : QStringLiteral("notifications")) {
            QElapsedTimer clock;
            clock.start();
            const int before = counter.paints;
            QTest::keyClick(field, c.toLatin1());
            while (counter.paints == before && clock.elapsed() < 500)
                QCoreApplication::processEvents();
            keys << clock.nsecsElapsed() / 1e6;
        }
    }

    const palvo::bench::Samples s = settings, c = contact, k = keys;
    std::printf("settings screen, first frame:    median %6.2f ms, worst %6.2f ms (target 50 ms)\n", s.median(), s.worst());
    std::printf("settings search, per keystroke:  median %6.2f ms, worst %6.2f ms (target 5 ms)\n", k.median(), k.worst());
    std::printf("contact screen, first frame:     median %6.2f ms, worst %6.2f ms (target 50 ms)\n", c.median(), c.worst());
    std::printf("(%s)\n", palvo::bench::machineLoad().c_str());
    return 0;
}

// Not a test: the yardstick of the start-up benchmark (start_bench.cpp). A bare Qt Widgets
// window of the program's size that paints a line of text; after its first paint it prints
// what that cost, as the program does with PALVO_BENCH_FIRST_FRAME, and quits.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <link.h>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Welcome"));
        if (m_reported)
            return;
        m_reported = true;
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        int objects = 0;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *count) {
                if (info->dlpi_name && *info->dlpi_name)
                    ++*static_cast<int *>(count);
                return 0;
            },
            &objects);
        std::printf("first frame: process CPU %.1f ms, %d shared objects\n",
                    double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, objects);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window window;
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return QApplication::exec();
}

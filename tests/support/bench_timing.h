#pragma once
// What the benchmarks measure with: the UI thread's CPU time beside the wall clock, the
// machine's load, a set of timings with its median, percentiles, worst and count over a
// limit (and frames timed both ways), a wait that wakes for each event, the first paint
// of a widget once a condition holds, and a line of figures against a target.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

namespace palvo::bench {

/// CPU time of this thread: on a shared machine the wall clock also counts others' work.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// The machine's load as /proc/loadavg gives it (1, 5 and 15 minutes), for the line beside
/// each figure: a busy machine stretches wall times that a quiet one would not.
inline std::string machineLoad()
{
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return "load unknown";
    char buffer[64] = {};
    const size_t read = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string text(buffer, read);
    // The first three fields; the rest counts processes.
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = text.find(' ', end + (field ? 1 : 0));
    return "load " + text.substr(0, end);
}

/// Timings in ms and their figures. A percentile p is the value below which a share p of
/// the sorted timings lies (the median is percentile 0.5); an empty set answers 0.
class Samples {
public:
    Samples() = default;
    Samples(QList<double> values) : m_values(std::move(values)) {}

    Samples &operator<<(double ms)
    {
        m_values << ms;
        return *this;
    }
    void add(double ms) { m_values << ms; }
    qsizetype size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    const QList<double> &values() const { return m_values; }

    double percentile(double p) const
    {
        if (m_values.isEmpty())
            return 0;
        QList<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * double(sorted.size()))));
    }
    double median() const { return percentile(0.5); }
    double worst() const { return m_values.isEmpty() ? 0 : *std::max_element(m_values.begin(), m_values.end()); }
    int over(double limit) const
    {
        return int(std::count_if(m_values.begin(), m_values.end(), [limit](double v) { return v > limit; }));
    }

private:
    QList<double> m_values;
};

/// Frames timed twice: by the wall clock and by the UI thread's CPU time (which a busy
/// machine does not stretch).
struct Frames {
    Samples ms;
    Samples cpuMs;
};

/// Runs events until pred holds, waking for each event (QTest::qWaitFor sleeps 10 ms
/// between its checks, which would count as the screen's time).
template <typename Pred>
bool waitUntil(Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

/// Notes the first paint of a widget after arm(), once ready() holds.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    void arm(std::function<bool()> ready)
    {
        m_ready = std::move(ready);
        m_painted = false;
    }
    bool painted() const { return m_painted; }
    qint64 at = 0;
    double cpuAt = 0; ///< the UI thread's CPU time at that paint, ms
    QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && m_ready && m_ready()) {
            m_painted = true;
            at = clock->nsecsElapsed();
            cpuAt = threadCpuMs();
        }
        return false;
    }

private:
    std::function<bool()> m_ready;
    bool m_painted = false;
};

/// Wall times against the target, and the same spans in the UI thread's CPU time.
inline void report(const char *what, const Samples &ms, const Samples &cpuMs, double target)
{
    std::printf("%-40s median %7.2f ms  worst %7.2f ms  (target ≤ %.0f ms) %s\n", what, ms.median(), ms.worst(),
                target, ms.worst() <= target ? "ok" : "OVER");
    std::printf("%-40s median %7.2f ms  worst %7.2f ms  (UI-thread CPU; %s)\n", "", cpuMs.median(), cpuMs.worst(),
                machineLoad().c_str());
}

} // namespace palvo::bench

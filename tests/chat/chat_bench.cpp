// Not a test: a conversation of 10,000 mixed messages in the message list, offscreen.
// Prints the time from handing the list its messages to its first painted frame, the
// frame times of a scroll from the newest message to the oldest and back, and the memory
// the conversation costs above the empty list. Targets: first frame ≤ 150 ms, every frame
// ≤ 16 ms, ≤ 80 MB. Pictures come from a loopback stub, decoded as they scroll into view.
//
//   chat_bench [messages] [width]     (defaults: 10000 400)
// Run an optimised build for figures that mean something (tools/run.sh builds one).
#include "chat_fixture.h"
#include "bench_timing.h"
#include "http_stub.h"
#include "program_app.h"

#include "chat/message_list_view.h"
#include "widgets/record_model.h"
#include "core/config.h"
#include "widgets/image_loader.h"
#include "widgets/message_bubble.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace chat_test;
using palvo::bench::Frames;
using palvo::bench::threadCpuMs;

namespace {

const QString kMe = QStringLiteral("919800000001");
const QString kPeer = QStringLiteral("919847012345");

// Reads the resident set size, in kB, from the Linux status file, e.g. "VmRSS:   123456 kB"
// becomes 123456 after dropping the label, trimming and taking the first word; it returns 0 when
// the file can't be opened or has no such line.
qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Builds count messages from one roll of 0..99 each: 60 text, 10 photo, 5 document, 5 audio, 3
// video, 3 sticker, 2 view-once photo, 2 location, 1 system, and 9 of the fixed long sentence;
// each sender is picked by coin toss.
QList<QJsonObject> conversation(int count)
{
    static const char *words[] = {
        "the",      "train",   "leaves", "at",     "ten", "so",    "we",   "should", "meet", "near",
        "platform", "four",    "bring",  "snacks", "and", "water", "🙂", "ok",     "see",  "you",
        "tomorrow", "weather", "looks",  "great",  "for", "a",     "walk", "by",     "the",  "lake"};
    // A fixed seed builds the same conversation on every run, so figures can be compared between
    // runs.
    QRandomGenerator random(42);
    QList<QJsonObject> list;
    list.reserve(count);
    // The start lies count minutes back and each message is one minute later than the last, so
    // message i = count-1 lands one minute before now.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 60000;
    for (int i = 0; i < count; ++i) {
        const bool mine = random.bounded(2) == 0;
        const int roll = random.bounded(100);
        QString text;
        if (roll < 60) {
            // One time in ten the word count is 1..60, otherwise 1..14, since bounded(n) gives
            // 0..n-1.
            const int n = 1 + random.bounded(random.bounded(10) == 0 ? 60 : 14);
            QStringList parts;
            for (int w = 0; w < n; ++w)
                parts << QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
            text = parts.join(QLatin1Char(' '));
        } else if (roll < 70) {
            // Stems a..t are the twenty photos that main serves; the z, y, x and w stems used
            // below are not in its table, so the stub answers those with 404.
            text = QStringLiteral("[img]") + storedName(QChar(u'a' + random.bounded(20)));
        } else if (roll < 75) {
            text = QStringLiteral("[doc]") + storedName(QLatin1Char('z'), QStringLiteral("pdf")) +
                   QStringLiteral("|Report %1.pdf|%2").arg(i).arg(random.bounded(5000000));
        } else if (roll < 80) {
            text = QStringLiteral("[aud]") + storedName(QLatin1Char('y'), QStringLiteral("m4a"));
        } else if (roll < 83) {
            text = QStringLiteral("[vid]") + storedName(QLatin1Char('x'), QStringLiteral("mp4"));
        } else if (roll < 86) {
            // Stems A..E are the five stickers served by main.
            text = QStringLiteral("[stk]") + storedName(QChar(u'A' + random.bounded(5)));
        } else if (roll < 88) {
            text = QStringLiteral("[once][img]") + storedName(QLatin1Char('w'));
        } else if (roll < 90) {
            // Latitude runs -90..89 and longitude -180..179.
            text = QStringLiteral("[loc]%1,%2").arg(random.bounded(180) - 90).arg(random.bounded(360) - 180);
        } else if (roll < 91) {
            text = QStringLiteral("[sys]Messages and calls are private to this chat");
        } else {
            text =
                QStringLiteral("Sure, that works for me. Let me check the times again and get back to you.");
        }
        // Ids are 1-based strings, so message i has id i+1.
        QJsonObject m = message(QString::number(i + 1), mine ? kMe : kPeer, text, start + qint64(i) * 60000);
        if (mine)
            m.insert(QStringLiteral("status"),
                     i % 3 == 0 ? QStringLiteral("read") : QStringLiteral("delivered"));
        // Deletions and replies fall only on rolls 91..99, the fixed-sentence messages; a deleted
        // one keeps the flag and loses its text.
        if (roll >= 91 && roll < 93) {
            m.insert(QStringLiteral("deleted"), 1);
            m.insert(QStringLiteral("text"), QString());
        } else if (roll >= 93 && i > 0) {
            // Answers the previous message, whose id is i; the i > 0 guard keeps list.last() off
            // an empty list.
            m.insert(QStringLiteral("replyTo"), QString::number(i));
            m.insert(QStringLiteral("replyFrom"), kPeer);
            m.insert(QStringLiteral("replyName"), QStringLiteral("Anjali"));
            // What the server writes there: the answered message's preview.
            m.insert(
                QStringLiteral("replyText"),
                message_bubble::previewOf(list.last().value(QStringLiteral("text")).toString()).left(80));
        }
        list << m;
    }
    return list;
}

/// Times every paint of a widget.
class PaintClock : public QObject {
public:
    // Watches w from construction; main sets since and cpuStartMs just before handing over the
    // messages.
    explicit PaintClock(QWidget *w) : m_widget(w) { w->installEventFilter(this); }
    qint64 firstPaintDoneNs = -1;
    double cpuStartMs = 0;
    double firstPaintCpuMs = 0;
    QElapsedTimer since;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first paint is timed. The filter removes itself so sendEvent does not re-enter
        // it, and paints at once. It then restores itself and records wall and CPU time. Returning
        // true stops the same event being delivered twice. Later paints pass through untouched.
        if (watched == m_widget && event->type() == QEvent::Paint && firstPaintDoneNs < 0) {
            m_widget->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event); // paint now, then take the time
            m_widget->installEventFilter(this);
            firstPaintDoneNs = since.nsecsElapsed();
            firstPaintCpuMs = threadCpuMs() - cpuStartMs;
            return true;
        }
        return false;
    }

private:
    QWidget *m_widget;
};

// The frame's UI-thread CPU time also by part: the events let through (pictures arriving),
// the move of the scroll bar, the paint.
struct ScrollFrames : Frames {
    // Each frame's three parts add up to its cpuMs sample.
    palvo::bench::Samples eventsCpuMs, moveCpuMs, paintCpuMs;
};

/// One frame: let arrived pictures through, move by step, paint the viewport now.
ScrollFrames scroll(MessageListView *list, int step)
{
    // Moves the bar one step per frame until a move leaves its value unchanged. For example, from
    // 1000 with step -120 it goes 880, 760 … 40, then clamps to 0. One more frame stays at 0 and
    // ends the loop, and that last unmoved frame is recorded too.
    ScrollFrames frames;
    QScrollBar *bar = list->verticalScrollBar();
    QElapsedTimer timer;
    while (true) {
        timer.start();
        const double cpuStart = threadCpuMs();
        // Queued events, such as arriving pictures, are handled inside the frame so their cost
        // counts toward it.
        QCoreApplication::processEvents();
        const double cpuEvents = threadCpuMs();
        const int before = bar->value();
        bar->setValue(std::clamp(before + step, bar->minimum(), bar->maximum()));
        const double cpuMoved = threadCpuMs();
        // repaint paints synchronously, unlike update, so painting is inside the frame's time.
        list->viewport()->repaint();
        const double cpuEnd = threadCpuMs();
        frames.ms << timer.nsecsElapsed() / 1e6;
        frames.cpuMs << cpuEnd - cpuStart;
        frames.eventsCpuMs << cpuEvents - cpuStart;
        frames.moveCpuMs << cpuMoved - cpuEvents;
        frames.paintCpuMs << cpuEnd - cpuMoved;
        if (bar->value() == before)
            break;
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    palvo::test::ProgramApp program(argc, argv);
    // A non-numeric argument gives 0.
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int width = argc > 2 ? QByteArray(argv[2]).toInt() : 400;

    // Twenty photos and five stickers, made before the clock starts (the stub answers on
    // this thread: it must answer at once, as a server on another machine would).
    QHash<QByteArray, QByteArray> files;
    // Photos take stems a..t; their hues step by 37 degrees modulo 360.
    for (int i = 0; i < 20; ++i) {
        const QChar c(u'a' + i);
        files.insert(storedName(c).toLatin1(),
                     samplePng({1280, 960}, QColor::fromHsv((i * 37) % 360, 160, 200)));
    }
    for (int i = 0; i < 5; ++i) {
        const QChar c(u'A' + i);
        files.insert(storedName(c).toLatin1(),
                     samplePng({512, 512}, QColor::fromHsv((i * 71) % 360, 200, 220), true));
    }
    HttpStub stub;
    stub.setHandler([&](const StubRequest &r) -> std::optional<StubResponse> {
        // Files are looked up by the last path segment; any other name gets 404 with an empty JSON
        // body.
        const QByteArray name = r.path.mid(r.path.lastIndexOf('/') + 1);
        return files.contains(name) ? StubResponse{200, files.value(name), {}} : StubResponse{404, "{}", {}};
    });
    // Server requests go to the loopback stub, so no real network is timed.
    config::setServerUrl(stub.url());

    ChatWindow window({width, 800});
    auto *model = new RecordModel(QStringLiteral("id"), window.page());
    auto *list = window.add(new MessageListView(kMe, false));
    list->setMessages(model);
    // A few event-loop passes let the empty list settle before the baseline memory reading.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qint64 emptyKb = rssKb();

    const QList<QJsonObject> messages = conversation(count);
    // The clock starts just before reload, so the first-frame figure covers loading the model,
    // scrolling to the bottom and the first paint.
    PaintClock clock(list->viewport());
    clock.since.start();
    clock.cpuStartMs = threadCpuMs();
    model->reload(messages);
    list->scrollToBottom();
    // Waits up to 5 ms per pass until the filter has recorded the first paint.
    while (clock.firstPaintDoneNs < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double firstFrameMs = clock.firstPaintDoneNs / 1e6;
    const qint64 loadedKb = rssKb();

    // Starts at the bottom, where scrollToBottom left it, goes up 120 px per frame to the top,
    // then back down.
    const ScrollFrames up = scroll(list, -120);
    const ScrollFrames down = scroll(list, 120);
    // About 100 ms of event passes let late picture replies arrive before memory is read again.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    const qint64 scrolledKb = rssKb();

    std::printf("messages: %d, window width %d px, machine %s\n", count, width,
                palvo::bench::machineLoad().c_str());
    std::printf("first painted frame: %.1f ms (target <= 150); CPU time of the UI thread: %.1f ms\n",
                firstFrameMs, clock.firstPaintCpuMs);
    // Prints the same report for each direction from a label and a pointer to its frames.
    for (const auto &[name, f] : {std::pair{"newest to oldest", &up}, std::pair{"oldest to newest", &down}}) {
        std::printf(
            "scroll %s: %lld frames, max %.2f ms, p99 %.2f ms, median %.2f ms, over 16 ms: %d (target 0)\n",
            name, static_cast<long long>(f->ms.size()), f->ms.worst(), f->ms.percentile(0.99), f->ms.median(),
            f->ms.over(16));
        std::printf("  the same frames in UI-thread CPU time: max %.2f ms, over 16 ms: %d (%s)\n", f->cpuMs.worst(),
                    f->cpuMs.over(16), palvo::bench::machineLoad().c_str());
        std::printf("  of which at most: events let through %.2f ms, scroll bar moved %.2f ms, paint %.2f ms\n",
                    f->eventsCpuMs.worst(), f->moveCpuMs.worst(), f->paintCpuMs.worst());
    }
    // kB differences over 1024 give MB; the picture cache's bytes over 1048576 give MB.
    std::printf("memory above the empty list: %.1f MB loaded, %.1f MB after the scroll (target <= 80); "
                "decoded pictures held: %.1f MB\n",
                (loadedKb - emptyKb) / 1024.0, (scrolledKb - emptyKb) / 1024.0,
                ImageLoader::instance()->cacheBytes() / 1048576.0);
    return 0;
}

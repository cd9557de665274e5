// Not a test: how soon a long conversation is on screen in the real program after the click
// that opens it, as the X server shows it.
//   palvo_open_bench [--messages 10000] [--opens 6] [--size 1280x720] [--program PATH]
//                    [--first-row Y] [--row-height H] [--shots DIR]
// Needs an X display (run it under Xvfb: xvfb-run -a -s "-screen 0 1600x1000x24" ...).
// Seeds the development server (server/bench/seed_chats.js) with a one-to-one chat and a
// group of four senders, each of that many messages (the top two rows of the chat list),
// starts bin/Palvo signed in (dark theme: the chat's background is one plain colour),
// then opens each conversation in turn, --opens times, with a click on its row through
// XTest, and goes back with Escape. Every change of the window (XDamage) is copied as it
// comes. Afterwards each copy is compared with the settled page's lower half, where the
// newest messages are: the page's content there is found in a copy when enough of its
// non-plain pieces (text, bubble edges) appear in the same rows at one horizontal offset
// (the page slides in sideways). Printed per open, in ms from the click's release:
//   first change       the first copy that differs from the chat list
//   newest shown       the first copy where the newest messages are on the page (target
//                      <= 150 ms: the sliding page already shows them)
//   settled            the first copy that matches the settled page (a text cursor aside)
// and the medians per conversation, with the machine's load. A copy of a 1280×720 window
// takes the X server a few milliseconds; the figures include that.
// --shots saves each open's copies as PNG files, to check what was judged.
#include "bench_timing.h"
#include "real_program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <sys/select.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using palvo::bench::Samples;

struct Copy {
    double ms = 0; // after the click's release
    QImage image;
};

class XWatch {
public:
    XWatch() : m_dpy(XOpenDisplay(nullptr)) {}
    ~XWatch()
    {
        // The damage object went with the window; closing the display frees the rest.
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool ok() const { return m_dpy != nullptr; }
    bool hasExtensions()
    {
        int major = 0, minor = 0, event = 0, error = 0;
        return XDamageQueryExtension(m_dpy, &m_damageEvent, &error) &&
               XTestQueryExtension(m_dpy, &event, &error, &major, &minor);
    }

    /// The viewable top-level window of process pid of at least 200×200 px, waited for.
    bool findWindow(qint64 pid, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            // Asked each time: the atom exists once the program has made its window.
            const Atom pidAtom = XInternAtom(m_dpy, "_NET_WM_PID", True);
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (pidAtom && XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count && !m_window; ++i) {
                    XWindowAttributes a{};
                    if (!XGetWindowAttributes(m_dpy, children[i], &a) || a.map_state != IsViewable ||
                        a.width < 200 || a.height < 200)
                        continue;
                    Atom type = 0;
                    int format = 0;
                    unsigned long items = 0, after = 0;
                    unsigned char *data = nullptr;
                    if (XGetWindowProperty(m_dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                           &format, &items, &after, &data) == Success &&
                        data && items == 1 && qint64(*reinterpret_cast<unsigned long *>(data)) == pid)
                        m_window = children[i];
                    if (data)
                        XFree(data);
                }
                if (children)
                    XFree(children);
            }
            if (m_window)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    void resize(int width, int height)
    {
        XMoveResizeWindow(m_dpy, m_window, 0, 0, unsigned(width), unsigned(height));
        XSync(m_dpy, False);
    }
    QSize size()
    {
        XWindowAttributes a{};
        XGetWindowAttributes(m_dpy, m_window, &a);
        return {a.width, a.height};
    }
    void watchChanges()
    {
        m_damage = XDamageCreate(m_dpy, m_window, XDamageReportRawRectangles);
        XSync(m_dpy, False);
    }

    QImage copy()
    {
        const QSize s = size();
        XImage *x =
            XGetImage(m_dpy, m_window, 0, 0, unsigned(s.width()), unsigned(s.height()), AllPlanes, ZPixmap);
        if (!x)
            return {};
        QImage out(s, QImage::Format_RGB32);
        for (int y = 0; y < s.height(); ++y) {
            if (x->bits_per_pixel == 32) {
                std::memcpy(out.scanLine(y), x->data + qsizetype(y) * x->bytes_per_line,
                            size_t(s.width()) * 4);
            } else {
                auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
                for (int i = 0; i < s.width(); ++i)
                    line[i] = QRgb(XGetPixel(x, i, y)) | 0xff000000u;
            }
        }
        XDestroyImage(x);
        return out;
    }

    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_dpy, -1, x, y, CurrentTime);
        XFlush(m_dpy);
    }
    void click()
    {
        XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
        XFlush(m_dpy);
    }
    void key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(m_dpy, sym);
        XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
        XFlush(m_dpy);
    }
    /// Copies of the window as it changes, from clock's start, until it has been still for
    /// quietMs or maxMs passed. A blinking text cursor (a change a few pixels wide) is no
    /// change.
    QList<Copy> copiesUntilStill(const QElapsedTimer &clock, int quietMs, int maxMs)
    {
        QList<Copy> copies;
        double last = clock.nsecsElapsed() / 1e6;
        const int fd = ConnectionNumber(m_dpy);
        while (true) {
            const double now = clock.nsecsElapsed() / 1e6;
            if (now - last > quietMs || now > maxMs)
                break;
            if (!XPending(m_dpy)) {
                fd_set fds;
                FD_ZERO(&fds);
                FD_SET(fd, &fds);
                timeval tv{0, 2000};
                select(fd + 1, &fds, nullptr, nullptr, &tv);
                continue;
            }
            XEvent event;
            XNextEvent(m_dpy, &event);
            if (event.type != m_damageEvent + XDamageNotify)
                continue;
            const double at = clock.nsecsElapsed() / 1e6;
            // Changes queued meanwhile are in this copy too.
            QRect changed = areaOf(event);
            while (XPending(m_dpy)) {
                XEvent more;
                XPeekEvent(m_dpy, &more);
                if (more.type != m_damageEvent + XDamageNotify)
                    break;
                XNextEvent(m_dpy, &more);
                changed |= areaOf(more);
            }
            XDamageSubtract(m_dpy, m_damage, None, None);
            if (changed.width() <= 12)
                continue;
            copies.append({at, copy()});
            last = at;
        }
        return copies;
    }

    void drain()
    {
        XSync(m_dpy, False);
        if (m_damage)
            XDamageSubtract(m_dpy, m_damage, None, None);
        while (XPending(m_dpy)) {
            XEvent e;
            XNextEvent(m_dpy, &e);
        }
    }

private:
    static QRect areaOf(const XEvent &event)
    {
        const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(event);
        return QRect(d.area.x, d.area.y, d.area.width, d.area.height);
    }

    Display *m_dpy = nullptr;
    Window m_window = 0;
    Damage m_damage = 0;
    int m_damageEvent = 0;
};

/// The pieces of the settled page that say what it shows: 32 px runs of its lower half
/// (above the composer) that are not one plain colour.
struct Piece {
    int y = 0;
    int x = 0;
};
constexpr int kPiece = 32;

QList<Piece> piecesOf(const QImage &settled)
{
    QList<Piece> pieces;
    const int top = settled.height() / 2;
    const int bottom = settled.height() - 90;
    for (int y = top; y < bottom; y += 3) {
        const auto *line = reinterpret_cast<const QRgb *>(settled.constScanLine(y));
        for (int x = 0; x + kPiece <= settled.width(); x += kPiece) {
            bool plain = true;
            for (int i = 1; i < kPiece && plain; ++i)
                plain = line[x + i] == line[x];
            if (!plain)
                pieces.append({y, x});
        }
    }
    return pieces;
}

/// The share of pieces found in copy at one horizontal offset (the most common one).
double shareShown(const QImage &settled, const QList<Piece> &pieces, const QImage &copy)
{
    if (pieces.isEmpty() || copy.size() != settled.size())
        return 0;
    QHash<int, int> byOffset;
    const qsizetype bytes = qsizetype(copy.width()) * 4;
    for (const Piece &p : pieces) {
        const auto *needle = reinterpret_cast<const char *>(settled.constScanLine(p.y)) + p.x * 4;
        const auto *row = reinterpret_cast<const char *>(copy.constScanLine(p.y));
        // Every aligned place the piece appears in that row: each offset it would mean.
        for (const char *at = row; at && at + kPiece * 4 <= row + bytes;) {
            at = static_cast<const char *>(memmem(at, size_t(row + bytes - at), needle, kPiece * 4));
            if (!at)
                break;
            if ((at - row) % 4 == 0) {
                ++byOffset[int((at - row) / 4) - p.x];
                break; // one offset per piece is enough for a moving page
            }
            ++at;
        }
    }
    int best = 0;
    for (const int n : std::as_const(byOffset))
        best = std::max(best, n);
    return double(best) / double(pieces.size());
}

struct Open {
    double firstChange = -1;
    double newestShown = -1;
    double settled = -1;
    int copies = 0;
};

/// Whether a and b differ in more than a text cursor's pixels.
bool differ(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return true;
    int pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        if (std::memcmp(la, lb, size_t(a.width()) * 4) == 0)
            continue;
        for (int x = 0; x < a.width(); ++x)
            pixels += la[x] != lb[x];
        if (pixels > 80)
            return true;
    }
    return false;
}

Open judge(const QImage &list, const QList<Copy> &copies)
{
    Open o;
    o.copies = int(copies.size());
    if (copies.isEmpty())
        return o;
    const QImage &settled = copies.last().image;
    const QList<Piece> pieces = piecesOf(settled);
    for (const Copy &c : copies) {
        if (o.firstChange < 0 && differ(c.image, list))
            o.firstChange = c.ms;
        if (o.newestShown < 0 && shareShown(settled, pieces, c.image) >= 0.25)
            o.newestShown = c.ms;
        if (o.settled < 0 && !differ(c.image, settled))
            o.settled = c.ms;
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"messages", "Messages of each conversation.", "n", "10000"});
    parser.addOption({"opens", "Opens of each conversation.", "n", "6"});
    parser.addOption({"size", "The window's size.", "WxH", "1280x720"});
    parser.addOption({"program", "The program to measure (an optimised build's).", "path"});
    parser.addOption(
        {"first-row", "The middle of the chat list's first row, from the window's top.", "y", "191"});
    parser.addOption({"row-height", "The chat list's row height.", "px", "72"});
    parser.addOption({"shots", "A folder for each open's copies (PNG).", "dir"});
    parser.process(app);
    const int messages = std::max(1, parser.value("messages").toInt());
    const int opens = std::max(1, parser.value("opens").toInt());
    const QStringList size = parser.value("size").split(QLatin1Char('x'));
    const int width = size.value(0).toInt() > 0 ? size.value(0).toInt() : 1280;
    const int height = size.value(1).toInt() > 0 ? size.value(1).toInt() : 720;
    const int firstRow = parser.value("first-row").toInt();
    const int rowHeight = parser.value("row-height").toInt();
    const QString shots = parser.value("shots");

    XWatch x;
    if (!x.ok() || !x.hasExtensions()) {
        std::printf("needs an X display with the DAMAGE and XTEST extensions (xvfb-run)\n");
        return 1;
    }
    QTemporaryDir work;
    palvo::bench::SeededServer server;
    QString error;
    const QStringList seed{QStringLiteral("--chats"),      QStringLiteral("20"),
                           QStringLiteral("--per-chat"),   QStringLiteral("3"),
                           QStringLiteral("--groups"),     QStringLiteral("3"),
                           QStringLiteral("--per-group"),  QStringLiteral("3"),
                           QStringLiteral("--long-chat"),  QString::number(messages),
                           QStringLiteral("--long-group"), QString::number(messages)};
    if (!server.start(work.filePath(QStringLiteral("server")), seed, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    const QString profile = work.filePath(QStringLiteral("profile"));
    palvo::bench::writePreferences(
        profile, server.signedInPreferences({{QStringLiteral("theme_mode"), QStringLiteral("dark")}}));

    QProcess program;
    QProcessEnvironment env = palvo::bench::profileEnvironment(profile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    const QString palvo = palvo::bench::programPath(parser.value("program"));
    program.start(palvo, {});
    if (!program.waitForStarted(10000) || !x.findWindow(program.processId(), 20000)) {
        std::printf("%s: no window\n", qPrintable(palvo));
        return 1;
    }
    x.resize(width, height);
    x.watchChanges();
    {
        // Signed in, the chat list loaded and drawn.
        QElapsedTimer clock;
        clock.start();
        x.copiesUntilStill(clock, 2000, 20000);
    }
    std::printf("%s, window %d×%d, %d messages in each conversation (%s)\n", qPrintable(palvo),
                x.size().width(), x.size().height(), messages, palvo::bench::machineLoad().c_str());

    struct Conversation {
        const char *name;
        int row;
        Samples shown, settled, first;
    };
    Conversation conversations[] = {{"one-to-one chat", 0, {}, {}, {}}, {"group of 4", 1, {}, {}, {}}};
    for (int round = 0; round < opens; ++round) {
        for (Conversation &c : conversations) {
            // The pointer on the row first: its hover look is part of the chat list's picture.
            x.moveTo(width / 2, firstRow + c.row * rowHeight);
            {
                QElapsedTimer hover;
                hover.start();
                x.copiesUntilStill(hover, 300, 2000);
            }
            x.drain();
            const QImage list = x.copy();
            QElapsedTimer clock;
            clock.start();
            x.click();
            const QList<Copy> copies = x.copiesUntilStill(clock, 1500, 6000);
            const Open o = judge(list, copies);
            std::printf("  %-16s open %d: first change %6.1f ms, newest shown %6.1f ms, settled %6.1f ms (%d "
                        "copies)\n",
                        c.name, round + 1, o.firstChange, o.newestShown, o.settled, o.copies);
            if (o.newestShown >= 0)
                c.shown << o.newestShown;
            if (o.settled >= 0)
                c.settled << o.settled;
            if (o.firstChange >= 0)
                c.first << o.firstChange;
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                for (qsizetype i = 0; i < copies.size(); ++i)
                    copies.at(i).image.save(QDir(shots).filePath(QStringLiteral("%1-%2-%3-%4ms.png")
                                                                     .arg(c.row)
                                                                     .arg(round + 1)
                                                                     .arg(i, 3, 10, QLatin1Char('0'))
                                                                     .arg(qRound(copies.at(i).ms))));
            }
            // Back to the chat list, and still again.
            x.key(XK_Escape);
            QElapsedTimer back;
            back.start();
            x.copiesUntilStill(back, 1000, 5000);
        }
    }
    for (const Conversation &c : conversations) {
        std::printf(
            "%-16s newest shown median %6.1f ms, worst %6.1f ms (target <= 150 ms)%s; first change median "
            "%.1f ms; settled median %.1f ms; %lld of %d opens judged (%s)\n",
            c.name, c.shown.median(), c.shown.worst(), c.shown.worst() <= 150 ? "" : " OVER",
            c.first.median(), c.settled.median(), static_cast<long long>(c.shown.size()), opens,
            palvo::bench::machineLoad().c_str());
    }
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    return 0;
}

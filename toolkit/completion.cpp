#include "toolkit/completion.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace tk::detail {

namespace {

struct Pending {
    quint64 id = 0;
    std::function<void()> fn;
};

std::vector<Pending> &pending()
{
    static std::vector<Pending> list;
    return list;
}

quint64 g_lastId = 0;
bool g_flushAtExit = false;

void runOne(quint64 id)
{
    auto &list = pending();
    const auto it = std::find_if(list.begin(), list.end(), [id](const Pending &p) { return p.id == id; });
    if (it == list.end())
        return;
    const std::function<void()> fn = std::move(it->fn);
    list.erase(it);
    fn();
}

// Called while the application object goes, before its widgets are torn down: the
// turns of the event loop these were waiting for will not come.
void flush()
{
    g_flushAtExit = false;
    // What the resumed code completes in turn is run too, within reason.
    for (int round = 0; round < 64 && !pending().empty(); ++round) {
        const auto now = std::exchange(pending(), {});
        for (const auto &p : now)
            p.fn();
    }
}

} // namespace

void resumeSoon(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!g_flushAtExit) {
        qAddPostRoutine(&flush);
        g_flushAtExit = true;
    }
    const quint64 id = ++g_lastId;
    pending().push_back({id, std::move(fn)});
    QTimer::singleShot(0, app, [id] { runOne(id); });
}

} // namespace tk::detail

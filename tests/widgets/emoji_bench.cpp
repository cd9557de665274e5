// Not a test: prints how fast the emoji panel opens (first time, with the table read, and
// again), how long a keyboard search takes per keystroke, and the frame times of scrolling
// every category's grid end to end with a cold glyph cache, and how soon a category's
// first screenful has all its glyphs. Targets: open ≤ 50 ms, a keystroke ≤ 16 ms, every
// frame ≤ 16 ms.
#include "bench_timing.h"
#include "program_app.h"

#include "core/prefs.h"
#include "widgets/cell_grid.h"
#include "widgets/emoji_data.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/emoji_panel.h"
#include "widgets/glyph_cache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

struct Frames : palvo::bench::Samples {
    void print(const char *what) const
    {
        if (isEmpty())
            return;
        std::printf("%-34s frames %4lld  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%s)\n", what,
                    static_cast<long long>(size()), median(), percentile(0.95), worst(),
                    palvo::bench::machineLoad().c_str());
    }
};

/// The first frame with the panel in it, and the time until its glyphs are all drawn.
QPair<double, double> openPanel(QWidget &window)
{
    QElapsedTimer t;
    t.start();
    auto *panel = new EmojiPanel([](const QString &) {}, {}, &window);
    panel->setGeometry(0, window.height() - EmojiPanel::kHeight, window.width(), EmojiPanel::kHeight);
    panel->show();
    window.repaint();
    const double frame = ms(t);
    while (GlyphCache::instance()->queued() > 0)
        QCoreApplication::processEvents();
    window.repaint();
    const double filled = ms(t);
    delete panel;
    return {frame, filled};
}

} // namespace

int main(int argc, char **argv)
{
    palvo::test::ProgramApp program(argc, argv);

    // Recents full and a long favourites list.
    const QByteArray raw = [] {
        QFile f(QStringLiteral(":/emoji/emoji_table.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const auto scratch = emoji_data::parse(raw);
    QStringList recents, favourites;
    for (int i = 0; i < 28; ++i)
        recents << scratch.emoji[i * 7].text;
    for (int i = 0; i < 120; ++i)
        favourites << scratch.emoji[i * 13].text;
    prefs::freshPrefs().setStringList(QStringLiteral("recent"), recents);
    prefs::freshPrefs().setStringList(Store::k(QStringLiteral("fav_emojis")), favourites);

    // The window as the app has it by then: its first frame drawn, with text and a field
    // (fonts and styles in use), but no emoji table read and no emoji drawn.
    QWidget window;
    window.resize(420, 760);
    auto *field0 = new QLineEdit(QStringLiteral("Hello"), &window);
    field0->setGeometry(8, 8, 300, 40);
    window.show();
    QTest::qWait(50);

    std::printf("Emoji table: %lld emoji, %lld categories\n", static_cast<long long>(scratch.emoji.size()),
                static_cast<long long>(scratch.categories.size()));
    QElapsedTimer parse;
    parse.start();
    emoji_data::parse(raw);
    std::printf("%-34s %6.2f ms\n", "table read (alone)", ms(parse));
    for (const char *what : {"panel open, first (table read)", "panel open, again"}) {
        const auto [frame, filled] = openPanel(window);
        std::printf("%-34s %6.2f ms  (every glyph drawn after %6.2f ms)\n", what, frame, filled);
    }

    // A keyboard search, one keystroke at a time, each drawn.
    EmojiKeyboard keyboard(EmojiKeyboard::Config{260, 10, 28, Qt::white}, &window);
    keyboard.setGeometry(0, window.height() - 260, window.width(), 260);
    keyboard.show();
    window.repaint();
    Frames keys;
    const QString query = QStringLiteral("smiling face with heart");
    auto *field = keyboard.searchField();
    for (int round = 0; round < 3; ++round) {
        field->clear();
        emit field->textEdited(QString());
        for (int i = 1; i <= query.size(); ++i) {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents(); // a turn of glyph drawing, as between keystrokes
            field->setText(query.left(i));
            emit field->textEdited(field->text());
            keyboard.repaint();
            keys.add(ms(t));
        }
    }
    keys.print("search, per keystroke");

    // Scroll every category end to end, a frame per 24 px, with the glyphs drawn fresh the
    // first time through. A frame counts the turn of glyph drawing before it.
    Frames cold, warm;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // Every glyph drawn: the second pass shows the cost of painting alone.
            for (int c = 1; c < keyboard.model().categoryCount(); ++c) {
                keyboard.showCategory(c);
                GlyphCache::instance()->drain();
            }
        }
        for (int c = 1; c < keyboard.model().categoryCount(); ++c) {
            keyboard.showCategory(c);
            keyboard.repaint();
            auto *bar = keyboard.grid()->verticalScrollBar();
            for (int v = 0; v <= bar->maximum(); v += 24) {
                QElapsedTimer t;
                t.start();
                QCoreApplication::processEvents();
                bar->setValue(v);
                keyboard.grid()->viewport()->repaint();
                (pass == 0 ? cold : warm).add(ms(t));
            }
        }
    }
    cold.print("grid scroll, first time");
    warm.print("grid scroll, again");

    // A keyboard with glyphs of another size (none drawn yet): each category tapped, the
    // time until every cell in view shows its glyph, frames drawn as they come.
    EmojiKeyboard big(EmojiKeyboard::Config{260, 8, 34, Qt::white}, &window);
    big.setGeometry(0, window.height() - 260, window.width(), 260);
    big.show();
    keyboard.hide();
    Frames screenful;
    for (int c = 1; c < big.model().categoryCount(); ++c) {
        QElapsedTimer t;
        t.start();
        big.showCategory(c);
        CellGrid *grid = big.grid();
        const auto allShown = [&] {
            for (int row = 0; row < grid->cellModel()->rowCount(); ++row) {
                if (!grid->viewport()->rect().intersects(grid->cellRect(row)))
                    continue;
                const Cell &cell = grid->cellModel()->cells().at(row);
                if (GlyphCache::instance()
                        ->get(cell.glyph, GlyphCache::Look{34, true, Qt::black, 1.0})
                        .isNull())
                    return false;
            }
            return true;
        };
        if (palvo::bench::waitUntil(allShown))
            screenful.add(ms(t));
    }
    std::printf("%-34s median %6.2f ms  max %6.2f ms  (%s)\n", "category tap, first screenful",
                screenful.median(), screenful.worst(), palvo::bench::machineLoad().c_str());
    return 0;
}

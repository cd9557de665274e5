// The emoji keyboard's glyphs with a cold glyph cache, as a user scrolls: each glyph is drawn
// once, off the UI thread, so a busy UI thread does not leave a screenful of cells blank,
// and the glyphs come out as the emoji font draws them on the UI thread.
#include "prefs_sandbox.h"
#include "user_input.h"
#include "widgets/cell_grid.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/emoji_keyboard_model.h"
#include "widgets/glyph_cache.h"
#include "widgets/underline_tabs.h"

#include <QAbstractButton>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

/// Cells wholly in view whose pixels are all one colour: no glyph drawn in them.
int blankCells(CellGrid *grid)
{
    const QImage shot = palvo::test::input::shown(grid->viewport());
    const QRect view = grid->viewport()->rect();
    const qreal dpr = shot.devicePixelRatio();
    int blank = 0;
    for (int row = 0; row < grid->cellModel()->rowCount(); ++row) {
        const QRect r = grid->cellRect(row);
        if (!view.contains(r))
            continue;
        const QRect inner =
            QRectF(r.adjusted(4, 4, -4, -4).topLeft() * dpr, r.adjusted(4, 4, -4, -4).size() * dpr).toRect();
        const QRgb first = shot.pixel(inner.topLeft());
        bool uniform = true;
        for (int y = inner.top(); uniform && y <= inner.bottom(); ++y)
            for (int x = inner.left(); uniform && x <= inner.right(); ++x)
                uniform = shot.pixel(x, y) == first;
        blank += uniform ? 1 : 0;
    }
    return blank;
}

int visibleCells(CellGrid *grid)
{
    int n = 0;
    for (int row = 0; row < grid->cellModel()->rowCount(); ++row)
        n += grid->viewport()->rect().contains(grid->cellRect(row)) ? 1 : 0;
    return n;
}

} // namespace

class TestEmojiGlyphs : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<QWidget> m_window;
    EmojiKeyboard *m_keyboard = nullptr;

private slots:
    void initTestCase()
    {
        m_prefs.fresh();
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 300);
        m_keyboard = new EmojiKeyboard(EmojiKeyboard::Config{260, 10, 28, Qt::white}, m_window.get());
        m_keyboard->setGeometry(0, 20, 420, 260);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The UI thread is busy (a long layout, a large image read) just after the user scrolls
    // to emoji never drawn: by the time it is free, the cells in view have their glyphs
    // within a few turns of the event loop, not a few glyphs per turn.
    void busyInterfaceStillGetsGlyphs_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("notches"); // wheel notches down; -1: the End key
        QTest::newRow("people, further down") << 2 << 6;
        QTest::newRow("animals, top") << 3 << 0;
        QTest::newRow("flags, the end") << -1 << -1;
    }
    void busyInterfaceStillGetsGlyphs()
    {
        QFETCH(int, category);
        QFETCH(int, notches);
        if (category < 0)
            category = m_keyboard->model().categoryCount() - 1;
        palvo::test::input::clickAt(m_keyboard->categoryBar()->tab(category));
        QCOMPARE(m_keyboard->shownCategory(), category);
        CellGrid *grid = m_keyboard->grid();
        if (notches > 0) {
            palvo::test::input::wheelAt(grid->viewport(), grid->viewport()->rect().center(), -120, notches);
        } else if (notches < 0) {
            grid->setFocus(Qt::TabFocusReason);
            palvo::test::input::key(grid, Qt::Key_End);
            QVERIFY(grid->verticalScrollBar()->value() > 0);
        }
        QVERIFY(visibleCells(grid) >= 30);

        QThread::msleep(2000); // the UI thread busy elsewhere
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(blankCells(grid), 0);
        QVERIFY(palvo::test::input::looksRendered(grid->viewport(), QStringLiteral("emoji-glyphs")));
    }

    // Drawn on the drawing thread, a glyph is the one the emoji font (or the text font, in
    // the look's colour) draws on the UI thread: same pixels, colours and all.
    void glyphMatchesOneDrawnHere_data()
    {
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<bool>("emoji");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << true << QColor(Qt::black) << 1.0;
        QTest::newRow("joined sequence")
            << QStringLiteral("\u2764\uFE0F\u200D\U0001F525") << true << QColor(Qt::black) << 1.0;
        QTest::newRow("emoji, high density")
            << QStringLiteral("\U0001F98A") << true << QColor(Qt::black) << 2.0;
        QTest::newRow("text symbol, coloured")
            << QStringLiteral("\u00A7") << false << QColor(0xFF2A7BDE) << 1.0;
    }
    void glyphMatchesOneDrawnHere()
    {
        QFETCH(QString, glyph);
        QFETCH(bool, emoji);
        QFETCH(QColor, color);
        QFETCH(qreal, dpr);
        const GlyphCache::Look look{30, emoji, color, dpr};
        auto *cache = GlyphCache::instance();
        cache->get(glyph, look); // asked for: drawn on the drawing thread
        cache->drain();
        const QPixmap drawn = cache->get(glyph, look);
        QVERIFY(!drawn.isNull());

        const int side = int(std::ceil(30 * 1.35));
        QImage here(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        here.setDevicePixelRatio(dpr);
        here.fill(Qt::transparent);
        {
            QPainter p(&here);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            QFont f = emoji ? emojiFont(30) : QApplication::font();
            f.setPixelSize(30);
            p.setFont(f);
            p.setPen(color);
            p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, emoji ? emojiForDrawing(glyph) : glyph);
        }
        const QImage got = drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(got.size(), here.size());
        QVERIFY(got == here);
        bool inked = false; // not an empty square
        for (int y = 0; y < got.height() && !inked; ++y)
            for (int x = 0; x < got.width() && !inked; ++x)
                inked = qAlpha(got.pixel(x, y)) > 0;
        QVERIFY(inked);
    }
};

QTEST_MAIN(TestEmojiGlyphs)
#include "tst_emoji_glyphs.moc"

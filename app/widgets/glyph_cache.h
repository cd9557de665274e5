#pragma once
// Drawn emoji and symbols for the grids and tab bars. A colour emoji glyph is a PNG inside
// the font: decoding and scaling one takes a millisecond or two, far more than copying it,
// and now and then far longer (the font file's first read, a sequence the font lacks sent
// through every fallback font). So glyphs are drawn once, into images on a drawing thread
// of their own (the UI thread never waits for one), and kept in a cache bounded in bytes.
// A cell whose glyph is not drawn yet stays empty until the next turn or two.

#include <QCache>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

class QThread;

/// The colour emoji families of the platforms, most likely first. A font whose families are
/// set puts these last, so emoji in its text keep their colours.
QStringList emojiFamilies();
/// The font emoji are drawn in: the colour emoji font of the platform at pixelSize.
QFont emojiFont(int pixelSize);

/// The text to draw for an emoji. Qt 6.4 takes U+FE0F from another font than the emoji
/// font, which splits a sequence such as "heart on fire" into its parts; the emoji font
/// joins the sequence without it. Only for drawing: the emoji itself keeps its U+FE0F.
QString emojiForDrawing(const QString &emoji);

class GlyphCache : public QObject {
    Q_OBJECT
public:
    struct Look {
        int pixelSize = 28;
        bool emoji = true;        // the colour emoji font, else the application's text font
        QColor color = Qt::black; // for text glyphs
        qreal dpr = 1.0;
    };

    static GlyphCache *instance();

    /// The glyph drawn centred on a transparent square a little larger than its size, or
    /// a null pixmap until it is drawn (ready() follows). What is asked for is drawn before
    /// what is prefetched, the latest first.
    QPixmap get(const QString &glyph, const Look &look);
    /// Queues glyphs to be drawn ahead of need (a category about to be scrolled), replacing
    /// the last prefetch.
    void prefetch(const QStringList &glyphs, const Look &look);
    /// Waits for everything queued to be drawn and takes it into the cache now
    /// (screenshots, benchmarks).
    void drain();
    /// Glyphs asked for or prefetched and not in the cache yet.
    int queued() const { return int(m_queued.size()); }

    /// Draws one glyph as get() hands it out, on any thread.
    static QImage render(const QString &glyph, const Look &look, const QFont &textFont);

signals:
    /// Glyphs were drawn since the last signal: cells showing nothing may have them now.
    void ready();

private:
    struct Job {
        QString key;
        QString glyph;
        Look look;
        QFont textFont; // the application's font when queued, for text glyphs
    };
    struct Drawn {
        QString key;
        QImage image;
    };

    GlyphCache();
    static QString keyOf(const QString &glyph, const Look &look);
    Job jobFor(const QString &key, const QString &glyph, const Look &look) const;
    void wake();
    void work();
    void takeDrawn();
    void stop();

    // UI thread only.
    QCache<QString, QPixmap> m_cache;
    QSet<QString> m_queued; // waiting, being drawn, or drawn and not taken yet

    // Shared with the drawing thread, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<Job> m_urgent; // the latest at the back
    QList<Job> m_later;  // in order
    QList<Drawn> m_drawn;
    bool m_drawing = false;
    bool m_stopping = false;
    QThread *m_thread = nullptr;
};

#pragma once
// Drawn emoji and symbols for the grids and tab bars. A colour emoji glyph is a PNG inside
// the font: decoding and scaling one takes a millisecond or two, far more than copying it,
// and the font engine draws one glyph at a time whatever the thread. So glyphs are drawn
// once, a few milliseconds' worth per turn of the event loop (a frame is never held up by
// a whole screenful), and kept in a cache bounded in bytes. A cell whose glyph is not
// drawn yet stays empty for those few turns.

#include <QCache>
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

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
    /// Draws everything queued now (screenshots, benchmarks).
    void drain();
    int queued() const { return int(m_urgent.size() + m_later.size()); }

    /// How long one turn of the event loop may draw glyphs.
    static constexpr int kSliceMs = 5;

signals:
    /// Glyphs were drawn in the last turn: cells showing nothing may have them now.
    void ready();

private:
    struct Job {
        QString key;
        QString glyph;
        Look look;
    };

    GlyphCache();
    static QString keyOf(const QString &glyph, const Look &look);
    void drawSome(int budgetMs);
    void draw(const Job &job);

    QCache<QString, QPixmap> m_cache;
    QList<Job> m_urgent; // the latest at the back
    QList<Job> m_later;  // in order
    QSet<QString> m_queued;
    QTimer m_turn;
};

#pragma once
// The moving pictures of GIF stickers: the search grid, the emoji panel's saved stickers
// and the stickers in a chat. The frames of each GIF are decoded on worker
// threads (the GIF reader a QMovie runs on, one frame after another), scaled to the cell
// and kept within a byte budget per GIF: a long GIF keeps every n-th frame, each shown
// for the time of those it stands for. One timer on the UI thread moves every animation
// on; painting a frame is a copy of an image already at its size, so a grid of fifty
// animations costs the UI thread little per frame. The timer runs only while the grid
// shows and some GIF has more than one frame.

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

#include <functional>

struct GifFrames {
    QList<QImage> images;
    QList<int> delaysMs; // how long each frame shows
    int totalMs = 0;
};

/// On a worker thread: the frames of body fitted inside size (never larger than stored),
/// within budgetBytes (at least the first frame), premultiplied as the painter draws them.
/// With a cornerRadius (device pixels) each frame is fitted to size even when that is
/// larger than stored, and cut to the rounded rectangle of size centred on it, its corners
/// transparent, so a cell that rounds its picture paints the frame without a clip or a
/// scale. Empty when body is no picture.
GifFrames decodeGifFrames(QByteArray body, QSize size, qint64 budgetBytes, qreal cornerRadius = 0);

class GifAnimations : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBudgetBytes = 3 * 1024 * 1024; // per GIF
    static constexpr int kTickMs = 15;

    explicit GifAnimations(QObject *parent = nullptr);
    ~GifAnimations() override;

    /// Starts decoding the frames of key from body for size (once per key and size), cut to
    /// rounded corners of cornerRadius device pixels when it is given.
    void decode(const QString &key, const QByteArray &body, QSize size, qreal cornerRadius = 0);
    /// The same for a local file (a saved sticker), read on the worker: path is the key.
    void decodeFile(const QString &path, QSize size);
    bool asked(const QString &key, QSize size) const;
    /// The frame to show now, or a null image while the frames are not decoded.
    QImage frame(const QString &key, QSize size) const;
    int frameCount(const QString &key, QSize size) const;
    /// Animations move only while running (the grid shows).
    void setRunning(bool running);
    void clear();

signals:
    /// Some animation moved to its next frame, or frames arrived: paint again.
    void changed();

private:
    struct Entry {
        GifFrames frames;
        bool ready = false;
    };
    static QString keyOf(const QString &key, QSize size);
    void start(const QString &id, std::function<GifFrames()> work);
    void tick();
    void updateTimer();

    QHash<QString, Entry> m_entries;
    QList<QFutureWatcher<GifFrames> *> m_watchers;
    QThreadPool m_pool;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QHash<QString, int> m_shown; // entry → frame shown last
    bool m_running = false;
};

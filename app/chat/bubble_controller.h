#pragma once
// BubbleController: what the bubbles of one screen do. A screen (or a list) owns one; every
// bubble it shows, standing alone or painted by a delegate, hands its taps, long presses
// and keys here with its message, and reads here what its media shows now.
//
// - The message is always read again from the screen's own records (setRecords), so a
//   flag the screen set in place counts at once; what the bubbles learn ("onceOpened")
//   is written back there.
// - Per-message media state (voice players, one-time requests) lives in media(), keyed by
//   id, so it survives rebuilt lists and reused rows.
// - Starring, copying and saving a sticker happen here; the actions that change the
//   conversation go to the screen's handler as a MsgAction.
// - Every asynchronous step applies its result only while the controller lives; messages
//   show only while the view is shown, pages open only while its route is open.

#include "chat/bubble_logic.h"
#include "chat/bubble_painter.h"

#include <QCache>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class GifAnimations;
class MessageMedia;
class QWidget;

class BubbleController : public QObject {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(const QJsonObject &message, bubble_logic::MsgAction action)>;
    using ReadRecord = std::function<QJsonObject(const QString &id)>;
    using WriteField = std::function<void(const QString &id, const QString &key, const QJsonValue &value)>;

    /// view: the widget the bubbles are shown in (overlays, pages and messages open from
    /// it); it also owns the controller.
    BubbleController(QString me, bool group, QWidget *view);

    QString me() const { return m_me; }
    bool group() const { return m_group; }
    QWidget *view() const { return m_view; }
    MessageMedia *media() const { return m_media; }
    bool isMine(const QJsonObject &message) const;
    bubble_logic::BubbleLook lookOf(const QJsonObject &message) const;

    void setActionHandler(ActionHandler handler) { m_onAction = std::move(handler); }
    /// Where the screen keeps its messages. Without them, the message a bubble hands in
    /// is taken as it stands and writes go to fieldWritten only.
    void setRecords(ReadRecord read, WriteField write);
    /// The message as the screen holds it now (or as handed in when it holds none).
    QJsonObject current(const QJsonObject &message) const;

    /// What the bubble of message shows now besides its record; starts loading its
    /// picture when needed (changed(id) follows when it arrived).
    bubble_paint::MediaView mediaOf(const bubble_logic::BubbleLook &look, const QJsonObject &message,
                                    qreal dpr);
    /// Stops loading pictures for messages no longer shown.
    void keepLoading(const QSet<QString> &shownIds);
    /// The screen changed a record: a voice message that is one no more (deleted for
    /// everyone) stops playing and lets its player go, as its view went away.
    void recordChanged(const QJsonObject &record);

    // What the bubbles hand in.
    void tap(const QJsonObject &message, bubble_paint::Hit hit);
    /// Enter or Space on a bubble: its main part, as a tap would.
    void activate(const QJsonObject &message);
    /// Left and Right on a voice message.
    void seekBy(const QJsonObject &message, qint64 deltaMs);
    /// The menu at globalPos (a right click, a long press, the menu key). Nothing for a
    /// deleted message or a system line.
    QCoro::Task<> openMenu(QJsonObject message, QPoint globalPos);

signals:
    /// Redraw the bubble of this message (its layout may have changed when the record did).
    void changed(const QString &id);
    /// A field the bubbles wrote into the screen's record.
    void fieldWritten(const QString &id, const QString &key, const QJsonValue &value);

private:
    void say(const QString &english);
    void writeField(const QString &id, const QString &key, const QJsonValue &value);
    void openPhoto(const QJsonObject &message);
    void openVideo(const QJsonObject &message);
    void openDocument(const QJsonObject &message);
    void pressVoice(const QJsonObject &message);
    void seekVoice(const QJsonObject &message, double fraction);
    void openLocation(const QJsonObject &message);
    QCoro::Task<> openOnce(QJsonObject message);
    QCoro::Task<> saveSticker(QJsonObject message);
    QCoro::Task<> showOnce(QString kind, QString address, QByteArray bytes);
    void tick();
    /// The frame of a GIF sticker to show now, or a null image while its frames decode.
    QImage movingFrame(const QString &id, const ImageRequest &request);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString m_me;
    bool m_group = false;
    QPointer<QWidget> m_view;
    MessageMedia *m_media = nullptr;
    ActionHandler m_onAction;
    ReadRecord m_read;
    WriteField m_write;
    // Pictures being loaded, by message id: each has a receiver of its own, so the load of a
    // row scrolled away can be dropped alone.
    QHash<QString, QObject *> m_loading;
    // Pictures handed to us lately, by request: one too large for the loader's cache still
    // shows, instead of being asked for again at every paint.
    QCache<QString, QImage> m_recent;
    QTimer m_spinner;
    QElapsedTimer m_clock;
    // GIF stickers move: their frames, and the ids of the rows showing one now.
    GifAnimations *m_animations = nullptr;
    QSet<QString> m_moving;
};

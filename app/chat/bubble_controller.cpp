/*
 * Turns what a screen's bubbles hand in into actions, and supplies what each bubble's media shows
 * at paint time. Painting calls mediaOf(), which takes a picture from a moving GIF frame, the
 * loader's cache, its own recent-picture cache or a new load. keepLoading() trims loads and moving
 * rows to the ids still shown. A 60 ms timer keeps redrawing loading rows and running one-time
 * requests, and stops itself once there are none. Records are read again through current() and
 * written back through writeField(). Coroutines check tk::guard after each await, and say() shows
 * nothing while the view is hidden.
 */
#include "chat/bubble_controller.h"

#include "widgets/gif_animations.h"

#include "chat/chat_routes.h"
#include "chat/image_viewer_page.h"
#include "chat/location_logic.h"
#include "chat/media_logic.h"
#include "chat/message_media.h"
#include "chat/voice_bubble.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/links.h"
#include "core/star_store.h"
#include "widgets/image_loader.h"
#include "widgets/message_kinds.h"

#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

using bubble_logic::MenuEntry;
using bubble_paint::Part;
using message_kinds::Content;

namespace {

// The cost limit of m_recent, in bytes, because each insert costs image.sizeInBytes(). That makes
// 24 × 1024 × 1024 = 25165824 bytes, and QCache evicts the least recently used pictures beyond it.
constexpr qint64 kRecentPictureBytes = 24 * 1024 * 1024;

// Keeps one source apart at each size and mode. For example, key "a.png" at 200x100 in mode 1
// gives "a.png@200x100/1".
QString cacheKeyOf(const ImageRequest &request)
{
    return request.key + QLatin1Char('@') + QString::number(request.size.width()) + QLatin1Char('x') +
           QString::number(request.size.height()) + QLatin1Char('/') + QString::number(int(request.mode));
}

/// The one-time voice dialog: the message held in memory, and "Close".
tk::DialogSpec onceVoiceDialog(const QByteArray &bytes)
{
    auto *voice = VoiceBubble::ofBytes(bytes);
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("One-time voice message"));
    spec.content = voice;
    spec.objectName = QStringLiteral("onceVoiceDialog");
    tk::DialogAction close;
    close.text = i18n::tr(QStringLiteral("Close"));
    close.objectName = QStringLiteral("onceVoiceClose");
    spec.actions << close;
    return spec;
}

} // namespace

// m_media is a child of this, and the controller is a child of view, so both go when the view is
// destroyed. The spinner is only configured here; it is started by a picture load or a one-time
// request.
BubbleController::BubbleController(QString me, bool group, QWidget *view)
    : QObject(view), m_me(std::move(me)), m_group(group), m_view(view), m_media(new MessageMedia(this))
{
    m_recent.setMaxCost(kRecentPictureBytes);
    connect(m_media, &MessageMedia::changed, this, &BubbleController::changed);
    connect(m_media, &MessageMedia::voiceFailed, this,
            [this] { say(QStringLiteral("Could not play the audio")); });
    // 60 ms ticks redraw spinning rows about 16 times a second; the angle itself comes from
    // m_clock in mediaOf().
    m_spinner.setInterval(60);
    connect(&m_spinner, &QTimer::timeout, this, &BubbleController::tick);
    m_clock.start();
    m_animations = new GifAnimations(this);
    // Any frame advance redraws every row in m_moving, not only the sticker whose frame changed.
    connect(m_animations, &GifAnimations::changed, this, [this] {
        for (const QString &id : std::as_const(m_moving))
            emit changed(id);
    });
    // The stickers move only while the conversation shows.
    if (view)
        view->installEventFilter(this);
}

// Show runs the animations only if some row moves now; Hide stops them. The event is still passed
// on, because the base result is returned.
bool BubbleController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_animations->setRunning(event->type() == QEvent::Show && !m_moving.isEmpty());
    return QObject::eventFilter(watched, event);
}

// When a frame exists, the row is marked moving, but the animations run only while the view is
// visible. Otherwise decoding starts at most once per key and size, guarded by asked(). The id
// joins m_moving before the frames arrive, so the changed() that follows reaches its row.
QImage BubbleController::movingFrame(const QString &id, const ImageRequest &request)
{
    const QImage frame = m_animations->frame(request.key, request.size);
    if (!frame.isNull()) {
        m_moving.insert(id);
        m_animations->setRunning(m_view && m_view->isVisible());
        return frame;
    }
    // Decoded from the bytes the still came from; without them the still stays. The row
    // is painted again when its frames arrive.
    if (!m_animations->asked(request.key, request.size))
        if (const auto body = ImageLoader::instance()->cachedBody(request.key)) {
            m_moving.insert(id);
            m_animations->decode(request.key, *body, request.size);
        }
    return {};
}

bool BubbleController::isMine(const QJsonObject &message) const
{
    return bubble_logic::isMine(message, m_me);
}

bubble_logic::BubbleLook BubbleController::lookOf(const QJsonObject &message) const
{
    return bubble_logic::bubbleLook(message, m_group, m_me);
}

void BubbleController::setRecords(ReadRecord read, WriteField write)
{
    m_read = std::move(read);
    m_write = std::move(write);
}

// An empty object from m_read, as for an id the screen does not hold, falls back to the message
// handed in.
QJsonObject BubbleController::current(const QJsonObject &message) const
{
    if (!m_read)
        return message;
    const QJsonObject held = m_read(message_kinds::idOf(message));
    return held.isEmpty() ? message : held;
}

// fieldWritten and changed are emitted even without m_write, so a screen without records still
// learns of the write and redraws.
void BubbleController::writeField(const QString &id, const QString &key, const QJsonValue &value)
{
    if (m_write)
        m_write(id, key, value);
    emit fieldWritten(id, key, value);
    emit changed(id);
}

// The text is translated here, so callers pass the English source; it shows for 4000 ms.
void BubbleController::say(const QString &english)
{
    // Results that arrive after the view left the screen are dropped without a message.
    if (m_view && m_view->isVisible())
        tk::showBottomMessage(m_view, i18n::tr(english), 4000);
}

// The spin fraction makes one turn per second; for example, 2345 ms elapsed gives 345 / 1000 =
// 0.345. The picture is chosen in order: a GIF frame, the loader's cache, m_recent, a failed load,
// and otherwise loading.
bubble_paint::MediaView BubbleController::mediaOf(const bubble_logic::BubbleLook &look,
                                                  const QJsonObject &message, qreal dpr)
{
    using Picture = bubble_paint::MediaView::Picture;
    bubble_paint::MediaView view;
    const QString id = message_kinds::idOf(message);
    view.spin = double(m_clock.elapsed() % 1000) / 1000.0;
    if (look.content == Content::Audio) {
        if (const auto *voice = m_media->voice(id)) {
            view.playing = voice->playing();
            view.position = voice->position();
            view.duration = voice->duration();
        }
    }
    view.onceBusy = look.content == Content::OneTime && m_media->isOnceBusy(id);

    const auto need = bubble_paint::pictureOf(look, message, dpr);
    if (need.kind == bubble_paint::PictureNeed::Kind::NotLoadable) {
        view.picture = Picture::Failed;
    } else if (need.kind == bubble_paint::PictureNeed::Kind::Load) {
        auto *loader = ImageLoader::instance();
        const QString key = cacheKeyOf(need.request);
        // Only stickers whose key ends in ".gif", in any case, animate, and only once the loader
        // is Ready, so their bytes are cached for decoding.
        const bool gif = look.content == Content::Sticker &&
                         need.request.key.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
        const QImage frame = gif && loader->state(need.request.key) == ImageLoader::State::Ready
                                 ? movingFrame(id, need.request)
                                 : QImage();
        if (!frame.isNull()) {
            view.picture = Picture::Ready;
            view.image = frame;
        } else if (const auto image = loader->cached(need.request)) {
            view.picture = Picture::Ready;
            view.image = *image;
        } else if (const QImage *recent = m_recent.object(key)) {
            view.picture = Picture::Ready;
            view.image = *recent;
        } else if (loader->state(need.request.key) == ImageLoader::State::Failed) {
            view.picture = Picture::Failed;
        } else {
            view.picture = Picture::Loading;
            // One load per id at a time. The callback removes the entry only if it still holds
            // this receiver, so a late answer from a dropped load leaves a newer load's entry in
            // place.
            if (!m_loading.contains(id)) {
                auto *receiver = new QObject(this);
                m_loading.insert(id, receiver);
                // load() may answer at once (cached, or failed before).
                loader->load(need.request, receiver, [this, id, key, receiver](const QImage &image) {
                    if (!image.isNull())
                        m_recent.insert(key, new QImage(image), image.sizeInBytes());
                    if (m_loading.value(id) == receiver)
                        m_loading.remove(id);
                    receiver->deleteLater();
                    emit changed(id);
                });
                // If load() answered at once, the callback already removed the id, and the spinner
                // is not started.
                if (m_loading.contains(id) && !m_spinner.isActive())
                    m_spinner.start();
            }
        }
    }
    return view;
}

// Rows no longer shown stop moving, and the animations stop when none is left. erase() returns the
// next iterator, so the loop advances without skipping an entry.
void BubbleController::keepLoading(const QSet<QString> &shownIds)
{
    m_moving.intersect(shownIds);
    if (m_moving.isEmpty())
        m_animations->setRunning(false);
    for (auto it = m_loading.begin(); it != m_loading.end();) {
        if (shownIds.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleting the receiver drops its load: a fetch nobody waits for is given up.
        ImageLoader::instance()->cancel(it.value());
        delete it.value();
        it = m_loading.erase(it);
    }
}

// The player is let go only when one exists and the record's content is no longer Audio.
void BubbleController::recordChanged(const QJsonObject &record)
{
    const QString id = message_kinds::idOf(record);
    if (m_media->voice(id) && message_kinds::contentOf(record) != Content::Audio)
        m_media->forget(id);
}

// Stops itself once nothing is loading and no one-time request runs. Otherwise it redraws each
// such row, iterating copies of the ids, so slots that change the sets during an emit do not
// disturb the loops.
void BubbleController::tick()
{
    if (m_loading.isEmpty() && !m_media->anyOnceBusy()) {
        m_spinner.stop();
        return;
    }
    const auto loading = m_loading.keys();
    for (const QString &id : loading)
        emit changed(id);
    const auto busy = m_media->onceBusyIds();
    for (const QString &id : busy)
        emit changed(id);
}

// The record is read again first, so a flag the screen set in place, such as onceOpened, counts.
// None and Bubble do nothing.
void BubbleController::tap(const QJsonObject &message, bubble_paint::Hit hit)
{
    const QJsonObject record = current(message);
    switch (hit.part) {
    case Part::Photo: openPhoto(record); break;
    case Part::Video: openVideo(record); break;
    case Part::Document: openDocument(record); break;
    case Part::Play: pressVoice(record); break;
    case Part::Slider: seekVoice(record, hit.fraction); break;
    case Part::Once: openOnce(record); break;
    case Part::Location: openLocation(record); break;
    case Part::None:
    case Part::Bubble: break;
    }
}

// The main part is tapped with fraction 0, as a keyboard press has no position.
void BubbleController::activate(const QJsonObject &message)
{
    const QJsonObject record = current(message);
    tap(record, {bubble_paint::mainPartOf(lookOf(record)), 0});
}

// Seeks only an existing player and never creates one, so keys do nothing before the first play.
void BubbleController::seekBy(const QJsonObject &message, qint64 deltaMs)
{
    if (auto *voice = m_media->voice(message_kinds::idOf(message)))
        voice->seek(voice->position() + deltaMs);
}

// A document payload gives the stored name and the display name. The download is named after the
// display name when there is one, and otherwise after the stored name. Nothing opens without a
// view or an open navigator.
void BubbleController::openPhoto(const QJsonObject &message)
{
    const auto look = lookOf(message);
    QString stored = look.payload;
    QString shownName;
    if (look.content == Content::Document) {
        const auto doc = message_kinds::parseDocument(look.payload);
        stored = doc.storedName;
        shownName = doc.displayName;
    }
    // A name that is not a stored name builds no address: the picture shows as not loadable.
    if (!message_kinds::isStoredName(stored) || !m_view || !tk::Navigator::isOpen(m_view))
        return;
    const QString file = api::uploadUrl(stored);
    const QString download = media_logic::downloadUrl(file, shownName.isEmpty() ? stored : shownName);
    if (auto *nav = tk::Navigator::of(m_view))
        nav->push(new ImageViewerPage(file, download));
}

// A name that is not a stored name and a refused open give the same message.
void BubbleController::openVideo(const QJsonObject &message)
{
    const QString stored = message_kinds::payloadOf(message_kinds::textOf(message));
    if (!message_kinds::isStoredName(stored) || !links::open(QUrl(api::uploadUrl(stored))))
        say(QStringLiteral("Could not open the video"));
}

void BubbleController::openDocument(const QJsonObject &message)
{
    const auto doc = message_kinds::parseDocument(message_kinds::payloadOf(message_kinds::textOf(message)));
    if (!message_kinds::isStoredName(doc.storedName) ||
        !links::open(QUrl(media_logic::downloadUrl(api::uploadUrl(doc.storedName), doc.displayName))))
        say(QStringLiteral("Could not open the file"));
}

// A name that is not a stored name yields an empty QUrl; voiceFor() creates or returns the player
// kept for this id.
void BubbleController::pressVoice(const QJsonObject &message)
{
    const QString stored = message_kinds::payloadOf(message_kinds::textOf(message));
    const QUrl source = message_kinds::isStoredName(stored) ? QUrl(api::uploadUrl(stored)) : QUrl();
    m_media->voiceFor(message_kinds::idOf(message), source)->press();
}

// For example, fraction 0.5 with a slider maximum of 60000 seeks to 30000.
void BubbleController::seekVoice(const QJsonObject &message, double fraction)
{
    if (auto *voice = m_media->voice(message_kinds::idOf(message)))
        voice->seek(static_cast<qint64>(fraction * media_logic::sliderMaximum(voice->duration())));
}

void BubbleController::openLocation(const QJsonObject &message)
{
    const auto point = location_widgets::parseLoc(message_kinds::payloadOf(message_kinds::textOf(message)));
    if (point && !links::open(location_widgets::mapsLink(*point)))
        say(QStringLiteral("Could not open the map"));
}

// The message is taken by value, because the coroutine frame keeps its own copy after the caller
// returns. Starred and the entries are computed before any await. After the menu, a dismissed
// choice or a destroyed controller ends here.
QCoro::Task<> BubbleController::openMenu(QJsonObject message, QPoint globalPos)
{
    const QJsonObject record = current(message);
    const bool mine = isMine(record);
    // StarStore answers at once: no await between the press and the menu.
    const bool starred = StarStore::isStarred(record.value(QLatin1String("id")));
    const auto entries =
        bubble_logic::menuEntries(record, mine, m_group, starred, bool(chat_routes::routes().saveSticker));
    if (entries.isEmpty() || !m_view || !m_view->isVisible())
        co_return;
    QList<tk::MenuItem> items;
    for (const MenuEntry entry : entries) {
        tk::MenuItem item;
        item.text = i18n::tr(bubble_logic::labelOf(entry));
        item.value = static_cast<int>(entry);
        item.objectName = bubble_logic::objectNameOf(entry);
        item.destructive = bubble_logic::isDestructive(entry);
        items << item;
    }
    auto self = tk::guard(this);
    const tk::Result chosen = co_await tk::showMenu(m_view, globalPos, items, i18n::tr(QStringLiteral("Message")));
    if (!self || !chosen)
        co_return;
    // The menu value is the entry's int, set when the items were built, and cast back here.
    const auto entry = static_cast<MenuEntry>(chosen->toInt());
    // The screen may have changed the message while the menu was open.
    const QJsonObject now = current(record);
    switch (entry) {
    case MenuEntry::Star:
        StarStore::add(now, m_group);
        say(QStringLiteral("Message starred"));
        break;
    case MenuEntry::Unstar:
        StarStore::remove(now.value(QLatin1String("id")));
        say(QStringLiteral("Star removed"));
        break;
    case MenuEntry::Copy:
        QGuiApplication::clipboard()->setText(message_kinds::textOf(now));
        say(QStringLiteral("Copied"));
        break;
    case MenuEntry::SaveSticker: co_await saveSticker(now); break;
    // Entries that map to a MsgAction go to the screen's handler, and only when one is set.
    default:
        if (const auto action = bubble_logic::actionOf(entry); action && m_onAction)
            m_onAction(now, *action);
        break;
    }
}

// The sink is read once at the start. Only an exact status of 200 counts as a download, and the
// guard is checked after each await.
QCoro::Task<> BubbleController::saveSticker(QJsonObject message)
{
    const chat_routes::StickerSink sink = chat_routes::routes().saveSticker;
    if (!sink)
        co_return;
    const QString text = message_kinds::textOf(message);
    const QString stored = message_kinds::payloadOf(text);
    // The download carries the session's token: its address is built only from a stored
    // name, never from whatever path a peer wrote into the message.
    if (!message_kinds::isStoredName(stored)) {
        say(QStringLiteral("Could not save the sticker"));
        co_return;
    }
    auto self = tk::guard(this);
    const QString address = api::uploadUrl(stored);
    const api::Result reply = co_await api::get(address);
    if (!self)
        co_return;
    if (!reply || reply->status != 200) {
        say(QStringLiteral("Could not save the sticker"));
        co_return;
    }
    const QString ext = media_logic::stickerExtension(text);
    const bool saved = co_await sink(reply->body, ext);
    if (!self)
        co_return;
    say(saved ? QStringLiteral("Sticker saved to your stickers")
              : QStringLiteral("Could not save the sticker"));
}

// The busy flag and the spinner make the bubble spin while the requests run. An early return on a
// destroyed controller leaves the flag set, but m_media is its child and goes with it.
QCoro::Task<> BubbleController::openOnce(QJsonObject message)
{
    const QString id = message_kinds::idOf(message);
    // The sender never opens it; an opened one or a running request does nothing.
    if (id.isEmpty() || m_media->isOnceBusy(id) || message_kinds::isOnceOpened(message) || isMine(message))
        co_return;
    auto self = tk::guard(this);
    m_media->setOnceBusy(id, true);
    if (!m_spinner.isActive())
        m_spinner.start();
    QJsonObject body;
    body.insert(QStringLiteral("id"), id);
    const QString path = QStringLiteral("/message/open_once");
    const api::Result result = co_await api::postJson(path, body);
    if (!self)
        co_return;
    // With no result, onceOutcome() gets no status and an empty body.
    const auto outcome = media_logic::onceOutcome(result ? std::optional<int>(result->status) : std::nullopt,
                                                  result ? result->body : QByteArray());
    if (outcome.markOpened)
        writeField(id, QStringLiteral("onceOpened"), 1);
    QByteArray bytes;
    // "img" and "aud" are fetched once into bytes. If that fetch fails, bytes stay empty, and the
    // audio case reports that it could not play.
    const bool inApp = outcome.kind == QLatin1String("img") || outcome.kind == QLatin1String("aud");
    if (outcome.error.isEmpty() && inApp) {
        // One request for the media: it stays in memory and is shown or played from there
        // (the one-time address answers only a few requests).
        const api::Result file = co_await api::get(outcome.url);
        if (!self)
            co_return;
        if (file.ok())
            bytes = file->body;
    }
    // The busy flag is cleared before the visibility check, so a hidden view still stops spinning.
    m_media->setOnceBusy(id, false);
    if (!m_view || !m_view->isVisible())
        co_return;
    if (!outcome.error.isEmpty()) {
        say(outcome.error);
        co_return;
    }
    // The full address is used only by kinds other than "img" and "aud", which are opened outside
    // the application.
    const QString address = api::url(outcome.url);
    co_await showOnce(outcome.kind, address, bytes);
}

// The parameters are taken by value, so they live in the coroutine frame across the dialog's
// await. An image is pushed only while the navigator is open.
QCoro::Task<> BubbleController::showOnce(QString kind, QString address, QByteArray bytes)
{
    if (!m_view)
        co_return;
    if (kind == QLatin1String("img")) {
        if (tk::Navigator::isOpen(m_view)) {
            if (auto *nav = tk::Navigator::of(m_view))
                nav->push(ImageViewerPage::ofBytes(bytes));
        }
        co_return;
    }
    if (kind == QLatin1String("aud")) {
        if (bytes.isEmpty()) {
            say(QStringLiteral("Could not play the audio"));
            co_return;
        }
        // The dialog owns the voice view: closing it stops the player and removes the file.
        const tk::DialogSpec spec = onceVoiceDialog(bytes);
        co_await tk::showDialog(m_view, spec);
        co_return;
    }
    // Anything else (a video) opens outside the application; a refusal is not reported.
    links::open(QUrl(address));
}

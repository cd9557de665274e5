/*
 * Runs the full-screen status viewer. A QVariantAnimation from 0 to 1 over g_itemMs is each post's
 * clock: its value repaints the StatusSegments bar and its end calls next(). showItem() restarts
 * the clock for m_items[m_index], hands the post to StatusStage, reports it seen for another
 * user's posts and refreshes the header and buttons. updateClock() decides whether the clock runs
 * from m_ended, video posts, the m_paused bitmask and the navigator's top page. Likes and replies
 * go to the owner as socket chat messages; the user's own posts offer a viewers sheet instead.
 */
#include "status/status_viewer.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/links.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "status/status_api.h"
#include "status/status_logic.h"
#include "status/status_routes.h"
#include "status/status_stage.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The constructor copies this into each new clock, so setItemDurationForTesting affects only
// viewers built after the call.
int g_itemMs = status_logic::kItemMs;

constexpr int kEdge = 8;
// Shared style for the white icon buttons: transparent and round, with a light hover fill and a
// white focus ring so keyboard focus shows on the black page.
const char *const kLightButton = "QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; }"
                                 "QToolButton:hover { background: rgba(255,255,255,40); }"
                                 "QToolButton:focus { border: 2px solid white; }";

// Builds a white 24 px icon button in that style that takes focus by both tab and click.
QToolButton *iconButton(const QString &icon, const QString &objectName, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(tk::icon(icon, QColor(Qt::white)));
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setStyleSheet(QString::fromLatin1(kLightButton));
    return b;
}

} // namespace

/// One segment per post: full before the shown one, empty after it, the shown one at
/// its progress (a video's full).
class StatusSegments : public QWidget {
public:
    using QWidget::QWidget;
    // Called from redraw() on every clock tick and post change; stores the state and schedules a
    // repaint.
    void set(int count, int index, double progress)
    {
        m_count = count;
        m_index = index;
        m_progress = progress;
        update();
    }
    QSize sizeHint() const override { return {100, 3}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // With no posts nothing is drawn, which also keeps the width division below from dividing
        // by zero.
        if (m_count <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal gap = 4;
        // Equal widths after the 4 px gaps: three posts on a 100 px bar get (100 - 8) / 3 ≈ 30.67
        // each.
        const qreal w = (width() - gap * (m_count - 1)) / m_count;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < m_count; ++i) {
            // Right-to-left counts from the right edge, so in that example segment 0 starts at 100
            // - 30.67 ≈ 69.33.
            const qreal x = rtl ? width() - (i + 1) * w - i * gap : i * (w + gap);
            const QRectF track(x, 0, w, height());
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 90));
            p.drawRoundedRect(track, 1.5, 1.5);
            // Posts before the shown one are full and those after it empty. Only the shown one
            // takes the live progress.
            const double fill = i < m_index ? 1.0 : i > m_index ? 0.0 : m_progress;
            if (fill <= 0)
                continue;
            QRectF done = track;
            done.setWidth(w * fill);
            // In right-to-left the filled part grows from the segment's right edge.
            if (rtl)
                done.moveRight(track.right());
            p.setBrush(Qt::white);
            p.drawRoundedRect(done, 1.5, 1.5);
        }
    }

private:
    int m_count = 0;
    int m_index = 0;
    double m_progress = 0;
};

void StatusViewer::setItemDurationForTesting(int ms)
{
    // Zero or a negative value restores the default duration.
    g_itemMs = ms > 0 ? ms : status_logic::kItemMs;
}

StatusViewer::StatusViewer(QList<QJsonObject> items, QString name, std::optional<QString> photo, bool mine,
                           QString phone, bool openContact, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_name(std::move(name)), m_photo(std::move(photo)), m_mine(mine),
      m_phone(mine ? QString() : std::move(phone)), m_openContact(openContact)
{
    setObjectName(QStringLiteral("statusViewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAccessibleName(i18n::tr(QStringLiteral("Status")));
    // Arrows step and Escape closes from anywhere on the page; the reply field keeps its
    // own arrows (a line edit takes them before a shortcut).
    const auto key = [this](QKeySequence sequence, auto action) {
        auto *shortcut = new QShortcut(sequence, this, action);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    };
    key(QKeySequence(Qt::Key_Escape), [this] { closeSelf(); });
    // The arrows swap in right-to-left so that the arrow pointing the way the segments advance
    // always goes forward.
    key(QKeySequence(Qt::Key_Left), [this] { layoutDirection() == Qt::RightToLeft ? next() : prev(); });
    key(QKeySequence(Qt::Key_Right), [this] { layoutDirection() == Qt::RightToLeft ? prev() : next(); });

    m_index = status_logic::startIndex(m_items, m_mine);

    m_clock = new QVariantAnimation(this);
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setDuration(g_itemMs);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this] { redraw(); });
    // The clock running out advances; on the last post next() closes the viewer.
    connect(m_clock, &QAbstractAnimation::finished, this, [this] { next(); });

    m_stage = new StatusStage(this);
    // A held press sets its own pause bit, so releasing it does not undo other reasons for
    // pausing.
    m_stage->onPress = [this] { setPaused(Press, true); };
    m_stage->onRelease = [this] { setPaused(Press, false); };
    m_stage->onTap = [this](bool left) { left ? prev() : next(); };
    m_stage->onPlay = [this] { openVideo(); };

    buildHeader();
    buildBottom();
    // The keyboard starts on the back button, not in the reply field (which would pause).
    tk::setFirstFocus(m_back);
    // With no posts, m_ended makes next, prev and updateClock do nothing. The close is queued so
    // it runs after the constructor returns, once the caller can have shown the page.
    if (m_items.isEmpty()) {
        m_ended = true;
        QMetaObject::invokeMethod(this, [this] { closeSelf(); }, Qt::QueuedConnection);
        return;
    }
    // Only reached with posts, since current() uses at() and needs a valid index.
    showItem();
}

StatusViewer::~StatusViewer() = default;

void StatusViewer::buildHeader()
{
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("viewerTop"));
    m_top->setAttribute(Qt::WA_TranslucentBackground);
    auto *col = new QVBoxLayout(m_top);
    col->setContentsMargins(kEdge, kEdge, kEdge, 0);
    col->setSpacing(8);
    m_segments = new StatusSegments(m_top);
    m_segments->setObjectName(QStringLiteral("statusSegments"));
    m_segments->setFixedHeight(3);
    col->addWidget(m_segments);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_back = iconButton(QStringLiteral("back"), QStringLiteral("viewerBack"), m_top);
    // The back arrow flips in right-to-left so it points toward the page's leading edge.
    if (layoutDirection() == Qt::RightToLeft)
        m_back->setIcon(tk::icon(QStringLiteral("forward"), QColor(Qt::white)));
    onLanguageChange(m_back, [this] { tk::setTip(m_back, i18n::tr(QStringLiteral("Back"))); });
    connect(m_back, &QToolButton::clicked, this, [this] { closeSelf(); });
    row->addWidget(m_back);

    // The header opens the contact only for another user's posts with a phone, and only when the
    // opener allowed it. Otherwise it takes no focus, shows the plain cursor and gets no click
    // handler.
    const bool tappable = !m_mine && !m_phone.isEmpty() && m_openContact;
    auto *link = new QPushButton(m_top);
    m_headerLink = link;
    link->setObjectName(QStringLiteral("viewerHeader"));
    link->setFlat(true);
    link->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; outline: none; border: none; border-radius: 8px; }"
        "QPushButton:focus { border: 2px solid white; }"));
    link->setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    link->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    link->setAccessibleName(m_mine ? i18n::tr(QStringLiteral("My status")) : m_name);
    auto *inner = new QHBoxLayout(link);
    inner->setContentsMargins(4, 2, 8, 2);
    inner->setSpacing(10);
    m_avatar = new UserAvatar(m_photo, m_name, 18, {}, link);
    // The avatar and texts let mouse events through, so a click anywhere on the header reaches the
    // link button.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = new Text(m_mine ? QStringLiteral("My status") : m_name, link);
    m_title->setObjectName(QStringLiteral("viewerName"));
    m_title->setStyleSheet(QStringLiteral("color: white; font-weight: 600; font-size: 15px;"));
    m_title->setMaxLines(1);
    m_time = new Text(QString(), link);
    m_time->setObjectName(QStringLiteral("viewerTime"));
    m_time->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 12px;"));
    for (QWidget *w : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_time)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(w);
    }
    inner->addLayout(texts, 1);
    link->setMinimumHeight(44);
    if (tappable)
        connect(link, &QPushButton::clicked, this, [this] { openContact(); });
    row->addWidget(link, 1);
    col->addLayout(row);
}

void StatusViewer::buildBottom()
{
    // The user's own posts get only the viewers count button, placed by resizeEvent; there is no
    // reply bar.
    if (m_mine) {
        m_views = new QToolButton(this);
        m_views->setObjectName(QStringLiteral("viewersButton"));
        m_views->setIcon(tk::icon(QStringLiteral("visibility"), QColor(Qt::white)));
        m_views->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_views->setCursor(Qt::PointingHandCursor);
        m_views->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,110); border: none;"
                                              " border-radius: 18px; padding: 6px 14px; font-size: 15px; }"
                                              "QToolButton:focus { border: 2px solid white; }"));
        connect(m_views, &QToolButton::clicked, this, [this] { showViewers(); });
        return;
    }
    // Another user's posts without a phone get no reply bar, so m_reply, m_send and m_like stay
    // null; redraw() and resizeEvent() check for that.
    if (m_phone.isEmpty())
        return;
    m_replyBar = new QWidget(this);
    m_replyBar->setObjectName(QStringLiteral("replyBar"));
    m_replyBar->setAutoFillBackground(true);
    QPalette pal = m_replyBar->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 150));
    m_replyBar->setPalette(pal);
    auto *row = new QHBoxLayout(m_replyBar);
    row->setContentsMargins(12, 8, 8, 8);
    m_reply = new QLineEdit(m_replyBar);
    m_reply->setObjectName(QStringLiteral("replyField"));
    m_reply->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,30); border: 1px solid "
                                          "rgba(255,255,255,60); border-radius: 20px; padding: 8px 14px; font-size: 15px; }"
                                          "QLineEdit:focus { border: 2px solid white; }"));
    onLanguageChange(m_reply, [this] {
        m_reply->setPlaceholderText(i18n::tr(QStringLiteral("Reply to status...")));
        m_reply->setAccessibleName(i18n::tr(QStringLiteral("Reply to status...")));
    });
    QPalette fieldPal = m_reply->palette();
    fieldPal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 160));
    m_reply->setPalette(fieldPal);
    // The event filter watches this field's focus to pause the clock while the user types.
    m_reply->installEventFilter(this);
    connect(m_reply, &QLineEdit::returnPressed, this, [this] { sendReply(); });
    row->addWidget(m_reply, 1);
    m_send = iconButton(QStringLiteral("send"), QStringLiteral("sendReply"), m_replyBar);
    onLanguageChange(m_send, [this] { tk::setTip(m_send, i18n::tr(QStringLiteral("Send reply"))); });
    connect(m_send, &QToolButton::clicked, this, [this] { sendReply(); });
    row->addWidget(m_send);
    m_like = iconButton(QStringLiteral("favorite"), QStringLiteral("likeStatus"), m_replyBar);
    onLanguageChange(m_like, [this] { tk::setTip(m_like, i18n::tr(QStringLiteral("Like"))); });
    connect(m_like, &QToolButton::clicked, this, [this] { like(); });
    row->addWidget(m_like);
}

double StatusViewer::progress() const
{
    // A video reports full progress, so its segment shows full while the clock stays stopped for
    // it.
    if (!m_items.isEmpty() && status_logic::isVideo(current()))
        return 1.0;
    return m_clock->currentValue().toDouble();
}

bool StatusViewer::clockRunning() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

QString StatusViewer::currentId() const
{
    return json_body::idText(current().value(QStringLiteral("id")));
}

void StatusViewer::showItem()
{
    m_clock->stop();
    // Rewinding to 0 makes progress() read 0 even while the clock stays stopped, as it does when
    // paused or on a video.
    m_clock->setCurrentTime(0);
    m_stage->setItem(current());
    // Another user's post is reported seen every time it is shown, including when the user steps
    // back to it.
    if (!m_mine)
        status_api::markSeen(currentId());
    m_time->setData(status_logic::ago(current().value(QStringLiteral("time"))));
    redraw();
    updateClock();
}

void StatusViewer::redraw()
{
    if (m_items.isEmpty())
        return;
    m_segments->set(int(m_items.size()), m_index, progress());
    if (m_like) {
        // The like icon follows the per-post m_liked set: filled red once the current post's id is
        // in it.
        const bool liked = m_liked.contains(currentId());
        m_like->setIcon(liked ? tk::icon(QStringLiteral("favorite_filled"), QColor(0xFFE53935))
                              : tk::icon(QStringLiteral("favorite"), QColor(Qt::white)));
    }
    if (m_views) {
        const QJsonValue views = current().value(QStringLiteral("views"));
        const QString count = json_body::asText(views);
        // A missing or empty views value shows as 0.
        m_views->setText(count.isEmpty() ? QStringLiteral("0") : count);
        m_views->setAccessibleName(i18n::tr(QStringLiteral("Viewed by ") + m_views->text()));
        m_views->adjustSize();
        // Reruns the layout so the button stays centred after its text changed width; resizeEvent
        // ignores its argument.
        resizeEvent(nullptr);
    }
}

void StatusViewer::next()
{
    if (m_ended)
        return;
    // With three posts, index 2 is the last, so the viewer closes instead of stepping on.
    if (m_index < m_items.size() - 1) {
        ++m_index;
        showItem();
    } else {
        closeSelf();
    }
}

void StatusViewer::prev()
{
    if (m_ended)
        return;
    // On the first post, prev() restarts that post from the beginning.
    if (m_index > 0)
        --m_index;
    showItem();
}

void StatusViewer::setPaused(Pause why, bool on)
{
    // A bitmask of reasons: Focus and Sheet give 5, and clearing Focus leaves 4, so the clock
    // stays paused until the sheet also ends.
    m_paused = on ? (m_paused | why) : (m_paused & ~why);
    updateClock();
}

void StatusViewer::updateClock()
{
    tk::Navigator *nav = tk::Navigator::of(this);
    // The navigator is null until the viewer is placed in one, so the clock cannot run before
    // then.
    const bool run = !m_ended && !m_items.isEmpty() && !status_logic::isVideo(current()) && m_paused == 0 && nav &&
                     nav->isTop(this);
    const auto state = m_clock->state();
    // Resume keeps the post's position after a pause. Start runs from 0 after showItem stopped the
    // clock. Pausing keeps the progress for later.
    if (run && state == QAbstractAnimation::Paused)
        m_clock->resume();
    else if (run && state == QAbstractAnimation::Stopped)
        m_clock->start();
    else if (!run && state == QAbstractAnimation::Running)
        m_clock->pause();
}

void StatusViewer::closeSelf()
{
    // m_ended is set first so that later keys, taps and clock updates do nothing.
    m_ended = true;
    m_clock->stop();
    // Only this page goes: a page pushed over the viewer (the contact screen) stays.
    if (tk::Navigator *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->close(this);
}

void StatusViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tk::Navigator *nav = tk::Navigator::of(this);
    // Connects once per navigator; without this, each showing would add another topChanged
    // connection. m_watched is a QPointer, so a destroyed navigator reads as null and a new one is
    // connected.
    if (nav && nav != m_watched) {
        // The clock follows whether this page is on top.
        m_watched = nav;
        connect(nav, &tk::Navigator::topChanged, this, [this] { updateClock(); });
    }
    updateClock();
}

void StatusViewer::resizeEvent(QResizeEvent *)
{
    // The stage fills the whole viewer; the header and bottom controls are laid over it.
    m_stage->setGeometry(rect());
    const int topHeight = m_top->sizeHint().height();
    m_top->setGeometry(0, 0, width(), topHeight);
    int inset = 0;
    if (m_replyBar) {
        const int h = m_replyBar->sizeHint().height();
        m_replyBar->setGeometry(0, height() - h, width(), h);
        inset = h;
    }
    if (m_views) {
        const QSize s = m_views->sizeHint();
        m_views->setGeometry((width() - s.width()) / 2, height() - kEdge - s.height(), s.width(), s.height());
        // The views button's inset adds its height and one edge above and below: a 36 px button
        // gives 52.
        inset = s.height() + 2 * kEdge;
    }
    m_stage->setBottomInset(inset);
}

bool StatusViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Focus entering or leaving the reply field toggles the Focus pause; the event itself still
    // passes on.
    if (watched == m_reply) {
        if (event->type() == QEvent::FocusIn)
            setPaused(Focus, true);
        else if (event->type() == QEvent::FocusOut)
            setPaused(Focus, false);
    }
    return QWidget::eventFilter(watched, event);
}

bool StatusViewer::sendToOwner(const QString &text)
{
    if (m_phone.isEmpty())
        return false;
    // The sender is the user's own phone from fresh prefs; without it nothing is sent.
    const QString own = prefs::freshPrefs().getString(Store::k(QStringLiteral("phone"))).value_or(QString());
    SocketService *socket = SocketService::instance();
    // Nothing queues a message for later: one that no connected socket took is lost, so
    // the user hears about it and keeps what they typed.
    if (own.isEmpty() || !socket->canSend() || !socket->sendMessage(own, m_phone, text)) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not send")));
        return false;
    }
    return true;
}

void StatusViewer::like()
{
    const QString id = currentId();
    // Each post can be liked once per viewer; a repeat tap does nothing.
    if (m_liked.contains(id))
        return;
    // The id is recorded before sending, so a second like cannot start meanwhile. It is removed
    // again on failure so the user can retry.
    m_liked.insert(id);
    if (!sendToOwner(status_logic::likeText(status_logic::previewOf(current())))) {
        m_liked.remove(id);
        return;
    }
    redraw();
    tk::showBottomMessage(this, i18n::tr(QStringLiteral("Liked")));
}

void StatusViewer::sendReply()
{
    // Whitespace-only input is ignored; the trimmed text is what gets sent.
    const QString t = m_reply->text().trimmed();
    if (t.isEmpty())
        return;
    if (!sendToOwner(status_logic::replyText(status_logic::previewOf(current()), t)))
        return;
    // After success, focus moves from the field to the viewer, which clears the Focus pause and
    // lets the clock run again.
    m_reply->clear();
    m_reply->clearFocus();
    setFocus();
    tk::showBottomMessage(this, i18n::tr(QStringLiteral("Reply sent")));
}

void StatusViewer::openVideo()
{
    // The post's content is taken as an upload path and opened outside the app.
    const QString url = api::uploadUrl(json_body::asText(current().value(QStringLiteral("content"))));
    if (!links::open(QUrl(url)))
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not open the video")));
}

QCoro::Task<> StatusViewer::openContact()
{
    // The guard is checked after every await, since the viewer may be destroyed while it waits.
    auto self = tk::guard(this);
    const status_routes::ContactRoute route = status_routes::routes().openContact;
    // The contact route may be unset, and the header never offers it for the user's own posts or
    // without a phone.
    if (!route || m_mine || m_phone.isEmpty() || !m_openContact)
        co_return;
    setPaused(Contact, true);
    // The clock stays paused until the contact route's task finishes.
    co_await route(this, m_phone, m_name);
    if (!self)
        co_return;
    setPaused(Contact, false);
}

QCoro::Task<> StatusViewer::showViewers()
{
    auto self = tk::guard(this);
    // Pausing before the fetch keeps the clock from ending the post while the viewers list loads.
    setPaused(Sheet, true);
    const QJsonArray list = co_await status_api::viewers(currentId());
    if (!self)
        co_return;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("viewersSheet"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(10);
    // The count is the number of entries the server returned for the current post.
    auto *title = new Text(QStringLiteral("Viewed by ") + QString::number(list.size()), content);
    title->setObjectName(QStringLiteral("viewersTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    col->addWidget(title);
    for (const QJsonValue &v : list) {
        const QJsonObject view = v.toObject();
        const QString name = json_body::asText(view.value(QStringLiteral("name")));
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // Viewers carry no photo here, so each avatar is built from the name alone.
        row->addWidget(new UserAvatar(std::nullopt, name, 18, {}, content));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *nameText = new Text(name, content);
        nameText->setMaxLines(1);
        texts->addWidget(nameText);
        auto *when = new Text(status_logic::ago(view.value(QStringLiteral("time"))), content);
        tk::setRole(when, "caption");
        texts->addWidget(when);
        row->addLayout(texts, 1);
        col->addLayout(row);
    }
    tk::SheetSpec spec;
    spec.content = content;
    spec.objectName = QStringLiteral("viewersSheet");
    spec.accessibleName = i18n::tr(QStringLiteral("Viewed by ") + QString::number(list.size()));
    // The sheet is awaited until it closes; only then is the Sheet pause cleared, and only if the
    // viewer still exists.
    co_await tk::showSheet(this, spec);
    if (!self)
        co_return;
    setPaused(Sheet, false);
}

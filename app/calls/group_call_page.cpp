/*
 * Shows the group call service's state: on each change signal and each language change, refresh
 * builds a View and the page logic turns it into the status line, the controls and which tiles
 * show video. Tiles live in a TileGrid keyed by phone, with the user's own under an empty key, so
 * a refresh updates tiles in place and deletes only those of members who left. The grid places
 * them by rectangles from tileRects, mirrored for right-to-left. Each GroupTile stacks a video
 * view, an avatar face with its caption, and a name box with a muted mark, and keeps its
 * accessible name in step with what shows. The buttons call the service's mic, camera, flip and
 * leave operations.
 */
#include "calls/group_call_page.h"

#include "calls/call_controls.h"
#include "calls/group_call_page_logic.h"
#include "calls/group_call_service.h"
#include "calls/round_button.h"
#include "core/i18n.h"
#include "toolkit/icons.h"
#include "toolkit/video_view.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

using call_page::Action;
namespace logic = group_call_page;

namespace {

constexpr RoundButton::Size kButton{.radius = 28, .icon = 26};
constexpr int kAvatarRadius = 32;
constexpr int kTileRadius = 12;
constexpr int kLabelInset = 8;
constexpr int kMutedMark = 14;

/// The dark translucent box behind a tile's name.
class LabelBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace

/// Places the tiles by the page's own arithmetic (no aspect-ratio layout), mirrored for a
/// right-to-left language. Tiles are kept by key across rebuilds, so a video keeps its view.
class TileGrid : public QWidget {
public:
    explicit TileGrid(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    GroupTile *tile(const QString &key, bool own)
    {
        // operator[] inserts an empty slot for a new key; it is filled here once, and later calls
        // return the same tile.
        GroupTile *&slot = m_byKey[key];
        if (!slot) {
            slot = new GroupTile(own, this);
            slot->setObjectName(own ? QStringLiteral("gcall:tile:self") : QStringLiteral("gcall:tile:") + key);
            // A child created after its parent is shown stays hidden unless shown explicitly.
            slot->QWidget::show();
        }
        return slot;
    }

    /// Keeps the tiles of keys, in that order; the others go.
    void setOrder(const QStringList &keys)
    {
        // erase returns the next iterator, so removing while walking skips no key.
        for (auto it = m_byKey.begin(); it != m_byKey.end();) {
            if (!keys.contains(it.key())) {
                it.value()->deleteLater();
                it = m_byKey.erase(it);
            } else {
                ++it;
            }
        }
        m_order.clear();
        // refresh makes each key's tile through tile() before calling this.
        for (const QString &key : keys)
            m_order.append(m_byKey.value(key));
        place();
    }

    const QList<GroupTile *> &ordered() const { return m_order; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            place();
    }

private:
    void place()
    {
        // When tileRects gives fewer rectangles than tiles, the extra tiles keep their old
        // geometry.
        const QList<QRect> rects = logic::tileRects(int(m_order.size()), size());
        // visualRect mirrors each rectangle within the grid for a right-to-left layout.
        for (qsizetype i = 0; i < m_order.size() && i < rects.size(); ++i)
            m_order.at(i)->setGeometry(QStyle::visualRect(layoutDirection(), rect(), rects.at(i)));
    }

    QHash<QString, GroupTile *> m_byKey;
    QList<GroupTile *> m_order;
};

// --- GroupTile ----------------------------------------------------------------------------

GroupTile::GroupTile(bool own, QWidget *parent) : QWidget(parent), m_own(own)
{
    // Hidden until setContent gives it a renderer.
    m_video = new tk::VideoView(nullptr, this, tk::VideoFit::Cover, own);
    m_video->setCornerRadius(kTileRadius);
    m_video->hide();

    m_face = new QWidget(this);
    auto *face = new QVBoxLayout(m_face);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(8);
    m_avatar = new UserAvatar(std::nullopt, QString(), kAvatarRadius);
    face->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_caption = CallScreen::whiteText(m_face, 13, false, 200, 1);
    m_caption->setObjectName(QStringLiteral("gcall:caption"));
    face->addWidget(m_caption);

    // A member whose camera is off sends black frames: their face shows over them.
    connect(m_video, &tk::VideoView::showsPictureChanged, this, [this](bool shows) {
        // The face shows when there is no video, or the video shows no picture.
        m_face->setVisible(m_video->isHidden() || !shows);
        describe();
    });

    m_labelBox = new LabelBox(this);
    auto *row = new QHBoxLayout(m_labelBox);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    m_label = CallScreen::whiteText(m_labelBox, 12, false, 255, 1);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_label->setObjectName(QStringLiteral("gcall:label"));
    row->addWidget(m_label, 1);
    m_muted = new QLabel(m_labelBox);
    m_muted->setObjectName(QStringLiteral("gcall:muted"));
    // Drawn at the screen's pixel ratio so the 14-pixel mark stays sharp.
    m_muted->setPixmap(tk::iconPixmap(QStringLiteral("mic_off"), Qt::white, kMutedMark, devicePixelRatioF()));
    m_muted->setFixedSize(kMutedMark, kMutedMark);
    m_muted->hide();
    row->addWidget(m_muted);
}

void GroupTile::setContent(const QString &name, palvo::rtc::VideoRenderer *video, const QString &caption, bool muted)
{
    // Only a different renderer is set, so the many refreshes do not reset a running view.
    if (m_video->renderer() != video)
        m_video->setRenderer(video);
    m_video->setVisible(video != nullptr);
    m_face->setVisible(video == nullptr || !m_video->showsPicture());
    m_avatar->setName(i18n::tr(name));
    m_caption->setData(caption);
    m_caption->setVisible(!caption.isEmpty());
    m_label->setData(name);
    m_muted->setVisible(muted);
    describe();
    // Placed again because the face's size hint changes with its caption.
    place();
}

void GroupTile::describe()
{
    QString described = i18n::tr(m_label->data());
    // isHidden rather than isVisible, so the text is right even before the tile itself shows.
    if (!m_muted->isHidden())
        described += QStringLiteral(", ") + i18n::tr(QStringLiteral("Muted"));
    // The caption is said while it shows: with the face, also over a camera that is off.
    if (!m_caption->data().isEmpty() && showsFace())
        described += QStringLiteral(", ") + i18n::tr(m_caption->data());
    setAccessibleName(described);
}

bool GroupTile::showsVideo() const
{
    return !m_video->isHidden();
}

bool GroupTile::showsFace() const
{
    return !m_face->isHidden();
}

QString GroupTile::label() const
{
    return m_label->shownText();
}

QString GroupTile::caption() const
{
    return m_caption->isHidden() ? QString() : m_caption->shownText();
}

bool GroupTile::showsMutedMark() const
{
    return !m_muted->isHidden();
}

void GroupTile::place()
{
    m_video->setGeometry(rect());
    const QSize face = m_face->sizeHint();
    // At least the face's hint, grown to the tile less both insets, never wider than the tile.
    // Width 300, hint 120: max(120, 284) = 284, x = 8. Width 100: max(120, 84) = 120, capped to
    // 100, x = 0.
    const int faceWidth = qMin(width(), qMax(face.width(), width() - 2 * kLabelInset));
    m_face->setGeometry((width() - faceWidth) / 2, (height() - face.height()) / 2, faceWidth, face.height());
    const int boxHeight = m_labelBox->sizeHint().height();
    m_labelBox->setGeometry(kLabelInset, height() - kLabelInset - boxHeight, qMax(0, width() - 2 * kLabelInset),
                            boxHeight);
    // The video view was created first, so the name box is raised to stay above it.
    m_labelBox->raise();
}

void GroupTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void GroupTile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Rebuilds the accessible name in the new language.
    if (event->type() == QEvent::LanguageChange)
        describe();
}

void GroupTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(logic::kTile);
    p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
}

// --- GroupCallPage ------------------------------------------------------------------------

GroupCallPage::GroupCallPage(GroupCallService *service, QWidget *parent)
    : CallScreen(parent), m_service(service ? service : GroupCallService::instance())
{
    setObjectName(QStringLiteral("groupCallPage"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(12);
    m_name = whiteText(this, 20, true, 255, 1);
    m_name->setObjectName(QStringLiteral("gcall:name"));
    column->addWidget(m_name);
    column->addSpacing(4);
    m_status = whiteText(this, 15, false, 200, 1);
    m_status->setObjectName(QStringLiteral("gcall:status"));
    column->addWidget(m_status);
    m_grid = new TileGrid(this);
    m_grid->setObjectName(QStringLiteral("gcall:tiles"));
    column->addWidget(m_grid, 1);
    CallControls *row = makeControls(kButton, QStringLiteral("gcall:"));
    row->setObjectName(QStringLiteral("gcall:controls"));
    connect(row, &CallControls::triggered, this, &GroupCallPage::run);
    column->addWidget(row);
    column->addSpacing(24);

    connect(m_service, &GroupCallService::changed, this, &GroupCallPage::refresh);
    connect(AppLang::instance(), &AppLang::languageChanged, this, &GroupCallPage::refresh);
    refresh();
}

QString GroupCallPage::statusText() const
{
    return m_status->shownText();
}

QList<GroupTile *> GroupCallPage::tiles() const
{
    return m_grid->ordered();
}

QList<QRect> GroupCallPage::tileGeometries() const
{
    QList<QRect> out;
    for (GroupTile *tile : m_grid->ordered())
        out.append(QRect(tile->mapTo(this, QPoint(0, 0)), tile->size()));
    return out;
}

void GroupCallPage::refresh()
{
    if (!m_service)
        return;
    const GroupCallService &s = *m_service;
    logic::View view;
    view.phase = s.phase();
    view.joined = s.joined();
    view.members = int(s.peers().size());
    view.seconds = s.seconds();
    view.endReason = s.endReason();
    view.video = s.video();
    view.micOn = s.micOn();
    view.camOn = s.camOn();
    view.hasCamera = s.hasCamera();

    m_name->setData(s.groupName());
    m_status->setData(logic::statusLine(view));
    setAccessibleName(i18n::tr(s.groupName()));

    // The own tile's key is the empty string and comes first, so it always leads the grid.
    QStringList keys{QString()};
    GroupTile *own = m_grid->tile(QString(), true);
    own->setContent(QStringLiteral("You"),
                    logic::showsOwnVideo(view, s.localRendererReady()) ? s.localRenderer() : nullptr, QString(),
                    !s.micOn());
    for (GroupPeer *peer : s.peers()) {
        keys.append(peer->phone);
        // A member's video needs a renderer besides what the logic decides.
        const bool video =
            logic::showsMemberVideo(s.video(), peer->rendererReady, peer->hasVideo, peer->closed) && peer->renderer;
        m_grid->tile(peer->phone, false)
            ->setContent(peer->name, video ? peer->renderer.data() : nullptr,
                         logic::memberCaption(peer->connected, s.video()), false);
    }
    // After every tile is made: members no longer listed lose theirs.
    m_grid->setOrder(keys);
    controls()->setControls(logic::controls(view));
    update();

    // The page removes itself once the service is idle.
    if (view.phase == GroupCallPhase::idle)
        closeWhenIdle();
}

void GroupCallPage::run(Action action)
{
    if (!m_service)
        return;
    switch (action) {
    case Action::Mic: m_service->toggleMic(); break;
    case Action::Camera: m_service->toggleCam(); break;
    case Action::Flip: m_service->switchCamera(); break;
    case Action::Leave:
    case Action::End: m_service->leave(); break;
    // A group call page has no ringing step, so these do nothing.
    case Action::Decline:
    case Action::Accept: break;
    }
}

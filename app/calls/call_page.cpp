/*
 * Builds the one-to-one call page from stacked layers. A full-size remote video sits below
 * everything, a column of brand, top bar, centre avatar block and control row sits over it, and a
 * corner local preview sits above all. refresh copies the service's state into a call_page::View
 * whenever the service or the remote picture changes. The pure call_page functions then choose the
 * status text, which layers show and which buttons appear. Button presses come back through run,
 * which calls the matching service operation.
 */
#include "calls/call_page.h"

#include "calls/call_controls.h"
#include "calls/call_service.h"
#include "calls/round_button.h"
#include "core/i18n.h"
#include "palvo/palvo_assets.h"
#include "toolkit/video_view.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using call_page::Action;
using call_page::Control;
using call_page::Look;

namespace {

constexpr RoundButton::Size kButton{.radius = 32, .icon = 28};
constexpr int kAvatarRadius = 64;
constexpr int kRingPadding = 5;
constexpr QSize kPreview(110, 150);
constexpr int kPreviewMargin = 16;

/// The avatar in a thin light ring.
class AvatarRing : public QWidget {
public:
    AvatarRing(UserAvatar *avatar, QWidget *parent) : QWidget(parent)
    {
        auto *box = new QVBoxLayout(this);
        // The margins leave room for the ring: the padding plus one pixel for the pen on each
        // side.
        box->setContentsMargins(kRingPadding + 1, kRingPadding + 1, kRingPadding + 1, kRingPadding + 1);
        box->addWidget(avatar);
        // 2 × (64 + 5 + 1) = 140 pixels square, the avatar's 128-pixel diameter plus the margins.
        const int side = 2 * (kAvatarRadius + kRingPadding + 1);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 1.5-pixel pen is not clipped at the widget's edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

CallPage::CallPage(CallService *service, QWidget *parent)
    : CallScreen(parent), m_service(service ? service : CallService::instance())
{
    setObjectName(QStringLiteral("callPage"));

    // Kept out of the column layout; placeOverlays sizes it to the whole page.
    m_remote = new tk::VideoView(m_service->remoteRenderer(), this, tk::VideoFit::Cover, false);
    m_remote->setObjectName(QStringLiteral("call:remoteVideo"));
    m_remote->hide();
    // The peer's camera going off (black frames) brings back their avatar and name.
    connect(m_remote, &tk::VideoView::showsPictureChanged, this, &CallPage::refresh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Without remote video: the brand at the top.
    m_brand = new QWidget(this);
    auto *brandRow = new QHBoxLayout(m_brand);
    brandRow->setContentsMargins(0, 18, 0, 0);
    brandRow->setSpacing(8);
    brandRow->addStretch();
    auto *logo = new QLabel(m_brand);
    // Scaled by the device pixel ratio so the 22-pixel logo stays sharp on high-density screens; a
    // null pixmap is passed on unscaled.
    const qreal dpr = devicePixelRatioF();
    QPixmap pic = palvo_assets::pixmap(QStringLiteral("palvo/palvo_logo_round.png"));
    if (!pic.isNull()) {
        pic = pic.scaled(QSize(22, 22) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pic.setDevicePixelRatio(dpr);
    }
    logo->setPixmap(pic);
    logo->setFixedSize(22, 22);
    brandRow->addWidget(logo);
    auto *brandName = whiteText(m_brand, 15, true, 255, 2);
    brandName->setData(QStringLiteral("Palvo"));
    brandName->setMaxLines(1);
    brandRow->addWidget(brandName);
    brandRow->addStretch();
    column->addWidget(m_brand);

    // With remote video: name and status over the picture.
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("callTop"));
    // A shade from the top edge, so white text reads over a bright picture.
    m_top->setAttribute(Qt::WA_StyledBackground, true);
    m_top->setStyleSheet(QStringLiteral("#callTop { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                        " stop:0 rgba(0,0,0,150), stop:1 rgba(0,0,0,0)); }"));
    auto *topBox = new QVBoxLayout(m_top);
    topBox->setContentsMargins(16, 16, 16, 16);
    topBox->setSpacing(4);
    m_topName = whiteText(m_top, 20, true, 255, 2);
    m_topStatus = whiteText(m_top, 15, false, 220, 2);
    topBox->addWidget(m_topName);
    topBox->addWidget(m_topStatus);
    m_top->hide();
    column->addWidget(m_top);

    // This stretch and the one below the centre block are equal, which keeps the block midway
    // between top and controls.
    column->addStretch(1);

    m_centre = new QWidget(this);
    auto *centre = new QVBoxLayout(m_centre);
    centre->setContentsMargins(16, 0, 16, 0);
    centre->setSpacing(0);
    // Created without a parent; adding it to AvatarRing's layout reparents it to the ring.
    m_avatar = new UserAvatar(std::nullopt, QString(), kAvatarRadius);
    auto *ring = new AvatarRing(m_avatar, m_centre);
    centre->addWidget(ring, 0, Qt::AlignHCenter);
    centre->addSpacing(24);
    m_name = whiteText(m_centre, 26, true, 255, 2);
    m_name->setObjectName(QStringLiteral("call:name"));
    centre->addWidget(m_name);
    centre->addSpacing(8);
    m_status = whiteText(m_centre, 16, false, 200, 2);
    m_status->setObjectName(QStringLiteral("call:status"));
    centre->addWidget(m_status);
    column->addWidget(m_centre);

    column->addStretch(1);

    CallControls *row = makeControls(kButton, QStringLiteral("call:"));
    row->setObjectName(QStringLiteral("call:controls"));
    // 32 pixels below the buttons, inside the row, so the shade reaches the bottom edge.
    row->setBottomSpace(32);
    connect(row, &CallControls::triggered, this, &CallPage::run);
    column->addWidget(row);

    m_local = new tk::VideoView(m_service->localRenderer(), this, tk::VideoFit::Cover, true);
    m_local->setObjectName(QStringLiteral("call:localPreview"));
    m_local->setCornerRadius(10);
    m_local->setFixedSize(kPreview);
    m_local->hide();

    connect(m_service, &CallService::changed, this, &CallPage::refresh);
    refresh();
}

QString CallPage::statusText() const
{
    // Reads whichever status label is visible: the top bar's over a picture, else the centre's.
    return (m_pictureShown ? m_topStatus : m_status)->shownText();
}

bool CallPage::showsPeerFace() const
{
    return !m_centre->isHidden();
}

bool CallPage::showsLocalPreview() const
{
    return !m_local->isHidden();
}

void CallPage::refresh()
{
    // The service is held through a QPointer, which reads null once the service object is
    // destroyed.
    if (!m_service)
        return;
    const CallService &s = *m_service;
    call_page::View view;
    view.phase = s.phase();
    view.video = s.video();
    view.micOn = s.micOn();
    view.camOn = s.camOn();
    view.seconds = s.seconds();
    view.endReason = s.endReason();
    view.renderersReady = s.renderersReady();
    view.hasLocalStream = s.localStream() != nullptr;
    view.hasRemoteStream = s.remoteStream() != nullptr;

    // The renderers appear with the first call's engine.
    if (m_remote->renderer() != s.remoteRenderer())
        m_remote->setRenderer(s.remoteRenderer());
    if (m_local->renderer() != s.localRenderer())
        m_local->setRenderer(s.localRenderer());

    const QString status = call_page::statusLine(view);
    m_remoteShown = call_page::showsRemoteVideo(view);
    // Remote video can be due yet hold no picture, as when the peer's camera sends black frames;
    // then the centre block shows instead.
    m_pictureShown = m_remoteShown && m_remote->showsPicture();
    m_name->setData(s.peerName());
    m_topName->setData(s.peerName());
    m_status->setData(status);
    m_topStatus->setData(status);
    m_avatar->setName(s.peerName());
    setAccessibleName(i18n::tr(s.peerName()));
    // Without a picture the page's own gradient shows behind the avatar, not black.
    m_remote->setVisible(m_pictureShown);
    m_top->setVisible(m_pictureShown);
    // The brand hides whenever remote video is due, even without a picture, while the centre
    // follows the picture; so with the peer's camera off, only the centre shows.
    m_brand->setVisible(!m_remoteShown);
    m_centre->setVisible(!m_pictureShown);
    controls()->setShaded(m_pictureShown);
    m_local->setVisible(call_page::showsLocalPreview(view));
    // Sizes and restacks the two video views after their visibility has just changed.
    placeOverlays();
    controls()->setControls(call_page::controls(view));
    update();

    // Runs after the page has been updated for the idle state.
    if (view.phase == CallPhase::idle)
        closeWhenIdle();
}

void CallPage::run(Action action)
{
    if (!m_service)
        return;
    switch (action) {
    // Each action maps to one service call; for example Decline rejects the incoming call.
    case Action::Decline: m_service->reject(); break;
    case Action::Accept: m_service->accept(); break;
    case Action::Mic: m_service->toggleMic(); break;
    case Action::Camera: m_service->toggleCam(); break;
    case Action::Flip: m_service->switchCamera(); break;
    // controls() never offers Leave on this page, but it hangs up like End.
    case Action::End:
    case Action::Leave: m_service->hangUp(); break;
    }
}

void CallPage::placeOverlays()
{
    // The remote video covers the whole page and is sent to the bottom of the stacking order, so
    // the column's widgets paint over it.
    m_remote->setGeometry(rect());
    m_remote->lower();
    // Top-right corner, 16 pixels in from both edges.
    m_local->move(width() - kPreviewMargin - kPreview.width(), kPreviewMargin);
    m_local->raise();
}

void CallPage::resizeEvent(QResizeEvent *event)
{
    // The overlays are outside any layout, so they must be placed again on every resize.
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool CallPage::showsGradient() const
{
    // The page's own gradient is painted only when no remote picture covers it.
    return !m_pictureShown;
}

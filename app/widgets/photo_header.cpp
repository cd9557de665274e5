/*
 * Builds a column holding a fixed square and, under it, a text button. The square stacks the
 * avatar, a hidden label in the same geometry and a round camera button in its lower right corner.
 * showPicked swaps which of avatar and label is visible. The camera's style is rebuilt on every
 * theme change, and the tooltip and button text are translated again on every language change.
 */
#include "widgets/photo_header.h"

#include "core/i18n.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kCameraSide = 40;

} // namespace

PhotoHeader::PhotoHeader(const QString &iconName, int gap, QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(gap);
    // 128 px for a radius of 64.
    const int side = 2 * kRadius;

    // The photo, the picked picture over it, and the camera button on the lower corner.
    auto *avatarBox = new QWidget(this);
    avatarBox->setFixedSize(side, side);
    // Created with no photo and no name.
    m_avatar = new UserAvatar(std::nullopt, QString(), kRadius, iconName, avatarBox);
    m_avatar->setObjectName(QStringLiteral("headerPhoto"));
    m_avatar->setGeometry(0, 0, side, side);
    m_picked = new QLabel(avatarBox);
    m_picked->setObjectName(QStringLiteral("pickedPhoto"));
    m_picked->setGeometry(0, 0, side, side);
    // Hidden until showPicked is given a picture.
    m_picked->hide();
    // Made after the avatar and the label, so as their later sibling it is drawn above both.
    m_camera = new QToolButton(avatarBox);
    m_camera->setObjectName(QStringLiteral("changePhoto"));
    m_camera->setFixedSize(kCameraSide, kCameraSide);
    m_camera->setCursor(Qt::PointingHandCursor);
    // The keyboard's ring in the text's colour: it stands out from the page in either theme
    // (a white one vanished into a light page).
    tk::onThemeChange(m_camera, [this] {
        // The radius of 20 px is half of kCameraSide, which makes the button round; the focus
        // border takes the current theme's text colour each time.
        m_camera->setStyleSheet(
            QStringLiteral("QToolButton { background: #0E7A55; border-radius: 20px; border: none; }"
                           "QToolButton:focus { background: #0A5C40; border: 2px solid %1; }"
                           "QToolButton:disabled { background: #8FB5A7; }")
                .arg(tk::currentTheme().text.name()));
    });
    tk::bindIcon(m_camera, QStringLiteral("camera"), QColor(Qt::white), 22);
    // The square's lower right corner: 128 - 40 = 88 on each axis.
    m_camera->move(side - kCameraSide, side - kCameraSide);
    onLanguageChange(m_camera, [this] { tk::setTip(m_camera, i18n::tr(QStringLiteral("Change photo"))); });
    box->addWidget(avatarBox, 0, Qt::AlignHCenter);

    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("removePhoto"));
    tk::setRole(m_remove, "textButton");
    onLanguageChange(m_remove, [this] { m_remove->setText(i18n::tr(QStringLiteral("Remove photo"))); });
    box->addWidget(m_remove, 0, Qt::AlignHCenter);
}

void PhotoHeader::showPicked(const std::optional<QImage> &picture)
{
    // A present but null image still hides the avatar and shows the label, with an empty pixmap.
    m_picked->setVisible(picture.has_value());
    m_avatar->setVisible(!picture);
    // Without a picture the old pixmap stays in the hidden label.
    if (picture)
        m_picked->setPixmap(QPixmap::fromImage(*picture));
}

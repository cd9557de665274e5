#include "lock/app_lock_gate.h"

#include "core/api.h"
#include "lock/app_lock.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "toolkit/accessibility.h"
#include "toolkit/app_root.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "start/welcome_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <time.h>

Q_LOGGING_CATEGORY(lcLockGate, "palvo.applock.gate")

namespace {

const QColor kCoverGreen(0x0E, 0x7A, 0x55);

std::function<QWidget *()> &welcomeFactory()
{
    static std::function<QWidget *()> factory;
    return factory;
}

QWidget *makeWelcome()
{
    if (welcomeFactory())
        return welcomeFactory()();
    return new WelcomePage;
}

qint64 bootClockUs()
{
#ifdef CLOCK_BOOTTIME
    // Unlike the monotonic clock, this one keeps counting while the machine sleeps, so a
    // laptop closed for an hour counts as an hour away.
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
#endif
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

std::function<qint64()> &lockClock()
{
    static std::function<qint64()> now = bootClockUs;
    return now;
}

/// The full-window lock screen. It paints itself opaque and keeps every key and click.
class LockScreen : public QWidget {
public:
    LockScreen()
    {
        setObjectName(QStringLiteral("appLockCover"));
        // Holds the keyboard when nothing on it does, but is no stop for Tab.
        setFocusPolicy(Qt::ClickFocus);
        setAutoFillBackground(false);
    }
    /// The widget that types for the cover: the password field, or the unlock button.
    void setKeyboardTarget(QWidget *w) { m_target = w; }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // Focus given to the cover as a whole (the window coming up, a tab into it) goes
        // on to its field, so the first keystroke of the password is not lost.
        if (m_target && m_target != this && m_target->isEnabled())
            m_target->setFocus(event->reason());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), kCoverGreen);
    }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    QPointer<QWidget> m_target;
};

QPushButton *whiteButton(const QString &text, const QString &objectName, QWidget *parent, bool filled)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    // White on the cover's green; the keyboard's ring is the cover's deep green inside a
    // white button, and white round a text button.
    b->setStyleSheet(
        filled
            ? QStringLiteral(
                  "QPushButton { background: white; color: #0E7A55; outline: none; border: 3px solid white; "
                  "border-radius: 22px; padding: 0 25px; font-weight: 600; }"
                  "QPushButton:focus { border-color: #063D2A; background: #E7F5EC; }")
            : QStringLiteral(
                  "QPushButton { background: transparent; color: white; outline: none; "
                  "border: 2px solid transparent; border-radius: 10px; padding: 0 14px; "
                  "text-decoration: underline; }"
                  "QPushButton:focus { border-color: white; background: rgba(255,255,255,0.14); }"));
    return b;
}

// Built outside the coroutine: braced lists inside a coroutine body trip GCC 12.
tk::DialogSpec forgotSpec()
{
    const tk::DialogAction logOut = tk::dialogAction(i18n::tr(QStringLiteral("Log out")), true,
                                                     QStringLiteral("logOut"), tk::ActionRole::Destructive);
    tk::DialogSpec spec = tk::dialogSpec(
        i18n::tr(QStringLiteral("Forgot password?")), QStringLiteral("forgotPasswordDialog"),
        {tk::dialogAction(i18n::tr(QStringLiteral("Cancel")), false, QStringLiteral("cancel")), logOut},
        i18n::tr(
            QStringLiteral("You will be logged out and the app lock will be removed. Log in again with your "
                           "phone number and OTP.")));
    spec.aboveLock = true;
    return spec;
}

} // namespace

void AppLockGate::setClockForTesting(std::function<qint64()> nowUs)
{
    lockClock() = nowUs ? std::move(nowUs) : std::function<qint64()>(bootClockUs);
}

void AppLockGate::setWelcomePageFactoryForTesting(std::function<QWidget *()> factory)
{
    welcomeFactory() = std::move(factory);
}

AppLockGate::AppLockGate(tk::AppRoot *root) : QObject(root), m_root(root), m_rootObject(root)
{
    root->installEventFilter(this);
    connect(tk::LifecycleMonitor::instance(), &tk::LifecycleMonitor::changed, this, &AppLockGate::onLifecycle);
    connect(AppLock::instance(), &AppLock::changed, this, [this] {
        if (m_locked)
            rebuildCover();
    });
    if (AppLock::instance()->enabled()) {
        lock();
        // The prompt opens after the first frame, over a window that is already covered.
        if (root->isVisible()) {
            m_startScheduled = true;
            QTimer::singleShot(0, this, [this] { unlock(); });
        }
    } else {
        m_startScheduled = true;
    }
}

AppLockGate::~AppLockGate()
{
    if (m_rootObject)
        m_rootObject->removeEventFilter(this);
}

QWidget *AppLockGate::cover() const
{
    return m_locked && m_root ? m_root->lockCover() : nullptr;
}

bool AppLockGate::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: while the root is being destroyed it is no AppRoot any
    // more, and a QPointer<AppRoot> would cast it to one.
    if (watched == m_rootObject) {
        if (event->type() == QEvent::Show && !m_startScheduled) {
            m_startScheduled = true;
            QTimer::singleShot(0, this, [this] { unlock(); });
        } else if (m_locked && event->type() == QEvent::FocusIn) {
            // The host hands the keyboard to the root itself (its view's focus proxy): while
            // locked it belongs to the cover's field.
            if (QWidget *cover = m_root->lockCover())
                cover->setFocus(static_cast<QFocusEvent *>(event)->reason());
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppLockGate::onLifecycle(palvo::Lifecycle state)
{
    AppLock *lock = AppLock::instance();
    if (!m_timing.onLifecycle(state, lockClock()(), lock->enabled(), m_authenticating, m_locked, lock->delaySeconds()))
        return;
    this->lock();
    unlock();
}

void AppLockGate::lock()
{
    if (!m_root)
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!m_locked && focus && m_root->isAncestorOf(focus) && !m_root->isInsideLockCover(focus))
        m_focusBefore = focus;
    m_locked = true;
    // The root disables everything beneath the cover: an overlay stops the mouse but not
    // the keyboard, so focus and shortcuts would still reach the pages.
    rebuildCover();
}

void AppLockGate::setUnlocked()
{
    m_locked = false;
    m_error.clear();
    m_passwordField = nullptr;
    if (!m_root)
        return;
    m_root->setLockCover(nullptr);
    // The keyboard goes back where it was, else to the screen on top: left in the cover,
    // which is deleted later, it would end nowhere and typing would be lost.
    QWidget *back = m_focusBefore;
    if (!back || !back->isVisible() || !back->isEnabled()) {
        tk::Navigator *nav = m_root->navigator();
        QWidget *page = nav ? nav->top() : nullptr;
        back = page ? tk::firstFocusOf(page) : nullptr;
        if (!back)
            back = page;
    }
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

void AppLockGate::rebuildCover()
{
    if (!m_root)
        return;
    AppLock *lock = AppLock::instance();
    auto *cover = new LockScreen;
    // Like a dialog that cannot be closed: what it covers is out of reach.
    tk::setAccessibleRole(cover, QAccessible::Dialog);
    cover->setAccessibleName(i18n::tr(QStringLiteral("Palvo is locked")));
    auto *v = new QVBoxLayout(cover);
    v->setContentsMargins(32, 32, 32, 32);
    v->setSpacing(16);
    v->addStretch(1);
    auto *icon = new QLabel(cover);
    icon->setPixmap(tk::iconPixmap(QStringLiteral("lock"), Qt::white, 72));
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(i18n::tr(QStringLiteral("Palvo is locked")), cover);
    title->setObjectName(QStringLiteral("appLockTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: 600;"));
    // Long in some languages: it wraps, centred, rather than run past the edges.
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    v->addSpacing(8);

    QWidget *focusTarget = cover;
    const bool password = lock->usesPassword();
    if (password) {
        auto *field = new QLineEdit(cover);
        field->setObjectName(QStringLiteral("appLockPassword"));
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(i18n::tr(QStringLiteral("Enter password")));
        field->setAccessibleName(field->placeholderText());
        field->setMaximumWidth(320);
        field->setMinimumHeight(44);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,0.15); color: white; "
                                            "border: 2px solid rgba(255,255,255,0.55); border-radius: 12px; "
                                            "padding: 0 11px; }"
                                            "QLineEdit:focus { border-color: white; background: rgba(255,255,255,0.22); }"));
        field->setText(m_password);
        connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_password = text; });
        connect(field, &QLineEdit::returnPressed, this, [this] { tryPassword(); });
        v->addWidget(field, 0, Qt::AlignHCenter);
        field->setFixedWidth(320);
        if (!m_error.isEmpty()) {
            auto *error = new QLabel(i18n::tr(m_error), cover);
            error->setObjectName(QStringLiteral("appLockError"));
            error->setStyleSheet(QStringLiteral("color: #FFE082;"));
            v->addWidget(error, 0, Qt::AlignHCenter);
        }
        m_passwordField = field;
        focusTarget = field;
        auto *unlockButton = whiteButton(i18n::tr(QStringLiteral("Unlock")), QStringLiteral("appLockUnlock"), cover, true);
        connect(unlockButton, &QPushButton::clicked, this, [this] { tryPassword(); });
        v->addWidget(unlockButton, 0, Qt::AlignHCenter);
    } else {
        m_passwordField = nullptr;
        auto *unlockButton = whiteButton(i18n::tr(QStringLiteral("Unlock")), QStringLiteral("appLockUnlock"), cover, true);
        unlockButton->setIcon(tk::icon(QStringLiteral("fingerprint"), QColor(kCoverGreen)));
        unlockButton->setIconSize(QSize(22, 22));
        connect(unlockButton, &QPushButton::clicked, this, [this] { unlock(); });
        v->addWidget(unlockButton, 0, Qt::AlignHCenter);
        focusTarget = unlockButton;
    }
    // Phone mode offers the way out too when this machine cannot verify the user, or the
    // owner would be locked out of the profile for good.
    if (password || !lock->available()) {
        auto *forgotButton = whiteButton(i18n::tr(QStringLiteral("Forgot password?")), QStringLiteral("appLockForgot"),
                                         cover, false);
        connect(forgotButton, &QPushButton::clicked, this, [this] { forgot(); });
        v->addWidget(forgotButton, 0, Qt::AlignHCenter);
    }
    v->addStretch(2);

    cover->setKeyboardTarget(focusTarget);
    m_root->setLockCover(cover);
    cover->show();
    cover->raise();
    focusTarget->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> AppLockGate::unlock()
{
    AppLock *lock = AppLock::instance();
    if (!m_locked || lock->usesPassword() || m_authenticating || !m_root)
        co_return;
    QPointer self(this);
    m_authenticating = true;
    const bool ok = co_await lock->authenticate(i18n::tr(QStringLiteral("Unlock Palvo")));
    if (!self)
        co_return;
    m_authenticating = false;
    if (!ok || !m_locked)
        co_return;
    m_timing.clear();
    setUnlocked();
}

void AppLockGate::tryPassword()
{
    if (!m_locked)
        return;
    if (AppLock::instance()->checkPassword(m_password)) {
        m_password.clear();
        m_timing.clear();
        setUnlocked();
        return;
    }
    m_error = QStringLiteral("Wrong password");
    rebuildCover();
}

QCoro::Task<> AppLockGate::forgot()
{
    QPointer self(this);
    QWidget *context = tk::navigatorKey().context();
    if (!context || !m_root)
        co_return;
    const tk::Result answer = co_await tk::showDialog(context, forgotSpec());
    if (!answer || !answer->toBool())
        co_return;

    AppLock::instance()->reset();
    SocketService::instance()->disconnect();
    Session::token.reset();
    Store::forget();
    AppLock::removePrivateData();
    qCInfo(lcLockGate) << "lock password forgotten: signed out and lock removed";
    if (!self)
        co_return;
    m_password.clear();
    setUnlocked();
    if (tk::Navigator *nav = tk::navigatorKey().navigator())
        nav->replaceAll(makeWelcome());
}

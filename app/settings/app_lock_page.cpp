/*
 * Builds the lock settings page and turns taps on its rows into changes on the shared AppLock.
 * redraw rereads AppLock and sets every row from it, which also undoes a switch or radio tap that
 * did not take effect. Confirmation comes from two dialogs, askCurrentPassword and askNewPassword,
 * and from the system check in authenticate. toggle keeps m_busy set across its awaits, so a
 * second tap on the switch only redraws, and the coroutines check a guard on the page after
 * awaiting before touching its widgets.
 */
#include "settings/app_lock_page.h"

#include "core/i18n.h"
#include "lock/app_lock.h"
#include "settings/settings_logic.h"
#include "settings/settings_rows.h"
#include "widgets/page_frame.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using settings_rows::Row;

namespace {

// Compared with AppLock::mode() to tell which lock type is in use.
const QString kPhone = QStringLiteral("phone");
const QString kPassword = QStringLiteral("password");

// The field has no parent here; the dialog form it is put into takes it. Its hint and accessible
// name are translated once, at creation.
QLineEdit *passwordField(const QString &label, const QString &objectName)
{
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(i18n::tr(label));
    field->setAccessibleName(i18n::tr(label));
    return field;
}

// The value tells the caller how the dialog ended: false for the current-password dialog, an empty
// QVariant for the new-password one, neither of them a QString.
tk::DialogAction cancelAction(const QVariant &value)
{
    return tk::dialogAction(i18n::tr(QStringLiteral("Cancel")), value, QStringLiteral("passwordCancel"));
}

// Built outside the coroutines: braced lists inside a coroutine body trip GCC 12.
tk::DialogSpec currentPasswordSpec(QLineEdit *field)
{
    tk::DialogSpec spec = tk::dialogSpec(
        i18n::tr(QStringLiteral("Enter your Palvo password")), QStringLiteral("currentPasswordDialog"),
        {cancelAction(false), tk::dialogAction(i18n::tr(QStringLiteral("OK")), true,
                                               QStringLiteral("passwordOk"), tk::ActionRole::Primary)});
    // The field is made by the caller, which reads its text after the dialog closes.
    spec.content = tk::dialogForm({field});
    return spec;
}

tk::DialogSpec newPasswordSpec()
{
    auto *first = passwordField(QStringLiteral("Password (4 or more)"), QStringLiteral("newPassword"));
    auto *again = passwordField(QStringLiteral("Enter it again"), QStringLiteral("newPasswordAgain"));
    auto *error = tk::errorLine(QStringLiteral("newPasswordError"));
    tk::DialogAction save = tk::dialogAction(i18n::tr(QStringLiteral("Save")), QVariant(),
                                             QStringLiteral("passwordSave"), tk::ActionRole::Primary);
    // The resolver may run after the dialog's widgets are gone, so it holds QPointers and gives no
    // result if any of them is deleted.
    QPointer<QLineEdit> firstField(first), againField(again);
    QPointer<QLabel> errorLine(error);
    // An error keeps the dialog open and shows why.
    save.resolve = [firstField, againField, errorLine]() -> tk::Result {
        if (!firstField || !againField || !errorLine)
            return std::nullopt;
        // newPasswordError returns English text describing the problem, or an empty string when
        // both entries are acceptable.
        const QString problem = settings_logic::newPasswordError(firstField->text(), againField->text());
        if (!problem.isEmpty()) {
            errorLine->setText(i18n::tr(problem));
            errorLine->show();
            return std::nullopt;
        }
        // A QString result is what askNewPassword takes as a saved password.
        return QVariant(firstField->text());
    };
    tk::DialogSpec spec =
        tk::dialogSpec(i18n::tr(QStringLiteral("New password")), QStringLiteral("newPasswordDialog"),
                       {cancelAction(QVariant()), save});
    spec.content = tk::dialogForm({first, again, error}, 10);
    return spec;
}

} // namespace

AppLockPage::AppLockPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appLockPage"));
    const auto body = buildCentredColumn(buildPageFrame(this, QStringLiteral("App lock")).scroll, 640);
    // Only the outer margins change: 8 pixels above and below, none at the sides.
    body.outer->layout()->setContentsMargins(0, 8, 0, 8);
    QWidget *column = body.column;
    QVBoxLayout *col = body.layout;

    m_switch = new Row(QStringLiteral("fingerprint"), QStringLiteral("Unlock with phone lock"),
                       QStringLiteral("Fingerprint, face unlock, or your phone PIN / pattern / password"),
                       Row::Trailing::Switch, column);
    m_switch->setObjectName(QStringLiteral("lockSwitch"));
    // clicked carries the switch's new checked state.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { toggle(on); });
    col->addWidget(m_switch);

    m_whileOn = new QWidget(column);
    auto *on = new QVBoxLayout(m_whileOn);
    on->setContentsMargins(0, 0, 0, 0);
    on->setSpacing(0);
    // Each set of single choices sits in a group of its own, named by its heading: a screen
    // reader counts "1 of 2" within a set, and only one row of a set is ever chosen.
    const auto choiceGroup = [this, on](const QString &english, const QString &name) {
        on->addWidget(settings_rows::heading(english, m_whileOn));
        auto *group = new QWidget(m_whileOn);
        group->setObjectName(name);
        tk::setAccessibleRole(group, QAccessible::Grouping);
        onLanguageChange(group, [group, english] { group->setAccessibleName(i18n::tr(english)); });
        auto *rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        on->addWidget(group);
        // The caller gets both the group, to parent the rows, and its layout, to add them to.
        return std::pair{group, rows};
    };
    const auto [types, typeRows] = choiceGroup(QStringLiteral("Lock type"), QStringLiteral("lockTypes"));
    m_phoneMode = new Row(QString(), QStringLiteral("Phone lock"), QStringLiteral("Fingerprint, face, or phone PIN / pattern"),
                          Row::Trailing::Radio, types);
    m_phoneMode->setObjectName(QStringLiteral("modePhone"));
    connect(m_phoneMode, &QAbstractButton::clicked, this, [this] { useMode(kPhone); });
    typeRows->addWidget(m_phoneMode);
    m_passwordMode = new Row(QString(), QStringLiteral("Palvo password"),
                             QStringLiteral("A separate password only for this app"), Row::Trailing::Radio, types);
    m_passwordMode->setObjectName(QStringLiteral("modePassword"));
    connect(m_passwordMode, &QAbstractButton::clicked, this, [this] { useMode(kPassword); });
    typeRows->addWidget(m_passwordMode);
    m_change = new Row(QStringLiteral("key"), QStringLiteral("Change password"), QString(), Row::Trailing::None,
                       m_whileOn);
    m_change->setObjectName(QStringLiteral("changePassword"));
    connect(m_change, &QAbstractButton::clicked, this, [this] { changePassword(); });
    on->addWidget(m_change);
    const auto [delays, delayRows] = choiceGroup(QStringLiteral("Lock Palvo"), QStringLiteral("lockDelays"));
    // Each delay becomes a radio row named after its seconds; a delay of 60 seconds would give the
    // row "delay_60".
    for (const auto &delay : settings_logic::lockDelays()) {
        auto *row = new Row(QString(), delay.label, QString(), Row::Trailing::Radio, delays);
        row->setObjectName(QStringLiteral("delay_%1").arg(delay.seconds));
        connect(row, &QAbstractButton::clicked, this, [this, seconds = delay.seconds] { useDelay(seconds); });
        delayRows->addWidget(row);
        m_delays.append({delay.seconds, row});
    }
    col->addWidget(m_whileOn);

    settings_rows::addNote(
        col,
        QStringLiteral(
            "When this is on, Palvo asks for your fingerprint or face (or your phone PIN / pattern if "
            "your phone has no biometrics) every time you open it. Whatever lock you use on your phone "
            "is the lock used here."),
        QStringLiteral("lockNote"));
    col->addStretch(1);
    // Sets the rows from the stored lock state before the page is first shown.
    redraw();
}

void AppLockPage::redraw()
{
    const AppLock *lock = AppLock::instance();
    m_switch->setChecked(lock->enabled());
    // The switch is disabled while toggle awaits a confirmation.
    m_switch->setEnabled(!m_busy);
    m_whileOn->setVisible(lock->enabled());
    m_phoneMode->setChecked(lock->mode() == kPhone);
    m_passwordMode->setChecked(lock->mode() == kPassword);
    // Change password is offered only while the lock uses a password of its own.
    m_change->setVisible(lock->usesPassword());
    // A stored delay outside the three marks none of them.
    for (const auto &[seconds, row] : std::as_const(m_delays))
        row->setChecked(seconds == lock->delaySeconds());
}

void AppLockPage::setBusy(bool on)
{
    m_busy = on;
    redraw();
}

// Messages show only while the page is visible, each for 4000 ms.
void AppLockPage::message(const QString &english)
{
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english), 4000);
}

QCoro::Task<bool> AppLockPage::authenticate(QString reason)
{
    co_return co_await AppLock::instance()->authenticate(i18n::tr(reason));
}

QCoro::Task<> AppLockPage::toggle(bool on)
{
    // The tap has already flipped the switch; redrawing puts it back to the stored state.
    if (m_busy) {
        redraw();
        co_return;
    }
    auto self = tk::guard(this);
    AppLock *lock = AppLock::instance();
    setBusy(true);
    // Turning off needs the current password in password mode, otherwise the system check; an
    // unconfirmed attempt leaves the lock on.
    if (!on) {
        bool confirmed = false;
        if (lock->usesPassword())
            confirmed = co_await askCurrentPassword();
        else
            confirmed = co_await authenticate(QStringLiteral("Confirm to turn off Palvo lock"));
        if (confirmed) {
            lock->setEnabled(false);
            lock->save();
        }
    } else if (lock->usesPassword()) {
        lock->setEnabled(true);
        lock->save();
    } else if (!lock->available()) {
        // Without a system verification the lock needs a password of its own.
        std::optional<QString> password;
        // The new-password dialog is shown only while the page still exists and is open.
        if (self && tk::Navigator::isOpen(this))
            password = co_await askNewPassword();
        if (password) {
            lock->setPassword(*password);
            lock->setEnabled(true);
            lock->save();
        }
        // This branch returns early, so it clears the busy state itself.
        if (self)
            setBusy(false);
        co_return;
    } else {
        const bool passed = co_await authenticate(QStringLiteral("Confirm to turn on Palvo lock"));
        if (passed) {
            lock->setEnabled(true);
            lock->save();
        } else if (self) {
            // A failed or cancelled system check leaves the lock off and says so.
            message(QStringLiteral("Lock was not turned on"));
        }
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> AppLockPage::useMode(QString mode)
{
    auto self = tk::guard(this);
    AppLock *lock = AppLock::instance();
    // Choosing the current mode while the lock is off still goes on and turns the lock on; in
    // password mode that asks for a new password first.
    if (mode == lock->mode() && lock->enabled()) {
        redraw(); // the tap un-marked the marked choice: mark it again
        co_return;
    }
    bool go = true;
    if (mode == kPassword) {
        // Leaving the phone lock while it is on needs the system check; if that fails no password
        // dialog is shown and the choice is dropped.
        if (lock->enabled() && !lock->usesPassword())
            go = co_await authenticate(QStringLiteral("Confirm to change the lock"));
        std::optional<QString> password;
        if (go && self)
            password = co_await askNewPassword();
        if (password)
            lock->setPassword(*password);
        // Only a saved new password counts as going ahead.
        go = password.has_value();
    } else if (!lock->available()) {
        if (self)
            message(QStringLiteral("Set a fingerprint, face or PIN lock in your phone Settings first"));
        go = false;
    } else {
        // Leaving password mode needs the current password and then the system check.
        if (lock->usesPassword())
            go = co_await askCurrentPassword();
        if (go)
            go = co_await authenticate(QStringLiteral("Confirm to use the phone lock"));
        // The stored hash and salt stay; the phone mode does not read them.
        if (go)
            lock->setMode(kPhone);
    }
    if (!go) {
        if (self)
            redraw(); // the tap marked a choice that did not happen
        co_return;
    }
    // Every choice that went through also turns the lock on.
    lock->setEnabled(true);
    lock->save();
    if (self)
        redraw();
}

QCoro::Task<> AppLockPage::changePassword()
{
    auto self = tk::guard(this);
    const bool confirmed = co_await askCurrentPassword();
    // A wrong or cancelled current password ends here with no further dialog.
    if (!confirmed || !self)
        co_return;
    const std::optional<QString> password = co_await askNewPassword();
    if (!password)
        co_return;
    // AppLock is shared, so the password is set even if the page is gone; only the message and
    // redraw need the page.
    AppLock::instance()->setPassword(*password);
    if (self) {
        message(QStringLiteral("Password changed"));
        redraw();
    }
}

void AppLockPage::useDelay(int seconds)
{
    AppLock *lock = AppLock::instance();
    // The delay is stored and saved at once, with no confirmation.
    lock->setDelaySeconds(seconds);
    lock->save();
    redraw();
}

QCoro::Task<bool> AppLockPage::askCurrentPassword()
{
    auto self = tk::guard(this);
    // The field is made here so its text can be read after the dialog closes; the QPointer shows
    // whether it still exists.
    auto *field = passwordField(QStringLiteral("Password"), QStringLiteral("currentPassword"));
    QPointer<QLineEdit> watched(field);
    const tk::Result answer = co_await tk::showDialog(this, currentPasswordSpec(field));
    // The dialog and its field are deleted only after this waiter ran.
    const QString typed = watched ? watched->text() : QString();
    // Cancel or a dialog closed without an answer gives false with no message.
    if (!answer || !answer->toBool())
        co_return false;
    // A typed password that AppLock rejects gives false and the "Wrong password" message.
    if (AppLock::instance()->checkPassword(typed))
        co_return true;
    if (self)
        message(QStringLiteral("Wrong password"));
    co_return false;
}

QCoro::Task<std::optional<QString>> AppLockPage::askNewPassword()
{
    const tk::Result answer = co_await tk::showDialog(this, newPasswordSpec());
    // "Cancel" closes with an empty value, "Save" with the password's text.
    if (!answer || answer->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer->toString();
}

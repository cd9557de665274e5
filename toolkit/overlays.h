#pragma once
// In-window overlays: dialogs, bottom sheets, pop-up menus and bottom messages. All are
// widgets inside the one window (never a nested exec()); the awaitable ones finish with
// the chosen value, or nothing when dismissed or closed by a stack replacement.
//
// `context` is any widget of the screen that opens the overlay (nullptr: the global
// navigator key). Texts are shown as given: pass them through i18n::tr first.

#include "toolkit/completion.h"

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace tk {

enum class ActionRole { Normal, Primary, Destructive };

struct DialogAction {
    QString text;
    QVariant value;
    ActionRole role = ActionRole::Normal;
    QString objectName;
    /// Optional: computes the result when pressed (read a field of the content);
    /// returning nothing keeps the dialog open.
    std::function<Result()> resolve;
};

/// Keys in a dialog: Escape dismisses (when dismissible); Enter presses the focused button,
/// does nothing more in a search field (setRole(edit, "search")) or a list, and presses
/// the primary action from anywhere else.
struct DialogSpec {
    QString title;
    QString message;            // plain text under the title; may be empty
    QWidget *content = nullptr; // optional widget under the message (owned by the dialog)
    QList<DialogAction> actions;
    bool dismissible = true; // tap outside / Escape closes with nothing
    QString objectName;
    bool aboveLock = false; // the lock screen's own dialogs
    int width = 0;          // the panel's width when the window allows it; 0: up to 520
};

struct SheetSpec {
    QWidget *content = nullptr; // owned by the sheet; closes it with closeOverlay()
    bool dismissible = true;
    QString objectName;
    bool aboveLock = false;
    /// What a screen reader calls the sheet ("Choose country"); not shown.
    QString accessibleName;
};

struct MenuItem {
    QString text;
    QVariant value;
    QString iconName; // a toolkit icon name, may be empty
    QString objectName;
    bool enabled = true;
    bool destructive = false;
};

enum class OverlayKind { Dialog, Sheet, Menu };

/// Base of the three awaitable overlays; tests reach it through toolkit/testing. Screen
/// readers see a dialog or sheet as a dialog and a menu (or action sheet) as a pop-up menu
/// of menu items; while one is open, what lies beneath is disabled (see AppRoot).
class Overlay : public QWidget {
    Q_OBJECT
public:
    ~Overlay() override;
    OverlayKind kind() const { return m_kind; }
    QString title() const { return m_title; }
    bool dismissible() const { return m_dismissible; }
    /// True from the moment it starts closing (its waiter may not have run yet).
    bool isClosed() const { return m_closing; }
    /// Closes with result (nothing = dismissed). The widget is deleted after the waiter ran.
    void finish(const Result &result);
    Completion completion() const { return m_done; }
    /// The visible panel (dialog box, sheet, menu list).
    QWidget *panel() const { return m_panel; }
    /// A menu or a sheet of choices: walked with the arrow keys as well as with Tab.
    bool walksWithArrows() const;
    /// Gives the keyboard to the first entry that takes it (a menu opened from the keyboard).
    void focusFirstEntry();

protected:
    Overlay(OverlayKind kind, QWidget *parent);
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    /// The visible panel; clicks outside it dismiss.
    QWidget *m_panel = nullptr;
    QString m_title;
    bool m_dismissible = true;
    int m_scrimAlpha = 110;
    /// The button Enter presses (a dialog's primary action), if any.
    QPointer<QAbstractButton> m_primary;

private:
    OverlayKind m_kind;
    Completion m_done;
    bool m_closing = false;
    /// Where the keyboard was when it opened; it goes back there when it closes.
    QPointer<QWidget> m_focusBefore;
};

QCoro::Task<Result> showDialog(QWidget *context, DialogSpec spec);
/// A two-button confirmation: true only when the confirm button was pressed.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString cancelText,
                          QString confirmText, bool destructive = false);
QCoro::Task<Result> showSheet(QWidget *context, SheetSpec spec);
/// A bottom sheet of items (optional title); finishes with the chosen item's value.
QCoro::Task<Result> showActionSheet(QWidget *context, QString title, QList<MenuItem> items);
/// A pop-up menu at a global position (kept inside the window). accessibleName is what a
/// screen reader calls it, usually the name of the button that opened it.
QCoro::Task<Result> showMenu(QWidget *context, QPoint globalPos, QList<MenuItem> items,
                             QString accessibleName = {});

/// Closes the overlay that holds w (content widgets of sheets and dialogs use it).
void closeOverlay(QWidget *w, const Result &result);

/// A floating message at the bottom (0xFF1F2C34, radius 12): replaces the one shown.
/// Screen readers are told of it as an alert.
/// It lives above the page stack, so a stack replacement right after does not hide it.
void showBottomMessage(QWidget *context, const QString &text, int durationMs = 4000);
void hideBottomMessage(QWidget *context);
/// The text of the bottom message shown now, or empty.
QString currentBottomMessage(QWidget *context = nullptr);

/// Seam: the root overlays use when context has none (tests without a navigator key).
QWidget *overlayRootFor(QWidget *context);

} // namespace tk

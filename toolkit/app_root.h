#pragma once
// The window's content: the navigator at the bottom and, above it, the layers that
// cover it. Order from bottom to top:
//   Pages (the navigator) < Overlays (dialogs, sheets, menus) < BottomMessages
//   < LockCover < AboveLock (the lock screen's own dialogs and messages).
// Overlays opened from a widget inside the lock cover go to AboveLock by themselves.
// Whatever lies beneath the top-most open dialog, sheet, menu or the lock cover is out of
// reach until it closes: the keyboard goes back to the top when something beneath takes
// it, the shortcuts beneath are off, and screen readers are not offered it. Beneath the
// lock cover it is disabled as well.

#include "toolkit/navigator.h"

#include <QPointer>
#include <QWidget>

namespace tk {

enum class Layer { Pages, Overlays, BottomMessages, LockCover, AboveLock };

class AppRoot : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(QWidget *parent = nullptr);
    /// Takes its children down first, newest first (overlays and the lock above the pages,
    /// then the navigator), while it is still an AppRoot: their waiters, filters and
    /// destructors never meet a half-destroyed root.
    ~AppRoot() override;

    Navigator *navigator() const { return m_navigator; }

    /// The root that holds w, else the root of the global navigator key.
    static AppRoot *of(const QWidget *w);

    /// Puts w (reparented, owned by the root) into a layer. Widgets marked fill cover
    /// the whole root and follow its size; others place themselves (bottom messages).
    void addToLayer(QWidget *w, Layer layer, bool fill);
    static Layer layerOf(const QWidget *w);

    /// The app lock installs its cover here: above every page, dialog, sheet, menu and
    /// bottom message, under its own dialogs. nullptr removes (and deletes) the cover.
    void setLockCover(QWidget *cover);
    QWidget *lockCover() const { return m_lockCover; }
    /// True when w is the lock cover or inside it.
    bool isInsideLockCover(const QWidget *w) const;

    /// Keeps every child in its layer's order; newer widgets above older ones in a layer.
    /// Shields what the top-most modal child covers and gives back the rest.
    void restack();
    /// True when w lies in a layer that an open dialog, sheet, menu or the lock covers.
    bool isShielded(const QWidget *w) const;

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void shieldBelow(const QList<QWidget *> &stacked);
    void keepFocusOnTop();
    QPointer<Navigator> m_navigator;
    bool m_filtering = false; // watching the application's shortcuts
    QPointer<QWidget> m_topFocus; // the keyboard's last place outside shielded layers
    QPointer<QWidget> m_lockCover;
};

} // namespace tk

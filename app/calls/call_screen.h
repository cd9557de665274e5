#pragma once
// What both call pages are made of around their content: the dark screen with its
// gradient, the row of controls that takes the keyboard whenever the page gets it, the
// white texts, and the page removing its own route once its service is idle.

#include "calls/call_page_logic.h"
#include "calls/round_button.h"

#include <QWidget>

class CallControls;
class Text;

class CallScreen : public QWidget {
    Q_OBJECT
public:
    /// The control for action, or nullptr when none is shown (tests).
    RoundButton *control(call_page::Action action) const;
    /// A centred white text of px pixels (alpha 255: opaque), as the call pages write.
    static Text *whiteText(QWidget *parent, int px, bool bold, int alpha, int maxLines);

protected:
    explicit CallScreen(QWidget *parent);

    /// Makes the row of controls (once); its buttons are named namePrefix + the action.
    CallControls *makeControls(RoundButton::Size size, const QString &namePrefix);
    CallControls *controls() const { return m_controls; }
    /// Removes this page's own route after the current frame (other pages may be above
    /// it), once: later calls do nothing.
    void closeWhenIdle();
    /// The gradient over the dark fill; without it, only the fill.
    virtual bool showsGradient() const { return true; }

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    CallControls *m_controls = nullptr;
    bool m_closing = false;
};

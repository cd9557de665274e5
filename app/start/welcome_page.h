#pragma once
// WelcomePage: the signed-out start screen. PalvoWelcomePage over the whole screen and
// a gear to the server address settings in the top corner.

#include <QCoroTask>
#include <QWidget>

class PalvoWelcomePage;
class QToolButton;

class WelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent = nullptr);

    PalvoWelcomePage *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeGear();
    void openLogin();
    void openPrivacy();
    QCoro::Task<> chooseLanguage();
    void openServerSettings();

    PalvoWelcomePage *m_content = nullptr;
    QToolButton *m_gear = nullptr;
};

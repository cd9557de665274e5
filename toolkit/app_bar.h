#pragma once
// The bar at the top of a screen: back button (when the navigator can go back), title,
// optional subtitle and action buttons. Coloured by the theme's app bar colours.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tk {

class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QLabel *titleLabel() const { return m_title; }
    /// Adds an icon button on the trailing side, named by its tooltip; objectName for tests.
    QToolButton *addAction(const QString &iconName, const QString &tooltip, const QString &objectName);
    /// Puts any widget on the trailing side.
    void addWidget(QWidget *w);
    /// Shown by default when the screen's navigator can pop.
    void setBackVisible(bool visible);
    QToolButton *backButton() const { return m_back; }

signals:
    /// Default action when nobody is connected: pop the navigator.
    void backPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void tintBack();
    void alignTitles();
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QHBoxLayout *m_actions = nullptr;
    bool m_backForced = false;
    bool m_backVisible = true;
};

} // namespace tk

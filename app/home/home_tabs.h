#pragma once
// The tab strip under the home screen's app bar, and the body of a tab whose screen is not
// there yet.

#include <QString>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

namespace home_tabs {

/// Tabs with translated labels on the app bar colour; the chosen one is underlined.
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);
    /// Adds a tab (English label, objectName for tests); the first one starts chosen.
    void addTab(const QString &english, const QString &objectName);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QHBoxLayout *m_line = nullptr;
    QButtonGroup *m_group = nullptr;
};

/// A centred icon and caption standing in for a tab's screen.
QWidget *placeholderTab(const QString &objectName, const QString &iconName, const QString &english);

} // namespace home_tabs

#pragma once
// The symbol picker: a scrolling row of choice chips, one per group of kSymbolGroups(),
// over a grid of the chosen group's symbols. It opens on "Popular". The emoji panel and
// the text status editor show it.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CellGrid;
class QAbstractButton;

class SymbolPicker : public QWidget {
    Q_OBJECT
public:
    SymbolPicker(std::function<void(const QString &)> onPick, int height, QWidget *parent = nullptr);

    /// The name of the group shown.
    QString group() const { return m_group; }
    void showGroup(const QString &name);
    QStringList shownSymbols() const;
    QAbstractButton *chip(const QString &group) const;
    CellGrid *grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(const QString &)> m_onPick;
    QString m_group = QStringLiteral("Popular");
    QList<QAbstractButton *> m_chips;
    CellGrid *m_grid = nullptr;
};

#pragma once
// "Create a pack": an administrator picks 1 to 30 stickers from this device's packs (or
// adds pictures from the gallery), names the pack and publishes it. Closes with true once
// the server took it.

#include "stickers/pack_form.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class PublishPackPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxStickers = pack_form::kMaxStickers;
    static constexpr int kMaxName = pack_form::kMaxName;

    explicit PublishPackPage(QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> addFromGallery();
    QCoro::Task<> publish();

    void setName(const QString &name);
    QString name() const;
    const QStringList &files() const { return m_files; }
    bool isSelected(const QString &path) const { return m_selected.contains(path); }
    /// Selects or unselects a sticker (a path listed twice toggles both cells).
    void toggle(const QString &path);
    bool busy() const { return m_busy; }
    CellGrid *grid() const { return m_form.grid; }

signals:
    void messageShown(const QString &text);
    void loaded();

private:
    void showMessage(const QString &text);
    void refresh();
    void setBusy(bool busy);

    pack_form::Form m_form;
    QStringList m_files;
    QSet<QString> m_selected;
    bool m_busy = false;
};

#pragma once
// "Create a pack": an administrator picks 1 to 30 stickers from this device's packs (or
// adds pictures from the gallery), names the pack and publishes it. Closes with true once
// the server took it.

#include "stickers/pack_form_page.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

class PublishPackPage : public PackFormPage {
    Q_OBJECT
public:
    static constexpr int kMaxStickers = pack_form::kMaxStickers;
    static constexpr int kMaxName = pack_form::kMaxName;

    explicit PublishPackPage(QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> addFromGallery();
    QCoro::Task<> publish();

    const QStringList &files() const { return m_files; }
    bool isSelected(const QString &path) const { return m_selected.contains(path); }
    /// Selects or unselects a sticker (a path listed twice toggles both cells).
    void toggle(const QString &path);

signals:
    void loaded();

private:
    void refresh();

    QStringList m_files;
    QSet<QString> m_selected;
};

#pragma once
// "Edit pack": the owner (or an administrator) renames a community pack, marks server
// stickers for removal (a second tap keeps them) and adds pictures from the gallery.
// Closes with true once the server saved the change.

#include "stickers/pack_form_page.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class Spinner;

class EditPackPage : public PackFormPage {
    Q_OBJECT
public:
    EditPackPage(QString id, QString name, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> addFromGallery();
    QCoro::Task<> save();

    /// Marks a server sticker for removal, or keeps it again.
    void toggleServerFile(const QString &storedName);
    /// Drops a picture added on this page.
    void dropAdded(const QString &path);
    /// Server stickers not marked, plus the added ones.
    int total() const;
    const QStringList &serverFiles() const { return m_serverFiles; }
    const QStringList &removed() const { return m_removed; }
    const QStringList &added() const { return m_added; }
    bool loading() const { return m_loading; }
    bool saving() const { return busy(); }

private:
    void refresh();

    QString m_id;
    Spinner *m_spinner = nullptr;
    QWidget *m_content = nullptr;
    QStringList m_serverFiles;
    QStringList m_removed; // in the order they were marked
    QStringList m_added;
    bool m_loading = true;
};

#pragma once
// "Edit pack": the owner (or an administrator) renames a community pack, marks server
// stickers for removal (a second tap keeps them) and adds pictures from the gallery.
// Closes with true once the server saved the change.

#include "stickers/pack_form.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

class Spinner;

class EditPackPage : public QWidget {
    Q_OBJECT
public:
    EditPackPage(QString id, QString name, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> addFromGallery();
    QCoro::Task<> save();

    void setName(const QString &name);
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
    bool saving() const { return m_saving; }
    CellGrid *grid() const { return m_form.grid; }

signals:
    void messageShown(const QString &text);

private:
    void showMessage(const QString &text);
    void refresh();
    void setSaving(bool saving);

    QString m_id;
    pack_form::Form m_form;
    Spinner *m_spinner = nullptr;
    QWidget *m_content = nullptr;
    QStringList m_serverFiles;
    QStringList m_removed; // in the order they were marked
    QStringList m_added;
    bool m_loading = true;
    bool m_saving = false;
};

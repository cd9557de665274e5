#pragma once
// PackFormPage: what the two pack screens (create, edit) do alike around their form: the
// page's column under its app bar, the bottom message, the busy state of the two buttons,
// the gallery pick and the send (the chosen files uploaded one after another, then the
// pack's request); the page closes with true once the server took it.

#include "stickers/pack_form.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class PackFormPage : public QWidget {
    Q_OBJECT
public:
    void setName(const QString &name);
    QString name() const;
    /// While a send runs: the gallery and main buttons are off.
    bool busy() const { return m_busy; }
    CellGrid *grid() const { return m_form.grid; }

signals:
    /// Each bottom message, as given (untranslated).
    void messageShown(const QString &text);

protected:
    /// title: the app bar's; idleText and busyText: the main button's labels.
    PackFormPage(const QString &title, QString idleText, QString busyText, QWidget *parent);

    /// The page's column under the app bar, for the form and what the page adds.
    QVBoxLayout *pageColumn() const { return m_column; }
    /// Builds m_form into owner's column, its main button saying the idle label.
    void buildForm(QWidget *owner, QVBoxLayout *column, sticker_cells::Look look);
    void showMessage(const QString &text);
    void setBusy(bool busy);
    /// The pictures picked from the gallery; nothing while busy, when the page went
    /// meanwhile, or when there is no gallery to ask (then it says so).
    QCoro::Task<std::optional<QStringList>> pickFromGallery();

    struct Sent {
        /// The server took it: the page is closing and stays busy.
        bool saved = false;
        /// The server's answer when it refused; nothing when an upload failed or no answer came.
        std::optional<QByteArray> refusal;
    };
    /// Busy while it runs: uploads files, puts their stored names into request under
    /// filesKey and POSTs it to path. Unless saved, busy ends. The caller checks its own
    /// guard first: the page may be gone when this ends.
    QCoro::Task<Sent> send(QStringList files, QString filesKey, QString path, QJsonObject request);

    pack_form::Form m_form;

private:
    QVBoxLayout *m_column = nullptr;
    QString m_idleText;
    QString m_busyText;
    bool m_busy = false;
};

/*
 * Publishes a file-selection facility that shows a non-modal open-file dialog and waits for it
 * inside a coroutine. fileDialogNameFilters turns the caller's filters into the dialog's name
 * filters. DialogWait merges the dialog's finishing and its destruction into one signal for the
 * coroutine to await. QtFileSelection starts each dialog in the folder of the last chosen file of
 * this run. Registration hands the registrar the facility and a destruction handler that deletes
 * it.
 */
#include "file_selection/file_selection_plugin.h"

#include "palvo/plugin_registrar.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace palvo::plugins {

// Each filter becomes "label (patterns)". Extensions are trimmed and stripped of leading dots and
// stars, so " .png", "*.png" and "png" all give "*.png". A filter with no usable extension matches
// "*", and an empty label becomes "Files". For example {"Images", [".png", "jpg"]} gives "Images
// (*.png *.jpg)".
QStringList fileDialogNameFilters(const QList<palvo::FileFilter> &filters)
{
    QStringList result;
    for (const palvo::FileFilter &f : filters) {
        QStringList patterns;
        for (QString ext : f.extensions) {
            ext = ext.trimmed();
            while (ext.startsWith(u'.') || ext.startsWith(u'*'))
                ext.remove(0, 1);
            if (!ext.isEmpty())
                patterns << QStringLiteral("*.") + ext;
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        const QString label = f.label.isEmpty() ? QStringLiteral("Files") : f.label;
        result << QStringLiteral("%1 (%2)").arg(label, patterns.join(u' '));
    }
    return result;
}

} // namespace palvo::plugins

namespace {

/// Ends the wait for a dialog whether it finishes or is deleted with its parent.
class DialogWait final : public QObject {
    Q_OBJECT
public:
    // A dialog deleted together with its parent never emits finished, so destroyed is needed to
    // keep the coroutine from waiting forever.
    explicit DialogWait(QFileDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, &DialogWait::done);
        connect(dialog, &QObject::destroyed, this, &DialogWait::done);
    }
signals:
    void done();
};

class QtFileSelection final : public palvo::FileSelectionFacility {
public:
    using palvo::FileSelectionFacility::FileSelectionFacility;

    QCoro::Task<QStringList> openFiles(QWidget *parent, QString title, QList<palvo::FileFilter> filters,
                                       bool multiple) override
    {
        // The dialog takes the keyboard; once it closes, typing goes on where it was.
        QPointer<QWidget> focusBefore = QApplication::focusWidget();
        // A QPointer, so the code after the await sees null if the parent took the dialog down
        // during the wait.
        QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
        dialog->setObjectName(QStringLiteral("fileSelectionDialog"));
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Where the last file was chosen, else the home folder: never the folder the program
        // happened to start in.
        dialog->setDirectory(m_lastFolder.isEmpty() || !QFileInfo(m_lastFolder).isDir() ? QDir::homePath()
                                                                                        : m_lastFolder);
        const QStringList nameFilters = palvo::plugins::fileDialogNameFilters(filters);
        if (!nameFilters.isEmpty())
            dialog->setNameFilters(nameFilters);
        // Connected before open(), so no finishing of the dialog can go unseen.
        DialogWait wait(dialog);
        // Non-modal: a nested exec() loop would run the whole application re-entrantly.
        dialog->open();
        co_await qCoro(&wait, &DialogWait::done);
        QStringList files;
        // If the dialog is gone, the result is an empty list and the remembered folder stays as it
        // was.
        if (dialog) {
            if (dialog->result() == QDialog::Accepted)
                files = dialog->selectedFiles();
            if (!files.isEmpty())
                m_lastFolder = QFileInfo(files.first()).absolutePath();
            // deleteLater, because the coroutine may be resuming from the dialog's own signal.
            dialog->deleteLater();
        }
        // Focus goes back only to a widget that still exists, is shown and accepts input.
        if (focusBefore && focusBefore->isVisible() && focusBefore->isEnabled()) {
            focusBefore->activateWindow();
            focusBefore->setFocus(Qt::PopupFocusReason);
        }
        co_return files;
    }

private:
    QString m_lastFolder; // this run's
};

} // namespace

// The QPointer lets the destruction handler delete nothing if the facility is already gone.
void RegisterFileSelectionPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    QPointer<QObject> facility = new QtFileSelection;
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kFileSelection), facility);
    registrar->setDestructionHandler([facility] { delete facility.data(); });
}

#include "file_selection_plugin.moc"

#pragma once
// ImageViewerPage: one picture on a black page, fitted and centred, zoomed between 0.8 and
// 6 times and moved by mouse, wheel and keyboard. The bar offers "Download / open original"
// only when there is a download address. The picture comes from an address (through
// ImageLoader, at its full size) or from bytes held in memory (a one-time photo, which
// is never cached).

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class PanZoomView;
class QStackedWidget;
class QToolButton;
class Spinner;
class Text;

class ImageViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewerPage(const QString &url, const QString &downloadUrl = {}, QWidget *parent = nullptr);
    /// The picture in bytes, decoded off the UI thread; no download action.
    static ImageViewerPage *ofBytes(const QByteArray &bytes, QWidget *parent = nullptr);

    enum class State { Loading, Ready, Failed };
    State state() const { return m_state; }
    QString url() const { return m_url; }
    QString downloadUrl() const { return m_downloadUrl; }
    PanZoomView *view() const { return m_view; }
    /// The download button, or nullptr when there is none.
    QToolButton *downloadButton() const { return m_download; }

private:
    ImageViewerPage(QWidget *parent, const QString &url, const QString &downloadUrl);
    void show(const QImage &image);

    QString m_url;
    QString m_downloadUrl;
    State m_state = State::Loading;
    QStackedWidget *m_stack = nullptr;
    PanZoomView *m_view = nullptr;
    Spinner *m_spinner = nullptr;
    Text *m_failed = nullptr;
    QToolButton *m_download = nullptr;
};

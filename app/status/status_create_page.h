#pragma once
// StatusCreatePage: "Add status", the chooser of a text, photo or video post. It closes
// with true once a post was made. MediaPreviewPage shows the picked photo (or a video's
// symbol) with a caption field and posts it; it closes with true after the post.

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Spinner;

class StatusCreatePage : public QWidget {
    Q_OBJECT
public:
    explicit StatusCreatePage(QWidget *parent = nullptr);

    QCoro::Task<> text();
    QCoro::Task<> choose(bool isVideo);

private:
    QCoro::Task<> photo();
    QCoro::Task<> video();
    /// Standard (false) or HD (true); nothing when the dialog was closed.
    QCoro::Task<std::optional<bool>> askQuality();
    QCoro::Task<> preview(QByteArray bytes, QString ext, QString kind);
    void closeWithPost();
};

class MediaPreviewPage : public QWidget {
    Q_OBJECT
public:
    MediaPreviewPage(QByteArray bytes, QString ext, QString kind, QWidget *parent = nullptr);

    bool posting() const { return m_posting; }
    QLineEdit *captionField() const { return m_caption; }
    QString ext() const { return m_ext; }
    QString kind() const { return m_kind; }

    QCoro::Task<> post();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPosting(bool on);
    void showPicture();

    QByteArray m_bytes;
    QString m_ext;
    QString m_kind;
    bool m_posting = false;
    QImage m_picture;
    QLabel *m_view;
    QLineEdit *m_caption;
    QToolButton *m_send;
    Spinner *m_spinner;
};

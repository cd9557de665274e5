#pragma once
// StatusViewer: one user's status posts full screen, one after the other, each on a
// five-second clock (a video waits for the user). Taps step back (left third) and on;
// another user's posts are reported seen on every showing and can be liked or answered
// (as chat messages to the owner); the user's own show their viewers.
//
// The clock runs only while the viewer is the top page and nothing paused it (the reply
// field's focus, a held press, the viewers sheet, the contact screen). When the clock ends
// on the last post the viewer closes itself, never the page above it.

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLineEdit;
class QToolButton;
class QVariantAnimation;
class StatusStage;
class Text;
class UserAvatar;

class StatusSegments;

class StatusViewer : public QWidget {
    Q_OBJECT
public:
    /// items is never empty (the openers skip users without posts); an empty list closes
    /// the viewer at once.
    StatusViewer(QList<QJsonObject> items, QString name, std::optional<QString> photo, bool mine, QString phone,
                 bool openContact, QWidget *parent = nullptr);
    ~StatusViewer() override;

    /// The length of one post's clock (5 s; tests shorten it).
    static void setItemDurationForTesting(int ms);

    int index() const { return m_index; }
    const QSet<QString> &liked() const { return m_liked; }
    /// The progress of the shown post, 0 to 1.
    double progress() const;
    bool clockRunning() const;
    QVariantAnimation *clock() const { return m_clock; }
    StatusStage *stage() const { return m_stage; }
    QLineEdit *replyField() const { return m_reply; }

    void next();
    void prev();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum Pause { Focus = 1, Press = 2, Sheet = 4, Contact = 8 };

    void buildHeader();
    void buildBottom();
    void showItem(); // the current item from its start
    void redraw();
    void setPaused(Pause why, bool on);
    void updateClock();
    void closeSelf();
    const QJsonObject &current() const { return m_items.at(m_index); }
    QString currentId() const;

    void like();
    void sendReply();
    /// Sends text to the owner; false (and "Could not send") when it cannot reach them.
    bool sendToOwner(const QString &text);
    void openVideo();
    QCoro::Task<> openContact();
    QCoro::Task<> showViewers();

    QList<QJsonObject> m_items;
    QString m_name;
    std::optional<QString> m_photo;
    bool m_mine;
    QString m_phone;
    bool m_openContact;

    int m_index = 0;
    int m_paused = 0;
    bool m_ended = false;
    QPointer<QWidget> m_watched;
    QSet<QString> m_liked;

    QVariantAnimation *m_clock;
    StatusStage *m_stage;
    QWidget *m_top;
    StatusSegments *m_segments;
    QToolButton *m_back;
    QWidget *m_headerLink;
    UserAvatar *m_avatar;
    Text *m_title;
    Text *m_time;
    QWidget *m_replyBar = nullptr;
    QLineEdit *m_reply = nullptr;
    QToolButton *m_send = nullptr;
    QToolButton *m_like = nullptr;
    QToolButton *m_views = nullptr;
};

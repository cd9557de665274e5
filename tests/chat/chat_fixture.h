#pragma once
// What the conversation suites share: a window with a navigator (overlays, pages and
// bottom messages open in it), sample pictures and stored names, an audio player that
// records what it is told and reports what a test makes it report, and a list of sample
// messages of every kind.

#include "fake_player.h"

#include "core/facilities.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace chat_test {

/// A root window with one page; the page's layout holds what a test shows.
class ChatWindow {
public:
    explicit ChatWindow(QSize size = {400, 760})
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(size);
        tk::navigatorKey().install(m_root->navigator());
        m_page = new QWidget;
        m_page->setObjectName(QStringLiteral("chatTestPage"));
        m_layout = new QVBoxLayout(m_page);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_root->navigator()->push(m_page, tk::Transition::None);
        m_root->show();
        if (!QTest::qWaitForWindowExposed(m_root.get()))
            qWarning("the chat window was not exposed");
        // The window a user types into is the active one: keys go to its focus widget.
        m_root->activateWindow();
        if (!QTest::qWaitForWindowActive(m_root.get()))
            qWarning("the chat window did not become active");
    }
    ~ChatWindow()
    {
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    tk::AppRoot *root() const { return m_root.get(); }
    tk::Navigator *nav() const { return m_root->navigator(); }
    QWidget *page() const { return m_page; }
    /// Puts w into the page and lets the layout settle.
    template <typename W> W *add(W *w)
    {
        m_layout->addWidget(w);
        settle();
        return w;
    }
    void resize(QSize size)
    {
        m_root->resize(size);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<tk::AppRoot> m_root;
    QPointer<QWidget> m_page;
    QVBoxLayout *m_layout = nullptr;
};

/// A stored name of the server's form with a given stem letter and extension.
inline QString storedName(QChar letter, const QString &ext = QStringLiteral("png"))
{
    return QString(43, letter) + QLatin1Char('.') + ext;
}

/// An image with a colour field and a diagonal band, encoded as PNG.
inline QByteArray samplePng(QSize size, QColor colour, bool transparent = false)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(transparent ? QColor(Qt::transparent) : colour.lighter(140));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (transparent)
        p.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(8, 8, -8, -8));
    else
        p.drawPolygon(QPolygonF({QPointF(0, size.height()), QPointF(size.width() * 0.6, 0),
                                 QPointF(size.width(), 0), QPointF(size.width() * 0.4, size.height())}));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A player that records every call and reports what the test tells it to.
class VoicePlayer : public FakePlayer {
public:
    using FakePlayer::FakePlayer;
    QStringList calls;
    QUrl source;
    void play(const QUrl &url, bool loop) override
    {
        source = url;
        calls << QStringLiteral("play");
        FakePlayer::play(url, loop);
        emit stateChanged(palvo::PlayerState::Playing);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        emit stateChanged(palvo::PlayerState::Paused);
    }
    void resume() override
    {
        calls << QStringLiteral("resume");
        emit stateChanged(palvo::PlayerState::Playing);
    }
    void seek(qint64 ms) override { calls << QStringLiteral("seek %1").arg(ms); }
};

class VoicePlayback : public palvo::AudioPlaybackFacility {
public:
    using palvo::AudioPlaybackFacility::AudioPlaybackFacility;
    QList<QPointer<VoicePlayer>> players;
    palvo::AudioPlayer *createPlayer(QObject *parent) override
    {
        auto *player = new VoicePlayer(parent);
        players << player;
        return player;
    }
};

inline QJsonObject message(const QString &id, const QString &from, const QString &text, qint64 time = 0)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("from"), from},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("time"), double(time ? time : QDateTime::currentMSecsSinceEpoch())}};
}

/// A conversation's history answered as the server answers it: the whole list, or with
/// "?limit=N" the newest N, with "&before=<id>" only those older than that message.
class PagedHistory {
public:
    explicit PagedHistory(QByteArray whole) : m_whole(std::move(whole))
    {
        m_list = QJsonDocument::fromJson(m_whole).array();
    }
    QByteArray answer(const QByteArray &pathWithQuery) const
    {
        const qsizetype mark = pathWithQuery.indexOf('?');
        if (mark < 0)
            return m_whole;
        const QUrlQuery query(QString::fromUtf8(pathWithQuery.mid(mark + 1)));
        qsizetype end = m_list.size();
        if (query.hasQueryItem(QStringLiteral("before"))) {
            const QString before = query.queryItemValue(QStringLiteral("before"));
            end = 0;
            for (qsizetype i = 0; i < m_list.size(); ++i)
                if (m_list.at(i).toObject().value(QStringLiteral("id")).toString() == before)
                    end = i;
        }
        const qsizetype limit = query.hasQueryItem(QStringLiteral("limit"))
                                    ? query.queryItemValue(QStringLiteral("limit")).toInt()
                                    : end;
        QJsonArray page;
        for (qsizetype i = std::max<qsizetype>(0, end - limit); i < end; ++i)
            page.append(m_list.at(i));
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    }
    qsizetype size() const { return m_list.size(); }

private:
    QByteArray m_whole;
    QJsonArray m_list;
};

} // namespace chat_test

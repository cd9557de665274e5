// Renders every screen outside home (screen_cases.h) to PNG files to look at: light and
// dark, right to left, Malayalam, Tamil and Hindi, at 400 and 1280 px wide; and every
// keyboard stop of each screen with its focus ring, in both themes. Each set also goes on
// one contact sheet. Not a test. Usage: palvo_screens_shots [folder] (default /tmp/shots/screens).
#include "core/facilities.h"
#include "core/config.h"
#include "core/i18n.h"
#include "lock/app_lock.h"
#include "lock/app_lock_gate.h"
#include "core/prefs.h"
#include "screen_cases.h"
#include "shots.h"
#include "settings/server_ping.h"
#include "signin/phone_input_logic.h"
#include "signin_fakes.h"
#include "start/my_app.h"
#include "start/theme_controller.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

// Renders every screen case to PNG files and contact sheets for people to look at. main sets the
// fakes and the lock's clock once, then walks the looks, optionally narrowed by the
// PALVO_SHOTS_LOOKS variable. Each look is rendered at 400 px, again at 1280 px for English and
// Arabic, and with its focus stops for English. Every case gets a fresh application from openCase,
// is grabbed, and is then torn down by closeCase, so no case sees what the one before it left
// behind.
struct Look {
    QString name;
    QString lang;
    bool dark;
};

/// Pictures side by side with their captions, on one image.
class ContactSheet {
public:
    // perRow caps the columns of the sheet; scale shrinks each picture once, as it is added.
    ContactSheet(int perRow, qreal scale) : m_perRow(perRow), m_scale(scale) {}

    void add(const QString &caption, const QImage &picture)
    {
        m_items.append({caption, picture.scaled(picture.size() * m_scale, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation)});
    }

    void save(const QString &path) const
    {
        // With no pictures nothing is written; this also keeps cols from being zero in the
        // divisions below.
        if (m_items.isEmpty())
            return;
        constexpr int kGap = 10, kCaption = 18;
        int cellW = 0, cellH = 0;
        for (const auto &item : m_items) {
            cellW = qMax(cellW, item.picture.width());
            cellH = qMax(cellH, item.picture.height());
        }
        // For example, 18 pictures at 6 per row give cols = 6 and rows = (18 + 5) / 6 = 3; with 2
        // pictures, cols = 2.
        const int cols = qMin(m_perRow, int(m_items.size()));
        const int rows = int((m_items.size() + cols - 1) / cols);
        // Every cell is as large as the largest picture, plus a caption strip above it; one extra
        // gap closes the far edge.
        QImage sheet((cellW + kGap) * cols + kGap, (cellH + kCaption + kGap) * rows + kGap, QImage::Format_RGB32);
        sheet.fill(QColor(0x80, 0x80, 0x80));
        QPainter p(&sheet);
        QFont f = p.font();
        f.setPixelSize(12);
        p.setFont(f);
        for (int i = 0; i < m_items.size(); ++i) {
            const int x = kGap + (i % cols) * (cellW + kGap);
            const int y = kGap + (i / cols) * (cellH + kCaption + kGap);
            p.setPen(Qt::white);
            p.drawText(QRect(x, y, cellW, kCaption), Qt::AlignLeft | Qt::AlignVCenter, m_items.at(i).caption);
            p.drawImage(x, y + kCaption, m_items.at(i).picture);
        }
        p.end();
        sheet.save(path);
    }

private:
    struct Item {
        QString caption;
        QImage picture;
    };
    int m_perRow;
    qreal m_scale;
    QList<Item> m_items;
};

QString fileName(const QString &text)
{
    QString out = text;
    // Spaces become underscores before commas go, so "lock, password" becomes "lock_password".
    out.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
    return out;
}

/// A fresh application with the case open in it, at the size given.
MyApp *openCase(const screen_cases::ScreenCase &c, QSize size)
{
    auto *app = new MyApp(std::nullopt, std::nullopt);
    app->resize(size);
    app->show();
    // Lets the window be shown and laid out before the case starts clicking in it.
    QTest::qWait(30);
    c.open(app);
    QTest::qWait(c.covered ? 450 : 150); // the check of "server not found" runs out first
    return app;
}

void closeCase(MyApp *app)
{
    delete app;
    // lockNow saves an enabled lock; saving the reset state keeps the next case's application from
    // starting locked.
    AppLock::instance()->reset();
    AppLock::instance()->save();
}

void renderLook(const Look &look, int width, const QString &out)
{
    palvo::shots::setLook(look.dark, look.lang);
    const QString set = look.name + u'_' + QString::number(width);
    // For example, a 400 px shot goes onto a 6-wide sheet at half size, 200 px wide; a 1280 px
    // shot goes onto a 3-wide sheet at 0.35.
    ContactSheet sheet(width > 600 ? 3 : 6, width > 600 ? 0.35 : 0.5);
    for (const auto &c : screen_cases::cases()) {
        MyApp *app = openCase(c, QSize(width, width > 600 ? 760 : 780));
        const QImage shot = app->grab().toImage();
        shot.save(QDir(out).filePath(set + u'_' + fileName(QString::fromLatin1(c.name)) + QStringLiteral(".png")));
        sheet.add(QString::fromLatin1(c.name), shot);
        closeCase(app);
    }
    sheet.save(QDir(out).filePath(QStringLiteral("sheet_") + set + QStringLiteral(".png")));
}

/// Every keyboard stop of every screen: what is around the focused widget as Tab reaches it.
void renderFocus(const Look &look, const QString &out)
{
    palvo::shots::setLook(look.dark, look.lang);
    ContactSheet sheet(6, 1.0);
    for (const auto &c : screen_cases::cases()) {
        MyApp *app = openCase(c, QSize(400, 780));
        // A stop is the widget together with its selected link text, so each link in a label
        // counts once; the loop ends when Tab comes back to a stop already seen.
        QList<QPair<QWidget *, QString>> seen; // a label with links keeps the focus from link to link
        for (int i = 0; i < 24; ++i) {
            QWidget *focus = app->focusWidget();
            auto *label = qobject_cast<QLabel *>(focus);
            const QPair<QWidget *, QString> stop{focus, label ? label->selectedText() : QString()};
            if (!focus || seen.contains(stop))
                break;
            seen.append(stop);
            // The window itself, or an overlay holding the keyboard, is not a control, so it gets
            // no picture.
            if (focus != app && !qobject_cast<tk::Overlay *>(focus)) {
                QTest::qWait(20);
                // The 10 px margin catches a focus ring drawn outside the widget; clipping keeps
                // the area inside the window.
                const QRect around =
                    QRect(focus->mapTo(app, QPoint(0, 0)), focus->size()).adjusted(-10, -10, 10, 10).intersected(app->rect());
                sheet.add(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.name), focus->objectName()),
                          app->grab(around).toImage().copy(0, 0, qMin(around.width(), 380), qMin(around.height(), 160)));
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        closeCase(app);
    }
    sheet.save(QDir(out).filePath(QStringLiteral("focus_") + look.name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char **argv)
{
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots/screens"));
    const QString out = palvo::shots::folder();
    AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
    phone_input::setLocaleCodeForTesting(QStringLiteral("IN"));
    config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
    server_ping::setLimitMs(300);
    AppLockGate::setClockForTesting([] { return screen_cases::g_nowUs; });
    FakeVerifier verifier;
    verifier.answer = false;
    facilities::setForTesting(&verifier);

    const QList<Look> looks{{QStringLiteral("light"), QStringLiteral("en"), false},
                            {QStringLiteral("dark"), QStringLiteral("en"), true},
                            {QStringLiteral("arabic_light"), QStringLiteral("ar"), false},
                            {QStringLiteral("arabic_dark"), QStringLiteral("ar"), true},
                            {QStringLiteral("malayalam"), QStringLiteral("ml"), false},
                            {QStringLiteral("tamil_dark"), QStringLiteral("ta"), true},
                            {QStringLiteral("hindi"), QStringLiteral("hi"), false}};
    // A comma-separated list of look names, such as "light,arabic_dark"; when it is unset or
    // empty, every look is rendered.
    const QStringList only = QString::fromLocal8Bit(qgetenv("PALVO_SHOTS_LOOKS")).split(u',', Qt::SkipEmptyParts);
    for (const Look &look : looks) {
        if (!only.isEmpty() && !only.contains(look.name))
            continue;
        renderLook(look, 400, out);
        // Only English and Arabic, one direction each way, are also rendered wide; focus stops are
        // rendered for English in light and dark.
        if (look.lang == QLatin1String("en") || look.lang == QLatin1String("ar"))
            renderLook(look, 1280, out);
        if (look.lang == QLatin1String("en"))
            renderFocus(look, out);
    }
    // Drops the fake verifier before it goes out of scope at the end of main.
    facilities::resetForTesting();
    return 0;
}

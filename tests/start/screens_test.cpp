// The splash and welcome screens, Text and UserAvatar, driven offscreen.
#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "settings/language_page.h"
#include "start/my_app.h"
#include "palvo/palvo_welcome_page.h"
#include "core/prefs.h"
#include "settings/privacy_page.h"
#include "settings/server_settings_page.h"
#include "start/splash_page.h"
#include "widgets/text.h"
#include "toolkit/navigator.h"
#include "widgets/image_loader.h"
#include "widgets/user_avatar.h"
#include "start/welcome_page.h"
#include "user_input.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>

namespace {

/// Serves one PNG to every request on 127.0.0.1 and keeps the request heads.
class PictureServer : public QTcpServer {
public:
    // Renders an 8 by 8 blue image to PNG once, then answers every chunk a socket delivers with
    // that same body. Each chunk's raw bytes go into m_heads before the reply, so a test can count
    // requests and read their request lines and headers.
    PictureServer()
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        // One newConnection signal can stand for several queued connections, so the loop drains
        // nextPendingConnection until it returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = nextPendingConnection()) {
                // The socket is the connection's context object, so this handler is dropped
                // together with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_heads.append(QString::fromLatin1(socket->readAll()));
                    // Content-Length is the PNG's byte count, and the header block ends with a
                    // blank line before the body. "Connection: close" together with the disconnect
                    // below means each request costs the client a new connection.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: "
                                  "close\r\nContent-Length: " +
                                  QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    socket->disconnectFromHost();
                });
            }
        });
        // Only the loopback interface is used, and no port is given, so the system picks one.
        // Tests read it back through serverPort().
        listen(QHostAddress::LocalHost);
    }
    // Public so a test can check how many requests reached the server and what they carried.
    QStringList m_heads;

private:
    QByteArray m_png;
};

} // namespace

using namespace palvo::test;

// initTestCase prepares the process once. init gives each test a fresh, shown application window,
// and cleanup deletes it, so nothing on the navigator carries from one test to the next.
class ScreensTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // A QPointer goes null if the window is deleted elsewhere, which leaves the delete in cleanup
    // harmless.
    QPointer<MyApp> m_app;

    // Valid only between init and cleanup, while m_app exists.
    tk::Navigator *nav() { return m_app->navigator(); }

    /// A root whose only route is a fresh welcome screen.
    WelcomePage *openWelcome()
    {
        // replaceAll drops every earlier route, including the splash a fresh app opens on, so the
        // returned page is the only one on the stack.
        auto *welcome = new WelcomePage;
        nav()->replaceAll(welcome, tk::Transition::None);
        return welcome;
    }

private slots:
    // Test mode keeps QStandardPaths away from the user's real folders. Prefs go to the temporary
    // directory, the device language is fixed to US English so English strings compare, and
    // animations are off so navigation finishes at once.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs.json")));
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        tk::Navigator::setAnimationsEnabled(false);
    }

    void init()
    {
        // Clears any chosen language before the app is built. With the device language set above,
        // screens then come up in English.
        AppLang::set(QString());
        m_app = new MyApp(std::nullopt, std::nullopt);
        m_app->resize(420, 780);
        m_app->show();
    }

    void cleanup()
    {
        // Clearing the language again stops a test that switched to Arabic from leaving the whole
        // application right to left for the next one.
        delete m_app;
        AppLang::set(QString());
    }

    // Narrower than the picture plus its margins, the welcome screen scrolled sideways.
    void welcomeFitsANarrowWindow_data()
    {
        // Three rows are narrower than the 420 pixels a fresh window has, and the wide row checks
        // the full picture size.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("360 x 640") << 360 << 640;
        QTest::newRow("320 x 600") << 320 << 600;
        QTest::newRow("260 x 480") << 260 << 480;
        QTest::newRow("wide") << 1280 << 720;
    }
    void welcomeFitsANarrowWindow()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        auto *welcome = new PalvoWelcomePage({}, {}, {}, {});
        nav()->replaceAll(welcome, tk::Transition::None);
        m_app->resize(width, height);
        // The resize reaches the page through layout, so this polls until the page has the new
        // width.
        QTRY_COMPARE(welcome->width(), width);
        // Lets the scroll area lay itself out again after the resize before its widths are read.
        QApplication::processEvents();
        auto *scroll = welcome->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Nothing is cut at the side: the content is no wider than what shows of it.
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("content %1 > viewport %2")
                                .arg(scroll->widget()->width())
                                .arg(scroll->viewport()->width())));
        // The picture must fit the visible width and stay square however far it shrinks.
        auto *doodle = welcome->findChild<QLabel *>(QStringLiteral("welcomeDoodle"));
        QVERIFY(doodle);
        QVERIFY(doodle->width() <= scroll->viewport()->width());
        QCOMPARE(doodle->width(), doodle->height());
        // Only the 1280 row qualifies. At that width the picture is at its full 290 pixels.
        if (width >= 420)
            QCOMPARE(doodle->width(), 290);
    }

    // The rows pin the rule down as half the window's shorter side, held between 140 and 300. A
    // short side of 200 would give 100, so it rises to 140. A short side of 1000 would give 500,
    // so it falls to 300. A short side of 420 gives 210. The rows at 280 and 600 sit exactly on
    // the two bounds.
    void logoDiameterBounds_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("diameter");
        QTest::newRow("short side 200") << QSize(200, 600) << 140;
        QTest::newRow("short side 1000") << QSize(1600, 1000) << 300;
        QTest::newRow("between") << QSize(420, 780) << 210;
        QTest::newRow("exactly 280") << QSize(280, 900) << 140;
        QTest::newRow("exactly 600") << QSize(600, 600) << 300;
    }
    void logoDiameterBounds()
    {
        QFETCH(QSize, window);
        QFETCH(int, diameter);
        QCOMPARE(SplashPage::logoDiameter(window), diameter);
    }

    void splashReplacesItselfAfterItsTime()
    {
        // The clock starts before the splash exists, so every elapsed reading covers at least the
        // splash's whole time on screen.
        QElapsedTimer clock;
        clock.start();
        // Its clock starts when it shows, which the push does at once. The moment of the
        // replacement is taken from the navigator itself, so a loaded machine that wakes the
        // test late cannot mistake an on-time replacement for an early one.
        QPointer<QWidget> splash = new SplashPage([] { return new WelcomePage; });
        // -1 means no replacement has been seen yet, and only the first switch to a welcome page
        // is timed.
        qint64 replacedAfterMs = -1;
        // Used as the connection's context: when it leaves scope the connection ends, so the
        // lambda never outlives the locals it captures by reference.
        QObject watch;
        connect(nav(), &tk::Navigator::topChanged, &watch, [&](QWidget *page) {
            if (replacedAfterMs < 0 && qobject_cast<WelcomePage *>(page))
                replacedAfterMs = clock.elapsed();
        });
        nav()->replaceAll(splash, tk::Transition::None);
        QVERIFY(splash->isVisible());
        QCOMPARE(nav()->top(), splash.data());
        // The extra 15 seconds leave room for a slow machine. Only the lower bound on the time is
        // checked below.
        QTRY_VERIFY_WITH_TIMEOUT(replacedAfterMs >= 0, SplashPage::kStayMs + 15000);
        QVERIFY2(replacedAfterMs >= SplashPage::kStayMs, qPrintable(QString::number(replacedAfterMs)));
        QVERIFY(qobject_cast<WelcomePage *>(nav()->top()));
        // Replaced, not pushed: there is no way back to it.
        QCOMPARE(nav()->depth(), 1);
        // The splash may be deleted some time after the switch rather than during it, so this
        // polls until the QPointer goes null.
        QTRY_VERIFY(!splash);
    }

    void splashGrowsItsLogoIn()
    {
        // The first frame is the intro's start, the bare green; the logo, read on a worker
        // meanwhile, shows once the intro has run.
        QPointer<QWidget> splash = new SplashPage([] { return new WelcomePage; });
        nav()->replaceAll(splash, tk::Transition::None);
        // Waits for a real exposed window so the grabs below show painted frames.
        QVERIFY(QTest::qWaitForWindowExposed(splash->window()));
        // Green and white are each matched with a tolerance, at most 5 off per channel for green
        // and above 245 per channel for white, so anti-aliasing and colour conversion don't count
        // as logo pixels.
        const QRgb green = QColor(0xFF0E7A55).rgb();
        const auto isGreen = [green](QRgb c) {
            return qAbs(qRed(c) - qRed(green)) < 6 && qAbs(qGreen(c) - qGreen(green)) < 6
                   && qAbs(qBlue(c) - qBlue(green)) < 6;
        };
        const auto isWhite = [](QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; };
        // Pixels across the logo's circle that are neither the page's green nor white: the
        // logo's own shades. A circle still waiting for its picture is plain white.
        const auto logoPixels = [&](const QImage &image) {
            // Samples two rows, a quarter and an eighth of the diameter above the centre, each
            // across the full diameter. For a 420 by 780 image the diameter is 210, so the rows
            // are y 338 and 364, x runs from 105 to 314, and 420 pixels are checked.
            int count = 0;
            const int d = SplashPage::logoDiameter(image.size());
            for (const int y : {image.height() / 2 - d / 4, image.height() / 2 - d / 8}) {
                for (int x = image.width() / 2 - d / 2; x < image.width() / 2 + d / 2; ++x) {
                    const QRgb c = image.pixel(x, y);
                    count += !isGreen(c) && !isWhite(c);
                }
            }
            return count;
        };
        // Past the intro, so the circle is at full strength (a white one half faded in would
        // pass for the logo's shades).
        QTest::qWait(SplashPage::kIntroMs + 150);
        // Within the splash's stay: it replaces itself after that.
        const int d = SplashPage::logoDiameter(splash->size());
        // The check asks for more than half a diameter's worth of logo pixels, which is 105 of the
        // 420 samples at 210. The timeout ends 400 ms before the splash is due to replace itself,
        // and the splash guard stops the grab once it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(splash && logoPixels(input::shown(splash)) > d / 2,
                                 SplashPage::kStayMs - SplashPage::kIntroMs - 400);
        QVERIFY(input::looksRendered(splash, QStringLiteral("splash-logo")));
    }

    void splashCoveredMeanwhileIsReplacedBeneath()
    {
        // A page pushed over the splash in its first moments (an incoming call) stays on
        // top; the splash still gives way to the next screen beneath it.
        QPointer<QWidget> splash = nav()->top();
        QVERIFY(qobject_cast<SplashPage *>(splash.data()));
        auto *call = new QWidget;
        call->setObjectName(QStringLiteral("call"));
        // Pushed during the splash's stay, so the replacement has to happen beneath this page.
        nav()->push(call);
        QTRY_VERIFY_WITH_TIMEOUT(!splash, SplashPage::kStayMs + 15000);
        // Two pages: the pushed one on top and the welcome page at index 0, where the splash was.
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top(), call);
        QVERIFY(qobject_cast<WelcomePage *>(nav()->pages().first()));
        // Popping must uncover a welcome page that is shown, not just present on the stack.
        nav()->pop();
        QVERIFY(qobject_cast<WelcomePage *>(nav()->top()));
        QVERIFY(nav()->top()->isVisible());
    }

    void continueOnlyWhileTicked()
    {
        auto *welcome = openWelcome();
        auto *check = welcome->findChild<QCheckBox *>(QStringLiteral("agreeCheck"));
        auto *go = welcome->findChild<QPushButton *>(QStringLiteral("continueButton"));
        QVERIFY(check && go);
        QCOMPARE(go->text(), QStringLiteral("Agree and continue"));
        // Both the box and the button start off, so the agreement always has to be given.
        QVERIFY(!check->isChecked());
        QVERIFY(!go->isEnabled());
        input::clickAt(check);
        QVERIFY(check->isChecked());
        QVERIFY(go->isEnabled());
        input::clickAt(check);
        QVERIFY(!go->isEnabled());
        // Only a fully checked box enables the button. A partial check leaves it disabled.
        check->setTristate(true);
        check->setCheckState(Qt::PartiallyChecked); // undecided counts as not agreed
        QVERIFY(!go->isEnabled());
        // A new welcome screen forgets the agreement.
        check->setCheckState(Qt::Checked);
        auto *again = openWelcome();
        QVERIFY(!again->findChild<QPushButton *>(QStringLiteral("continueButton"))->isEnabled());
    }

    // The keyboard's ring on the language and continue buttons came with the style's own
    // square focus frame: a darker box inside the language pill, and corners standing out
    // round the continue button.
    void focusedWelcomeButtonsShowOnlyTheirRing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("language") << QStringLiteral("languageButton");
        QTest::newRow("agree and continue") << QStringLiteral("continueButton");
    }
    void focusedWelcomeButtonsShowOnlyTheirRing()
    {
        QFETCH(QString, button);
        auto *welcome = openWelcome();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        // Ticking the box enables the continue button, and only an enabled button can take focus.
        input::clickAt(welcome->findChild<QCheckBox *>(QStringLiteral("agreeCheck")));
        auto *pill = welcome->findChild<QPushButton *>(button);
        QVERIFY(pill && pill->isEnabled());
        // Up to 12 Tabs to reach the button. If focus never lands on it, the comparison below
        // fails.
        for (int i = 0; i < 12 && QApplication::focusWidget() != pill; ++i)
            input::key(welcome, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pill));
        // Lets the focus repaint land before the button is grabbed.
        QApplication::processEvents();
        const QImage shot = input::shown(pill);
        QVERIFY(!shot.isNull());
        const int w = shot.width();
        const int h = shot.height();
        // The pill is modelled as a rectangle whose two ends are semicircles of radius half the
        // height.
        const double r = h / 2.0;
        // The page colour is read 3 pixels left of the pill at mid height. The fill colour is read
        // 6 pixels inside its left end.
        const QColor page = input::shown(welcome).pixelColor(pill->x() - 3, pill->y() + h / 2);
        const QColor fill = shot.pixelColor(6, h / 2);
        // What the button draws itself: its children, or its text in the middle.
        QList<QRect> drawn;
        // Children and the centred text are left out of the fill check, each grown by a few pixels
        // to cover anti-aliasing.
        for (auto *child : pill->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            drawn.append(child->geometry().adjusted(-2, -2, 2, 2));
        if (!pill->text().isEmpty()) {
            const QSize text(pill->fontMetrics().horizontalAdvance(pill->text()) + 8,
                             pill->fontMetrics().height() + 4);
            drawn.append(QRect(QPoint((w - text.width()) / 2, (h - text.height()) / 2), text));
        }
        // Colours count as the same when their channel differences sum to 12 or less.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <=
                   12;
        };
        int stray = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // cx is the nearest point on the pill's centre line, so d is the distance to that
                // line. For w 200 and h 40, r is 20. Pixel (5, 20) has cx 20 and d 14.5, which is
                // inside because it is below 16. Pixel (0, 0) has d about 27.6, which is outside
                // because it is above 21.5.
                const double cx = std::clamp(x + 0.5, r, w - r);
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - r);
                // The band from r minus 4 to r plus 1.5 is never checked. The ring and the
                // smoothed edge are allowed any colour there.
                const bool outside = d > r + 1.5; // the edge itself is smoothed
                const bool inside =
                    d < r - 4 && std::none_of(drawn.cbegin(), drawn.cend(),
                                              [x, y](const QRect &c) { return c.contains(x, y); });
                const QColor seen = shot.pixelColor(x, y);
                // Outside pixels must match the page and inside pixels must match the fill. Only
                // the first stray pixel is kept, for the failure message.
                if ((outside && !near(seen, page)) || (inside && !near(seen, fill))) {
                    if (!stray++)
                        first = QPoint(x, y);
                }
            }
        }
        QVERIFY2(stray == 0,
                 qPrintable(QStringLiteral("%1 pixels off the ring and fill, the first at (%2, %3)")
                                .arg(stray)
                                .arg(first.x())
                                .arg(first.y())));
    }

    void linksAndGearOpenTheirPages()
    {
        auto *welcome = openWelcome();
        auto *sentence = welcome->findChild<QLabel *>(QStringLiteral("agreeText"));
        QVERIFY(sentence->text().contains(QStringLiteral("Privacy Policy")));
        QVERIFY(sentence->text().contains(QStringLiteral("Terms of Service")));
        // The sentence must carry both link texts and this colour string in its markup.
        QVERIFY(sentence->text().contains(QStringLiteral("#027EB5")));
        // The keyboard reaches each link: Tab walks into the sentence and from link to link,
        // Enter opens the one marked.
        const auto openLink = [&](const QString &text) {
            for (int i = 0; i < 12; ++i) {
                if (QApplication::focusWidget() == sentence && sentence->selectedText() == text)
                    break;
                input::key(welcome, Qt::Key_Tab);
            }
            if (QApplication::focusWidget() != sentence || sentence->selectedText() != text)
                return false;
            input::key(welcome, Qt::Key_Return);
            return true;
        };
        QVERIFY(openLink(QStringLiteral("Terms of Service")));
        // Both links lead to a PrivacyPage, so only the page type is checked.
        QVERIFY(qobject_cast<PrivacyPage *>(nav()->top()));
        QVERIFY(input::click(nav()->top(), QStringLiteral("Back")));
        // The pop may finish through the event loop, so this polls for the welcome page.
        QTRY_COMPARE(nav()->top(), static_cast<QWidget *>(welcome));
        QVERIFY(openLink(QStringLiteral("Privacy Policy")));
        QVERIFY(qobject_cast<PrivacyPage *>(nav()->top()));
        QVERIFY(input::click(nav()->top(), QStringLiteral("Back")));
        QTRY_COMPARE(nav()->top(), static_cast<QWidget *>(welcome));
        auto *gear = welcome->findChild<QToolButton *>(QStringLiteral("serverSettingsButton"));
        QCOMPARE(gear->toolTip(), QStringLiteral("Server address"));
        // The gear is found by its tool tip, which the line above pins down.
        QVERIFY(input::click(welcome, QStringLiteral("Server address")));
        QVERIFY(qobject_cast<ServerSettingsPage *>(nav()->top()));
    }

    void choosingArabicFlipsTheWelcomeScreen()
    {
        auto *welcome = openWelcome();
        auto *name = welcome->findChild<QLabel *>(QStringLiteral("languageName"));
        QCOMPARE(name->text(), QStringLiteral("English"));
        // Clicking the shown language name opens the language list.
        QVERIFY(input::click(welcome, QStringLiteral("English")));
        QVERIFY(qobject_cast<LanguagePage *>(nav()->top()));
        QVERIFY(input::click(nav()->top(), QStringLiteral("العربية")));
        // The language page stays open after a choice.
        QVERIFY(input::click(nav()->top(), i18n::tr(QStringLiteral("Back"))));
        QTRY_COMPARE(nav()->top(), static_cast<QWidget *>(welcome));
        QCOMPARE(name->text(), QStringLiteral("العربية"));
        QCOMPARE(welcome->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        // The button text must equal its translation and differ from the English, so a translation
        // really exists.
        QCOMPARE(welcome->findChild<QPushButton *>(QStringLiteral("continueButton"))->text(),
                 i18n::tr(QStringLiteral("Agree and continue")));
        QVERIFY(welcome->findChild<QPushButton *>(QStringLiteral("continueButton"))->text() !=
                QStringLiteral("Agree and continue"));
        // The gear moves to the other top corner.
        auto *gear = welcome->findChild<QToolButton *>(QStringLiteral("serverSettingsButton"));
        // In right to left the gear sits in the left half. Clearing the language moves it back to
        // the right half without reopening the screen.
        QVERIFY(gear->x() < welcome->width() / 2);
        AppLang::set(QString());
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(gear->x() > welcome->width() / 2);
    }

    void textRetranslatesOnLanguageChange()
    {
        // Screens below the top re-translate too.
        auto *below = new QWidget;
        auto *label = new Text(QStringLiteral("Welcome to Palvo"), below);
        auto *plain = new Text(QStringLiteral("Welcome to Palvo"), below);
        plain->setTranslate(false);
        auto *rich = Text::span(QStringLiteral("<b>Welcome to Palvo</b>"), below);
        auto *hinted = new QWidget(below);
        onLanguageChange(hinted, [hinted] { hinted->setToolTip(i18n::tr(QStringLiteral("Search"))); });
        nav()->push(below);
        // A second page covers the one above, so its labels are not on the top screen when the
        // language changes.
        nav()->push(new QWidget);
        QCOMPARE(label->text(), QStringLiteral("Welcome to Palvo"));
        // The translated string must differ from the English, or the next checks would prove
        // nothing.
        AppLang::set(QStringLiteral("ml"));
        const QString ml = i18n::tr(QStringLiteral("Welcome to Palvo"));
        QVERIFY(ml != QStringLiteral("Welcome to Palvo"));
        QCOMPARE(label->text(), ml);
        // With translation off the text stays as given, and the span's markup also stays
        // unchanged.
        QCOMPARE(plain->text(), QStringLiteral("Welcome to Palvo"));
        QCOMPARE(rich->text(), QStringLiteral("<b>Welcome to Palvo</b>"));
        // The hook registered with onLanguageChange runs again after the switch and sets the
        // translated tool tip.
        QCOMPARE(hinted->toolTip(), i18n::tr(QStringLiteral("Search")));
        QVERIFY(hinted->toolTip() != QStringLiteral("Search"));
        AppLang::set(QStringLiteral("en"));
        QCOMPARE(label->text(), QStringLiteral("Welcome to Palvo"));
        // A name is no key: it passes unchanged.
        label->setData(QStringLiteral("Anu Thomas"));
        AppLang::set(QStringLiteral("ta"));
        QCOMPARE(label->text(), QStringLiteral("Anu Thomas"));
    }

    void singleLineTextElides()
    {
        // An 80 by 20 box limited to one line cannot fit this text, so it must end in an ellipsis
        // character. The tool tip must then equal shownText.
        Text t(QStringLiteral("A rather long name that does not fit in the space given"));
        t.setMaxLines(1);
        t.resize(80, 20);
        t.show();
        QVERIFY(t.text().endsWith(QChar(0x2026)));
        QCOMPARE(t.toolTip(), t.shownText());
    }

    void textAlignsWithTheLayoutDirection_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        // A 0 in the alignment or maxLines column leaves that setting untouched (see the ifs
        // below).
        QTest::addColumn<int>("alignment"); // 0: the label's default
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("side");
        // Trailing means the end of the line: the left side in right to left and the right side in
        // left to right, as the two trailing rows expect.
        const int trailing = int(Qt::AlignTrailing | Qt::AlignVCenter);
        QTest::newRow("english, left to right") << "Palvo" << false << Qt::LeftToRight << 0 << 0 << "left";
        // A plain label aligns by the text's own script; in a right-to-left window the
        // English text still starts at the right edge.
        QTest::newRow("english, right to left") << "Palvo" << false << Qt::RightToLeft << 0 << 0 << "right";
        QTest::newRow("english, right to left, one line")
            << "Palvo" << false << Qt::RightToLeft << 0 << 1 << "right";
        QTest::newRow("trailing, right to left") << "Palvo" << false << Qt::RightToLeft << trailing << 0 << "left";
        QTest::newRow("trailing, left to right") << "Palvo" << false << Qt::LeftToRight << trailing << 0 << "right";
        QTest::newRow("arabic, left to right")
            << QStringLiteral("العربية") << false << Qt::LeftToRight << 0 << 0 << "left";
        QTest::newRow("arabic, right to left")
            << QStringLiteral("العربية") << false << Qt::RightToLeft << 0 << 0 << "right";
        QTest::newRow("rich span, right to left") << "<b>Palvo</b>" << true << Qt::RightToLeft << 0 << 0 << "right";
        QTest::newRow("centred stays centred")
            << "Palvo" << false << Qt::RightToLeft << int(Qt::AlignCenter) << 0 << "centre";
    }
    void textAlignsWithTheLayoutDirection()
    {
        QFETCH(QString, data);
        QFETCH(bool, rich);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, alignment);
        QFETCH(int, maxLines);
        QFETCH(QString, side);
        // Black text on a white background lets any pixel darker than mid grey count as text.
        QWidget host;
        host.resize(300, 40);
        Text *t = rich ? Text::span(data, &host) : new Text(data, &host);
        t->setGeometry(0, 0, 300, 40);
        t->setStyleSheet(QStringLiteral("color: black; background: white;"));
        if (alignment)
            t->setAlignment(Qt::Alignment(alignment));
        if (maxLines)
            t->setMaxLines(maxLines);
        // The direction changes after the label was made, as when the language changes.
        host.setLayoutDirection(direction);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage img = t->grab().toImage();
        // The starting values sit on the wrong sides so any dark pixel moves both. If right stays
        // -1, nothing was drawn.
        int left = img.width(), right = -1;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (qGray(img.pixel(x, y)) < 128) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        QVERIFY2(right >= 0, "the text was drawn");
        // The grab is in device pixels, so the bounds are divided by the pixel ratio. At ratio 2 a
        // 600-pixel image gives a w of 300.
        const qreal dpr = img.devicePixelRatio();
        const int w = int(img.width() / dpr);
        left = int(left / dpr);
        right = int(right / dpr);
        // Left is tested first: the text counts as left if it starts within the first quarter,
        // which is x below 75 for a width of 300. Otherwise it counts as right if it ends past
        // three quarters, above 225, and as centred in any other case.
        const QString drawn = left < w / 4 ? QStringLiteral("left")
                              : right > w * 3 / 4 ? QStringLiteral("right")
                                                  : QStringLiteral("centre");
        QCOMPARE(drawn, side);
    }

    void avatarInitial_data()
    {
        // The initial is the first character in upper case. An empty name gives a question mark, a
        // character outside the basic plane is kept whole with both halves of its surrogate pair,
        // and a letter with no case stays as it is.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("plain") << QStringLiteral("anu") << QStringLiteral("A");
        QTest::newRow("accented lower case") << QStringLiteral("élodie") << QStringLiteral("É");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("beyond the basic plane") << QStringLiteral("😀 smile") << QStringLiteral("😀");
        QTest::newRow("malayalam") << QStringLiteral("അനു") << QStringLiteral("അ");
    }
    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(UserAvatar::initialOf(name), initial);
    }

    void avatarPhotoIsFetchedWithoutTokenAndShared()
    {
        PictureServer server;
        QVERIFY(server.isListening());
        // Points the app at this test's server, on the port the server was given.
        config::setServerUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        // A known token lets the test check below that it never reaches the server.
        Session::token = QStringLiteral("secret-token");
        // Clearing the loader means the request must really go out instead of coming from an
        // earlier test's result.
        ImageLoader::instance()->clearForTesting();
        // The same path at sizes 20 and 28, so one fetched body has to serve two sizes.
        UserAvatar first(QStringLiteral("p1.png"), QStringLiteral("Anu"), 20);
        UserAvatar second(QStringLiteral("p1.png"), QStringLiteral("Anu"), 28);
        first.grab();
        second.grab();
        QTRY_VERIFY(first.showsPhoto());
        QTRY_VERIFY(second.showsPhoto()); // its own size, decoded from the same body
        // A single recorded request for both avatars.
        QCOMPARE(server.m_heads.size(), 1); // one fetch for both
        QVERIFY(server.m_heads.first().startsWith(QStringLiteral("GET /uploads/p1.png ")));
        QVERIFY(!server.m_heads.first().contains(QStringLiteral("Authorization"), Qt::CaseInsensitive));
        QVERIFY(!server.m_heads.first().contains(QStringLiteral("secret-token")));
        const QImage shot = first.grab().toImage();
        // The centre pixel must be the served image's blue.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::blue));
        // Reset so later tests run without a session token.
        Session::token.reset();
    }

    void avatarWithoutPhotoShowsPlaceholder()
    {
        UserAvatar a(std::nullopt, QStringLiteral("zed"), 24);
        // Here 24 as the last argument gives a 48 by 48 widget.
        QCOMPARE(a.size(), QSize(48, 48));
        const QImage shot = a.grab().toImage();
        // Alpha is masked off before comparing. A point in the upper right, inside the circle,
        // must be the placeholder colour, and the corner at (0, 0) must not be.
        QCOMPARE(shot.pixelColor(3 * shot.width() / 4, shot.height() / 4 + 2).rgb() & 0xFFFFFF, 0xDFE5E7u);
        QVERIFY((shot.pixelColor(0, 0).rgb() & 0xFFFFFF) != 0xDFE5E7u); // round: the corner is not the circle
        // With the cache cleared and this address set, the load is expected to fail. The 200 ms
        // wait gives it time to end before the check.
        ImageLoader::instance()->clearForTesting();
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        UserAvatar broken(QStringLiteral("gone.png"), QStringLiteral("zed"), 24);
        broken.grab();
        QTest::qWait(200);
        QVERIFY(!broken.showsPhoto()); // failure leaves the grey circle
    }
};

QTEST_MAIN(ScreensTest)
#include "screens_test.moc"

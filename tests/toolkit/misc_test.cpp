// Icons, theme application, the lifecycle monitor, the dark-mode watcher and the press
// helpers.
#include "toolkit/app_bar.h"
#include "toolkit/dark_mode_watcher.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/lifecycle.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

// Each private slot runs as one test, and a slot named with _data supplies the rows for the slot
// of the same name without the suffix.
class MiscTest : public QObject {
    Q_OBJECT
private slots:
    void appBarTitleStartsAtTheLeadingEdge_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("right");
        QTest::newRow("left to right") << QStringLiteral("Palvo") << Qt::LeftToRight << false;
        // A label aligns by its text's script; an English title in a right-to-left window
        // still belongs at the right, beside the back arrow.
        QTest::newRow("right to left, english") << QStringLiteral("Palvo") << Qt::RightToLeft << true;
        QTest::newRow("right to left, arabic") << QStringLiteral("الإعدادات") << Qt::RightToLeft << true;
        // An Arabic title in a left-to-right window still starts at the left, so the expected side
        // follows the window's direction and not the script of the text.
        QTest::newRow("left to right, arabic") << QStringLiteral("الإعدادات") << Qt::LeftToRight << false;
    }
    void appBarTitleStartsAtTheLeadingEdge()
    {
        QFETCH(QString, title);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, right);
        tk::AppBar bar(title);
        bar.resize(400, 56);
        bar.setLayoutDirection(direction); // after construction, as a language change does
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *label = bar.findChild<QLabel *>(QStringLiteral("appBarTitle"));
        QVERIFY(label);
        // The grab covers only the label, so the ink bounds found below are measured against the
        // label's own width.
        const QImage img = label->grab().toImage();
        // The background is taken from the top corners when they agree; if they differ, black is
        // assumed, and every non-black pixel then counts as ink.
        const QRgb background = img.pixel(0, 0) == img.pixel(img.width() - 1, 0) ? img.pixel(0, 0) : qRgb(0, 0, 0);
        // left starts past the last column and rightmost before the first, so any inked pixel
        // narrows them, and rightmost stays -1 when nothing was drawn.
        int left = img.width(), rightmost = -1;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (img.pixel(x, y) != background) {
                    left = qMin(left, x);
                    rightmost = qMax(rightmost, x);
                }
            }
        }
        QVERIFY(rightmost >= 0);
        QVERIFY(label->width() > 150); // the title takes the free width
        // For a 300 px label, right-aligned ink must reach beyond column 225, and left-aligned ink
        // must begin before column 75.
        if (right)
            QVERIFY2(rightmost > img.width() * 3 / 4, qPrintable(QString::number(rightmost)));
        else
            QVERIFY2(left < img.width() / 4, qPrintable(QString::number(left)));
    }

    void everyIconRendersInItsTint()
    {
        const auto names = tk::iconNames();
        QVERIFY(names.contains(QStringLiteral("gear")) && names.contains(QStringLiteral("globe")));
        for (const auto &name : names) {
            // Every registered name is drawn in the same green. A null image fails with that
            // icon's name as the message.
            const QImage img = tk::iconPixmap(name, QColor(0xFF0E7A55), 24, 2.0).toImage();
            QVERIFY2(!img.isNull(), qPrintable(name));
            int inked = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // Only mostly opaque pixels are checked, because antialiased edges blend the
                    // tint with transparency. The seed's green channel is 0x7A, which is 122, so
                    // values from 115 to 129 pass.
                    if (c.alpha() > 200) {
                        ++inked;
                        QVERIFY2(qAbs(c.green() - 0x7A) < 8, qPrintable(name)); // tinted, not black
                    }
                }
            }
            // More than 20 opaque pixels are required, so an icon that renders blank or nearly
            // blank fails.
            QVERIFY2(inked > 20, qPrintable(name));
        }
        // An unknown name yields a null icon rather than a placeholder.
        QVERIFY(tk::icon(QStringLiteral("no-such-icon")).isNull());
    }

    // The send arrow points along the reading direction; the back arrow is chosen by the bar.
    void sendArrowTurnsInRightToLeft()
    {
        // Both shots use the same size and device pixel ratio, so the two images can be compared
        // pixel for pixel.
        const auto shot = [] {
            return tk::icon(QStringLiteral("send"), QColor(Qt::black)).pixmap(QSize(24, 24), 2.0).toImage();
        };
        const QImage ltr = shot();
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const QImage rtl = shot();
        // The direction is set back before any check, because a failing QVERIFY returns at once
        // and would otherwise leave every later test right-to-left.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QVERIFY(ltr != rtl);
        // mirrored(true, false) flips horizontally only, so the right-to-left arrow must be the
        // exact mirror image.
        QCOMPARE(rtl, ltr.mirrored(true, false));
    }

    void seedSchemeKeepsContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void seedSchemeKeepsContrast()
    {
        QFETCH(bool, dark);
        const auto s = tk::ColorScheme::fromSeed(QColor(0xFF0E7A55), dark);
        // These are the Rec. 709 luma weights, applied directly to the non-linear channel values,
        // giving a result from 0 to 1.
        const auto lum = [](const QColor &c) {
            return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
        };
        // Text roles stand far from their backgrounds in both brightnesses.
        QVERIFY(qAbs(lum(s.onSurface) - lum(s.surface)) > 0.6);
        QVERIFY(qAbs(lum(s.onPrimary) - lum(s.primary)) > 0.3);
        QVERIFY(qAbs(lum(s.onPrimaryContainer) - lum(s.primaryContainer)) > 0.4);
        // The surface luminance falls below 0.2 exactly when the scheme is dark.
        QCOMPARE(lum(s.surface) < 0.2, dark);
        // The primary keeps the seed's green hue.
        QVERIFY(qAbs(s.primary.hslHue() - QColor(0xFF0E7A55).hslHue()) < 6);
    }

    void applyingAThemeRestylesAndAnnounces()
    {
        tk::Theme theme;
        theme.dark = true;
        theme.scheme = tk::ColorScheme::fromSeed(QColor(0xFF19A35B), true);
        theme.background = QColor(0xFF0B0F11);
        theme.text = Qt::white;
        // The spy is attached to the singleton before the call, so the one emission from
        // applyTheme is counted.
        QSignalSpy spy(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed);
        tk::applyTheme(theme);
        QCOMPARE(spy.count(), 1);
        // The palette's Window role takes the theme's background colour.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xFF0B0F11));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#1f2c34")));
        QCOMPARE(tk::currentTheme().background, QColor(0xFF0B0F11));
    }

    // A bar over a photo (the blocked bar, the reply bar) is a plain widget with the card
    // role: it paints the card's colour, as a QFrame card does.
    void cardRoleFillsAnyWidget_data()
    {
        QTest::addColumn<bool>("frame");
        QTest::newRow("plain widget") << false;
        QTest::newRow("frame") << true;
    }
    void cardRoleFillsAnyWidget()
    {
        QFETCH(bool, frame);
        tk::Theme theme;
        theme.scheme = tk::ColorScheme::fromSeed(QColor(0xFF19A35B), false);
        theme.card = QColor(0xFFFAFAF5);
        theme.cardBorder = QColor(0xFFDDDDDD);
        theme.cardRadius = 12;
        tk::applyTheme(theme);
        QWidget photo;
        photo.resize(300, 120);
        // The red fill makes any part of the bar that paints nothing show red at the sampled
        // pixel.
        photo.setAutoFillBackground(true);
        QPalette red = photo.palette();
        red.setColor(QPalette::Window, Qt::red);
        photo.setPalette(red);
        QWidget *bar = frame ? new QFrame(&photo) : new QWidget(&photo);
        tk::setRole(bar, "card");
        // This lets the style sheet's background be painted for a plain QWidget as well as for the
        // QFrame.
        bar->setAttribute(Qt::WA_StyledBackground, true);
        bar->setGeometry(20, 20, 260, 80);
        photo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&photo));
        const QImage shot = photo.grab().toImage();
        // Point (150, 60) lies inside the bar, which spans 20 to 280 and 20 to 100, well away from
        // its 12 px rounded corners and its border.
        QCOMPARE(shot.pixelColor(150, 60).rgb(), QColor(0xFFFAFAF5).rgb());
    }

    void lifecycleDropsRepeatsAndAnnouncesChanges()
    {
        auto *monitor = tk::LifecycleMonitor::instance();
        QSignalSpy spy(monitor, &tk::LifecycleMonitor::changed);
        monitor->report(palvo::Lifecycle::Resumed);
        monitor->report(palvo::Lifecycle::Inactive);
        monitor->report(palvo::Lifecycle::Inactive);
        monitor->report(palvo::Lifecycle::Paused);
        // Two changes are expected: Inactive and then Paused. The first Resumed adds nothing only
        // if the monitor already reads Resumed, and the repeated Inactive is dropped.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(monitor->state(), palvo::Lifecycle::Paused);
        // The singleton is left Resumed, so later reports start from that state.
        monitor->report(palvo::Lifecycle::Resumed);
    }

    // Runs before any fake source is set: this is the real desktop reader.
    void darkModeWatcherReadsGtkSettings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer dark") << QStringLiteral("[Settings]\ngtk-application-prefer-dark-theme=1\n")
                                     << true;
        QTest::newRow("prefer light")
            << QStringLiteral("[Settings]\ngtk-application-prefer-dark-theme=0\n") << false;
        QTest::newRow("dark theme name")
            << QStringLiteral("[Settings]\ngtk-theme-name=Adwaita-dark\n") << true;
        QTest::newRow("light theme name") << QStringLiteral("[Settings]\ngtk-theme-name=Adwaita\n") << false;
        // A file that names neither a preference nor a theme reads as light.
        QTest::newRow("nothing said") << QStringLiteral("[Settings]\n") << false;
    }
    void darkModeWatcherReadsGtkSettings()
    {
        QFETCH(QString, ini);
        QFETCH(bool, dark);
        // Both variables are cleared so the result is expected to rest on the settings file
        // written below.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("PALVO_COLOR_SCHEME");
        // If XDG_CONFIG_HOME is unset, the path becomes /gtk-3.0 at the filesystem root, and
        // mkpath there is expected to fail the test.
        const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/gtk-3.0");
        QVERIFY(QDir().mkpath(dir));
        QFile f(dir + QStringLiteral("/settings.ini"));
        // Truncate drops the previous row's contents before this row's text is written.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.toUtf8());
        f.close();
        tk::DarkModeWatcher::instance()->refresh();
        QCOMPARE(tk::DarkModeWatcher::instance()->isDark(), dark);
        // The file is removed so the next row, or the next test, does not read it.
        f.remove();
    }

    void darkModeWatcherFollowsItsSource()
    {
        auto *watcher = tk::DarkModeWatcher::instance();
        std::optional<bool> desktop = true;
        // The spy exists before the source is swapped. The last GTK row left the watcher light, so
        // switching to a source that answers true counts as the first change.
        QSignalSpy spy(watcher, &tk::DarkModeWatcher::changed);
        watcher->setSourceForTesting([&desktop] { return desktop; });
        QVERIFY(watcher->isDark());
        desktop = std::nullopt; // unknown desktop reads as light
        watcher->refresh();
        QVERIFY(!watcher->isDark());
        // The two changes are light to dark when the source is set, and dark to light on refresh.
        QCOMPARE(spy.count(), 2);
        // A fixed source replaces the lambda, which captures the local desktop by reference and
        // must not outlive this test.
        watcher->setSourceForTesting([] { return std::optional<bool>(false); });
    }

    void longPressAnswersHoldAndRightClickButNotTap()
    {
        QLabel w(QStringLiteral("bubble"));
        w.resize(200, 60);
        w.show();
        int holds = 0, taps = 0;
        // 80 ms is the hold threshold for this test.
        tk::onLongPress(
            &w, [&](QPoint) { ++holds; }, 80);
        tk::onTap(&w, [&] { ++taps; });
        // mouseClick presses and releases at once, well under 80 ms, so it counts as a tap.
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 1);
        QCOMPARE(holds, 0);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(20, 20));
        // Waiting 150 ms exceeds the 80 ms threshold, so the hold fires before the release.
        QTest::qWait(150);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(holds, 1);
        QCOMPARE(taps, 1); // the release after a hold is no tap
        QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(20, 20));
        // A right click counts as a hold whatever its length.
        QCOMPARE(holds, 2);
    }

    void scrollToEndFollowsNewContent()
    {
        QScrollArea area;
        area.resize(200, 200);
        auto *content = new QWidget;
        auto *box = new QVBoxLayout(content);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.show();
        for (int i = 0; i < 5; ++i)
            box->addWidget(new QLabel(QString::number(i)));
        // The first five labels are laid out before the rest are added, so the later additions
        // arrive as new content after a layout pass.
        QCoreApplication::processEvents();
        // Sixty more labels overflow the 200 px viewport, which gives the scroll bar a non-zero
        // maximum.
        for (int i = 0; i < 60; ++i)
            box->addWidget(new QLabel(QString::number(i)));
        tk::scrollToEndAfterLayout(&area);
        auto *bar = area.verticalScrollBar();
        // QTRY_VERIFY polls the event loop, since the scroll happens only after the layout
        // settles.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    }
};

QTEST_MAIN(MiscTest)
#include "misc_test.moc"

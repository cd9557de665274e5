// The theme mode's storage, the brand colours, the "system" mode following the desktop,
// the chat background's choice, and an icon button in both directions.
#include "app_window.h"
#include "start/my_app.h"
#include "palvo/palvo_chat_background.h"
#include "palvo/palvo_theme.h"
#include "core/prefs.h"
#include "start/theme_controller.h"
#include "toolkit/dark_mode_watcher.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

namespace {

/// Left and right edge of what is drawn on the button, over its own fill colour.
QPair<int, int> inkSpan(const QImage &img)
{
    // The fill colour is sampled from the middle column, three pixels below the top edge. A pixel
    // counts as ink when its red, green and blue differences from that fill add up to more than
    // 120. A pixel off by 50, 50 and 30 (sum 130) is ink, while faint antialiasing near the fill
    // is not.
    const QRgb fill = img.pixel(img.width() / 2, 3);
    // Left starts at the width and right at -1, so an image with no ink returns a span where right
    // is below left. The caller's right > left check rejects that span.
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAbs(qRed(c) - qRed(fill)) + qAbs(qGreen(c) - qGreen(fill)) + qAbs(qBlue(c) - qBlue(fill)) > 120) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return {left, right};
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs once before every test. Standard paths go to Qt's test locations, and preferences go to
    // a file in this test's temporary directory, so no real settings are read or written.
    // Navigator animations are turned off.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs.json")));
        tk::Navigator::setAnimationsEnabled(false);
    }

    // Only the exact lowercase names "dark", "system" and "light" pick their modes. A different
    // case, an unknown word or a missing key all end in Light.
    void storedModeMapping_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("mode");
        QTest::newRow("dark") << QStringLiteral("dark") << true << int(ThemeMode::Dark);
        QTest::newRow("system") << QStringLiteral("system") << true << int(ThemeMode::System);
        QTest::newRow("light") << QStringLiteral("light") << true << int(ThemeMode::Light);
        QTest::newRow("capitalised Dark is light") << QStringLiteral("Dark") << true << int(ThemeMode::Light);
        QTest::newRow("SYSTEM is light") << QStringLiteral("SYSTEM") << true << int(ThemeMode::Light);
        QTest::newRow("unknown") << QStringLiteral("sepia") << true << int(ThemeMode::Light);
        QTest::newRow("absent") << QString() << false << int(ThemeMode::Light);
    }
    void storedModeMapping()
    {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        QFETCH(int, mode);
        // Keys are built under the profile prefix "p1". The unprefixed "theme_mode" written below
        // therefore belongs to no profile, and load must ignore it.
        Store::profilePrefix = QStringLiteral("p1");
        // The mode is set to Dark before loading. A load that left the previous mode in place
        // would then fail every row that expects Light.
        ThemeController::set(ThemeMode::Dark);
        auto &p = prefs::freshPrefs();
        if (present)
            p.setString(Store::k(QStringLiteral("theme_mode")), stored);
        else
            p.remove(Store::k(QStringLiteral("theme_mode")));
        // Another profile's setting must not leak in.
        p.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        ThemeController::load();
        QCOMPARE(int(ThemeController::mode()), mode);
        // The prefix is cleared so that the later tests read and write the unprefixed key.
        Store::profilePrefix.clear();
    }

    void setChangesModeFirstThenStores()
    {
        ThemeController::set(ThemeMode::Light);
        QString storedWhenAnnounced;
        // The handler reads the stored value at the moment modeChanged fires. It finds "light"
        // there, and "system" is stored afterwards. This shows that set changes and announces the
        // mode before it writes the preference.
        auto connection = connect(ThemeController::instance(), &ThemeController::modeChanged, this, [&] {
            storedWhenAnnounced =
                prefs::freshPrefs().getString(QStringLiteral("theme_mode")).value_or(QString());
        });
        ThemeController::set(ThemeMode::System);
        disconnect(connection);
        QCOMPARE(storedWhenAnnounced, QStringLiteral("light"));
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("theme_mode")),
                 std::optional<QString>(QStringLiteral("system")));
        // Puts the mode back to Light for the tests that follow.
        ThemeController::set(ThemeMode::Light);
    }

    void brandColoursAreExact()
    {
        // Both themes are compared against exact ARGB values, so any change to a brand colour or a
        // radius shows up here.
        const auto light = theme_controller::buildTheme(false);
        const auto dark = theme_controller::buildTheme(true);
        QCOMPARE(light.appBar, QColor(0xFF0E7A55));
        QCOMPARE(dark.appBar, QColor(0xFF10161A));
        QCOMPARE(light.filledButton, QColor(0xFF0E7A55));
        QCOMPARE(dark.filledButton, QColor(0xFF19A35B));
        QCOMPARE(light.fab, QColor(0xFF19A35B));
        QCOMPARE(light.scheme.secondary, QColor(0xFF19A35B));
        QCOMPARE(dark.scheme.surface, QColor(0xFF0B0F11));
        QCOMPARE(dark.background, QColor(0xFF0B0F11));
        QCOMPARE(light.background, QColor(Qt::white));
        QCOMPARE(light.cardBorder, QColor(0xFFE3EAE6));
        QCOMPARE(dark.card, QColor(0xFF161C20));
        QCOMPARE(light.inputFill, QColor(0xFFF2F6F4));
        QCOMPARE(dark.inputFocusBorder, QColor(0xFF19A35B));
        QCOMPARE(dark.dialog, QColor(0xFF1A2126));
        QCOMPARE(light.dialogRadius, 20);
        QCOMPARE(dark.divider, QColor(0xFF2A343A));
        QCOMPARE(light.bottomMessage, QColor(0xFF1F2C34));
        QCOMPARE(dark.bottomMessage, QColor(0xFF1F2C34));
        QCOMPARE(light.bottomMessageRadius, 12);
        QCOMPARE(light.textButton, QColor(0xFF0E7A55));
        QCOMPARE(dark.textButton, QColor(0xFF19A35B));
        // The generated sheet carries them to the widgets.
        const QString qss = tk::styleSheetFor(dark);
        QVERIFY(qss.contains(QStringLiteral("#10161a")));
        QVERIFY(qss.contains(QStringLiteral("border-radius: 20px")));
    }

    void rootFollowsModeAndDesktop()
    {
        // The watcher's source is a lambda that reads this local. Changing desktopDark and then
        // calling refresh simulates the desktop switching, and nullopt stands for a desktop that
        // reports nothing.
        std::optional<bool> desktopDark = false;
        tk::DarkModeWatcher::instance()->setSourceForTesting([&desktopDark] { return desktopDark; });
        ThemeController::set(ThemeMode::Light);
        // The application root is built while the mode is Light. The later mode changes must reach
        // the current theme and the application palette while it keeps running.
        MyApp app(std::nullopt, std::nullopt);
        QVERIFY(!tk::currentTheme().dark);
        ThemeController::set(ThemeMode::Dark);
        QVERIFY(tk::currentTheme().dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xFF0B0F11));
        ThemeController::set(ThemeMode::System);
        QVERIFY(!tk::currentTheme().dark);
        // "system" follows a change of the desktop while running.
        desktopDark = true;
        tk::DarkModeWatcher::instance()->refresh();
        QVERIFY(tk::currentTheme().dark);
        desktopDark = std::nullopt; // an unknown desktop reads as light
        tk::DarkModeWatcher::instance()->refresh();
        QVERIFY(!tk::currentTheme().dark);
        // Outside "system" the desktop does not matter.
        ThemeController::set(ThemeMode::Light);
        desktopDark = true;
        tk::DarkModeWatcher::instance()->refresh();
        QVERIFY(!tk::currentTheme().dark);
        // Before returning, the source is replaced with one that returns a constant false. The
        // watcher then no longer holds a lambda that refers to desktopDark after it goes out of
        // scope.
        tk::DarkModeWatcher::instance()->setSourceForTesting([] { return std::optional<bool>(false); });
    }

    void chatBackgroundChoice_data()
    {
        QTest::addColumn<int>("file"); // 0 none, 1 existing picture, 2 deleted, 3 not a picture
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("kind");
        using K = PalvoChatBackground::Kind;
        // A wallpaper file that exists and decodes wins in both modes. Without one, light mode
        // gets the doodle and dark mode a plain dark fill. A deleted or undecodable file falls
        // back the same way as no file.
        QTest::newRow("no wallpaper, light") << 0 << false << int(K::Doodle);
        QTest::newRow("no wallpaper, dark") << 0 << true << int(K::PlainDark);
        QTest::newRow("wallpaper, light") << 1 << false << int(K::Wallpaper);
        QTest::newRow("wallpaper, dark") << 1 << true << int(K::Wallpaper);
        QTest::newRow("deleted wallpaper, light") << 2 << false << int(K::Doodle);
        QTest::newRow("deleted wallpaper, dark") << 2 << true << int(K::PlainDark);
        QTest::newRow("broken file, light") << 3 << false << int(K::Doodle);
    }
    void chatBackgroundChoice()
    {
        QFETCH(int, file);
        QFETCH(bool, dark);
        QFETCH(int, kind);
        // The theme is applied before the background is built, because the light or dark fallback
        // is picked from the current theme.
        tk::applyTheme(theme_controller::buildTheme(dark));
        std::optional<QString> path;
        const QString picture = m_dir.filePath(QStringLiteral("wall.png"));
        // Rows 1 and 2 both write a 40 by 20 red picture. Row 2 then deletes it below, so its path
        // names a file that no longer exists.
        if (file == 1 || file == 2) {
            QImage img(40, 20, QImage::Format_RGB32);
            img.fill(Qt::red);
            QVERIFY(img.save(picture));
            path = picture;
        }
        // Row 3 writes plain text under a .png name, so the file exists but cannot be decoded as
        // an image.
        if (file == 3) {
            path = m_dir.filePath(QStringLiteral("broken.png"));
            QFile f(*path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        if (file == 2)
            QFile::remove(picture);
        PalvoChatBackground background(new QWidget, path);
        background.resize(200, 300);
        QCOMPARE(int(background.kind()), kind);
        // Whatever it chose, it paints without complaint and its child fills it.
        const QImage shot = background.grab().toImage();
        QVERIFY(!shot.isNull());
        QCOMPARE(background.child()->size(), QSize(200, 300));
        // Plain dark is checked against the dark background colour, and a wallpaper against its
        // red. Both are sampled at the centre of the 200 by 300 widget.
        if (kind == int(PalvoChatBackground::Kind::PlainDark))
            QCOMPARE(shot.pixelColor(100, 150), QColor(0xFF0B0F11));
        if (kind == int(PalvoChatBackground::Kind::Wallpaper))
            QCOMPARE(shot.pixelColor(100, 150), QColor(Qt::red));
        // A part painted alone (a row scrolled in) matches the whole page there: the
        // pattern does not restart at the part's corner.
        const QRect part(37, 53, 90, 120);
        // Both sides are converted to RGB32, so only pixel values are compared and not the image
        // formats that grab returns.
        QCOMPARE(background.grab(part).toImage().convertToFormat(QImage::Format_RGB32),
                 shot.copy(part).convertToFormat(QImage::Format_RGB32));
        QFile::remove(picture);
    }

    // A filled button with an icon keeps its icon and text together in the middle, in both
    // directions; right to left, the text went to the far edge, away from its icon.
    void iconButtonContentIsCentred_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::newRow("left to right") << QString() << QStringLiteral("Send broadcast") << false;
        QTest::newRow("right to left, English") << QStringLiteral("ar") << QStringLiteral("Send broadcast") << false;
        QTest::newRow("right to left, Arabic") << QStringLiteral("ar") << QString::fromUtf8("إرسال البث") << false;
        QTest::newRow("dark, right to left") << QStringLiteral("ar") << QStringLiteral("Send broadcast") << true;
    }
    void iconButtonContentIsCentred()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(bool, dark);
        // The window is 420 wide, so a button stretched by the vertical layout can grow past the
        // 300 pixels that the wait below asks for.
        palvo::test::AppWindow window({420, 400});
        window.setLanguage(lang); // the whole window flips, as a language choice does
        window.setDark(dark);
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        auto *button = new QPushButton(text, page);
        tk::setRole(button, "filled");
        tk::bindIcon(button, QStringLiteral("send"), tk::currentTheme().onFilledButton, 20);
        box->addWidget(button);
        box->addStretch(1);
        window.show(page);
        // QTRY_VERIFY keeps retrying until the window has shown the page and laid the button out
        // at its full width.
        QTRY_VERIFY(button->isVisible() && button->width() > 300);
        const QImage img = button->grab().toImage();
        // inkSpan measures the icon and the text together as one horizontal span.
        const auto [left, right] = inkSpan(img);
        QVERIFY(right > left);
        // The drawn content (radius corners aside) is balanced around the middle.
        const int centre = (left + right) / 2;
        QVERIFY2(qAbs(centre - img.width() / 2) < img.width() / 10,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(left).arg(right).arg(img.width())));
        QVERIFY2(right - left < img.width() / 2,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(left).arg(right).arg(img.width())));
    }
};

// QTEST_MAIN creates the application and runs each private slot of ThemeTest. Each _data slot
// feeds its rows to the test of the same name.
QTEST_MAIN(ThemeTest)
#include "theme_test.moc"

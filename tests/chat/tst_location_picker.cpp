// Choosing a location: the map's arithmetic and the text it sends (the longitude wraps
// round the earth, the latitude is held), the device's position through a fake source
// (quiet on opening, told on the button), and the place search against a local stub.
#include "chat_fixture.h"
#include "composer_fakes.h"
#include "http_stub.h"
#include "user_input.h"

#include "chat/location_picker.h"
#include "chat/tile_map.h"
#include "chat/tile_math.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/map_config.h"
#include "start/theme_controller.h"
#include "toolkit/theme.h"

#include "toolkit/testing/overlay_driver.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace chat_test;
using location_widgets::LatLng;
namespace input = palvo::test::input;

namespace {

// The outcome of one pick. Done flips only after the awaited picker returns. Text stays empty when
// the page closes without sending, as the back step of defaultSendAndBack expects.
struct Picked {
    bool done = false;
    std::optional<QString> text;
};

// The caller never awaits this task. It runs until the picker page answers, so tests poll
// out->done rather than waiting on the call.
QCoro::Task<> pick(QWidget *context, Picked *out)
{
    out->text = co_await location_widgets::pickLocationMessage(context);
    out->done = true;
}

} // namespace

// A local HTTP stub stands in for both the tile server and the place search. A fake geolocation
// source is installed as the device facility before every test.
class LocationPickerTest : public QObject {
    Q_OBJECT
    HttpStub m_stub;
    FakeGeo m_geo;
    // Every request that is not a search gets this same 256 × 256 tile.
    QByteArray m_tile = samplePng({256, 256}, QColor(0xFFB0D8A0));
    // Read by the stub's handler at request time, so a test that replaces it changes the next
    // search's answer. Init puts this one-place answer back.
    StubResponse m_search{200, R"([{"display_name":"Marina Beach","lat":"13.05","lon":"80.28"}])",
                          {{"Content-Type", "application/json"}}};

    // Starts the pick without awaiting it, then waits up to two seconds for the picker to be the
    // top page. On timeout it returns nullptr, so callers QVERIFY the result.
    LocationPickerPage *open(ChatWindow &window, Picked *picked)
    {
        pick(window.page(), picked);
        LocationPickerPage *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = qobject_cast<LocationPickerPage *>(window.nav()->top())); }, 2000))
            return nullptr;
        ChatWindow::settle();
        return page;
    }

    /// A click into the search field (as a screen reader names it), the text typed in
    /// place of what it held.
    static bool typeSearch(LocationPickerPage *page, const QString &text)
    {
        // The field is found through its translated accessible name, so the lookup follows any
        // change to that label.
        return input::retype(input::findByName(page, i18n::tr(QStringLiteral("Search place"))), text);
    }
    static bool pressSend(LocationPickerPage *page)
    {
        // Returns whether the click found its button, so callers can QVERIFY it.
        return input::click(page, i18n::tr(QStringLiteral("Send this location")));
    }

private slots:
    void initTestCase()
    {
        // The stub must be listening before its url is handed to map_config below.
        QVERIFY(m_stub.isListening());
        // Paths starting with /search get m_search, and anything else is taken as a tile request
        // and answered with the PNG.
        m_stub.setHandler([this](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path.startsWith("/search"))
                return m_search;
            return StubResponse{200, m_tile, {{"Content-Type", "image/png"}}};
        });
        // Both the search and the tile template point at the stub, so no test reaches the network.
        map_config::setSearchBaseUrl(m_stub.url());
        map_config::setTileUrlTemplate(m_stub.url() + QStringLiteral("/tiles/{z}/{x}/{y}.png"));
    }
    // Every test starts with the service on, nothing denied and no position. A test that wants a
    // fix or a refusal sets it after this.
    void init()
    {
        m_geo.enabled = true;
        m_geo.denied = false;
        m_geo.denyOnAsk = false;
        m_geo.position.reset();
        m_search = StubResponse{200, R"([{"display_name":"Marina Beach","lat":"13.05","lon":"80.28"}])",
                                {{"Content-Type", "application/json"}}};
        facilities::setForTesting(static_cast<palvo::GeolocationFacility *>(&m_geo));
    }
    void cleanup()
    {
        // Clears any bottom message so the next test's empty-message checks start clean.
        tk::hideBottomMessage(nullptr);
        facilities::resetForTesting();
    }

    // Longitudes outside -180..180 wrap by 360: 190 − 360 = -170, -200 + 360 = 160, 725 − 720 = 5.
    // Both ends, 180 and -180, stay as they are. Latitudes are clamped instead: 95 goes to 90 and
    // -91.5 to -90. Every text is "[loc]" and then six decimals each.
    void sentText_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("text");
        QTest::newRow("the default centre") << 20.5937 << 78.9629 << "[loc]20.593700,78.962900";
        QTest::newRow("east past the antimeridian") << 0.0 << 190.0 << "[loc]0.000000,-170.000000";
        QTest::newRow("west past it") << -10.0 << -200.0 << "[loc]-10.000000,160.000000";
        QTest::newRow("the antimeridian stays") << 0.0 << 180.0 << "[loc]0.000000,180.000000";
        QTest::newRow("latitude held") << 95.0 << 10.0 << "[loc]90.000000,10.000000";
        QTest::newRow("south held") << -91.5 << -180.0 << "[loc]-90.000000,-180.000000";
        QTest::newRow("twice round") << 1.0 << 725.0 << "[loc]1.000000,5.000000";
    }
    void sentText()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, text);
        // Checks the formatting function alone, with no page or map.
        QCOMPARE(tile_math::locationMessage({lat, lon}), text);
    }

    // At zoom 3 there are 8 tiles across. x wraps, 9 → 1 and -1 → 7, but a y outside 0..7 gives an
    // empty address. Project and unproject must round-trip within 1e-9, fractional zoom 4.5
    // included. At zoom 0 the world is 256 px wide: longitude -180 sits at x 0, and the equator at
    // y 128.
    void tileArithmetic()
    {
        const QString t = QStringLiteral("https://t/{z}/{x}/{y}.png");
        QCOMPARE(tile_math::tileAddress(t, 3, 9, 2), QStringLiteral("https://t/3/1/2.png"));
        QCOMPARE(tile_math::tileAddress(t, 3, -1, 7), QStringLiteral("https://t/3/7/7.png"));
        QVERIFY(tile_math::tileAddress(t, 3, 0, 8).isEmpty());
        QVERIFY(tile_math::tileAddress(t, 3, 0, -1).isEmpty());
        const LatLng chennai{13.0827, 80.2707};
        for (double zoom : {2.0, 4.5, 16.0, 19.0}) {
            const LatLng back = tile_math::unproject(tile_math::project(chennai, zoom), zoom);
            QVERIFY(qAbs(back.latitude - chennai.latitude) < 1e-9);
            QVERIFY(qAbs(back.longitude - chennai.longitude) < 1e-9);
        }
        QCOMPARE(tile_math::project({0, -180}, 0), QPointF(0, 128));
        QVERIFY(qAbs(tile_math::project({90, 0}, 0).y()) < 1e-6); // the north edge
    }

    // Nothing found and nothing moved: the default point goes.
    void defaultSendAndBack()
    {
        Picked picked; // before the window: a page still open at the end answers it
        ChatWindow window;
        LocationPickerPage *page = open(window, &picked);
        QVERIFY(page);
        // The attempt on opening finds no position here, so the map keeps its default centre and
        // says nothing.
        QTRY_VERIFY(!page->locating());
        QCOMPARE(tk::testing::bottomMessage(), QString());
        QVERIFY(pressSend(page));
        QTRY_VERIFY(picked.done);
        // The same default centre as the first sentText row.
        QCOMPARE(picked.text, std::optional<QString>(QStringLiteral("[loc]20.593700,78.962900")));

        // A second pick is left by popping the page. The coroutine then completes with no text.
        Picked back;
        page = open(window, &back);
        QVERIFY(page);
        window.nav()->pop();
        QTRY_VERIFY(back.done);
        QVERIFY(!back.text);
    }

    // Dragging east across the antimeridian: the map's centre keeps inside -180..180 and
    // the point under the pin is what goes.
    void dragAcrossTheAntimeridian()
    {
        Picked picked; // before the window: a page still open at the end answers it
        ChatWindow window;
        LocationPickerPage *page = open(window, &picked);
        QVERIFY(page);
        // Starts at zoom 4, ten degrees west of the antimeridian.
        page->map()->moveTo({0, 170}, 4);
        const QPoint middle = page->map()->rect().center();
        // Dragging the content 200 px left moves the centre east.
        input::drag(page->map(), middle, middle - QPoint(200, 0));
        // 200 px at zoom 4 is 200 / 4096 of the earth: 17.58 degrees further east.
        QVERIFY2(qAbs(page->centre().longitude - (170 + 17.578125 - 360)) < 1e-6,
                 qPrintable(QString::number(page->centre().longitude)));
        QVERIFY(pressSend(page));
        QTRY_VERIFY(picked.done);
        // 170 + 17.578125 = 187.578125 wraps to -172.421875, and that wrapped centre is the text
        // sent.
        QCOMPARE(picked.text, std::optional<QString>(QStringLiteral("[loc]0.000000,-172.421875")));
    }

    // The try on opening says nothing; the button tells why it could not.
    void myPosition_data()
    {
        // Each row sets how the fake source behaves and the message the button must show. The row
        // with a position expects none.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<bool>("denyOnAsk");
        QTest::addColumn<bool>("hasPosition");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service off") << false << false << false << false
                                     << "Location service is off. Turn it on in device settings";
        QTest::newRow("permission denied") << true << true << false << false << "Location permission is needed";
        QTest::newRow("denied when asked") << true << false << true << false << "Location permission is needed";
        QTest::newRow("no position in time") << true << false << false << false
                                             << "Could not get the location. Try again";
        QTest::newRow("found") << true << false << false << true << "";
    }
    // The attempt made on opening must stay silent in every row. Only the button's press reports a
    // cause.
    void myPosition()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, denied);
        QFETCH(bool, denyOnAsk);
        QFETCH(bool, hasPosition);
        QFETCH(QString, shown);
        m_geo.enabled = enabled;
        m_geo.denied = denied;
        m_geo.denyOnAsk = denyOnAsk;
        // Only the "found" row gives the fake a position. Otherwise the refusal flags, or the lack
        // of any fix, decide the message.
        if (hasPosition)
            m_geo.position = palvo::GeoPosition{51.5, -0.12};
        Picked picked; // before the window: a page still open at the end answers it
        ChatWindow window;
        LocationPickerPage *page = open(window, &picked);
        QVERIFY(page);
        QTRY_VERIFY(!page->locating());
        // A short pause so that a late message from the opening attempt would already be showing
        // when it is checked.
        QTest::qWait(20);
        QCOMPARE(tk::testing::bottomMessage(), QString());
        if (hasPosition) {
            // A found position centres the map at zoom 16 on opening.
            QCOMPARE(page->zoom(), 16.0);
            QCOMPARE(page->centre().latitude, 51.5);
            // Moves away from the fix, so the longitude check after the button proves that the
            // button recentred the map.
            page->moveTo({0, 0});
        }
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("My location"))));
        QTRY_VERIFY(!page->locating());
        QCOMPARE(tk::testing::bottomMessage(), shown);
        if (hasPosition)
            QCOMPARE(page->centre().longitude, -0.12);
    }

    void search_data()
    {
        // The second search's answer decides the message. A failure keeps the earlier list of one,
        // while an empty answer clears it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("results"); // after the second search (the first found one)
        QTest::newRow("nothing found") << 200 << QByteArray("[]") << true << "Place not found" << 0;
        QTest::newRow("refused") << 503 << QByteArray("{}") << true << "Search failed" << 1;
        // Port 1 on the loopback address, where the connection is expected to fail rather than get
        // a reply.
        QTest::newRow("no answer") << 200 << QByteArray() << false << "Search failed. Check your internet" << 1;
    }
    void search()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reachable);
        QFETCH(QString, shown);
        QFETCH(int, results);
        Picked picked; // before the window: a page still open at the end answers it
        ChatWindow window;
        LocationPickerPage *page = open(window, &picked);
        QVERIFY(page);
        QVERIFY(typeSearch(page, QStringLiteral("  marina  ")));
        input::key(page, Qt::Key_Return);
        // After results arrive, the field has given up focus.
        QTRY_COMPARE(page->results().size(), 1);
        QVERIFY(!page->searchField()->hasFocus());
        QCOMPARE(page->resultList()->item(0)->text(), QStringLiteral("Marina Beach"));

        // Replaced before the second search; the handler reads it when the request comes in.
        m_search = StubResponse{status, body, {{"Content-Type", "application/json"}}};
        if (!reachable)
            map_config::setSearchBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        QVERIFY(typeSearch(page, QStringLiteral("elsewhere")));
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Search")))); // the button beside the field
        QTRY_VERIFY(!page->searching());
        // Restored as soon as the search ends, because init resets the answer but not the base
        // url.
        map_config::setSearchBaseUrl(m_stub.url());
        QCOMPARE(tk::testing::bottomMessage(), shown);
        QCOMPARE(page->results().size(), results);
        // The list is shown only while it holds results.
        QCOMPARE(page->resultList()->isVisible(), results > 0);
        // The query stays in the field whatever the outcome.
        QCOMPARE(page->searchField()->text(), QStringLiteral("elsewhere"));
    }

    // The first place, the current row, reads: dark text on a tinted row, not the
    // style's white highlight text on a row without its highlight.
    void firstResultIsLegible()
    {
        tk::applyTheme(theme_controller::buildTheme(false));
        Picked picked;
        ChatWindow window;
        LocationPickerPage *page = open(window, &picked);
        QVERIFY(page);
        QVERIFY(typeSearch(page, QStringLiteral("marina")));
        input::key(page, Qt::Key_Return);
        QTRY_COMPARE(page->results().size(), 1);
        QListWidget *list = page->resultList();
        // The single result is the current row, which is the case the colours must handle.
        QCOMPARE(list->currentRow(), 0);
        ChatWindow::settle();
        const QRect row = list->visualItemRect(list->item(0));
        const QImage shot = list->viewport()->grab(row).toImage();
        // Starts at the brightest grey, then takes the darkest pixel in the text area.
        int darkest = 255;
        // The text, right of the icon.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = list->iconSize().width() + 12; x < shot.width(); ++x)
                darkest = qMin(darkest, qGray(shot.pixel(x, y)));
        // A grey below 110 means some dark text was drawn.
        QVERIFY2(darkest < 110, qPrintable(QString::number(darkest)));
        // A point 12 px in from the right, at mid height, samples the row's background, which must
        // not be plain white.
        const QColor background = shot.pixelColor(shot.width() - 12, shot.height() / 2);
        QVERIFY2(background.rgb() != QColor(Qt::white).rgb(), qPrintable(background.name()));
    }

    // Malformed results must be ignored: a non-numeric lat, a missing lon, and "nan". Each leaves
    // the list and the centre unchanged.
    void pickResult()
    {
        Picked picked; // before the window: a page still open at the end answers it
        ChatWindow window;
        LocationPickerPage *page = open(window, &picked);
        QVERIFY(page);
        QVERIFY(typeSearch(page, QStringLiteral("marina")));
        input::key(page, Qt::Key_Return);
        QTRY_COMPARE(page->results().size(), 1);
        const LatLng before = page->centre();
        for (const QJsonObject &bad : {QJsonObject{{"lat", "abc"}, {"lon", "1"}}, QJsonObject{{"lat", 1}},
                                       QJsonObject{{"lat", "nan"}, {"lon", "2"}}}) {
            page->pickResult(bad);
            QCOMPARE(page->results().size(), 1);
            QCOMPARE(page->centre().latitude, before.latitude);
        }
        // By keyboard: into the list, Enter on the first place.
        for (int i = 0; i < 8 && !page->resultList()->hasFocus(); ++i)
            input::key(page, Qt::Key_Tab);
        QVERIFY(page->resultList()->hasFocus());
        input::key(page, Qt::Key_Return);
        // Choosing a place clears the results and centres on its 13.05, 80.28 at zoom 16.
        QTRY_VERIFY(page->results().isEmpty());
        QCOMPARE(page->centre().latitude, 13.05);
        QCOMPARE(page->centre().longitude, 80.28);
        QCOMPARE(page->zoom(), 16.0);
    }
};

QTEST_MAIN(LocationPickerTest)
#include "tst_location_picker.moc"

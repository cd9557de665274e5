// The video view paints the renderer's frame itself: cover fit crops the centre,
// contain letterboxes, mirror flips horizontally; all of it shows in grab().
#include "toolkit/video_view.h"

#include <palvo/rtc.h>

#include <QApplication>
#include <QTest>

using namespace palvo::rtc;
using tk::VideoFit;
using tk::VideoView;

namespace {
// A track whose frames the test sets.
class ManualTrack : public Track {
public:
    ManualTrack() : Track(TrackKind::Video, QStringLiteral("manual")) {}
    void push(const QImage &img) { publishFrame(img); }
};

// Left half red, right half blue; a green band across the top quarter.
QImage probeFrame(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, y < h / 4 ? QColor(Qt::green) : (x < w / 2 ? QColor(Qt::red) : QColor(Qt::blue)));
    return img;
}

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}
} // namespace

class TestVideoView : public QObject {
    Q_OBJECT
private slots:
    void sourceRect_data();
    void sourceRect();
    void paintsCoverCropped();
    void mirrorFlips();
    void containLetterboxes();
    void emptyIsBlack();
};

void TestVideoView::sourceRect_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSizeF>("target");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("wide frame, tall view: crop sides") << QSize(400, 200) << QSizeF(100, 100) << QRectF(100, 0, 200, 200);
    QTest::newRow("tall frame, wide view: crop top and bottom") << QSize(200, 400) << QSizeF(200, 100)
                                                                 << QRectF(0, 150, 200, 100);
    QTest::newRow("same aspect: whole frame") << QSize(320, 240) << QSizeF(640, 480) << QRectF(0, 0, 320, 240);
    QTest::newRow("empty view: whole frame") << QSize(320, 240) << QSizeF(0, 0) << QRectF(0, 0, 320, 240);
}

void TestVideoView::sourceRect()
{
    QFETCH(QSize, frame);
    QFETCH(QSizeF, target);
    QFETCH(QRectF, expected);
    QCOMPARE(tk::videoSourceRect(frame, target, VideoFit::Cover), expected);
}

void TestVideoView::paintsCoverCropped()
{
    MediaStream stream(QStringLiteral("s"));
    auto &track = *new ManualTrack; // owned by the stream
    stream.addTrack(&track);
    VideoRenderer renderer;
    renderer.setSrcObject(&stream);
    // A 4:1 frame in a square view: only the middle half of the width shows, full height.
    track.push(probeFrame(400, 100));
    VideoView view(&renderer);
    view.resize(100, 100);
    const QImage shot = view.grab().toImage();
    QVERIFY(near(shot.pixelColor(5, 90), Qt::red));   // left edge shows x=100 of the frame: red
    QVERIFY(near(shot.pixelColor(95, 90), Qt::blue)); // right edge shows x=300: blue
    QVERIFY(near(shot.pixelColor(50, 5), Qt::green)); // nothing cropped vertically
    QVERIFY(near(shot.pixelColor(50, 95), Qt::blue) || near(shot.pixelColor(50, 95), Qt::red));
}

void TestVideoView::mirrorFlips()
{
    MediaStream stream(QStringLiteral("s"));
    auto &track = *new ManualTrack; // owned by the stream
    stream.addTrack(&track);
    VideoRenderer renderer;
    renderer.setSrcObject(&stream);
    track.push(probeFrame(160, 120));
    VideoView view(&renderer, nullptr, VideoFit::Cover, true);
    view.resize(160, 120);
    QImage shot = view.grab().toImage();
    QVERIFY(near(shot.pixelColor(10, 100), Qt::blue));
    QVERIFY(near(shot.pixelColor(150, 100), Qt::red));
    view.setMirror(false);
    shot = view.grab().toImage();
    QVERIFY(near(shot.pixelColor(10, 100), Qt::red));
    QVERIFY(near(shot.pixelColor(150, 100), Qt::blue));
}

void TestVideoView::containLetterboxes()
{
    MediaStream stream(QStringLiteral("s"));
    auto &track = *new ManualTrack; // owned by the stream
    stream.addTrack(&track);
    VideoRenderer renderer;
    renderer.setSrcObject(&stream);
    track.push(probeFrame(200, 100));
    VideoView view(&renderer, nullptr, VideoFit::Contain);
    view.resize(100, 100); // the frame fills 100x50 in the middle
    const QImage shot = view.grab().toImage();
    QVERIFY(near(shot.pixelColor(50, 10), Qt::black));
    QVERIFY(near(shot.pixelColor(5, 70), Qt::red));
    QVERIFY(near(shot.pixelColor(50, 90), Qt::black));
}

void TestVideoView::emptyIsBlack()
{
    VideoRenderer renderer;
    VideoView view(&renderer);
    view.resize(40, 30);
    QVERIFY(near(view.grab().toImage().pixelColor(20, 15), Qt::black));
    VideoView none;
    none.resize(40, 30);
    QVERIFY(near(none.grab().toImage().pixelColor(20, 15), Qt::black));
}

QTEST_MAIN(TestVideoView)
#include "tst_video_view.moc"

// Getting picked files ready to send: the limits (a file of exactly the limit goes, one
// byte more is refused without being read), the extension each path sends, the document
// name, and the Standard re-encode of a photo.
#include "core/media_pick.h"

#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using media_pick::Kind;
using media_pick::Picked;

namespace {

// Runs a coroutine to completion from ordinary test code. A wrapping lambda coroutine co_awaits
// the task and stores the result, while qWaitFor spins the event loop for up to 20 s.
template <typename T>
T await(QCoro::Task<T> task)
{
    // The optional is the finished flag: it gets a value only when the awaited task has returned.
    std::optional<T> out;
    [](QCoro::Task<T> t, std::optional<T> *into) -> QCoro::Task<> { *into = co_await std::move(t); }(std::move(task), &out);
    // qFatal ends the whole run, since returning *out with no value is not possible.
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 20000))
        qFatal("the task did not finish");
    return *out;
}

/// A file of size bytes without writing them (sparse).
QString sizedFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A helper that returns a value cannot use QVERIFY, so a failed open or resize aborts with
    // qFatal.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make the file");
    return path;
}

} // namespace

// m_dir is shared by every test. Rows reuse the same file names, so each row overwrites the last
// row's files.
class MediaPickTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void limits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("refusal");
        // Each limit is its MB count times 1048576. For example, 25 × 1048576 = 26214400, and
        // likewise 60, 30 and 50 MB.
        QTest::newRow("photo") << int(Kind::Photo) << qint64(26214400)
                               << QStringLiteral("Image is too large (must be under 25 MB)");
        QTest::newRow("video") << int(Kind::Video) << qint64(62914560)
                               << QStringLiteral("File is too large (must be under 60 MB)");
        QTest::newRow("audio") << int(Kind::Audio) << qint64(31457280)
                               << QStringLiteral("File is too large (must be under 30 MB)");
        QTest::newRow("document") << int(Kind::Document) << qint64(52428800)
                                  << QStringLiteral("File is too large (must be under 50 MB)");
    }
    // Exactly the limit is read whole; one byte more is refused and nothing of it is read.
    void limits()
    {
        QFETCH(int, kind);
        QFETCH(qint64, limit);
        QFETCH(QString, refusal);
        // The column holds an int, so it is cast back to Kind for each call.
        QCOMPARE(media_pick::limitOf(Kind(kind)), limit);
        QCOMPARE(media_pick::tooLargeText(Kind(kind)), refusal);

        // The limit is passed in by the caller. A file of exactly that size comes back whole, here
        // as limit zero bytes read from the sparse file.
        const Picked exact = await(media_pick::readPicked(sizedFile(m_dir, QStringLiteral("exact.bin"), limit), limit));
        // Picked converts to true only on success.
        QVERIFY(exact);
        QCOMPARE(exact.bytes.size(), limit);

        const Picked over = await(media_pick::readPicked(sizedFile(m_dir, QStringLiteral("over.bin"), limit + 1), limit));
        QCOMPARE(over.failure, Picked::Failure::TooLarge);
        // The refusal still reports the real size, one byte over the limit.
        QCOMPARE(over.size, limit + 1);
        QVERIFY(over.bytes.isEmpty());

        // A path that does not exist is Unreadable, not TooLarge, so the size check does not hide
        // a missing file.
        const Picked gone = await(media_pick::readPicked(m_dir.filePath(QStringLiteral("missing.bin")), limit));
        QCOMPARE(gone.failure, Picked::Failure::Unreadable);
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("many");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("document");
        // The photo paths keep the extension's case and fall back to "jpg" when there is none.
        // fileExtension lowercases and gives "" instead. The "dot in folder" and "two dots" rows
        // show only the last suffix of the file name counts.
        QTest::newRow("upper case") << "/p/IMG_1.JPG" << "JPG" << "JPG" << "jpg" << true;
        QTest::newRow("no dot") << "/p/photo" << "jpg" << "jpg" << "" << false;
        QTest::newRow("dot in folder") << "/a.b/photo" << "jpg" << "jpg" << "" << false;
        QTest::newRow("two dots") << "/p/a.tar.GZ" << "GZ" << "GZ" << "gz" << false;
        QTest::newRow("7z") << "/p/x.7z" << "7z" << "7z" << "7z" << true;
        QTest::newRow("exe") << "/p/setup.exe" << "exe" << "exe" << "exe" << false;
        QTest::newRow("mov") << "/p/clip.MOV" << "MOV" << "MOV" << "mov" << true;
    }
    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, photo);
        QFETCH(QString, many);
        QFETCH(QString, file);
        QFETCH(bool, document);
        QCOMPARE(media_pick::photoExtension(name), photo);
        QCOMPARE(media_pick::manyPhotoExtension(name), many);
        QCOMPARE(media_pick::fileExtension(name), file);
        // isDocumentType is given the lowercased extension, so "MOV" is tested as "mov".
        QCOMPARE(media_pick::isDocumentType(media_pick::fileExtension(name)), document);
    }

    void documentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // The bar becomes "_", and the CR and LF each become a space, which gives two spaces
        // before "c.pdf".
        QTest::newRow("bar and breaks") << "a|b\r\nc.pdf" << "a_b  c.pdf";
        const QString hundred = QString(96, QLatin1Char('x')) + QStringLiteral(".pdf");
        // 96 x's plus ".pdf" make 100 characters. The last 80 are kept, so the extension survives
        // the cut.
        QTest::newRow("100 characters keep the last 80") << hundred << hundred.right(80);
        // 79 letters after an emoji: cutting UTF-16 units would split its surrogate pair.
        const QString emoji = QStringLiteral("\U0001F600");
        const QString tail = QString(79, QLatin1Char('y'));
        // "zz", the emoji (2 UTF-16 units) and 79 y's make 83 units. The last 80 would start
        // inside the pair, so the expected result keeps 81 units, starting at the whole emoji.
        QTest::newRow("emoji at the cut") << (QStringLiteral("zz") + emoji + tail) << (emoji + tail);
    }
    void documentNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(media_pick::documentName(name), shown);
        // The suffix is the cleaned name between bars, followed by the size: "|a_b  c.pdf|1234".
        QCOMPARE(media_pick::documentSuffix(name, 1234), QLatin1Char('|') + shown + QStringLiteral("|1234"));
    }

    void standardReencode_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("result");
        QTest::addColumn<bool>("transparent");
        // 3000×2000 scales to width 1280 and height 2000×1280/3000 = 853.3, expected as 853.
        // 800×1200 is under 1280 on both sides and is kept.
        QTest::newRow("wide is scaled to 1280") << QSize(3000, 2000) << QSize(1280, 853) << false;
        QTest::newRow("narrow stays") << QSize(800, 1200) << QSize(800, 1200) << false;
        QTest::newRow("transparent goes on white") << QSize(200, 100) << QSize(200, 100) << true;
    }
    void standardReencode()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, result);
        QFETCH(bool, transparent);
        // ARGB32 gives the image an alpha channel, so the transparent row really is transparent
        // black in the PNG.
        QImage image(source, QImage::Format_ARGB32);
        image.fill(transparent ? QColor(0, 0, 0, 0) : QColor(40, 120, 200));
        const QString path = m_dir.filePath(QStringLiteral("source.png"));
        QVERIFY(image.save(path, "PNG"));

        const auto photo = await(media_pick::reencodeStandard(path));
        QVERIFY(photo);
        // The result takes the source's base name with a .jpg extension.
        QCOMPARE(photo->fileName, QStringLiteral("source.jpg"));
        // FF D8 is the JPEG start-of-image marker.
        QVERIFY(photo->bytes.startsWith("\xFF\xD8"));
        const QImage back = QImage::fromData(photo->bytes, "JPG");
        QCOMPARE(back.size(), result);
        // JPEG has no alpha. A near-white pixel shows the transparent area was laid on white,
        // since dropping alpha from transparent black would leave it black.
        if (transparent)
            QVERIFY(qGray(back.pixel(10, 10)) > 245);
    }

    void reencodeRefusesANonPicture()
    {
        // The name ends in .jpg but the content is plain text. The re-encode gives an empty
        // result, so it goes by the content and not the name.
        const QString path = m_dir.filePath(QStringLiteral("not.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        file.close();
        QVERIFY(!await(media_pick::reencodeStandard(path)));
    }
};

QTEST_GUILESS_MAIN(MediaPickTest)
#include "tst_media_pick.moc"

// The local sticker store: names and extensions of saved stickers, listing order and
// omissions, the pack-name registry, and the guards that keep stickers from being lost.
#include "core/documents.h"
#include "core/prefs.h"
#include "core/sticker_store.h"
#include "prefs_sandbox.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace emoji_panel;

// Exercises the local sticker store through its public coroutine calls, blocking on each with
// QCoro::waitFor so every check runs after the call has finished. Each slot starts with a fresh
// prefs sandbox and a new temporary documents folder, so no stickers or registry entries carry
// over between tests. Most tests seed files straight onto disk with the helpers, then read them
// back through loadStickerPacks, or save through saveSticker and inspect the disk. Pack names live
// in prefs under a profile-scoped key, and the clock and profile prefix that some tests change are
// reset in cleanup.
class TestStickerStore : public QObject {
    Q_OBJECT

private:
    // Expected location of My stickers with no profile prefix: a stickers folder directly under
    // the current documents folder; tests that set a profile build their own path.
    QString root() const { return QDir(m_docs->path()).filePath(QStringLiteral("stickers")); }
    // Creates any missing parent folders first, so nested paths such as pack_k_12/inner/c.png can
    // be seeded in one call; the one-byte default is enough for tests that only look at names.
    static void write(const QString &path, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives an empty array when the file can't be opened, so a missing file never matches
    // non-empty expected content.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Drops the folders so listing order can be compared by file name alone.
    static QStringList names(const QStringList &paths)
    {
        QStringList out;
        for (const auto &p : paths)
            out << QFileInfo(p).fileName();
        return out;
    }
    // Blocks until the listing coroutine has finished.
    static StickerPacks load() { return QCoro::waitFor(loadStickerPacks()); }

    palvo::test::PrefsSandbox m_prefs;
    // Replaced in init, so each test gets an empty documents folder; the folder it replaces is
    // removed along with its contents.
    std::unique_ptr<QTemporaryDir> m_docs;

private slots:
    void init()
    {
        m_prefs.fresh();
        m_docs = std::make_unique<QTemporaryDir>();
        QVERIFY(m_docs->isValid());
        documents::setFolderForTesting(m_docs->path());
        // With no test clock, saved names still carry a 13-digit stamp, as savedExtension checks.
        setClockForTesting(nullptr);
    }

    void cleanup()
    {
        documents::setFolderForTesting({});
        setClockForTesting(nullptr);
        // Tests set this to switch profile; without clearing it, later tests would look in
        // stickers_work.
        Store::profilePrefix.clear();
    }

    // Only the exact lower-case png, jpg, jpeg, webp and gif are kept; every other value falls
    // back to png, so upper-case GIF becomes png and a leading dot or a path can't steer the name
    // or folder.
    void savedExtension_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("png") << "png"
                             << "png";
        QTest::newRow("jpg") << "jpg"
                             << "jpg";
        QTest::newRow("jpeg stays") << "jpeg"
                                    << "jpeg";
        QTest::newRow("webp") << "webp"
                              << "webp";
        QTest::newRow("gif") << "gif"
                             << "gif";
        QTest::newRow("upper-case PNG") << "PNG"
                                        << "png";
        QTest::newRow("upper-case GIF") << "GIF"
                                        << "png";
        QTest::newRow("bmp") << "bmp"
                             << "png";
        QTest::newRow("empty") << ""
                               << "png";
        QTest::newRow("with a dot") << ".gif"
                                    << "png";
        QTest::newRow("a path") << "../x"
                                << "png";
    }

    void savedExtension()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        const QByteArray bytes("\x89PNG\r\n\x1a\n not really", 20);
        const auto saved = QCoro::waitFor(saveSticker(bytes, given));
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(QFileInfo(saved.path).suffix(), stored);
        QCOMPARE(QFileInfo(saved.path).absolutePath(), root());
        // Names are a 13-digit clock value, an underscore, a counter, then the extension, for
        // example 1700000000123_6.png.
        QVERIFY(QFileInfo(saved.path).fileName().contains(QRegularExpression("^\\d{13}_\\d+\\.")));
        QCOMPARE(read(saved.path), bytes);
        // Written whole under a temporary name and renamed: nothing but the sticker is left.
        QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(saved.path).completeBaseName()),
                 QStringList{QFileInfo(saved.path).fileName()});
    }

    // An empty prefix keeps the plain stickers folder; a prefix is appended after an underscore.
    void rootFollowsTheProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("folder");
        QTest::newRow("no profile") << ""
                                    << "stickers";
        QTest::newRow("work") << "work"
                              << "stickers_work";
    }

    void rootFollowsTheProfile()
    {
        QFETCH(QString, profile);
        QFETCH(QString, folder);
        Store::profilePrefix = profile;
        const QString expected = QDir(m_docs->path()).filePath(folder);
        // stickerDirectory creates the folder as well as returning its path, which the isDir check
        // relies on.
        QCOMPARE(QCoro::waitFor(stickerDirectory()), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // A pack id sends the sticker into a pack_<id> sub-folder; the listing then has My
        // stickers first, though it is empty, and this pack second.
        const auto saved = QCoro::waitFor(saveSticker("a", "png", "k_3"));
        QCOMPARE(QFileInfo(saved.path).absolutePath(), QDir(expected).filePath("pack_k_3"));
        const auto packs = load();
        QCOMPARE(packs.packs.size(), 2);
        QCOMPARE(packs.packs[1].files, QStringList{saved.path});
    }

    void listingOrderOmissionsAndNames()
    {
        // My stickers: newest (greatest name) first, other files and sub-folders ignored.
        write(root() + "/1700000000000_1.png");
        write(root() + "/1700000000001_0.JPG");
        write(root() + "/1700000000000_2.webp");
        write(root() + "/notes.txt");
        write(root() + "/other/1800000000000_0.png");
        // Packs: oldest first, upper-case extensions count, nested folders ignored.
        write(root() + "/pack_k_12/b.png");
        write(root() + "/pack_k_12/a.GIF");
        write(root() + "/pack_k_12/inner/c.png");
        write(root() + "/pack_k_12/readme.md");
        write(root() + "/pack_Banana/1.jpeg");
        write(root() + "/pack_apple/1.png");
        write(root() + "/pack_tg_my_pack/1.webp");
        // Holds only a bmp, which does not count as a sticker, so this pack has no files and is
        // left out of the listing.
        write(root() + "/pack_empty/x.bmp");
        // Lacks the pack_ prefix, so it is neither a pack nor part of My stickers.
        write(root() + "/notpack_x/1.png");
        // Registered under the raw id; it names the pack_tg_my_pack folder because ids are
        // sanitised the same way when registering and when saving.
        QCoro::waitFor(registerStickerPack("tg_my.pack", "zebra stripes"));

        const auto result = load();
        QVERIFY(result.ok());
        QStringList ids, packNames;
        for (const auto &p : result.packs) {
            ids << p.id;
            packNames << p.name;
        }
        // By lower-cased name: "apple" before "Banana" (a plain comparison would put the
        // capital first), "k_12" unregistered under its id.
        QCOMPARE(ids, (QStringList{"", "apple", "Banana", "k_12", "tg_my_pack"}));
        QCOMPARE(packNames, (QStringList{"My stickers", "apple", "Banana", "k_12", "zebra stripes"}));
        // The .JPG file comes first because its stamp is greatest; its upper-case extension still
        // counts as a sticker.
        QCOMPARE(names(result.packs[0].files),
                 (QStringList{"1700000000001_0.JPG", "1700000000000_2.webp", "1700000000000_1.png"}));
        // inner/c.png and readme.md are left out; a.GIF sorts before b.png.
        QCOMPARE(names(result.packs[3].files), (QStringList{"a.GIF", "b.png"}));
        QCOMPARE(QFileInfo(result.packs[3].files[0]).absolutePath(), root() + "/pack_k_12");
    }

    // My stickers is always the first entry, even with no files, while a pack folder holding no
    // sticker files is dropped.
    void myStickersListedWhenEmpty()
    {
        write(root() + "/pack_nothing/readme.txt");
        const auto result = load();
        QVERIFY(result.ok());
        QCOMPARE(result.packs.size(), 1);
        QCOMPARE(result.packs[0].id, QString());
        QCOMPARE(result.packs[0].name, QStringLiteral("My stickers"));
        QVERIFY(result.packs[0].files.isEmpty());
    }

    // A pack folder that is a symbolic link is followed when listing, and its id comes from the
    // link's own name.
    void linkedPackFolderIsListed()
    {
        QTemporaryDir elsewhere;
        write(elsewhere.filePath("s.png"));
        QDir().mkpath(root());
        QVERIFY(QFile::link(elsewhere.path(), root() + "/pack_linked"));
        const auto result = load();
        QCOMPARE(result.packs.size(), 2);
        QCOMPARE(result.packs[1].id, QStringLiteral("linked"));
        QCOMPARE(names(result.packs[1].files), QStringList{"s.png"});
    }

    // Each character other than an ASCII letter, digit, underscore or hyphen becomes one
    // underscore per UTF-16 unit, with no change in length: ../../etc gives six underscores, and
    // an emoji, being a surrogate pair, gives two.
    void packIdsAreSanitised_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("folder");
        QTest::newRow("dot") << "tg_my.pack"
                             << "pack_tg_my_pack";
        QTest::newRow("path") << "../../etc"
                              << "pack_______etc";
        QTest::newRow("kept") << "k_12-a"
                              << "pack_k_12-a";
        QTest::newRow("non-ASCII, not shortened") << "tg_čaj ☕"
                                                  << "pack_tg__aj__";
        QTest::newRow("surrogate pair is two units") << "tg_😀"
                                                     << "pack_tg___";
    }

    void packIdsAreSanitised()
    {
        QFETCH(QString, id);
        QFETCH(QString, folder);
        const auto saved = QCoro::waitFor(saveSticker("a", "png", id));
        QVERIFY(saved.ok());
        QCOMPARE(QFileInfo(saved.path).absolutePath(), QDir(root()).filePath(folder));
        QCoro::waitFor(registerStickerPack(id, "Named"));
        const auto result = load();
        QCOMPARE(result.packs.size(), 2);
        // The listed id is the folder name after pack_, so the sanitised form, and the registered
        // name is found under that same form.
        QCOMPARE(result.packs[1].id, folder.mid(5));
        QCOMPARE(result.packs[1].name, QStringLiteral("Named"));
    }

    // A stored object maps pack id to name and a number is shown in text form; anything that is
    // not an object is ignored, so the pack shows its id.
    void registryReadsBackAndSurvivesDamage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownName"); // of pack "k_1"
        QTest::newRow("valid") << R"({"k_1":"Cats"})"
                               << "Cats";
        QTest::newRow("number value in text form") << R"({"k_1":12})"
                                                   << "12";
        QTest::newRow("not JSON") << R"({"k_1":"Cats")"
                                  << "k_1";
        QTest::newRow("an array") << R"(["k_1","Cats"])"
                                  << "k_1";
        QTest::newRow("a string") << R"("Cats")"
                                  << "k_1";
    }

    void registryReadsBackAndSurvivesDamage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shownName);
        write(root() + "/pack_k_1/1.png");
        // Writes the raw text straight under the profile-scoped key, bypassing
        // registerStickerPack.
        QVERIFY(prefs::freshPrefs().setString(Store::k("sticker_pack_names"), stored));
        QCOMPARE(load().packs[1].name, shownName);

        // The next registration writes a whole object again.
        QCoro::waitFor(registerStickerPack("k_2", "Dogs"));
        // Even after a damaged value, the registry is stored again as a valid JSON object.
        const auto doc =
            QJsonDocument::fromJson(prefs::freshPrefs().getString(Store::k("sticker_pack_names"))->toUtf8());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value("k_2").toString(), QStringLiteral("Dogs"));
    }

    // Clearing a pack removes its folder but keeps its registry name; a later registration
    // overwrites it, and another profile reads a separate registry, so the same id shows unnamed
    // there.
    void registryIsPerProfileAndOutlivesItsPack()
    {
        QCoro::waitFor(registerStickerPack("k_1", "Old name"));
        QCoro::waitFor(saveSticker("a", "png", "k_1"));
        QCoro::waitFor(clearStickerPack("k_1"));
        QCOMPARE(load().packs.size(), 1);
        QVERIFY(prefs::freshPrefs().getString(Store::k("sticker_pack_names"))->contains("Old name"));

        QCoro::waitFor(registerStickerPack("k_1", "New name"));
        QCoro::waitFor(saveSticker("a", "png", "k_1"));
        QCOMPARE(load().packs[1].name, QStringLiteral("New name"));

        Store::profilePrefix = "work";
        QCoro::waitFor(saveSticker("a", "png", "k_1"));
        QCOMPARE(load().packs[1].name, QStringLiteral("k_1"));
    }

    void clearingNeverReachesTheRoot()
    {
        // A stray folder named "pack_" lists with the id of My stickers; removing that
        // "pack" must not take the whole tree with it.
        write(root() + "/1700000000000_1.png");
        write(root() + "/pack_/1.png");
        write(root() + "/pack_k_1/1.png");
        const auto before = load();
        QCOMPARE(before.packs.size(), 3);
        QCOMPARE(before.packs[1].id, QString());
        // Clearing the empty id removes nothing: not the root files, not the stray pack_ folder,
        // not the other pack.
        QCoro::waitFor(clearStickerPack(QString()));
        QVERIFY(QFile::exists(root() + "/1700000000000_1.png"));
        QVERIFY(QFile::exists(root() + "/pack_/1.png"));
        QVERIFY(QFile::exists(root() + "/pack_k_1/1.png"));

        // A real id removes the whole pack folder, not just its files.
        QCoro::waitFor(clearStickerPack("k_1"));
        QVERIFY(!QFileInfo::exists(root() + "/pack_k_1"));
        QVERIFY(QFile::exists(root() + "/1700000000000_1.png"));
    }

    void clearingALinkedPackKeepsWhatItPointsAt()
    {
        QTemporaryDir elsewhere;
        write(elsewhere.filePath("photo.png"));
        QDir().mkpath(root());
        QVERIFY(QFile::link(elsewhere.path(), root() + "/pack_linked"));
        QCoro::waitFor(clearStickerPack("linked"));
        // The link is gone, while the file in the folder it pointed at stays.
        QVERIFY(!QFileInfo(root() + "/pack_linked").isSymLink());
        QVERIFY(QFile::exists(elsewhere.filePath("photo.png")));
    }

    void saveNeverReplacesAFile()
    {
        // Another process of this profile saved under the name this one picks next.
        setClockForTesting([] { return qint64(1700000000123); });
        // The next name would be 1700000000123_5.png, which already exists, so the store moves on
        // to _6 instead of overwriting.
        setSaveCounterForTesting(5);
        write(root() + "/1700000000123_5.png", "theirs");
        const auto first = QCoro::waitFor(saveSticker("mine", "png"));
        QVERIFY(first.ok());
        QCOMPARE(QFileInfo(first.path).fileName(), QStringLiteral("1700000000123_6.png"));
        QCOMPARE(read(root() + "/1700000000123_5.png"), QByteArray("theirs"));
        // Two saves in one millisecond get different names.
        const auto second = QCoro::waitFor(saveSticker("again", "png"));
        QCOMPARE(QFileInfo(second.path).fileName(), QStringLiteral("1700000000123_7.png"));
        QCOMPARE(read(first.path), QByteArray("mine"));
    }

    void fileErrorsReachTheCaller()
    {
        // The documents "folder" is a file: nothing can be created under it.
        const QString file = m_docs->filePath("not-a-folder");
        write(file);
        documents::setFolderForTesting(file);
        const auto saved = QCoro::waitFor(saveSticker("a", "png"));
        QVERIFY(!saved.ok());
        QVERIFY(!saved.error.isEmpty());
        const auto packs = load();
        // A failed listing reports an error and returns no packs, not even My stickers.
        QVERIFY(!packs.ok());
        QVERIFY(packs.packs.isEmpty());
        // The ones that never fail stay quiet.
        QCoro::waitFor(registerStickerPack("k_1", "x"));
        QCoro::waitFor(clearStickerPack("k_1"));
    }
};

// Builds a main that runs the slots under a non-GUI application object.
QTEST_GUILESS_MAIN(TestStickerStore)
#include "tst_sticker_store.moc"

// What the emoji keyboard knows without drawing: the table and its reader, the search, the
// skin tones, the recent emoji; the symbol groups; and the insertion at the caret.
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "widgets/cell_grid.h"
#include "widgets/emoji_data.h"
#include "widgets/emoji_insert.h"
#include "widgets/emoji_keyboard_model.h"
#include "widgets/glyph_cache.h"
#include "widgets/symbol_groups.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextLayout>

using emoji_panel::TextFieldController;

// Every test runs against a sandboxed prefs store, so recents one test writes never reach the
// next.
class TestEmojiModel : public QObject {
    Q_OBJECT

private:
    palvo::test::PrefsSandbox m_prefs;

private slots:
    // Called before each test function and each of its data rows, so every row starts from an
    // empty store.
    void init() { m_prefs.fresh(); }

    // --- the table ---------------------------------------------------------------------

    void readerSkipsTheHeaderOnly()
    {
        // Lines before the first '@' line are header and skipped even when one has an entry's
        // tab-separated shape, while a '#'-led line after a category is a real entry; a line with
        // too few fields, a repeated emoji and a category with no entries are dropped, and CRLF
        // endings read like LF.
        const QByteArray text = "# a header line\n"
                                "#\tlooks\tlike\ta\tline\n"
                                "@First\n"
                                "#\xEF\xB8\x8F\xE2\x83\xA3\t0.6\tkeycap: #\tkeycap\t\n"
                                "\xF0\x9F\x91\x8B\t0.6\twaving hand\thand|wave\ta b c d e\n"
                                "too\tfew\n"
                                "\xF0\x9F\x91\x8D\t0.6\tthumbs up\t+1|thumbs\tonly two\n"
                                "\xF0\x9F\x91\x8B\t1.0\tduplicate\t\t\n"
                                "@Empty\n"
                                "@Second\r\n"
                                "\xF0\x9F\x98\x80\t15.0\tgrinning face\tface|grin\t\r\n";
        const auto t = emoji_data::parse(text);
        QCOMPARE(t.categories.size(), 2); // the empty one is dropped
        QCOMPARE(t.categories[0].name, QStringLiteral("First"));
        QCOMPARE(t.categories[1].name, QStringLiteral("Second"));
        QStringList texts;
        for (const auto &e : t.emoji)
            texts << e.text;
        // The short line and the duplicate left no entry, so four remain in file order.
        QCOMPARE(texts, (QStringList{"#️⃣", "👋", "👍", "😀"}));
        QCOMPARE(t.emoji[1].tones, (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(t.emoji[1].keywords, (QStringList{"hand", "wave"}));
        // A tone field that does not hold exactly five entries counts as no tones at all.
        QVERIFY(t.emoji[2].tones.isEmpty()); // not five: none
        // Versions are kept in tenths: "15.0" reads as 150 and "0.6" as 6.
        QCOMPARE(t.emoji[3].version, 150);
        QCOMPARE(t.emoji[0].version, 6);
        // A tone form resolves to the index of its base entry, here the second emoji.
        QCOMPARE(t.indexOf("c"), 1);
        // Category items are indices into the flat emoji list; Second holds only the fourth entry,
        // index 3.
        QCOMPARE(t.categories[1].items, QList<int>{3});
    }

    void appTableHasEveryBaseEmoji()
    {
        const auto &t = emoji_data::table();
        // This count and the 305 below are exact counts of the bundled table, so any change to its
        // contents must update them here.
        QCOMPARE(t.emoji.size(), 1870);
        QStringList names;
        for (const auto &c : t.categories)
            names << c.name;
        // Category names must come out in this display order.
        QCOMPARE(names, (QStringList{"Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
                                     "Travel & Places", "Activities", "Objects", "Symbols", "Flags"}));
        const int toned = int(
            std::count_if(t.emoji.begin(), t.emoji.end(), [](const auto &e) { return !e.tones.isEmpty(); }));
        QCOMPARE(toned, 305);
        // No toned form and no component (a bare skin-tone swatch) is a base of its own.
        QCOMPARE(t.indexOf(QStringLiteral("👋🏽")), t.indexOf(QStringLiteral("👋")));
        QCOMPARE(t.indexOf(QString::fromUcs4(U"\U0001F3FB")), -1);
        // A keycap entry, whose text starts with an ASCII character, is still found.
        QVERIFY(t.indexOf(QStringLiteral("#️⃣")) >= 0);
    }

    void everyEmojiIsDrawnAsOneGlyph()
    {
        // Qt 6.4 takes U+FE0F from another font, which would split "heart on fire" or the
        // rainbow flag into their parts; what the grids draw is one glyph each.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("the colour emoji font (fonts-noto-color-emoji) is not installed");
        // The same font and size the grids use, so the glyph count matches what is drawn.
        const QFont font = emojiFont(28);
        QStringList split;
        for (const auto &e : emoji_data::table().emoji) {
            // Checks each base and each of its toned forms, laid out as one line after
            // emojiForDrawing; the glyph indexes summed over every run must be exactly one.
            for (const QString &form : QStringList{e.text} + e.tones) {
                QTextLayout layout(emojiForDrawing(form), font);
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                qsizetype glyphs = 0;
                for (const auto &run : layout.glyphRuns())
                    glyphs += run.glyphIndexes().size();
                if (glyphs != 1)
                    split << form;
            }
        }
        // Only the first ten split forms are printed, keeping the failure message readable.
        QVERIFY2(split.isEmpty(), qPrintable(split.mid(0, 10).join(u' ')));
        // emojiForDrawing strips a trailing U+FE0F, as this pair shows.
        QCOMPARE(emojiForDrawing(QStringLiteral("❤️")), QStringLiteral("\u2764"));
    }

    // Rows show the ranking: a whole-name match leads, names starting with the query come before
    // other matches, every query word must prefix some word in any order, keywords match as well
    // as names, and case and outer spaces are ignored.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("first"); // the leading matches, in order
        QTest::addColumn<QStringList>("among"); // further matches anywhere
        QTest::newRow("keyword") << "wave" << QStringList{} << QStringList{"👋", "🌊"};
        QTest::newRow("any case, spaces") << "  WAVE " << QStringList{} << QStringList{"👋"};
        QTest::newRow("whole name first") << "red heart" << QStringList{"❤️"} << QStringList{};
        QTest::newRow("words in any order") << "heart red" << QStringList{} << QStringList{"❤️"};
        QTest::newRow("name start before the rest")
            << "grinning" << QStringList{"😀", "😃", "😄"} << QStringList{};
        QTest::newRow("word prefixes") << "flag germ" << QStringList{"🇩🇪"} << QStringList{};
        QTest::newRow("keyword only") << "+1" << QStringList{"👍"} << QStringList{};
        QTest::newRow("newest emoji by name") << "shaking face" << QStringList{"🫨"} << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, first);
        QFETCH(QStringList, among);
        const EmojiKeyboardModel model;
        const QStringList found = model.search(query);
        // Only the leading part of the results is compared, so further matches after first are
        // allowed.
        QCOMPARE(found.mid(0, first.size()), first);
        for (const QString &e : among)
            QVERIFY2(found.contains(e), qPrintable(e));
        // Base forms only: the tones are offered on the emoji itself.
        QVERIFY(!found.contains(QStringLiteral("👋🏽")));
    }

    // A query whose words do not all match gives nothing, as does an empty or blank one.
    void searchFindsNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("no such word") << "xyzzy";
        QTest::newRow("one word matches, one does not") << "heart xyzzy";
    }

    void searchFindsNothing()
    {
        QFETCH(QString, query);
        QVERIFY(EmojiKeyboardModel().search(query).isEmpty());
    }

    void tones_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QStringList>("tones");
        // Builds the five toned forms by putting each modifier U+1F3FB through U+1F3FF after base,
        // then appending after.
        const auto toned = [](const QString &base, const QString &after = {}) {
            QStringList out;
            for (char32_t m = 0x1F3FB; m <= 0x1F3FF; ++m)
                out << base + QString::fromUcs4(&m, 1) + after;
            return out;
        };
        QTest::newRow("hand") << "👋" << toned("👋");
        // A toned form is taken back to its base, so its tones are the base's five.
        QTest::newRow("from a toned form") << "👋🏿" << toned("👋");
        // U+261D U+FE0F: its toned forms carry no U+FE0F.
        QTest::newRow("variation selector dropped") << "☝️" << toned(QStringLiteral("\u261D"));
        // A two-person sequence offers only the five forms with the same tone on both people, a
        // modifier after each person.
        QTest::newRow("uniform couple only")
            << "🧑‍🤝‍🧑"
            << QStringList{"🧑🏻‍🤝‍🧑🏻", "🧑🏼‍🤝‍🧑🏼",
                           "🧑🏽‍🤝‍🧑🏽", "🧑🏾‍🤝‍🧑🏾",
                           "🧑🏿‍🤝‍🧑🏿"};
        QTest::newRow("no tones") << "😀" << QStringList{};
        QTest::newRow("flag") << "🏳️‍🌈" << QStringList{};
        // Text not in the table gives an empty list rather than an error.
        QTest::newRow("unknown") << "x" << QStringList{};
    }

    void tones()
    {
        QFETCH(QString, emoji);
        QFETCH(QStringList, tones);
        QCOMPARE(EmojiKeyboardModel().tonesOf(emoji), tones);
    }

    void recentsMoveToTheFrontAndAreGlobal()
    {
        // A profile prefix is set to show that the recents key ignores it.
        Store::profilePrefix = "work";
        EmojiKeyboardModel model;
        QVERIFY(model.recents().isEmpty());
        // Category 0 is the recents list, empty until something is added.
        QCOMPARE(model.emojiOf(0), QStringList{});
        model.addRecent("😀");
        model.addRecent("👋🏽"); // the toned form as chosen
        model.addRecent("❤️");
        model.addRecent("😀");
        // Adding an emoji already present moves it to the front instead of repeating it: after 😀,
        // 👋🏽, ❤️, 😀 the list is 😀, ❤️, 👋🏽.
        QCOMPARE(model.recents(), (QStringList{"😀", "❤️", "👋🏽"}));
        QCOMPARE(model.emojiOf(0), model.recents());
        // One list for the device, whatever the profile; another keyboard reads it.
        QCOMPARE(prefs::freshPrefs().getStringList("recent"), model.recents());
        QVERIFY(!prefs::freshPrefs().containsKey("work_recent"));
        Store::profilePrefix.clear();
        EmojiKeyboardModel other;
        QCOMPARE(other.recents(), model.recents());
        other.addRecent("👍");
        model.addRecent("🙂"); // reads the other's change first
        // 🙂 from model, then 👍 from other, then the three earlier entries, so model did not work
        // from a stale copy.
        QCOMPARE(model.recents(), (QStringList{"🙂", "👍", "😀", "❤️", "👋🏽"}));
    }

    void fullRecentsKeepTheirEntries()
    {
        EmojiKeyboardModel model;
        const auto &t = model.table();
        QStringList added;
        // Prepends into added because addRecent puts each new emoji at the front.
        for (int i = 0; i < EmojiKeyboardModel::kMaxRecents; ++i) {
            added.prepend(t.emoji[i].text);
            model.addRecent(t.emoji[i].text);
        }
        QCOMPARE(model.recents(), added);
        // Full: a new emoji is not kept, one already there still moves to the front.
        model.addRecent(t.emoji[100].text);
        QCOMPARE(model.recents(), added);
        model.addRecent(t.emoji[0].text);
        QCOMPARE(model.recents().first(), t.emoji[0].text);
        QCOMPARE(model.recents().size(), EmojiKeyboardModel::kMaxRecents);
        // The refused emoji must not have displaced any stored entry.
        QVERIFY(!model.recents().contains(t.emoji[100].text));
    }

    void damagedRecentsAreTidied()
    {
        // A repeat, an empty string and 40 more strings, so the stored list is over the limit.
        QStringList stored{"😀", "", "😀"};
        for (int i = 0; i < 40; ++i)
            stored << QString::number(i);
        QVERIFY(prefs::freshPrefs().setStringList("recent", stored));
        EmojiKeyboardModel model;
        QCOMPARE(model.recents().size(), EmojiKeyboardModel::kMaxRecents);
        // The empty string and the second 😀 are dropped, order is kept and the list is cut to
        // kMaxRecents; "0" is kept though it is not in the table, so stored entries are not
        // checked against it.
        QCOMPARE(model.recents().mid(0, 2), (QStringList{"😀", "0"}));
    }

    // --- symbols ---------------------------------------------------------------------------

    void symbolGroups_data()
    {
        // Each row pins a group's size and its first and last symbol.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("Popular") << "Popular" << 58 << "★"
                                 << "❥";
        QTest::newRow("Hearts & stars") << "Hearts & stars" << 44 << "♡"
                                        << "\u274B";
        QTest::newRow("Dingbats") << "Dingbats" << 191 << "\u2701"
                                  << "\u27BF";
        QTest::newRow("Misc") << "Misc" << 256 << "\u2600"
                              << "\u26FF";
        QTest::newRow("Arrows") << "Arrows" << 112 << "\u2190"
                                << "\u21FF";
        QTest::newRow("Shapes") << "Shapes" << 96 << "\u25A0"
                                << "\u25FF";
        QTest::newRow("Math") << "Math" << 256 << "\u2200"
                              << "\u22FF";
        QTest::newRow("Currency") << "Currency" << 37 << "\u20A0"
                                  << "¥";
        QTest::newRow("Letters") << "Letters" << 44 << "©"
                                 << "ô";
    }

    void symbolGroups()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto &groups = emoji_panel::kSymbolGroups();
        const auto it =
            std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.name == name; });
        QVERIFY(it != groups.end());
        QCOMPARE(it->symbols.size(), count);
        QCOMPARE(it->symbols.first(), first);
        QCOMPARE(it->symbols.last(), last);
        // Every symbol is a single code point and none carries U+FE0F.
        for (const QString &s : it->symbols) {
            QCOMPARE(s.toUcs4().size(), 1);
            QVERIFY(!s.contains(QChar(0xFE0F)));
        }
    }

    void symbolGroupsInChipOrder()
    {
        QStringList names;
        for (const auto &g : emoji_panel::kSymbolGroups())
            names << g.name;
        QCOMPARE(names, (QStringList{"Popular", "Hearts & stars", "Dingbats", "Misc", "Arrows", "Shapes",
                                     "Math", "Currency", "Letters"}));
        // Group 7 is Currency; from index 32 it ends with the five ASCII and Latin-1 currency
        // signs, giving its 37.
        QCOMPARE(emoji_panel::kSymbolGroups()[7].symbols.mid(32), (QStringList{"$", "¢", "£", "¤", "¥"}));
    }

    // --- insertion at the caret ------------------------------------------------------------

    void insertAtCursor_data()
    {
        QTest::addColumn<bool>("plain"); // QPlainTextEdit, else QLineEdit
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start"); // -1: the field never had a caret
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        // Every row runs once for each widget kind, both through the same controller.
        for (bool plain : {false, true}) {
            const char *kind = plain ? "plain" : "line";
            // Starts a row named after the widget kind with plain already filled in; the remaining
            // columns follow it.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", kind, name) << plain;
            };
            // Carets count UTF-16 units, and an emoji outside the BMP is two of them, so appending
            // to "hello" ends at 7.
            row("never focused: appended") << "hello" << -1 << -1 << "😀"
                                           << "hello😀" << 7;
            row("never focused, empty") << "" << -1 << -1 << "😀"
                                        << "😀" << 2;
            row("caret at the start") << "hello" << 0 << 0 << "😀"
                                      << "😀hello" << 2;
            row("caret inside") << "hello" << 2 << 2 << "★"
                                << "he★llo" << 3;
            row("caret at the end") << "hello" << 5 << 5 << "★"
                                    << "hello★" << 6;
            // A selection of the whole text is not replaced: the emoji is appended and the text
            // kept.
            row("all selected: appended, kept") << "hello" << 0 << 5 << "😀"
                                                << "hello😀" << 7;
            // A partial selection is replaced, with the caret after the insertion: "h" plus a
            // two-unit emoji gives 3.
            row("partial selection replaced") << "hello" << 1 << 3 << "😀"
                                              << "h😀lo" << 3;
            row("selection from the start") << "hello" << 0 << 3 << "★"
                                            << "★lo" << 1;
            // Positions 1 and 3 lie on either side of the surrogate pair, never inside it.
            row("after a surrogate pair") << "a😀b" << 3 << 3 << "👍"
                                          << "a😀👍b" << 5;
            row("before a surrogate pair") << "a😀b" << 1 << 1 << "👍"
                                           << "a👍😀b" << 3;
            row("surrogate pair replaced") << "a😀b" << 1 << 3 << "★"
                                           << "a★b" << 2;
            row("empty text, caret") << "" << 0 << 0 << "x"
                                     << "x" << 1;
            // The toned hand is four UTF-16 units, so the caret goes from 1 to 5.
            row("sequence inserted") << "ab" << 1 << 1 << "👋🏽"
                                     << "a👋🏽b" << 5;
        }
    }

    void insertAtCursor()
    {
        QFETCH(bool, plain);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, insert);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        std::unique_ptr<QWidget> field;
        if (plain) {
            auto *edit = new QPlainTextEdit;
            edit->setPlainText(text);
            field.reset(edit);
        } else {
            auto *edit = new QLineEdit(text);
            field.reset(edit);
        }
        // The field has never had a caret set, so selectionStart reads -1 until setCaret gives it
        // one.
        auto *controller = TextFieldController::of(field.get());
        // A second call for the same widget returns the same controller.
        QCOMPARE(TextFieldController::of(field.get()), controller);
        QCOMPARE(controller->selectionStart(), -1);
        if (start >= 0) {
            controller->setCaret(start);
            // The selection is made through each widget's own API, anchored at start, so the
            // controller must report start and end.
            if (auto *line = qobject_cast<QLineEdit *>(field.get()); line && end != start)
                line->setSelection(start, end - start);
            if (auto *edit = qobject_cast<QPlainTextEdit *>(field.get()); edit && end != start) {
                auto c = edit->textCursor();
                c.setPosition(start);
                c.setPosition(end, QTextCursor::KeepAnchor);
                edit->setTextCursor(c);
            }
            QCOMPARE(controller->selectionStart(), start);
            QCOMPARE(controller->selectionEnd(), end);
        }
        // The returned caret must also be where the selection collapses after the insert.
        QCOMPARE(emoji_panel::insertAtCursor(controller, insert), caret);
        QCOMPARE(controller->text(), expected);
        QCOMPARE(controller->selectionStart(), caret);
        QCOMPARE(controller->selectionEnd(), caret);
    }

    void focusMakesTheCaretCount()
    {
        // A field the user clicked into: its caret counts, even at 0.
        QWidget window;
        auto *first = new QLineEdit(&window);
        auto *field = new QLineEdit(QStringLiteral("hello"), &window);
        field->move(0, 40);
        auto *controller = TextFieldController::of(field);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        field->setCursorPosition(0);
        // A cursor position set while the field lacks focus still counts as no caret.
        QCOMPARE(controller->selectionStart(), -1);
        // Mouse focus makes the caret count even at 0, so the emoji goes at the start rather than
        // being appended.
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        field->setCursorPosition(0);
        // 2 is the caret after one surrogate pair.
        QCOMPARE(emoji_panel::insertAtCursor(controller, QStringLiteral("😀")), 2);
        QCOMPARE(field->text(), QStringLiteral("😀hello"));
    }

    void pickEmojiFocusesAndPutsTheCaretBack()
    {
        QWidget window;
        auto *other = new QLineEdit(&window);
        auto *field = new QPlainTextEdit(&window);
        field->move(0, 40);
        field->setPlainText(QStringLiteral("hi there"));
        auto *controller = TextFieldController::of(field);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // Never focused: the emoji goes to the end, the field takes the focus.
        emoji_panel::pickEmoji(controller, nullptr, QStringLiteral("🙂"));
        QCOMPARE(field->toPlainText(), QStringLiteral("hi there🙂"));
        QTRY_VERIFY(field->hasFocus());
        // 10 is the eight characters of "hi there" plus a two-unit emoji.
        QTRY_COMPARE(field->textCursor().position(), 10);
        // The caret is put back after the turn even when something moved it meanwhile.
        emoji_panel::pickEmoji(controller, field, QStringLiteral("!"));
        auto c = field->textCursor();
        c.setPosition(0);
        field->setTextCursor(c);
        // The caret was moved to 0 right after pickEmoji; the deferred restore puts it back at 11,
        // after "hi there🙂!".
        QTRY_COMPARE(field->textCursor().position(), 11);
        // A field gone before the turn is left alone.
        emoji_panel::pickEmoji(controller, nullptr, QStringLiteral("x"));
        delete field;
        // The wait lets the deferred step run after the delete; reaching the end without a crash
        // is the whole check.
        QTest::qWait(20);
    }
};

// Needs a full QApplication, since the tests build and focus widgets.
QTEST_MAIN(TestEmojiModel)
#include "tst_emoji_model.moc"

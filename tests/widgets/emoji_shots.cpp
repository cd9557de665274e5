// Not a test: renders the emoji panel on each tab (with recents, favourites and a few
// sticker packs), the keyboard's search and tones, the favourites sheet and the remove
// dialog, in light, dark and Arabic, narrow and wide, to PNG files (default /tmp/shots).
#include "shots.h"

#include "core/documents.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/sticker_store.h"
#include "start/my_app.h"
#include "widgets/cell_grid.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/emoji_panel.h"
#include "widgets/glyph_cache.h"
#include "widgets/sticker_tab.h"
#include "widgets/underline_tabs.h"

#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QDebug>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Builds a 256x256 PNG sticker in memory: a filled circle inset 16 px on a transparent background,
// with the glyph centred in bold white 96 px text.
QByteArray picture(QColor colour, const QString &glyph)
{
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(16, 16, 224, 224));
    QFont f;
    f.setPixelSize(96);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, glyph);
    // Painting is ended before the image is read for encoding.
    p.end();
    QByteArray out;
    // The buffer writes straight into out, which is returned as the PNG bytes.
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

/// The shared save() once the emoji the panel asked for are drawn.
void save(QWidget *w, const QString &name, int waitMs = 300)
{
    // Waits first, then drains the glyph cache so queued emoji are drawn and processes events so
    // the widgets repaint with them; the shared save then gets 0 because the wait is already done
    // here.
    QTest::qWait(waitMs);
    GlyphCache::instance()->drain();
    QCoreApplication::processEvents();
    palvo::shots::save(w, name, 0);
}

// One full series of shots under one look, language and window size, each file named with the
// given suffix; a fresh app per call keeps one series' state out of the next.
void renderSet(const QString &suffix, bool dark, const QString &lang, QSize size)
{
    // The look is set before the app is built so the app starts with it.
    palvo::shots::setLook(dark, lang);
    MyApp app(std::nullopt, std::nullopt);
    app.resize(size);
    app.show();
    QTest::qWait(50);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the field and panel to the bottom of the page, as under a chat.
    column->addStretch(1);
    auto *field = new QLineEdit(page);
    field->setText(QStringLiteral("See you soon"));
    column->addWidget(field);
    // Picking an emoji does nothing here, and the sticker callback always reports true.
    auto *panel = new EmojiPanel([](const QString &) {},
                                 [](QByteArray, QString) -> QCoro::Task<bool> { co_return true; }, page);
    column->addWidget(panel);
    // No transition, so the first shot shows the page at once.
    app.navigator()->replaceAll(page, tk::Transition::None);
    save(&app, QStringLiteral("emoji_recent_") + suffix);

    panel->keyboard()->showCategory(2);
    save(&app, QStringLiteral("emoji_people_") + suffix);
    panel->keyboard()->searchField()->setText(QStringLiteral("heart"));
    // setText does not emit textEdited, which Qt emits only for user edits, so it is emitted by
    // hand to start the search.
    emit panel->keyboard()->searchField()->textEdited(QStringLiteral("heart"));
    save(&app, QStringLiteral("emoji_search_") + suffix);
    // A query meant to match nothing, for the empty-result screen.
    panel->keyboard()->searchField()->setText(QStringLiteral("zzqx"));
    emit panel->keyboard()->searchField()->textEdited(QStringLiteral("zzqx"));
    save(&app, QStringLiteral("emoji_search_none_") + suffix);
    panel->keyboard()->showCategory(2);
    auto *grid = panel->keyboard()->grid();
    // The third emoji of People & Body has tones (✋).
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->cellRect(12).center());
    save(&app, QStringLiteral("emoji_tones_") + suffix);
    // Escape closes the tone popup before the tab changes.
    QTest::keyClick(panel->keyboard()->toneChoices(), Qt::Key_Escape);

    panel->selectTab(EmojiPanel::FavouritesTab);
    save(&app, QStringLiteral("emoji_favourites_") + suffix);
    // A left click on the first favourite opens the favourites sheet.
    QTest::mouseClick(panel->favouritesGrid()->viewport(), Qt::LeftButton, {},
                      panel->favouritesGrid()->cellRect(0).center());
    save(&app, QStringLiteral("emoji_fav_sheet_") + suffix);
    // The sheet is closed with no answer, and only if an overlay is on top.
    if (auto *sheet = tk::testing::topOverlay(&app))
        sheet->finish(std::nullopt);

    panel->selectTab(EmojiPanel::StickersTab);
    // Sticker tabs get 600 ms so their images have time to load before the shot.
    save(&app, QStringLiteral("emoji_stickers_") + suffix, 600);
    panel->stickerTab()->packButton(2)->click();
    save(&app, QStringLiteral("emoji_pack_") + suffix, 600);
    panel->stickerTab()->removePackButton()->click();
    save(&app, QStringLiteral("emoji_remove_pack_") + suffix);
    if (auto *dialog = tk::testing::topOverlay(&app))
        dialog->finish(std::nullopt);

    panel->selectTab(EmojiPanel::SymbolsTab);
    save(&app, QStringLiteral("emoji_symbols_") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    // Shots go to /tmp/shots unless the command line names another folder.
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots"));
    // Documents go under the shots' own prefs folder, so the stickers saved below land there.
    documents::setFolderForTesting(shots.prefs().filePath(QStringLiteral("docs")));

    // Recents and favourites are seeded before any panel is built, so every series shows them.
    prefs::freshPrefs().setStringList(QStringLiteral("recent"), {"😂", "❤️", "👍🏽", "🙏", "🎉", "😍",
                                                                 "🔥", "😭", "👋", "🤣", "😊", "🥰", "😎"});
    prefs::freshPrefs().setStringList(Store::k(QStringLiteral("fav_emojis")),
                                      {"🥳", "🙌🏾", "☕", "🌸", "💯"});
    const QList<QPair<QColor, QString>> mine{{QColor(0xFFFFD166), "Hi"},
                                             {QColor(0xFF06D6A0), "OK"},
                                             {QColor(0xFF118AB2), "Yo"},
                                             {QColor(0xFFEF476F), "♥"}};
    // waitFor runs each save to completion, so every sticker exists before the first render; these
    // four go to the default pack.
    for (const auto &[colour, glyph] : mine)
        QCoro::waitFor(emoji_panel::saveSticker(picture(colour, glyph), QStringLiteral("png")));
    // Three stickers go into pack k_7, which is then registered under a display name.
    for (const auto &[colour, glyph] : QList<QPair<QColor, QString>>{
             {QColor(0xFFB5E48C), "A"}, {QColor(0xFF99D98C), "B"}, {QColor(0xFF76C893), "C"}})
        QCoro::waitFor(
            emoji_panel::saveSticker(picture(colour, glyph), QStringLiteral("png"), QStringLiteral("k_7")));
    QCoro::waitFor(
        emoji_panel::registerStickerPack(QStringLiteral("k_7"), QStringLiteral("Cute animals of the world")));
    QCoro::waitFor(emoji_panel::saveSticker(picture(QColor(0xFFFFADAD), "G"), QStringLiteral("png"),
                                            QStringLiteral("gif")));
    QCoro::waitFor(emoji_panel::registerStickerPack(QStringLiteral("gif"), QStringLiteral("GIF stickers")));
    // Opening the sticker packs becomes a no-op so a tap never leaves the panel.
    emoji_panel::openStickerPacks = [](QWidget *) -> QCoro::Task<> { co_return; };

    // Five series: light, dark and Arabic at a narrow width, then two at 1280 px.
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"), {400, 760});
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"), {400, 760});
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"), {400, 760});
    renderSet(QStringLiteral("wide_light"), false, QStringLiteral("en"), {1280, 760});
    renderSet(QStringLiteral("wide_dark_arabic"), true, QStringLiteral("ar"), {1280, 760});
    return 0;
}

/*
 * Builds the form for a new sticker pack. m_files is an ordered list of candidate picture paths:
 * first those of the device's sticker packs, loaded at construction, then gallery picks put at the
 * front. m_selected holds the chosen paths. Every change ends in refresh, which rebuilds the grid
 * cells and the hint from both. publish gathers the chosen paths in list order, checks the name
 * and the count, then uploads them through the form page's send.
 */
#include "stickers/publish_pack_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/sticker_store.h"
#include "toolkit/helpers.h"
#include "widgets/cell_grid.h"
#include "widgets/text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PublishPackPage::PublishPackPage(QWidget *parent)
    : PackFormPage(QStringLiteral("Create a pack"), QStringLiteral("Create & publish pack"),
                   QStringLiteral("Uploading..."), parent)
{
    setObjectName(QStringLiteral("publishPackPage"));
    buildForm(this, pageColumn(), sticker_cells::Look::Pick);
    m_form.grid->setAccessibleName(i18n::tr(QStringLiteral("Select 1 to 30 stickers")));
    connect(m_form.gallery, &QPushButton::clicked, this, [this] { addFromGallery(); });
    connect(m_form.main, &QPushButton::clicked, this, [this] { publish(); });
    connect(m_form.grid, &CellGrid::tapped, this, [this](const Cell &cell) { toggle(cell.imagePath); });
    // Runs before the load finishes, so the empty-list hint shows first; load calls refresh again.
    refresh();
    load();
}

QCoro::Task<> PublishPackPage::load()
{
    auto self = tk::guard(this);
    const auto packs = co_await emoji_panel::loadStickerPacks();
    if (!self)
        co_return;
    // Whatever was collected before a failure stays.
    for (const auto &pack : packs.packs)
        m_files += pack.files;
    refresh();
    emit loaded();
}

QCoro::Task<> PublishPackPage::addFromGallery()
{
    auto self = tk::guard(this);
    const auto picked = co_await pickFromGallery();
    if (!self || !picked)
        co_return;
    // Each pick goes to the front in turn: the last picked comes first.
    for (const QString &path : *picked) {
        // Picks A, B, C end up as C, B, A ahead of the earlier files, each already selected.
        m_files.prepend(path);
        m_selected.insert(path);
    }
    if (!picked->isEmpty())
        refresh();
}

void PublishPackPage::toggle(const QString &path)
{
    if (m_selected.contains(path))
        m_selected.remove(path);
    else
        m_selected.insert(path);
    refresh();
}

// Cell keys are list indexes, so a gallery pick shifts every key. "selected" in the state is the
// word the Pick look reads. The hint counts selected cells, so a path listed twice counts twice.
void PublishPackPage::refresh()
{
    int selected = 0;
    QList<Cell> cells;
    cells.reserve(m_files.size());
    for (int i = 0; i < m_files.size(); ++i) {
        const QString &path = m_files[i];
        const bool on = m_selected.contains(path);
        selected += on ? 1 : 0;
        Cell c;
        c.key = QString::number(i);
        c.imagePath = path;
        c.state = on ? QStringLiteral("selected") : QString();
        // Numbered from 1 with the name typed so far.
        c.accessibleName = stickerName(i + 1, m_form.name->text()) + QStringLiteral(", ") +
                           i18n::tr(on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        cells.append(c);
    }
    m_form.grid->updateCells(cells);
    m_form.hint->setData(m_files.isEmpty()
                             ? QStringLiteral("No stickers yet. Tap \"Add from gallery\" below.")
                             : QStringLiteral("Tap the stickers to include (%1 selected)").arg(selected));
}

QCoro::Task<> PublishPackPage::publish()
{
    auto self = tk::guard(this);
    const QString name = m_form.name->text().trimmed();
    QStringList chosen;
    // Kept in list order; a duplicated selected path is sent twice.
    for (const QString &path : std::as_const(m_files))
        if (m_selected.contains(path))
            chosen.append(path);
    // At least two characters after trimming.
    if (name.size() < 2) {
        showMessage(QStringLiteral("Give the pack a name"));
        co_return;
    }
    // Between 1 and kMaxStickers inclusive; the message shows the same bounds as text.
    if (chosen.isEmpty() || chosen.size() > kMaxStickers) {
        showMessage(QStringLiteral("Select 1 to 30 stickers"));
        co_return;
    }
    // A publish already running makes a second press return silently.
    if (busy())
        co_return;
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    const Sent sent = co_await send(chosen, QStringLiteral("files"), QStringLiteral("/sticker_packs"), request);
    // On success nothing more happens here.
    if (!self || sent.saved)
        co_return;
    // The server's text; a JSON body without one; a body that is no JSON at all; no answer.
    const QString failed = QStringLiteral("Could not publish the pack");
    if (!sent.refusal)
        showMessage(failed);
    else if (const auto error = ErrorReply::parse(*sent.refusal))
        showMessage(error->error);
    else if (json_body::objectOf(*sent.refusal))
        showMessage(QStringLiteral("Could not publish"));
    else
        showMessage(failed);
}

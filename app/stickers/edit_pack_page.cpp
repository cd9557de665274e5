/*
 * Edit-pack screen built on PackFormPage: it shows a full-screen spinner, loads the pack's stored
 * file names, then swaps in the shared form. Three lists hold the state: m_serverFiles from the
 * server, m_removed marking some of them, and m_added with local paths from the gallery. After
 * each change, refresh() rebuilds every grid cell and the count hint from these lists. save()
 * checks the name and count, then hands the added paths to send(), which uploads them and posts
 * the name, the removals and the stored names together.
 */
#include "stickers/edit_pack_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "toolkit/helpers.h"
#include "widgets/cell_grid.h"
#include "widgets/spinner.h"
#include "widgets/text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Prefixes of the cell keys; the tap handler uses them to tell a server sticker, whose removal
// toggles, from a picture added here, which is dropped.
constexpr QLatin1String kServer("server:");
constexpr QLatin1String kAdded("added:");

} // namespace

EditPackPage::EditPackPage(QString id, QString name, QWidget *parent)
    : PackFormPage(QStringLiteral("Edit pack"), QStringLiteral("Save changes"), QStringLiteral("Saving..."), parent),
      m_id(std::move(id))
{
    setObjectName(QStringLiteral("editPackPage"));
    QVBoxLayout *v = pageColumn();
    // A spinner fills the screen while the pack loads.
    m_spinner = new Spinner(40, this);
    v->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    buildForm(m_content, column, sticker_cells::Look::Edit);
    // The name passed in shows at once, before the load finishes.
    m_form.name->setText(name);
    m_form.grid->setAccessibleName(i18n::tr(QStringLiteral("Edit pack")));
    v->addWidget(m_content, 1);
    m_content->hide();
    connect(m_form.gallery, &QPushButton::clicked, this, [this] { addFromGallery(); });
    connect(m_form.main, &QPushButton::clicked, this, [this] { save(); });
    connect(m_form.grid, &CellGrid::tapped, this, [this](const Cell &cell) {
        if (cell.key.startsWith(kServer))
            toggleServerFile(cell.imagePath);
        else
            dropAdded(cell.imagePath);
    });
    // refresh runs before load so the grid and the hint are consistent even while the spinner
    // covers them.
    refresh();
    load();
}

int EditPackPage::total() const
{
    // For example, 12 server files with 3 marked and 5 added give 14; toggleServerFile only ever
    // marks names that are in m_serverFiles.
    return int(m_serverFiles.size() - m_removed.size() + m_added.size());
}

QCoro::Task<> EditPackPage::load()
{
    auto self = tk::guard(this);
    const auto reply = co_await api::get(QStringLiteral("/sticker_packs/") + QString::fromLatin1(QUrl::toPercentEncoding(m_id)));
    if (!self)
        co_return;
    // The spinner gives way to the form whatever the outcome; a non-200 status or a body that is
    // not an object leaves the server list empty without a message.
    m_loading = false;
    m_spinner->hide();
    m_content->show();
    if (!reply) {
        showMessage(QStringLiteral("Could not connect to the server"));
        co_return;
    }
    if (reply->status != 200)
        co_return;
    const auto body = json_body::objectOf(reply->body);
    if (!body)
        co_return;
    m_serverFiles.clear();
    // Entries that are not strings come out of toString as empty strings and, like empty names,
    // are skipped.
    for (const QJsonValue &f : body->value(QStringLiteral("files")).toArray())
        if (!f.toString().isEmpty())
            m_serverFiles.append(f.toString());
    refresh();
}

QCoro::Task<> EditPackPage::addFromGallery()
{
    auto self = tk::guard(this);
    const auto picked = co_await pickFromGallery();
    if (!self || !picked)
        co_return;
    // Picked paths are appended in the order the picker returned them; an empty pick changes
    // nothing.
    m_added += *picked;
    refresh();
}

void EditPackPage::toggleServerFile(const QString &storedName)
{
    // Only names the server listed can be toggled: the first tap marks a name for removal, the
    // second unmarks it.
    if (!m_serverFiles.contains(storedName))
        return;
    if (m_removed.contains(storedName))
        m_removed.removeAll(storedName);
    else
        m_removed.append(storedName);
    refresh();
}

void EditPackPage::dropAdded(const QString &path)
{
    // Only the first matching path is removed, so a picture added twice needs two taps.
    const auto at = m_added.indexOf(path);
    if (at < 0)
        return;
    m_added.removeAt(at);
    refresh();
}

void EditPackPage::refresh()
{
    QList<Cell> cells;
    cells.reserve(m_serverFiles.size() + m_added.size());
    // Named by place and pack, with what a tap does: a file's name means nothing to anyone.
    const QString pack = m_form.name->text();
    // Server cells come first and added ones continue the numbering, e.g. 3 server and 2 added are
    // stickers 1 to 5; marked ones keep their place, with state "remote removed" and the "Keep
    // sticker" action.
    for (const QString &stored : std::as_const(m_serverFiles)) {
        const bool marked = m_removed.contains(stored);
        Cell c;
        c.key = kServer + stored;
        c.imagePath = stored;
        c.state = marked ? QStringLiteral("remote removed") : QStringLiteral("remote");
        c.accessibleName = stickerName(int(cells.size()) + 1, pack) + QStringLiteral(", ") +
                           i18n::tr(marked ? QStringLiteral("Keep sticker") : QStringLiteral("Remove sticker"));
        cells.append(c);
    }
    for (int i = 0; i < m_added.size(); ++i) {
        Cell c;
        // Added cells are keyed by position, so the keys after a dropped picture shift down by
        // one.
        c.key = kAdded + QString::number(i);
        c.imagePath = m_added[i];
        c.accessibleName = stickerName(int(cells.size()) + 1, pack) + QStringLiteral(", ") +
                           i18n::tr(QStringLiteral("Remove sticker"));
        cells.append(c);
    }
    m_form.grid->updateCells(cells);
    m_form.hint->setData(QStringLiteral("%1 stickers (max 30). Tap a sticker to remove it.").arg(total()));
}

QCoro::Task<> EditPackPage::save()
{
    auto self = tk::guard(this);
    const QString name = m_form.name->text().trimmed();
    // A trimmed name shorter than 2 characters is refused before any count check or upload.
    if (name.size() < 2) {
        showMessage(QStringLiteral("Give the pack a name"));
        co_return;
    }
    const int count = total();
    // For example, 30 server files, none removed and 1 added give 31, which is refused; a pack
    // with every sticker removed and none added gives 0, which is refused too.
    if (count < 1 || count > pack_form::kMaxStickers) {
        showMessage(QStringLiteral("A pack needs 1 to 30 stickers (now %1)").arg(count));
        co_return;
    }
    // The busy check stops a second save while a send is running.
    if (busy())
        co_return;
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    request.insert(QStringLiteral("remove"), QJsonArray::fromStringList(m_removed));
    const Sent sent = co_await send(
        m_added, QStringLiteral("add"),
        QStringLiteral("/sticker_packs/") + QString::fromLatin1(QUrl::toPercentEncoding(m_id)) + QStringLiteral("/update"),
        request);
    // On success the page is already closing; a refusal body feeds ErrorReply::textOr with a
    // fallback, and a failed upload or a missing answer gets the generic message.
    if (!self || sent.saved)
        co_return;
    showMessage(sent.refusal ? ErrorReply::textOr(*sent.refusal, QStringLiteral("Could not save"))
                             : QStringLiteral("Could not save the pack"));
}

#include "stickers/publish_pack_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/sticker_store.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/cell_grid.h"
#include "widgets/text.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PublishPackPage::PublishPackPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishPackPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new tk::AppBar(i18n::tr(QStringLiteral("Create a pack")), this));
    m_form = pack_form::build(this, v, sticker_cells::Look::Pick, QStringLiteral("Create & publish pack"));
    m_form.grid->setAccessibleName(i18n::tr(QStringLiteral("Select 1 to 30 stickers")));
    connect(m_form.gallery, &QPushButton::clicked, this, [this] { addFromGallery(); });
    connect(m_form.main, &QPushButton::clicked, this, [this] { publish(); });
    connect(m_form.grid, &CellGrid::tapped, this, [this](const Cell &cell) { toggle(cell.imagePath); });
    refresh();
    load();
}

void PublishPackPage::setName(const QString &name)
{
    m_form.name->setText(name);
}

QString PublishPackPage::name() const
{
    return m_form.name->text();
}

void PublishPackPage::showMessage(const QString &text)
{
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

void PublishPackPage::setBusy(bool busy)
{
    m_busy = busy;
    m_form.gallery->setEnabled(!busy);
    m_form.main->setEnabled(!busy);
    m_form.main->setText(
        pack_form::buttonText(busy ? QStringLiteral("Uploading...") : QStringLiteral("Create & publish pack")));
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
    if (m_busy)
        co_return;
    const auto picked = co_await pack_form::pickImages(this);
    if (!self)
        co_return;
    if (!picked) {
        showMessage(QStringLiteral("Could not open the gallery"));
        co_return;
    }
    // Each pick goes to the front in turn: the last picked comes first.
    for (const QString &path : *picked) {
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
    for (const QString &path : std::as_const(m_files))
        if (m_selected.contains(path))
            chosen.append(path);
    if (name.size() < 2) {
        showMessage(QStringLiteral("Give the pack a name"));
        co_return;
    }
    if (chosen.isEmpty() || chosen.size() > kMaxStickers) {
        showMessage(QStringLiteral("Select 1 to 30 stickers"));
        co_return;
    }
    if (m_busy)
        co_return;
    setBusy(true);
    const QString failed = QStringLiteral("Could not publish the pack");
    // Uploads of a failed attempt are not kept: the next attempt uploads again.
    const auto stored = co_await pack_form::uploadAll(chosen);
    if (!self)
        co_return;
    if (!stored) {
        setBusy(false);
        showMessage(failed);
        co_return;
    }
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    request.insert(QStringLiteral("files"), *stored);
    const auto reply = co_await api::postJson(QStringLiteral("/sticker_packs"), request);
    if (!self)
        co_return;
    if (reply && reply->status == 200) {
        // Busy stays: the page is on its way out.
        if (tk::Navigator::isOpen(this))
            if (auto *navigator = tk::Navigator::of(this))
                navigator->close(this, QVariant(true));
        co_return;
    }
    setBusy(false);
    if (!reply) {
        showMessage(failed);
        co_return;
    }
    // The server's text; a JSON body without one; a body that is no JSON at all.
    if (const auto error = ErrorReply::parse(reply->body))
        showMessage(error->error);
    else if (json_body::objectOf(reply->body))
        showMessage(QStringLiteral("Could not publish"));
    else
        showMessage(failed);
}

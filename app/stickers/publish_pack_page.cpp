#include "stickers/publish_pack_page.h"

#include "core/api.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/sticker_store.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <palvo/facilities.h>

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

PublishPackPage::PublishPackPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishPackPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Create a pack")), this);
    auto *send = bar->addAction(QStringLiteral("check"), i18n::tr(QStringLiteral("Publish")), QStringLiteral("publishPack"));
    connect(send, &QToolButton::clicked, this, [this] { publish(); });
    v->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("packName"));
    m_nameField->setMaxLength(kMaxName);
    m_nameField->setPlaceholderText(i18n::tr(QStringLiteral("Pack name")));
    m_nameField->setAccessibleName(i18n::tr(QStringLiteral("Pack name")));
    body->addWidget(m_nameField);
    auto *gallery = new QPushButton(i18n::tr(QStringLiteral("Add from gallery")), this);
    gallery->setObjectName(QStringLiteral("addFromGallery"));
    tk::bindIcon(gallery, QStringLiteral("add"));
    connect(gallery, &QPushButton::clicked, this, [this] { addFromGallery(); });
    body->addWidget(gallery, 0, Qt::AlignLeft);
    m_grid = new QListWidget(this);
    m_grid->setObjectName(QStringLiteral("stickerGrid"));
    m_grid->setAccessibleName(i18n::tr(QStringLiteral("Select 1 to 30 stickers")));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(72, 72));
    m_grid->setGridSize(QSize(88, 88));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    connect(m_grid, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { toggle(item->data(Qt::UserRole).toString()); });
    // A click activates on styles that activate on one click; toggle once either way.
    connect(m_grid, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (!m_grid->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_grid))
            toggle(item->data(Qt::UserRole).toString());
    });
    body->addWidget(m_grid, 1);
    v->addLayout(body, 1);
    load();
}

void PublishPackPage::setName(const QString &name)
{
    m_nameField->setText(name);
}

QString PublishPackPage::name() const
{
    return m_nameField->text();
}

void PublishPackPage::showMessage(const QString &text)
{
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

QCoro::Task<> PublishPackPage::load()
{
    auto self = tk::guard(this);
    const auto packs = co_await emoji_panel::loadStickerPacks();
    if (!self)
        co_return;
    for (const auto &pack : packs.packs)
        m_files += pack.files;
    rebuildGrid();
    emit loaded();
}

QCoro::Task<> PublishPackPage::addFromGallery()
{
    auto self = tk::guard(this);
    auto *picker = facilities::fileSelection();
    if (!picker)
        co_return;
    QList<palvo::FileFilter> filters;
    filters.append(palvo::FileFilter{i18n::tr(QStringLiteral("Images")),
                                     QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                 QStringLiteral("webp"), QStringLiteral("gif")}});
    const QStringList picked =
        co_await picker->openFiles(this, i18n::tr(QStringLiteral("Add from gallery")), filters, true);
    if (!self)
        co_return;
    for (const QString &path : picked) {
        m_files.prepend(path);
        m_selected.insert(path);
    }
    rebuildGrid();
}

void PublishPackPage::toggle(const QString &path)
{
    if (m_selected.contains(path))
        m_selected.remove(path);
    else
        m_selected.insert(path);
    rebuildGrid();
}

void PublishPackPage::rebuildGrid()
{
    const int row = m_grid->currentRow();
    m_grid->clear();
    for (const QString &path : std::as_const(m_files)) {
        auto *item = new QListWidgetItem(QIcon(path), QString(), m_grid);
        item->setData(Qt::UserRole, path);
        item->setData(Qt::AccessibleTextRole, QFileInfo(path).fileName());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_selected.contains(path) ? Qt::Checked : Qt::Unchecked);
    }
    if (row >= 0 && row < m_grid->count())
        m_grid->setCurrentRow(row);
}

QCoro::Task<> PublishPackPage::publish()
{
    auto self = tk::guard(this);
    const QString name = m_nameField->text().trimmed();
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
    m_busy = true;
    const QString failed = QStringLiteral("Could not publish the pack");
    QJsonArray stored;
    for (const QString &path : std::as_const(chosen)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_busy = false;
            showMessage(failed);
            co_return;
        }
        const QByteArray bytes = file.readAll();
        const auto upload = co_await api::uploadRaw(bytes, QFileInfo(path).suffix().toLower());
        if (!self)
            co_return;
        if (!upload) {
            m_busy = false;
            showMessage(failed);
            co_return;
        }
        stored.append(upload.name);
    }
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    request.insert(QStringLiteral("files"), stored);
    const auto reply = co_await api::postJson(QStringLiteral("/sticker_packs"), request);
    if (!self)
        co_return;
    if (reply && reply->status == 200) {
        if (tk::Navigator::isOpen(this))
            if (auto *navigator = tk::Navigator::of(this))
                navigator->close(this, QVariant(true));
        co_return;
    }
    m_busy = false;
    if (!reply) {
        showMessage(failed);
        co_return;
    }
    if (const auto error = ErrorReply::parse(reply->body))
        showMessage(error->error);
    else if (json_body::objectOf(reply->body))
        showMessage(QStringLiteral("Could not publish"));
    else
        showMessage(failed);
}

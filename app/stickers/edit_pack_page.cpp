#include "stickers/edit_pack_page.h"

#include "core/api.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/image_loader.h"
#include "widgets/text.h"

#include <palvo/facilities.h>

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kRole = Qt::UserRole;
constexpr int kIsServer = Qt::UserRole + 1;
} // namespace

EditPackPage::EditPackPage(QString id, QString name, QWidget *parent)
    : QWidget(parent), m_id(std::move(id))
{
    setObjectName(QStringLiteral("editPackPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Edit pack")), this);
    auto *send = bar->addAction(QStringLiteral("check"), i18n::tr(QStringLiteral("Save")), QStringLiteral("savePack"));
    connect(send, &QToolButton::clicked, this, [this] { save(); });
    v->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    m_nameField = new QLineEdit(name, this);
    m_nameField->setObjectName(QStringLiteral("packName"));
    m_nameField->setMaxLength(40);
    m_nameField->setAccessibleName(i18n::tr(QStringLiteral("Pack name")));
    body->addWidget(m_nameField);
    auto *gallery = new QPushButton(i18n::tr(QStringLiteral("Add from gallery")), this);
    gallery->setObjectName(QStringLiteral("addFromGallery"));
    tk::bindIcon(gallery, QStringLiteral("add"));
    connect(gallery, &QPushButton::clicked, this, [this] { addFromGallery(); });
    body->addWidget(gallery, 0, Qt::AlignLeft);
    m_spinner = new Text(QStringLiteral("Loading..."), this);
    body->addWidget(m_spinner);
    m_grid = new QListWidget(this);
    m_grid->setObjectName(QStringLiteral("stickerGrid"));
    m_grid->setAccessibleName(i18n::tr(QStringLiteral("Edit pack")));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(72, 72));
    m_grid->setGridSize(QSize(88, 88));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    auto tapped = [this](QListWidgetItem *item) {
        const QString key = item->data(kRole).toString();
        if (item->data(kIsServer).toBool())
            toggleServerFile(key);
        else
            dropAdded(key);
    };
    connect(m_grid, &QListWidget::itemActivated, this, tapped);
    // A click activates on styles that activate on one click; act once either way.
    connect(m_grid, &QListWidget::itemClicked, this, [this, tapped](QListWidgetItem *item) {
        if (!m_grid->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_grid))
            tapped(item);
    });
    body->addWidget(m_grid, 1);
    v->addLayout(body, 1);
    load();
}

void EditPackPage::setName(const QString &name)
{
    m_nameField->setText(name);
}

void EditPackPage::showMessage(const QString &text)
{
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

int EditPackPage::total() const
{
    return int(m_serverFiles.size() - m_removed.size() + m_added.size());
}

QCoro::Task<> EditPackPage::load()
{
    auto self = tk::guard(this);
    const auto reply = co_await api::get(QStringLiteral("/sticker_packs/") + QString::fromLatin1(QUrl::toPercentEncoding(m_id)));
    if (!self)
        co_return;
    m_loading = false;
    m_spinner->hide();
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
    for (const QJsonValue &f : body->value(QStringLiteral("files")).toArray())
        if (!f.toString().isEmpty())
            m_serverFiles.append(f.toString());
    rebuildGrid();
}

QCoro::Task<> EditPackPage::addFromGallery()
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
    m_added += picked;
    rebuildGrid();
}

void EditPackPage::toggleServerFile(const QString &storedName)
{
    if (!m_serverFiles.contains(storedName))
        return;
    if (m_removed.contains(storedName))
        m_removed.removeAll(storedName);
    else
        m_removed.append(storedName);
    rebuildGrid();
}

void EditPackPage::dropAdded(const QString &path)
{
    const auto at = m_added.indexOf(path);
    if (at < 0)
        return;
    m_added.removeAt(at);
    rebuildGrid();
}

void EditPackPage::rebuildGrid()
{
    ImageLoader::instance()->cancel(m_grid);
    m_grid->clear();
    for (const QString &name : std::as_const(m_serverFiles)) {
        auto *item = new QListWidgetItem(m_grid);
        item->setData(kRole, name);
        item->setData(kIsServer, true);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_removed.contains(name) ? Qt::Unchecked : Qt::Checked);
        item->setData(Qt::AccessibleTextRole, name);
        QPointer<QListWidget> grid = m_grid;
        const int row = m_grid->row(item);
        ImageLoader::instance()->load({name, QSize(144, 144), Qt::KeepAspectRatio}, m_grid, [grid, row](const QImage &image) {
            if (!grid || image.isNull() || row >= grid->count())
                return;
            grid->item(row)->setIcon(QIcon(QPixmap::fromImage(image)));
        });
    }
    for (const QString &path : std::as_const(m_added)) {
        auto *item = new QListWidgetItem(QIcon(path), QString(), m_grid);
        item->setData(kRole, path);
        item->setData(kIsServer, false);
        item->setData(Qt::AccessibleTextRole, QFileInfo(path).fileName());
    }
}

QCoro::Task<> EditPackPage::save()
{
    auto self = tk::guard(this);
    const QString name = m_nameField->text().trimmed();
    if (name.size() < 2) {
        showMessage(QStringLiteral("Give the pack a name"));
        co_return;
    }
    const int count = total();
    if (count < 1 || count > 30) {
        showMessage(QStringLiteral("A pack needs 1 to 30 stickers (now %1)").arg(count));
        co_return;
    }
    if (m_saving)
        co_return;
    m_saving = true;
    const QString failed = QStringLiteral("Could not save the pack");
    QJsonArray add;
    for (const QString &path : QStringList(m_added)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_saving = false;
            showMessage(failed);
            co_return;
        }
        const QByteArray bytes = file.readAll();
        const auto upload = co_await api::uploadRaw(bytes, QFileInfo(path).suffix().toLower());
        if (!self)
            co_return;
        if (!upload) {
            m_saving = false;
            showMessage(failed);
            co_return;
        }
        add.append(upload.name);
    }
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    request.insert(QStringLiteral("remove"), QJsonArray::fromStringList(m_removed));
    request.insert(QStringLiteral("add"), add);
    const auto reply = co_await api::postJson(
        QStringLiteral("/sticker_packs/") + QString::fromLatin1(QUrl::toPercentEncoding(m_id)) + QStringLiteral("/update"),
        request);
    if (!self)
        co_return;
    if (reply && reply->status == 200) {
        if (tk::Navigator::isOpen(this))
            if (auto *navigator = tk::Navigator::of(this))
                navigator->close(this, QVariant(true));
        co_return;
    }
    m_saving = false;
    showMessage(reply ? ErrorReply::textOr(reply->body, QStringLiteral("Could not save")) : failed);
}

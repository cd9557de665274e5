/*
 * Base class for the create and edit pack pages: the constructor puts an app bar over a
 * zero-margin column, and subclasses call buildForm to fill it. pickFromGallery and send share the
 * busy state that setBusy keeps on the form's buttons. send sets busy, uploads, posts, and on
 * status 200 closes the page through its navigator with true, leaving it busy.
 */
#include "stickers/pack_form_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PackFormPage::PackFormPage(const QString &title, QString idleText, QString busyText, QWidget *parent)
    : QWidget(parent), m_idleText(std::move(idleText)), m_busyText(std::move(busyText))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The app bar is added first, so everything the subclass adds to pageColumn goes below it.
    m_column->addWidget(new tk::AppBar(i18n::tr(title), this));
}

void PackFormPage::buildForm(QWidget *owner, QVBoxLayout *column, sticker_cells::Look look)
{
    m_form = pack_form::build(owner, column, look, m_idleText);
}

void PackFormPage::setName(const QString &name)
{
    m_form.name->setText(name);
}

QString PackFormPage::name() const
{
    return m_form.name->text();
}

void PackFormPage::showMessage(const QString &text)
{
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

void PackFormPage::setBusy(bool busy)
{
    // While busy, the gallery and main buttons are disabled and the main button shows the busy
    // label; the name field and the grid stay usable.
    m_busy = busy;
    m_form.gallery->setEnabled(!busy);
    m_form.main->setEnabled(!busy);
    m_form.main->setText(pack_form::buttonText(busy ? m_busyText : m_idleText));
}

QCoro::Task<std::optional<QStringList>> PackFormPage::pickFromGallery()
{
    auto self = tk::guard(this);
    // During a send a pick returns nullopt at once, without opening the picker or showing a
    // message.
    if (m_busy)
        co_return std::nullopt;
    const auto picked = co_await pack_form::pickImages(this);
    if (!self)
        co_return std::nullopt;
    // nullopt from pickImages means there was no picker; an empty list, when nothing was chosen,
    // passes through silently.
    if (!picked)
        showMessage(QStringLiteral("Could not open the gallery"));
    co_return picked;
}

QCoro::Task<PackFormPage::Sent> PackFormPage::send(QStringList files, QString filesKey, QString path,
                                                   QJsonObject request)
{
    auto self = tk::guard(this);
    setBusy(true);
    // Uploads of a failed attempt are not kept: the next attempt uploads again.
    const auto stored = co_await pack_form::uploadAll(files);
    if (!self)
        co_return Sent{};
    // A failed upload ends busy and returns a default Sent with no refusal, so the caller shows
    // its generic message.
    if (!stored) {
        setBusy(false);
        co_return Sent{};
    }
    request.insert(filesKey, *stored);
    const auto reply = co_await api::postJson(path, request);
    if (!self)
        co_return Sent{};
    // Only status 200 counts as saved; the page is closed only while its navigator still has it
    // open.
    if (reply && reply->status == 200) {
        if (tk::Navigator::isOpen(this))
            if (auto *navigator = tk::Navigator::of(this))
                navigator->close(this, QVariant(true));
        co_return Sent{true, std::nullopt};
    }
    setBusy(false);
    // Any other status returns its body as the refusal; when no reply came, the refusal is empty.
    co_return Sent{false, reply ? std::optional(reply->body) : std::nullopt};
}

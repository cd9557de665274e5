/*
 * Shared building blocks for the create and edit pack screens: a centred column with capped width,
 * button text that keeps "&" literal, a search arrow that follows the layout direction, the form
 * itself, the gallery pick and the sequential upload. build() places the form inside
 * centredColumn. A page calls the two coroutines in turn: pickImages collects local paths, and
 * uploadAll turns them into stored names.
 */
#include "stickers/pack_form.h"

#include "core/api.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/cell_grid.h"
#include "widgets/field_caption.h"
#include "widgets/text.h"

#include <palvo/facilities.h>

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QToolButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pack_form {

QVBoxLayout *centredColumn(QWidget *owner, QBoxLayout *into, int maxWidth)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QWidget(owner);
    column->setObjectName(QStringLiteral("packColumn"));
    column->setMaximumWidth(maxWidth);
    // The column takes all the width it may; what is left over goes to both sides.
    row->addStretch(1);
    // For example, a 1000 px row with the column capped at 760 leaves 120 px of stretch on each
    // side.
    row->addWidget(column, 1000);
    row->addStretch(1);
    into->addLayout(row, 1);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    return v;
}

QString buttonText(const QString &label)
{
    QString text = i18n::tr(label);
    // Doubling "&" stops Qt from reading it as a mnemonic marker, so "Cats & Dogs" shows its
    // ampersand.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

namespace {

/// Turns the arrow of a button round when its direction changes.
class ArrowMirror : public QObject {
public:
    // Parented to the button, so it is destroyed with it; the icon is set at once and again on
    // each direction change.
    explicit ArrowMirror(QToolButton *button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::LayoutDirectionChange)
            apply();
        // Always returns false, so the button itself still receives every event.
        return false;
    }

private:
    void apply()
    {
        // The icon is "back" in right-to-left and "forward" otherwise, so the arrow points the way
        // the text reads.
        tk::bindIcon(m_button, m_button->isRightToLeft() ? QStringLiteral("back") : QStringLiteral("forward"));
    }
    QToolButton *m_button;
};

} // namespace

QToolButton *searchArrow(const QString &objectName, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(i18n::tr(QStringLiteral("Search")));
    b->setAccessibleName(i18n::tr(QStringLiteral("Search")));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    tk::setRole(b, "iconButton");
    // The button owns the mirror, so its pointer is not kept.
    new ArrowMirror(b);
    return b;
}

Form build(QWidget *page, QVBoxLayout *column, sticker_cells::Look look, const QString &mainText)
{
    Form f;
    auto *body = centredColumn(page, column);
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(10);
    f.name = new QLineEdit(page);
    f.name->setObjectName(QStringLiteral("packName"));
    // kMaxName limits the typed name to 40 characters.
    f.name->setMaxLength(kMaxName);
    f.name->setPlaceholderText(i18n::tr(QStringLiteral("Pack name")));
    f.name->setAccessibleName(i18n::tr(QStringLiteral("Pack name")));
    tk::setRole(f.name, "input");
    // The label stays over the field: on the edit screen the field comes filled in.
    auto *nameBox = new QVBoxLayout;
    nameBox->setSpacing(4);
    nameBox->addWidget(fieldCaption(QStringLiteral("Pack name"), f.name, page));
    nameBox->addWidget(f.name);
    body->addLayout(nameBox);
    f.hint = new Text(QString(), page);
    f.hint->setObjectName(QStringLiteral("packHint"));
    f.hint->setWordWrap(true);
    tk::setRole(f.hint, "caption");
    body->addWidget(f.hint);
    f.gallery = new QPushButton(i18n::tr(QStringLiteral("Add from gallery")), page);
    f.gallery->setObjectName(QStringLiteral("addFromGallery"));
    tk::setRole(f.gallery, "textButton");
    tk::bindIcon(f.gallery, QStringLiteral("add_photo"), tk::currentTheme().textButton, 20);
    // AlignLeading puts the gallery button at the start side in either reading direction.
    body->addWidget(f.gallery, 0, Qt::AlignLeading);
    CellGrid::Look gridLook;
    gridLook.maxCell = 90;
    gridLook.spacing = 8;
    gridLook.background = Qt::transparent;
    f.grid = new CellGrid(gridLook, page);
    f.grid->setObjectName(QStringLiteral("stickerGrid"));
    // sticker_cells::install sets the grid up for the given look; the stretch of 1 gives the grid
    // the spare height.
    sticker_cells::install(f.grid, look);
    body->addWidget(f.grid, 1);
    // The main button starts with mainText through buttonText; setBusy on the page later swaps in
    // the busy label.
    f.main = new QPushButton(buttonText(mainText), page);
    f.main->setObjectName(QStringLiteral("packMain"));
    tk::setRole(f.main, "filled");
    f.main->setFixedHeight(48);
    body->addWidget(f.main);
    return f;
}

QCoro::Task<std::optional<QStringList>> pickImages(QWidget *context)
{
    auto *picker = facilities::fileSelection();
    // With no file selection facility there is nothing to ask, hence nullopt; otherwise the
    // picker's own result is passed straight back.
    if (!picker)
        co_return std::nullopt;
    QList<palvo::FileFilter> filters;
    filters.append(palvo::FileFilter{i18n::tr(QStringLiteral("Images")),
                                     QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                 QStringLiteral("webp"), QStringLiteral("gif")}});
    co_return co_await picker->openFiles(context, i18n::tr(QStringLiteral("Add from gallery")), filters, true);
}

QCoro::Task<std::optional<QJsonArray>> uploadAll(QStringList paths)
{
    QJsonArray stored;
    // Files go one at a time in the given order; the first unreadable file or failed upload aborts
    // the batch with nullopt, and names already stored are dropped. "photo.JPG" is sent as "jpg",
    // and "a.tar.gz" as "gz".
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        const QByteArray bytes = file.readAll();
        const QString ext = QFileInfo(path).suffix().toLower();
        const auto upload = co_await api::uploadRaw(bytes, ext);
        if (!upload)
            co_return std::nullopt;
        // Stored names line up with paths in the same order.
        stored.append(upload.name);
    }
    co_return stored;
}

} // namespace pack_form

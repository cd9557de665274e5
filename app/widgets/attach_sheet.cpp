/*
 * Builds the attachment sheets. pick lays out a bold translated title over wrapping round green
 * tiles and shows them through tk::showSheet, and each tile closes the overlay with its own value.
 * showAttachSheet asks with the "Send" options; for photo or video it either appends "_gallery" at
 * once or asks a second camera-or-gallery sheet. showSourceSheet asks only that second sheet.
 * After each await, a destroyed context gives no answer.
 */
#include "widgets/attach_sheet.h"

#include "core/i18n.h"
#include "widgets/styles.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace attach_sheet {

namespace {

// A tile is 64 by 84 px, with a 52 px badge on top and the label below; tiles sit 18 px apart in a
// line and lines sit 14 px apart.
constexpr QSize kTile(64, 84);
constexpr int kBadge = 52;
constexpr int kSpacing = 18;
constexpr int kRunSpacing = 14;

/// A green round badge with a white icon and a small label under it.
class Tile final : public QAbstractButton {
public:
    Tile(const Opt &opt, QWidget *parent) : QAbstractButton(parent), m_icon(opt.icon)
    {
        setText(i18n::tr(opt.label));
        // The object name is "attach_" plus the value, e.g. "attach_doc".
        setObjectName(QStringLiteral("attach_") + opt.value);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kTile);
        setAccessibleName(text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The badge is centred horizontally 2 px below the top and is drawn darker while the tile
        // is held down.
        const QRectF badge((width() - kBadge) / 2.0, 2, kBadge, kBadge);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? styles::kGreen.darker(115) : styles::kGreen);
        p.drawEllipse(badge);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.setBrush(Qt::NoBrush);
            // The focus ring is drawn 3 px outside the badge.
            p.drawEllipse(badge.adjusted(-3, -3, 3, 3));
        }
        const int iconSize = 26;
        p.drawPixmap(QRectF(badge.center().x() - iconSize / 2.0, badge.center().y() - iconSize / 2.0, iconSize,
                            iconSize),
                     styles::iconPixmap(m_icon, Qt::white, iconSize, devicePixelRatioF()), QRectF());
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        // One line: a second would be cut by the tile (the whole label is the tile's
        // accessible name).
        const QRect label(0, kBadge + 8, width(), height() - kBadge - 8);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, width()));
    }

private:
    QString m_icon;
};

/// The tiles, wrapped onto further lines as the width needs, from the start side.
class WrapBox final : public QWidget {
public:
    using QWidget::QWidget;
    void add(QWidget *tile)
    {
        tile->setParent(this);
        m_tiles << tile;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // A width w fits (w + 18) / 82 tiles, at least one. For example, w = 300 gives 3 per line,
        // so 5 tiles take 2 lines, 2 * 84 + 14 = 182 px.
        const int perLine = std::max(1, (w + kSpacing) / (kTile.width() + kSpacing));
        const int lines = int((m_tiles.size() + perLine - 1) / perLine);
        return lines * kTile.height() + std::max(0, lines - 1) * kRunSpacing;
    }
    QSize sizeHint() const override
    {
        // Prefers four tiles per line: 4 * 82 = 328 px wide.
        return {4 * (kTile.width() + kSpacing), heightForWidth(4 * (kTile.width() + kSpacing))};
    }
    QSize minimumSizeHint() const override { return kTile; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Uses the same per-line count as heightForWidth, so the placed tiles fill exactly the
        // height asked for. Right-to-left mirrors the columns from the right edge.
        const int perLine = std::max(1, (width() + kSpacing) / (kTile.width() + kSpacing));
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const int col = int(i % perLine);
            const int row = int(i / perLine);
            int x = col * (kTile.width() + kSpacing);
            if (layoutDirection() == Qt::RightToLeft)
                x = width() - x - kTile.width();
            m_tiles[i]->move(x, row * (kTile.height() + kRunSpacing));
        }
    }

private:
    QList<QWidget *> m_tiles;
};

QCoro::Task<std::optional<QString>> pick(QWidget *context, QString title, QList<Opt> options)
{
    auto self = tk::guard(context);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("attachSheetContent"));
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(20, 4, 20, 12);
    box->setSpacing(16);
    auto *heading = new QLabel(i18n::tr(title), content);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    box->addWidget(heading);
    auto *tiles = new WrapBox(content);
    for (const Opt &opt : options) {
        auto *tile = new Tile(opt, tiles);
        tiles->add(tile);
        const QString value = opt.value;
        // The lambda captures its own copy of the value. The value passed to closeOverlay is what
        // showSheet returns below.
        QObject::connect(tile, &QAbstractButton::clicked, content,
                         [content, value] { tk::closeOverlay(content, value); });
    }
    box->addWidget(tiles);
    tk::SheetSpec spec;
    spec.content = content;
    spec.objectName = QStringLiteral("attachSheet");
    spec.accessibleName = i18n::tr(title);
    const tk::Result chosen = co_await tk::showSheet(context, spec);
    // A closed sheet (empty result) or a destroyed context gives no answer.
    if (!self || !chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

// The second sheet answers "camera" or "gallery"; the callers below map "camera" to "_back" or
// "back".
QList<Opt> cameraOptions()
{
    return {{QStringLiteral("camera"), QStringLiteral("Camera"), QStringLiteral("camera")},
            {QStringLiteral("photo_library"), QStringLiteral("Gallery"), QStringLiteral("gallery")}};
}

} // namespace

QList<Opt> attachOptions()
{
    return {{QStringLiteral("image"), QStringLiteral("Photo"), QStringLiteral("photo")},
            {QStringLiteral("videocam"), QStringLiteral("Video"), QStringLiteral("video")},
            {QStringLiteral("document"), QStringLiteral("Document"), QStringLiteral("doc")},
            {QStringLiteral("music_note"), QStringLiteral("Audio"), QStringLiteral("audio")},
            {QStringLiteral("hd"), QStringLiteral("HD photo"), QStringLiteral("photodoc")}};
}

QCoro::Task<std::optional<QString>> showAttachSheet(QWidget *context, bool withCamera)
{
    QPointer<QWidget> self(context);
    const std::optional<QString> choice = co_await pick(context, QStringLiteral("Send"), attachOptions());
    if (!self || !choice)
        co_return std::nullopt;
    // Only photo and video have a source step; doc, audio and photodoc are returned as chosen.
    if (*choice != QLatin1String("photo") && *choice != QLatin1String("video"))
        co_return choice;
    if (!withCamera)
        co_return *choice + QStringLiteral("_gallery");
    // The sheet is titled after the first choice. "video" and then "Camera" gives "video_back";
    // "Gallery" gives "video_gallery".
    const std::optional<QString> source = co_await pick(
        context, *choice == QLatin1String("video") ? QStringLiteral("Video") : QStringLiteral("Photo"), cameraOptions());
    if (!self || !source)
        co_return std::nullopt;
    co_return *choice + (*source == QLatin1String("camera") ? QStringLiteral("_back") : QStringLiteral("_gallery"));
}

QCoro::Task<std::optional<QString>> showSourceSheet(QWidget *context, bool withCamera, bool isVideo)
{
    // Without the camera there is nothing to ask, so no sheet is shown.
    if (!withCamera)
        co_return QStringLiteral("gallery");
    QPointer<QWidget> self(context);
    const std::optional<QString> source =
        co_await pick(context, isVideo ? QStringLiteral("Video") : QStringLiteral("Photo"), cameraOptions());
    if (!self || !source)
        co_return std::nullopt;
    co_return *source == QLatin1String("camera") ? QStringLiteral("back") : QStringLiteral("gallery");
}

} // namespace attach_sheet

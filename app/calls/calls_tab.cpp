/*
 * Shows the call history as a list and calls back from it. CallsTab reads CallLog::all() into
 * CallLogModel at construction and on every CallLog::changed. The model turns each entry into a
 * call_format::LogRow and keeps both lists index-aligned. CallRowDelegate paints each row from the
 * model's LogRow. CallLogView's row activation reaches CallsTab::callBack, which starts a call
 * with that row's phone, title and video flag, and the Clear button asks for confirmation before
 * CallLog::clear().
 */
#include "calls/calls_tab.h"

#include "calls/call_log.h"
#include "calls/call_service.h"
#include "core/i18n.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"
#include "widgets/record_model.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 16;
constexpr int kAvatarRadius = 20;
constexpr int kGap = 16;
// Text begins after the padding, the avatar's diameter and the gap: 16 + 40 + 16 = 72 px from the
// row's start.
constexpr int kTextStart = kPadding + 2 * kAvatarRadius + kGap;
constexpr int kButtonSide = 40;
constexpr int kDirectionIcon = 15;
const QColor kMissed{0xFFE5484D};
constexpr int kFabRoom = 88; // the home screen's floating button and its margin

// The same text serves as the button's tooltip and as the last part of the row's accessible text.
QString tooltipOf(const call_format::LogRow &row)
{
    return i18n::tr(row.video ? QStringLiteral("Video call") : QStringLiteral("Voice call"));
}

/// x positions are laid out left to right and mirrored for a right-to-left row.
QRect mirrored(const QStyleOptionViewItem &option, const QRect &logical)
{
    // visualRect leaves the rectangle as it is for left-to-right and reflects it within
    // option.rect otherwise.
    return QStyle::visualRect(option.direction, option.rect, logical);
}

} // namespace

// --- model ---------------------------------------------------------------------------------

void CallLogModel::setEntries(const QList<QJsonObject> &entries)
{
    // A new call puts one entry in front and may push the oldest out: find how many new
    // entries lead a list that otherwise starts as the shown one, and change only those rows.
    const qsizetype oldCount = m_entries.size();
    // Finds the smallest count k of leading new entries after which the rest equals the start of
    // the shown list. The size check keeps std::equal from reading past m_entries. Example: shown
    // [A,B,C] and new [N,A,B]: k=0 fails (N≠A), k=1 matches [A,B], so front is 1.
    std::optional<qsizetype> front;
    for (qsizetype k = 0; k <= entries.size(); ++k) {
        if (entries.size() - k <= oldCount &&
            std::equal(entries.cbegin() + k, entries.cend(), m_entries.cbegin())) {
            front = k;
            break;
        }
    }
    if (!front) {
        beginResetModel();
        m_entries = entries;
        m_rows.clear();
        for (const auto &e : entries)
            m_rows.append(call_format::logRow(e));
        endResetModel();
        return;
    }
    // kept counts the shown entries that survive. In the example, 3 − 1 = 2, so old row 2 (C) is
    // removed.
    const qsizetype kept = entries.size() - *front;
    // Removal comes first, while row numbers still refer to the old list. Inserting first would
    // shift the tail down by front rows.
    if (kept < oldCount) {
        beginRemoveRows({}, int(kept), int(oldCount - 1));
        m_entries.resize(kept);
        m_rows.resize(kept);
        endRemoveRows();
    }
    // The new leading entries go in as rows 0 to front−1, each converted to a LogRow here. In the
    // example N becomes row 0, above A and B.
    if (*front > 0) {
        beginInsertRows({}, 0, int(*front - 1));
        m_entries = entries.mid(0, *front) + m_entries;
        QList<call_format::LogRow> rows;
        for (qsizetype i = 0; i < *front; ++i)
            rows.append(call_format::logRow(entries.at(i)));
        m_rows = rows + m_rows;
        endInsertRows();
    }
}

int CallLogModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CallLogModel::data(const QModelIndex &index, int role) const
{
    // A row past the list, from a stale index, gives an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const auto &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return i18n::tr(r.title);
    // The subtitle is computed against the current time on each request, so relative times stay
    // current.
    case Qt::AccessibleTextRole:
        return i18n::tr(r.title) + QStringLiteral(", ") +
               call_format::logSubtitle(r, QDateTime::currentDateTime()) + QStringLiteral(", ") +
               tooltipOf(r);
    case Qt::ToolTipRole: return tooltipOf(r);
    // A screen reader stays on its row while calls come in above it.
    case RecordModel::KeyRole: return QString::number(r.time) + QLatin1Char(':') + r.phone;
    default: return {};
    }
}

// --- delegate --------------------------------------------------------------------------------

QSize CallRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same fixed height, and its width follows the view.
    return {option.rect.width(), kRowHeight};
}

QRect CallRowDelegate::buttonRect(const QStyleOptionViewItem &option)
{
    const QRect r = option.rect;
    // The button ends 8 px inside the row's end edge (the 16 px padding less 8) and is centred
    // vertically: (72 − 40) / 2 = 16 px below the top.
    const QRect logical(r.right() - kPadding + 8 - kButtonSide, r.top() + (kRowHeight - kButtonSide) / 2,
                        kButtonSide, kButtonSide);
    return mirrored(option, logical);
}

void CallRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Without the call log model there is no LogRow to paint, so nothing is drawn.
    const auto *model = qobject_cast<const CallLogModel *>(index.model());
    if (!model)
        return;
    const call_format::LogRow &row = model->row(index.row());
    const tk::Theme &theme = tk::currentTheme();
    const QRect r = option.rect;
    // save and restore keep the pen, font, render hints and layout direction set below from
    // carrying into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // The focus frame and the stronger wash need the row to be both selected and focused. Hover
    // alone gets a 5% wash of the text colour.
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected);
    if (focused || (option.state & QStyle::State_MouseOver)) {
        QColor wash = theme.text;
        wash.setAlphaF(focused ? 0.10 : 0.05);
        p->fillRect(r, wash);
    }
    if (focused) {
        p->setPen(QPen(theme.scheme.primary, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }

    // The avatar is a 40 px circle 16 px from the start edge, centred vertically ((72 − 40) / 2 =
    // 16).
    const QRect avatar =
        mirrored(option, QRect(r.left() + kPadding, r.top() + (kRowHeight - 2 * kAvatarRadius) / 2,
                               2 * kAvatarRadius, 2 * kAvatarRadius));
    UserAvatar::paint(p, QRectF(avatar), std::nullopt, row.title, QString(),
                      p->device()->devicePixelRatioF());

    const QRect button = buttonRect(option);
    // The text stops short of the button. For a 400 px row: 400 − 72 − 16 − 40 − 8 = 264 px.
    const int textWidth = r.width() - kTextStart - kPadding - kButtonSide - 8;
    // The painter follows the row's direction: AlignLeft is the start side.
    p->setLayoutDirection(option.direction);
    const Qt::Alignment start = Qt::AlignLeft | Qt::AlignVCenter;

    QFont title = option.font;
    title.setPixelSize(16);
    title.setWeight(QFont::Medium);
    p->setFont(title);
    p->setPen(row.missed ? kMissed : theme.text);
    // The title is elided to its box, so a long name never runs under the button.
    const QRect titleRect = mirrored(option, QRect(r.left() + kTextStart, r.top() + 14, textWidth, 22));
    p->drawText(titleRect, start,
                QFontMetrics(title).elidedText(i18n::tr(row.title), Qt::ElideRight, titleRect.width()));

    const QColor directionColour = row.missed ? kMissed : styles::kGreen;
    const QRect iconRect =
        mirrored(option, QRect(r.left() + kTextStart, r.top() + 42, kDirectionIcon, kDirectionIcon));
    p->drawPixmap(iconRect, tk::iconPixmap(row.directionIcon(), directionColour, kDirectionIcon,
                                           p->device()->devicePixelRatioF()));
    QFont small = option.font;
    small.setPixelSize(13);
    p->setFont(small);
    p->setPen(theme.secondaryText);
    // The subtitle starts after the 15 px direction icon and a 4 px gap, and its width shrinks by
    // the same amount.
    const int subStart = kTextStart + kDirectionIcon + 4;
    const QRect subRect =
        mirrored(option, QRect(r.left() + subStart, r.top() + 38, textWidth - kDirectionIcon - 4, 22));
    const QString subtitle = call_format::logSubtitle(row, QDateTime::currentDateTime());
    p->drawText(subRect, start, QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, subRect.width()));

    const int glyph = 24;
    // The 24 px glyph is centred on the button rectangle, then moved 1 px right and 1 px down.
    const QRect glyphRect(button.center().x() - glyph / 2 + 1, button.center().y() - glyph / 2 + 1, glyph,
                          glyph);
    p->drawPixmap(glyphRect, tk::iconPixmap(row.video ? QStringLiteral("videocam") : QStringLiteral("call"),
                                            styles::kGreen, glyph, p->device()->devicePixelRatioF()));

    // Every row but the last draws a divider along its bottom edge, starting under the text rather
    // than the avatar.
    if (index.row() + 1 < model->rowCount()) {
        p->setPen(QPen(theme.divider, 1));
        const QRect line =
            mirrored(option, QRect(r.left() + kTextStart, r.bottom(), r.width() - kTextStart, 1));
        p->drawLine(line.left(), line.top(), line.right(), line.top());
    }
    p->restore();
}

bool CallRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Tooltips appear only over the call button, and their text names a voice or video call.
    if (event->type() == QEvent::ToolTip && buttonRect(option).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
        return true;
    }
    // Every other event, including a tooltip request outside the button, hides any tooltip and
    // still reports itself handled, so the base delegate shows none.
    QToolTip::hideText();
    return true;
}

// --- view ------------------------------------------------------------------------------------

CallLogView::CallLogView(QWidget *parent) : RecordListView(parent)
{
    setObjectName(QStringLiteral("callLog"));
    // The delegate rings the current row while it is selected and the list has the keyboard.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setBottomSpace(kFabRoom);
    // Row activation from RecordListView is passed on as callBack, which the tab turns into a
    // call.
    connect(this, &RecordListView::rowActivated, this, &CallLogView::callBack);
}

void CallLogView::resizeEvent(QResizeEvent *event)
{
    // Rows stay in the home screen's column on a wide window.
    const int side = std::max(0, (width() - styles::kListMaxWidth) / 2);
    setViewportMargins(side, 0, side, 0);
    RecordListView::resizeEvent(event);
}

// --- tab -------------------------------------------------------------------------------------

CallsTab::CallsTab(CallService *service, QWidget *parent) : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("callsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    bar->addStretch();
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("calls:clear"));
    tk::setRole(m_clear, "textButton");
    m_clear->setCursor(Qt::PointingHandCursor);
    tk::bindIcon(m_clear, QStringLiteral("delete"), std::nullopt, 18);
    // The label's text is set through onLanguageChange so it follows the current language.
    onLanguageChange(m_clear, [this] { m_clear->setText(i18n::tr(QStringLiteral("Clear"))); });
    connect(m_clear, &QPushButton::clicked, this, [this] { askClear(); });
    bar->addWidget(m_clear);
    column->addLayout(bar);

    m_model = new CallLogModel(this);
    m_view = new CallLogView(this);
    m_view->setModel(m_model);
    // The delegate is parented to the view, which owns it.
    m_view->setItemDelegate(new CallRowDelegate(m_view));
    onLanguageChange(m_view, [this] { m_view->setAccessibleName(i18n::tr(QStringLiteral("Calls"))); });
    connect(m_view, &CallLogView::callBack, this,
            [this](const QModelIndex &index) { callBack(index.row()); });
    column->addWidget(m_view, 1);

    m_empty = new QWidget(this);
    auto *emptyBox = new QVBoxLayout(m_empty);
    emptyBox->addStretch(1);
    auto *emptyText = new Text(QStringLiteral("No calls yet"), m_empty);
    emptyText->setObjectName(QStringLiteral("calls:empty"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    tk::setRole(emptyText, "caption");
    emptyBox->addWidget(emptyText);
    emptyBox->addStretch(2);
    column->addWidget(m_empty, 1);

    // Each change of the log rereads it in full, and setEntries then works out which rows actually
    // changed.
    connect(CallLog::notifier(), &CallLog::changed, this, &CallsTab::reload);
    // Row text is translated at paint time, so a language change only needs the viewport
    // repainted.
    connect(AppLang::instance(), &AppLang::languageChanged, m_view->viewport(),
            [this] { m_view->viewport()->update(); });
    reload();
}

void CallsTab::reload()
{
    m_model->setEntries(CallLog::all());
    // The list and the Clear button show only when there are rows. Otherwise the centred "No calls
    // yet" text shows.
    const bool any = m_model->rowCount() > 0;
    m_clear->setVisible(any);
    m_view->setVisible(any);
    m_empty->setVisible(!any);
    // When no row is current, the first row becomes current so the keyboard has a row to start
    // from. An existing current row is kept.
    if (any && !m_view->currentIndex().isValid())
        m_view->setCurrentIndex(m_model->index(0));
}

void CallsTab::callBack(int row)
{
    // A row outside the list does nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const call_format::LogRow &r = m_model->row(row);
    // A service given at construction is used while it lives. A null or destroyed one falls back
    // to the application's service.
    CallService *service = m_service ? m_service.data() : CallService::instance();
    service->startCall(r.phone, r.title, r.video);
}

QCoro::Task<> CallsTab::askClear()
{
    // The tab may be destroyed while the dialog is open, and the guarded pointer tells whether it
    // still exists after the await.
    auto self = QPointer(this);
    const bool yes =
        co_await tk::confirm(this, i18n::tr(QStringLiteral("Clear call history?")), QString(),
                             i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Clear")));
    if (!self || !yes)
        co_return;
    // The tab itself is not touched here. It shows the result only when the log reports a change.
    CallLog::clear();
}

/*
 * Shows a group's members as painted rows. setDetail stores the detail, and fill turns each member
 * into a record keyed by phone for RecordModel, which the member_row delegate paints. Taps, Enter
 * and long presses come back as view signals, and memberOf resolves them to members against the
 * stored detail. The list is as tall as its rows, so the surrounding scroll area does the
 * scrolling, and followCurrentRow moves it to the keyboard's row.
 */
#include "groups/member_list_view.h"

#include "core/i18n.h"
#include "groups/member_row_delegate.h"
#include "widgets/record_model.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/theme.h"

#include <QItemSelectionModel>
#include <QJsonObject>
#include <QScrollArea>

namespace {

// The record carries only what painting and hit-testing need. "menu" is true when
// group_info::memberMenu offers this member at least one action, and that decides whether the row
// gets a menu button.
QJsonObject recordOf(const group_info::Detail &detail, const group_info::Member &m, const QString &me)
{
    return {{QStringLiteral("phone"), m.phone},
            {QStringLiteral("name"), m.name},
            {QStringLiteral("title"), group_info::titleOf(m, me)},
            {QStringLiteral("photo"), m.photo.value_or(QString())},
            {QStringLiteral("admin"), m.isAdmin()},
            {QStringLiteral("menu"), !group_info::memberMenu(detail, m, me).isEmpty()}};
}

} // namespace

MemberListView::MemberListView(QString me, QScrollArea *scroll, QWidget *parent)
    : RecordListView(parent), m_me(std::move(me)), m_scroll(scroll)
{
    setObjectName(QStringLiteral("groupMembers"));
    // Rows are keyed by "phone", so keyOf returns a member's phone and memberOf can find the
    // member again in m_detail.
    m_model = new RecordModel(QStringLiteral("phone"), this);
    // Asked for by screen readers only, so it is not made for every row up front.
    m_model->setTextOf([this](const QJsonObject &r) {
        const auto member = memberOf(r.value(QLatin1String("phone")).toString());
        return member ? group_info::spokenOf(*member, m_me) : QString();
    });
    setItemDelegate(new member_row::Delegate(this));
    // Both scroll bars are off because the list is made as tall as all its rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicks go to tapRow, which checks the menu button first, so a click on the button does not
    // also open the member.
    setActivatesOnClick(false);
    setRecords(m_model, ScrollKeeper::Edge::Top);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The records hold text built for the current language, so they are rebuilt when it changes
    // once a detail is set.
    onLanguageChange(this, [this] {
        setAccessibleName(i18n::tr(QStringLiteral("Group members")));
        if (m_detail)
            fill();
    });
    connect(this, &RecordListView::rowActivated, this, &MemberListView::openRow);
    connect(this, &RecordListView::rowClicked, this, &MemberListView::tapRow);
    connect(this, &RecordListView::rowLongPressed, this, [this](const QModelIndex &index, QPoint globalPos) {
        emit menuAsked(m_model->keyOf(index.row()), globalPos);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { followCurrentRow(); });
    connect(AvatarCache::instance(), &AvatarCache::loaded, viewport(), qOverload<>(&QWidget::update));
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, viewport(), qOverload<>(&QWidget::update));
}

void MemberListView::setDetail(const std::optional<group_info::Detail> &detail)
{
    m_detail = detail;
    fill();
}

std::optional<group_info::Member> MemberListView::memberOf(const QString &phone) const
{
    if (m_detail) {
        for (const auto &m : m_detail->members) {
            if (m.phone == phone)
                return m;
        }
    }
    return std::nullopt;
}

void MemberListView::fill()
{
    QList<QJsonObject> records;
    if (m_detail) {
        records.reserve(m_detail->members.size());
        for (const auto &m : m_detail->members)
            records.append(recordOf(*m_detail, m, m_me));
    }
    m_model->reload(records);
    // As tall as its rows: the page scrolls, the list paints only what shows.
    setFixedHeight(int(records.size()) * member_row::kHeight + 2 * frameWidth());
    setVisible(!records.isEmpty());
}

void MemberListView::tapRow(const QModelIndex &index, QPoint pos)
{
    const QJsonObject r = m_model->record(index.row());
    const QRect rect = visualRect(index);
    // This is the layout the delegate paints with. pos, in viewport coordinates like visualRect,
    // is therefore tested against the button where it is drawn.
    const auto l = member_row::rowLayout(rect, font(), layoutDirection(), r.value(QLatin1String("admin")).toBool(),
                                         r.value(QLatin1String("menu")).toBool());
    if (!l.menu.isEmpty() && l.menu.contains(pos)) {
        emit menuAsked(r.value(QLatin1String("phone")).toString(), viewport()->mapToGlobal(l.menu.bottomLeft()));
        return;
    }
    openRow(index);
}

void MemberListView::openRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QJsonObject r = m_model->record(index.row());
    const auto member = memberOf(r.value(QLatin1String("phone")).toString());
    // Nothing happens for an index off the list, for a phone no longer in the detail, or for a
    // member that opensContact refuses.
    if (!member || !group_info::opensContact(*member, m_me))
        return;
    emit memberOpened(*member);
}

void MemberListView::followCurrentRow()
{
    const QModelIndex index = currentIndex();
    // This runs only while the list has focus, so a reload does not scroll the page. The margin of
    // half a row plus 8 keeps the whole row and 8 more pixels in view. The centre is mapped into
    // the scroll area's widget, which must contain this list.
    if (!index.isValid() || !hasFocus())
        return;
    const QRect rect = visualRect(index);
    const QPoint centre = viewport()->mapTo(m_scroll->widget(), rect.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, rect.height() / 2 + 8);
}

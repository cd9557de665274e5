/*
 * Holds rows as key and record pairs in m_rows, with a key-to-row hash that is marked dirty when
 * rows are inserted or removed and rebuilt by keyIndex() on its next read. reload() works in three
 * passes: it removes rows whose keys are gone, puts the surviving rows into the new order, then
 * splices in new rows and reports changed records. Lookups, upsert() and remove() go through
 * rowOf(), so they always see a current hash. RecordFilterModel filters the rows by a predicate
 * that it reads through RecordRole.
 */
#include "widgets/record_model.h"

#include "core/json_body.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Marks the longest run of strictly increasing values (not necessarily adjacent): those
// rows keep their place while the others move around them.
std::vector<bool> longestIncreasing(const std::vector<int> &values)
{
    // Patience sorting. For values {2,0,1}: tails becomes [0], then [1], then [1,2]; walking back
    // from index 2 gives 2 and then 1, so keep is {false,true,true} and only the first row moves.
    const size_t n = values.size();
    std::vector<size_t> tails; // tails[k]: index of the smallest tail of a run of length k + 1
    std::vector<ptrdiff_t> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&values](size_t index, int v) { return values[index] < v; });
        const size_t length = size_t(at - tails.begin());
        // Each element links to the tail of the run it extends, so the longest run can be read
        // back from its last element.
        previous[i] = length > 0 ? ptrdiff_t(tails[length - 1]) : -1;
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> keep(n, false);
    for (ptrdiff_t i = tails.empty() ? -1 : ptrdiff_t(tails.back()); i >= 0; i = previous[size_t(i)])
        keep[size_t(i)] = true;
    return keep;
}

} // namespace

RecordModel::RecordModel(QString keyField, QObject *parent) : QAbstractListModel(parent), m_keyField(std::move(keyField))
{
}

void RecordModel::setTextOf(std::function<QString(const QJsonObject &)> textOf)
{
    m_textOf = std::move(textOf);
}

void RecordModel::setCheckField(const QString &field)
{
    m_checkField = field;
}

QString RecordModel::keyOf(const QJsonObject &record) const
{
    return json_body::idText(record.value(m_keyField));
}

const QHash<QString, int> &RecordModel::keyIndex() const
{
    // Rebuilding costs O(n), so it happens once per batch of inserts or removals rather than once
    // per change.
    if (m_indexDirty) {
        m_index.clear();
        m_index.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            m_index.insert(m_rows.at(i).key, i);
        m_indexDirty = false;
    }
    return m_index;
}

void RecordModel::removeRange(int first, int last)
{
    beginRemoveRows({}, first, last);
    // Later rows shift up, so the hash is marked dirty here rather than renumbered.
    m_rows.remove(first, last - first + 1);
    m_indexDirty = true;
    endRemoveRows();
}

void RecordModel::reload(const QList<QJsonObject> &records)
{
    QList<Row> target;
    target.reserve(records.size());
    QHash<QString, int> targetRow;
    targetRow.reserve(records.size());
    for (const auto &record : records) {
        const QString key = keyOf(record);
        // An empty key or a repeated key is dropped, so the first record with a key wins.
        if (key.isEmpty() || targetRow.contains(key))
            continue;
        targetRow.insert(key, int(target.size()));
        target.append({key, record});
    }

    // 1. Rows whose key is gone, in runs, from the end so earlier rows keep their numbers.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (targetRow.contains(m_rows.at(row).key))
            continue;
        const int last = row;
        // Extends the run upward over adjacent gone rows. For rows A B C D where B and C are gone,
        // the loop reaches C, walks up to B and removes rows 1 to 2 in one signal.
        while (row > 0 && !targetRow.contains(m_rows.at(row - 1).key))
            --row;
        removeRange(row, last);
    }

    // 2. The rows that stay, into the new order.
    std::vector<int> wanted;
    wanted.reserve(size_t(m_rows.size()));
    for (const auto &row : std::as_const(m_rows))
        wanted.push_back(targetRow.value(row.key));
    if (!std::is_sorted(wanted.begin(), wanted.end())) {
        const std::vector<bool> keep = longestIncreasing(wanted);
        const auto moves = std::count(keep.begin(), keep.end(), false);
        // The rows outside the longest increasing run are the fewest that must move.
        if (moves > kMaxMoves) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            std::vector<int> order(wanted.size());
            std::iota(order.begin(), order.end(), 0);
            // order lists the current rows by target position. For wanted {2,0,1}, order is
            // [1,2,0] and newRow is {2,0,1}.
            std::sort(order.begin(), order.end(), [&wanted](int a, int b) { return wanted[size_t(a)] < wanted[size_t(b)]; });
            std::vector<int> newRow(wanted.size());
            QList<Row> sorted;
            sorted.reserve(m_rows.size());
            for (size_t i = 0; i < order.size(); ++i) {
                newRow[size_t(order[i])] = int(i);
                sorted.append(m_rows.at(order[i]));
            }
            m_rows = std::move(sorted);
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            for (const auto &old : from)
                to.append(old.isValid() ? index(newRow[size_t(old.row())], old.column()) : QModelIndex());
            // Persistent indexes such as the current row and hover follow their rows to the new
            // numbers.
            changePersistentIndexList(from, to);
            m_indexDirty = true;
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        } else {
            QSet<QString> movers;
            for (size_t i = 0; i < keep.size(); ++i) {
                if (!keep[i])
                    movers.insert(m_rows.at(qsizetype(i)).key);
            }
            // In the new order, each moving row goes right after the staying or already
            // placed row before it: afterwards every row that stays is in order.
            keyIndex();
            QString before;
            for (const auto &t : std::as_const(target)) {
                const auto at = m_index.constFind(t.key);
                if (at == m_index.constEnd())
                    continue; // a new row, inserted below
                if (movers.contains(t.key)) {
                    const int from = *at;
                    // A beginMoveRows destination means "before row to". A value of from + 1 means
                    // the row already sits right after before, so no move is needed.
                    const int to = before.isEmpty() ? 0 : m_index.value(before) + 1;
                    if (from != to && from + 1 != to) {
                        beginMoveRows({}, from, from, {}, to);
                        // QList::move takes the final index, which is one less when moving down.
                        // Moving from 0 to destination 3 lands at row 2.
                        const int landing = from < to ? to - 1 : to;
                        m_rows.move(from, landing);
                        // Only the rows between the old and new place changed numbers.
                        for (int i = std::min(from, landing); i <= std::max(from, landing); ++i)
                            m_index.insert(m_rows.at(i).key, i);
                        endMoveRows();
                    }
                }
                // New rows are skipped by the continue above, so before is always a row that
                // already stands in the model.
                before = t.key;
            }
        }
    }

    // 3. New rows in runs, and changed records in place. The key index is read for
    // membership only from here on: a key it holds is a row from before.
    keyIndex();
    // A copy, because inserts below shift rows and make the stored row numbers stale. Only its
    // keys are read.
    const QHash<QString, int> existing = m_index;
    int changedFirst = -1;
    int changedLast = -1;
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst), index(changedLast));
        changedFirst = changedLast = -1;
    };
    for (int i = 0; i < target.size();) {
        if (i < m_rows.size() && m_rows.at(i).key == target.at(i).key) {
            if (m_rows.at(i).record != target.at(i).record) {
                m_rows[i].record = target.at(i).record;
                // Coalesces adjacent changed rows into one signal. Changes at rows 3, 4 and 7 emit
                // dataChanged(3,4) and then dataChanged(7,7).
                if (changedFirst < 0)
                    changedFirst = i;
                else if (changedLast + 1 != i)
                    flushChanged(), changedFirst = i;
                changedLast = i;
            }
            ++i;
            continue;
        }
        // An insertion ends the current run of changed rows.
        flushChanged();
        int end = i;
        // Collects the run of new keys that starts at row i, so it is inserted with one signal.
        while (end < target.size() && !existing.contains(target.at(end).key))
            ++end;
        Q_ASSERT(end > i); // rows that stay are in order by now
        beginInsertRows({}, i, end - 1);
        // Builds the new list as the head up to i, then the new run, then the rest.
        QList<Row> spliced = m_rows.first(i);
        spliced.reserve(m_rows.size() + (end - i));
        spliced.append(target.mid(i, end - i));
        spliced.append(m_rows.sliced(i));
        m_rows = std::move(spliced);
        m_indexDirty = true;
        endInsertRows();
        i = end;
    }
    flushChanged();
}

void RecordModel::upsert(const QJsonObject &record)
{
    const QString key = keyOf(record);
    if (key.isEmpty())
        return;
    // rowOf() rebuilds a dirty hash, so the append below may update it in place.
    const int row = rowOf(key);
    if (row >= 0) {
        // An identical record emits nothing, so the view does not repaint the row.
        if (m_rows.at(row).record == record)
            return;
        m_rows[row].record = record;
        emit dataChanged(index(row), index(row));
        return;
    }
    const int end = int(m_rows.size());
    beginInsertRows({}, end, end);
    m_rows.append({key, record});
    // The new key goes straight into the hash; its row is the old count.
    m_index.insert(key, end);
    endInsertRows();
}

bool RecordModel::remove(const QString &key)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    removeRange(row, row);
    return true;
}

void RecordModel::clear()
{
    // An empty model emits no reset.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_index.clear();
    // The hash of an empty list is already exact.
    m_indexDirty = false;
    endResetModel();
}

QList<QJsonObject> RecordModel::records() const
{
    QList<QJsonObject> out;
    out.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        out.append(record(row));
    return out;
}

QJsonObject RecordModel::record(int row) const
{
    // Out-of-range rows, including -1 from rowOf(), give an empty object.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).record : QJsonObject();
}

QJsonObject RecordModel::recordOf(const QString &key) const
{
    return record(rowOf(key));
}

QString RecordModel::keyOf(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).key : QString();
}

int RecordModel::rowOf(const QString &key) const
{
    return keyIndex().value(key, -1);
}

QModelIndex RecordModel::indexOf(const QString &key) const
{
    const int row = rowOf(key);
    return row >= 0 ? index(row) : QModelIndex();
}

QStringList RecordModel::keys() const
{
    QStringList out;
    out.reserve(m_rows.size());
    for (const auto &row : m_rows)
        out.append(row.key);
    return out;
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case RecordRole: return row.record;
    case KeyRole: return row.key;
    case Qt::DisplayRole:
    // Both roles come from m_textOf; without it they are empty.
    case Qt::AccessibleTextRole: return m_textOf ? QVariant(m_textOf(row.record)) : QVariant();
    case Qt::CheckStateRole:
        if (m_checkField.isEmpty())
            return {};
        // A missing or non-boolean field reads as Unchecked.
        return row.record.value(m_checkField).toBool() ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check state can be written, and only when a check field was set.
    if (role != Qt::CheckStateRole || m_checkField.isEmpty() || !index.isValid() || index.row() >= m_rows.size())
        return false;
    const bool on = value.value<Qt::CheckState>() == Qt::Checked;
    QJsonObject &record = m_rows[index.row()].record;
    // Writing the value the record already holds returns true without a signal.
    if (record.value(m_checkField).toBool() == on)
        return true;
    record.insert(m_checkField, on);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Rows are checkable only when there is a check field to hold the state.
    if (index.isValid() && !m_checkField.isEmpty())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QHash<int, QByteArray> RecordModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(RecordRole, "record");
    names.insert(KeyRole, "key");
    return names;
}

RecordFilterModel::RecordFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Inserts, removals and data changes in the source are filtered as they arrive, without a
    // manual invalidate.
    setDynamicSortFilter(true);
}

void RecordFilterModel::setPredicate(std::function<bool(const QJsonObject &)> predicate)
{
    m_predicate = std::move(predicate);
    // Re-runs filterAcceptsRow over every source row with the new predicate.
    invalidateRowsFilter();
}

bool RecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_predicate)
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // Filters on the whole record, so the source must answer RecordRole in column 0.
    return m_predicate(index.data(RecordModel::RecordRole).toJsonObject());
}

/*
 * Holds messages as a list of JSON records plus a hash from each record's id to its row, and keeps
 * the two in step through reload, upsert and remove. Lookups by id go through the hash; data
 * serves the record, its id, or a text from m_textOf for display and screen readers. A new id is
 * appended at the end, so rows keep their order of arrival.
 */
#include "chat/message_model.h"

#include "widgets/message_kinds.h"

MessageModel::MessageModel(QObject *parent) : QAbstractListModel(parent) {}

void MessageModel::reload(const QList<QJsonObject> &records)
{
    beginResetModel();
    m_rows.clear();
    m_index.clear();
    m_rows.reserve(records.size());
    for (const auto &record : records) {
        const QString key = message_kinds::idOf(record);
        // Records without an id are dropped and a repeated id keeps its first record: ids a, b, a
        // load as two rows, a and b.
        if (key.isEmpty() || m_index.contains(key))
            continue;
        m_index.insert(key, int(m_rows.size()));
        m_rows.append(record);
    }
    endResetModel();
}

void MessageModel::upsert(const QJsonObject &record)
{
    const QString key = message_kinds::idOf(record);
    if (key.isEmpty())
        return;
    const int row = rowOf(key);
    if (row >= 0) {
        // An identical record emits nothing, so repeated upserts cause no re-layout in views.
        if (m_rows.at(row) == record)
            return;
        m_rows[row] = record;
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
        return;
    }
    const int end = int(m_rows.size());
    beginInsertRows({}, end, end);
    m_rows.append(record);
    m_index.insert(key, end);
    endInsertRows();
}

bool MessageModel::remove(const QString &key)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    m_index.remove(key);
    // Every later row moved up by one, so their entries are rewritten: removing row 2 of 5
    // reindexes the rows now at 2 and 3.
    reindex(row);
    endRemoveRows();
    return true;
}

void MessageModel::reindex(int from)
{
    for (int i = from; i < m_rows.size(); ++i)
        m_index.insert(message_kinds::idOf(m_rows.at(i)), i);
}

QJsonObject MessageModel::recordOf(const QString &key) const
{
    const int row = rowOf(key);
    return row >= 0 ? m_rows.at(row) : QJsonObject();
}

int MessageModel::rowOf(const QString &key) const
{
    // -1 for an unknown key is what recordOf, indexOf and remove test for.
    return m_index.value(key, -1);
}

QModelIndex MessageModel::indexOf(const QString &key) const
{
    const int row = rowOf(key);
    return row >= 0 ? index(row) : QModelIndex();
}

int MessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject &record = m_rows.at(index.row());
    switch (role) {
    case RecordRole:
        return record;
    case KeyRole:
        return message_kinds::idOf(record);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Without a text function the display and accessible text are empty.
        return m_textOf ? m_textOf(record) : QVariant();
    default:
        return {};
    }
}

#pragma once
// MessageModel: the messages of a conversation as a list model of JSON records keyed by
// "id" (in its text form). The whole record is the RecordRole; the screen changes a
// record by upserting it, so a flag set in place reaches every view of it.
//
// A deliberately small stand-in with the names of the shared record model of the widgets
// (reload, upsert, remove, recordOf, rowOf): the conversation screens move to that one.

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <functional>

class MessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, ///< the whole record (QJsonObject)
        KeyRole,                       ///< its id as text
    };

    explicit MessageModel(QObject *parent = nullptr);

    /// What a screen reader says for a row (also its display text).
    void setTextOf(std::function<QString(const QJsonObject &)> textOf) { m_textOf = std::move(textOf); }

    /// The list as given (records without an id are left out; a repeated id keeps the first).
    void reload(const QList<QJsonObject> &records);
    /// Replaces the record with the same id where it stands, or appends it.
    void upsert(const QJsonObject &record);
    bool remove(const QString &key);

    int count() const { return int(m_rows.size()); }
    QJsonObject record(int row) const { return m_rows.value(row); }
    QJsonObject recordOf(const QString &key) const;
    int rowOf(const QString &key) const;
    QModelIndex indexOf(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void reindex(int from);

    QList<QJsonObject> m_rows;
    QHash<QString, int> m_index;
    std::function<QString(const QJsonObject &)> m_textOf;
};

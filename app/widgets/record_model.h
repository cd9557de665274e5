#pragma once
// RecordModel: a flat list model of JSON records, each known by a key (a field of the
// record). reload() brings the model to a new list by the smallest changes it can find:
// rows that went are removed, new rows inserted, rows that changed place moved, and only
// rows whose content changed report dataChanged. Unchanged rows are neither rebuilt nor
// repainted, and the view keeps its current row, hover and scroll anchor across a reload.
//
// Built for long lists (10,000 messages): a reload is linear in the list's length when the
// order is kept or a few rows move; key lookups are hashed.
//
// RecordFilterModel filters one in place (a search answers a keystroke without a rebuild).

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

#include <functional>

class RecordModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, ///< the whole record (QJsonObject)
        KeyRole,                       ///< the record's key (QString)
    };

    /// keyField names the field that identifies a record ("id", "key"); it is read as text
    /// (a whole number reads in its integer form). Records without a key are skipped.
    explicit RecordModel(QString keyField = QStringLiteral("id"), QObject *parent = nullptr);

    /// The text a screen reader says for a row, also its display text. Default: none.
    void setTextOf(std::function<QString(const QJsonObject &)> textOf);
    /// Rows carry a check box held in this boolean field (CheckStateRole reads and writes it).
    void setCheckField(const QString &field);

    /// Brings the model to records (in their order) with the fewest row changes. When two
    /// records share a key the first one stands.
    void reload(const QList<QJsonObject> &records);
    /// Replaces the record with the same key where it stands, or appends it.
    void upsert(const QJsonObject &record);
    /// Removes the record with this key; false when there is none.
    bool remove(const QString &key);
    void clear();

    int count() const { return int(m_rows.size()); }
    QJsonObject record(int row) const;
    /// Every record, in row order.
    QList<QJsonObject> records() const;
    /// The record with this key, or an empty object.
    QJsonObject recordOf(const QString &key) const;
    QString keyOf(int row) const;
    /// The row of a key, or -1.
    int rowOf(const QString &key) const;
    QModelIndex indexOf(const QString &key) const;
    /// The keys top first.
    QStringList keys() const;
    QString keyOf(const QJsonObject &record) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Above this many rows out of place a reload reorders in one layout change instead
    /// of one move per row.
    static constexpr int kMaxMoves = 64;

private:
    struct Row {
        QString key;
        QJsonObject record;
    };
    /// key → row, rebuilt on first use after rows were inserted or removed.
    const QHash<QString, int> &keyIndex() const;
    void removeRange(int first, int last);

    QString m_keyField;
    QString m_checkField;
    std::function<QString(const QJsonObject &)> m_textOf;
    QList<Row> m_rows;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexDirty = false;
};

/// Rows of a RecordModel that pass a predicate over the record. setPredicate() applies a
/// new one at once; the source's changes are filtered as they come.
class RecordFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RecordFilterModel(QObject *parent = nullptr);
    /// An empty predicate lets every row through.
    void setPredicate(std::function<bool(const QJsonObject &)> predicate);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    std::function<bool(const QJsonObject &)> m_predicate;
};

#pragma once
// The emoji keyboard's table (generated from the Unicode emoji test data and CLDR's English
// annotations by tools/gen_emoji_table.py, kept as a resource) and the searches over it.
// The resource is parsed on the first call of table(), i.e. when a keyboard first opens,
// never on the way to the app's first frame.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace emoji_data {

struct Emoji {
    QString text;
    QString name;         // English, as in the Unicode data ("waving hand")
    QStringList keywords; // lower case ("hand", "wave", "waving")
    QStringList tones;    // the five toned forms, light to dark; empty when there are none
    int version = 0;      // the Emoji version times ten: E0.6 → 6, E15.0 → 150
};

struct Category {
    QString name;     // "Smileys & Emotion", …
    QList<int> items; // indexes into Table::emoji, in keyboard order
};

class Table {
public:
    QList<Emoji> emoji;
    QList<Category> categories;

    /// The index of the base emoji for a base or toned form; -1 when unknown.
    int indexOf(const QString &text) const { return m_lookup.value(text, -1); }

    /// Emoji whose name or keywords hold a word starting with each word of query (any
    /// case): those named exactly by the query first, then those whose name starts with
    /// it, then those with it as a whole keyword, then the rest, each in keyboard order.
    /// An empty query finds nothing.
    QList<int> search(const QString &query) const;

private:
    friend Table parse(const QByteArray &utf8);
    /// Per emoji: the lower-case words of its name and keywords, made by the first search.
    mutable QList<QStringList> m_words;
    QHash<QString, int> m_lookup;
};

/// Reads the generated text form (see the header of emoji_table.txt). Malformed lines are
/// skipped.
Table parse(const QByteArray &utf8);

/// The app's table, parsed from the resource on first use. UI thread only.
const Table &table();

} // namespace emoji_data

/*
 * Turns the generated tab-separated table text into a Table of emoji, their categories and a
 * lookup from every base and toned form to the base's index, and searches that table. parse()
 * fills the emoji list, categories and lookup in one pass, then drops empty categories. search()
 * builds each emoji's word list on its first call and ranks matches into four ordered groups.
 * table() parses the resource once, on first use, and hands out the same Table after that.
 */
#include "widgets/emoji_data.h"

#include <QFile>

#include <algorithm>

namespace emoji_data {

namespace {

// Reads "major.minor" as one integer, e.g. "15.0" gives 150 and "0.6" gives 6; "13" with no dot
// gives 130. Text that is not a number gives 0.
int versionTimesTen(QStringView text)
{
    const int dot = text.indexOf(u'.');
    bool okMajor = false, okMinor = false;
    const int major = (dot < 0 ? text : text.left(dot)).toInt(&okMajor);
    const int minor = dot < 0 ? 0 : text.mid(dot + 1).toInt(&okMinor);
    if (!okMajor || (dot >= 0 && !okMinor))
        return 0;
    return major * 10 + minor;
}

/// Appends the lower-case words of text (split at spaces and punctuation such as ":").
void addWords(QStringList &out, QStringView text)
{
    qsizetype start = -1;
    // i runs one past the end so that the final word is also flushed. For example, "face: smiling"
    // gives "face" and "smiling".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool split = i == text.size() || text[i].isSpace() || text[i] == u':' || text[i] == u',' ||
                           text[i] == u'.' || text[i] == u'(' || text[i] == u')' || text[i] == u'"' ||
                           text[i] == u'\u201C' || text[i] == u'\u201D';
        if (!split) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start >= 0) {
            const QString word = text.mid(start, i - start).toString().toLower();
            // A word already in out is not added again, so a name and a keyword that share a word
            // give it once.
            if (!out.contains(word))
                out.append(word);
            start = -1;
        }
    }
}

QStringList wordsOf(const Emoji &e)
{
    QStringList out;
    addWords(out, e.name);
    for (const QString &k : e.keywords)
        addWords(out, k);
    return out;
}

} // namespace

Table parse(const QByteArray &utf8)
{
    Table t;
    const QString all = QString::fromUtf8(utf8);
    bool inHeader = true;
    for (QStringView line : QStringView(all).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // An "@" line opens a new category, and the emoji lines that follow go into it.
        if (line.startsWith(u'@')) {
            inHeader = false;
            t.categories.append(Category{line.mid(1).toString(), {}});
            continue;
        }
        // The header is every line before the first category; an emoji line may start
        // with "#" itself (the keycap), so "#" means nothing after it.
        if (inHeader || line.isEmpty() || t.categories.isEmpty())
            continue;
        // An emoji line needs at least five tab-separated fields: text, version, name,
        // "|"-separated keywords and space-separated tones.
        const auto fields = line.split(u'\t');
        if (fields.size() < 5 || fields[0].isEmpty())
            continue;
        Emoji e;
        e.text = fields[0].toString();
        e.version = versionTimesTen(fields[1]);
        e.name = fields[2].toString();
        for (QStringView k : fields[3].split(u'|', Qt::SkipEmptyParts))
            e.keywords.append(k.toString());
        for (QStringView tone : fields[4].split(u' ', Qt::SkipEmptyParts))
            e.tones.append(tone.toString());
        // Tones are kept only as a full set of five; any other count leaves the emoji without
        // tones.
        if (!e.tones.isEmpty() && e.tones.size() != 5)
            e.tones.clear();
        // If the same emoji text appears twice, the first one wins and the later line is dropped
        // whole.
        if (t.m_lookup.contains(e.text))
            continue;
        const int index = int(t.emoji.size());
        t.m_lookup.insert(e.text, index);
        // Toned forms map to the base's index, so indexOf() on a toned form finds the base.
        for (const QString &tone : std::as_const(e.tones))
            t.m_lookup.insert(tone, index);
        t.emoji.append(std::move(e));
        t.categories.last().items.append(index);
    }
    // A category without emoji (a damaged table) would only show an empty page.
    t.categories.erase(std::remove_if(t.categories.begin(), t.categories.end(),
                                      [](const Category &c) { return c.items.isEmpty(); }),
                       t.categories.end());
    return t;
}

QList<int> Table::search(const QString &query) const
{
    // simplified() trims the ends and collapses inner runs of spaces, so splitting at single
    // spaces never yields an empty part.
    const QString q = query.simplified().toLower();
    if (q.isEmpty())
        return {};
    const QStringList parts = q.split(u' ');
    // The words are needed only once somebody searches: not on the way to the first frame.
    if (m_words.size() != emoji.size()) {
        m_words.clear();
        m_words.reserve(emoji.size());
        for (const Emoji &e : emoji)
            m_words.append(wordsOf(e));
    }
    QList<int> named, starts, keyword, rest;
    for (int i = 0; i < emoji.size(); ++i) {
        const QStringList &words = m_words[i];
        // Each query part must be the start of some word. For example, "wav ha" matches "waving
        // hand".
        const bool all = std::all_of(parts.begin(), parts.end(), [&words](const QString &part) {
            return std::any_of(words.begin(), words.end(),
                               [&part](const QString &w) { return w.startsWith(part); });
        });
        if (!all)
            continue;
        const QString name = emoji[i].name.toLower();
        // These checks use the whole lowered query, not its parts, so "hand" is named only by an
        // emoji whose name is exactly "hand".
        if (name == q)
            named.append(i);
        else if (name.startsWith(q))
            starts.append(i);
        else if (emoji[i].keywords.contains(q))
            keyword.append(i);
        else
            rest.append(i);
    }
    // Each group was filled in index order, so joining them keeps keyboard order within each
    // group.
    return named + starts + keyword + rest;
}

const Table &table()
{
    // The static local is set up once, on the first call. If the resource cannot be opened, the
    // result is an empty Table.
    static const Table t = [] {
        QFile file(QStringLiteral(":/emoji/emoji_table.txt"));
        return file.open(QIODevice::ReadOnly) ? parse(file.readAll()) : Table{};
    }();
    return t;
}

} // namespace emoji_data

/*
 * Serves the emoji keyboard's data from an emoji_data::Table. Category 0 is Recent, held in
 * m_recents, and category n ≥ 1 is the table's category n-1. Recents are read from the preferences
 * when the model is built, by reloadRecents, and again before each addRecent, so a write starts
 * from what is stored now.
 */
#include "widgets/emoji_keyboard_model.h"

#include "core/prefs.h"

EmojiKeyboardModel::EmojiKeyboardModel(const emoji_data::Table &table) : m_table(table)
{
    reloadRecents();
}

QStringList EmojiKeyboardModel::categoryNames() const
{
    QStringList out{QStringLiteral("Recent")};
    for (const auto &c : m_table.categories)
        out << c.name;
    return out;
}

QStringList EmojiKeyboardModel::emojiOf(int category) const
{
    if (category == 0)
        return m_recents;
    // The valid table categories are 1 to categories.size(); anything else gives an empty list.
    if (category < 1 || category > m_table.categories.size())
        return {};
    QStringList out;
    const auto &items = m_table.categories[category - 1].items;
    out.reserve(items.size());
    // A category's items are indexes into the table's emoji list.
    for (int i : items)
        out << m_table.emoji[i].text;
    return out;
}

QString EmojiKeyboardModel::symbolOf(int category) const
{
    if (category == 0)
        return QStringLiteral("🕘");
    if (category < 1 || category > m_table.categories.size())
        return {};
    // The first emoji of each category is a fair picture of it (😀, 👋, 🐵, 🍇, 🌍, 🎃, 👓,
    // 🏧, 🏁), except where it says little: the table's order is Unicode's, not ours.
    static const QHash<QString, QString> better{
        {QStringLiteral("Activities"), QStringLiteral("⚽")},
        {QStringLiteral("Objects"), QStringLiteral("💡")},
        {QStringLiteral("Symbols"), QStringLiteral("💕")},
        {QStringLiteral("Travel & Places"), QStringLiteral("🚗")},
        {QStringLiteral("Animals & Nature"), QStringLiteral("🐻")},
        {QStringLiteral("Food & Drink"), QStringLiteral("🍔")},
    };
    const auto &c = m_table.categories[category - 1];
    const QString pick = better.value(c.name);
    // A better symbol is used only if the table has that emoji; otherwise the category's first
    // emoji is used, or an empty string for an empty category.
    if (!pick.isEmpty() && m_table.indexOf(pick) >= 0)
        return pick;
    return c.items.isEmpty() ? QString() : m_table.emoji[c.items.first()].text;
}

QStringList EmojiKeyboardModel::search(const QString &query) const
{
    QStringList out;
    for (int i : m_table.search(query))
        out << m_table.emoji[i].text;
    return out;
}

QStringList EmojiKeyboardModel::tonesOf(const QString &emoji) const
{
    const int i = m_table.indexOf(emoji);
    return i < 0 ? QStringList() : m_table.emoji[i].tones;
}

QString EmojiKeyboardModel::nameOf(const QString &emoji) const
{
    const int i = m_table.indexOf(emoji);
    if (i < 0)
        return {};
    const auto &e = m_table.emoji[i];
    // Finds the text's place among the entry's toned forms. For a base form this is -1 and the
    // plain name is returned; the third tone gives "name: medium skin tone".
    const int tone = e.tones.indexOf(emoji);
    static const char *const kToneNames[] = {"light skin tone", "medium-light skin tone", "medium skin tone",
                                             "medium-dark skin tone", "dark skin tone"};
    return tone < 0 ? e.name : e.name + QStringLiteral(": ") + QLatin1String(kToneNames[tone]);
}

void EmojiKeyboardModel::reloadRecents()
{
    QStringList stored = prefs::freshPrefs().getStringList(recentKey()).value_or(QStringList());
    // Stored lists are cleaned: empties are dropped, only the first copy of a duplicate is kept,
    // and at most kMaxRecents entries are kept.
    stored.removeAll(QString());
    stored.removeDuplicates();
    if (stored.size() > kMaxRecents)
        stored = stored.mid(0, kMaxRecents);
    m_recents = stored;
}

void EmojiKeyboardModel::addRecent(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    reloadRecents();
    const int at = m_recents.indexOf(emoji);
    // Already first: nothing to move and nothing to save.
    if (at == 0)
        return;
    if (at > 0)
        m_recents.move(at, 0);
    else if (m_recents.size() < kMaxRecents)
        m_recents.prepend(emoji);
    else
        return;
    prefs::freshPrefs().setStringList(recentKey(), m_recents);
}

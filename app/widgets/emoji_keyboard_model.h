#pragma once
// What the emoji keyboard shows and remembers, without any widget: its categories (Recent
// first, then the table's), the emoji of each, the search, the skin tones of an emoji and
// the recent emoji. Recents are kept for the whole device, not per profile, under the
// preference "recent" (a list of texts, most recent first).

#include "widgets/emoji_data.h"

#include <QString>
#include <QStringList>

class EmojiKeyboardModel {
public:
    static constexpr int kMaxRecents = 28;
    /// The preference key of the recent emoji (global, not profile-prefixed).
    static QString recentKey() { return QStringLiteral("recent"); }

    explicit EmojiKeyboardModel(const emoji_data::Table &table = emoji_data::table());

    /// "Recent", then the table's categories in keyboard order.
    QStringList categoryNames() const;
    int categoryCount() const { return int(m_table.categories.size()) + 1; }
    /// The emoji of a category: 0 is Recent (as last read), then the table's.
    QStringList emojiOf(int category) const;
    /// A glyph that stands for a category on its button.
    QString symbolOf(int category) const;

    /// The matches of a search (see emoji_data::Table::search), as texts.
    QStringList search(const QString &query) const;
    /// The five toned forms of an emoji given in any of its forms; empty when it has none.
    QStringList tonesOf(const QString &emoji) const;
    /// The English name of an emoji in any of its forms, or empty.
    QString nameOf(const QString &emoji) const;

    /// The recent emoji as last read or changed.
    const QStringList &recents() const { return m_recents; }
    /// Reads the recent emoji again (another keyboard may have changed them).
    void reloadRecents();
    /// Records a chosen emoji: one already there moves to the front; a new one goes in
    /// front while fewer than kMaxRecents are kept, and is not kept once the list is
    /// full (a full list does not replace its entries). Saved at once; errors are ignored.
    void addRecent(const QString &emoji);

    const emoji_data::Table &table() const { return m_table; }

private:
    const emoji_data::Table &m_table;
    QStringList m_recents;
};

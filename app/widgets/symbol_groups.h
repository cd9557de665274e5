#pragma once
// The symbol picker's groups: an ordered table of group names and their one-character
// symbols, built once on first use. A range holds every code point between its ends,
// assigned or not, and no symbol carries a variation selector.

#include <QList>
#include <QString>
#include <QStringList>

namespace emoji_panel {

struct SymbolGroup {
    QString name; // an English key, shown translated
    QStringList symbols;
};

/// "Popular", "Hearts & stars", "Dingbats", "Misc", "Arrows", "Shapes", "Math",
/// "Currency", "Letters", in this order.
const QList<SymbolGroup> &kSymbolGroups();

} // namespace emoji_panel

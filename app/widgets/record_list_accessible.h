#pragma once
// What a screen reader is offered of a RecordListView: a list whose rows are list items,
// named by the model's AccessibleTextRole (or its display text), each with the actions a
// sighted user has: Press opens the row as a click or Enter does, "Show menu" long-presses
// it where the list answers long presses, and the parts a delegate paints as buttons of
// their own (a member's ⋮ menu) are children of the row, each named, pressed as a click
// on it would be.
//
// A CellGrid (emoji, symbols, stickers) is offered the same way: a list of its cells, each
// pressed as a tap on it, long-pressed where the grid answers holds.
//
// The interfaces of rows live as long as the list's and follow rows by their key, so a
// reload that moves a row keeps the screen reader on it.

class RecordListView;
class QAccessibleInterface;

namespace record_list_accessible {

/// Makes RecordListView and CellGrid answer with the interface above (once; their
/// constructors call it).
void install();

} // namespace record_list_accessible

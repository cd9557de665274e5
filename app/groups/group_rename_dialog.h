#pragma once
// The "Change group name" dialog: a captioned field with the current name selected, at
// most the server's length in code points. "Save" resolves with the field's text (a
// QString), "Cancel" with nothing; the caller cleans the name.

#include "toolkit/overlays.h"

#include <QString>

namespace group_rename {

/// The spec for tk::showDialog; the content it holds goes with the dialog.
tk::DialogSpec dialog(const QString &current);

} // namespace group_rename

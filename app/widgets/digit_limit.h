#pragma once
// Fields that take digits only, up to a limit (phone numbers, calling codes, one-time
// codes). A key that would go past the limit is refused: the text and the cursor stay as
// they were. Pasted or dropped text gives its digits, as many as fit, and never pushes out
// what the field already held.

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace digit_limit {

struct Edit {
    QString text;
    int cursor = 0;
    bool operator==(const Edit &) const = default;
};

/// What a field keeps when an edit turned before into after, leaving the cursor at cursor
/// (an index into after). Only the digits 0-9 stay. The result holds at most maxDigits
/// digits, or as many as before held when a lowered limit left it longer (the limit cuts
/// nothing that is there). nullopt: the edit is refused.
std::optional<Edit> apply(const QString &before, const QString &after, int cursor, int maxDigits);

} // namespace digit_limit

/// Makes field take digits only, at most maxDigits() of them. The limit is asked at every
/// edit, so it may change (the number field follows its country code).
void limitToDigits(QLineEdit *field, std::function<int()> maxDigits);

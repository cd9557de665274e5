#pragma once
// The writing direction of a text, for where it stands in a row or a field.

#include <QString>

namespace text_direction {
/// True when text holds a letter of a writing direction (Latin, Arabic...): such a text
/// stands at the side of its own direction. Digits and punctuation alone have none, and
/// stand at the start side of the interface.
bool hasOwn(const QString &text);
} // namespace text_direction

#pragma once
// Console and command-line helpers of the program's entry.

#include <string>
#include <vector>

/// Reopens the standard streams on a console of our own, when one can be created.
void OpenDebugConsole();
/// The saved arguments without the program path, each through WideToUtf8, in order.
std::vector<std::string> CommandLineArgsUtf8();
/// Validates a native argument as UTF-8, at most 32767 UTF-16 units long: nullptr, an empty
/// text or an invalid sequence gives "". A cut through a surrogate pair gives "" as well.
std::string WideToUtf8(const char *text);

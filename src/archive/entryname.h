#pragma once
// Archive entry names are outside input: whether one may become a file name,
// and how one is shown in a message.
#include <string>
#include <string_view>

namespace kerb {

// True when an entry name can safely become a file name inside a folder:
// no separator, no "..", no drive letter, no control character, not empty.
bool IsSafeEntryFileName(std::string_view name);

// For error messages: EscapedControls (core/text.h).
// For lists of skipped entries: control characters as '?'.
std::string MaskedName(std::string_view name);

}  // namespace kerb

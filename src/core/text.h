#pragma once
// Small text helpers shared by every subsystem. Texts are 8-bit bytes.
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

char AsciiUpper(char c);
char AsciiLower(char c);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
std::string FoldCase(std::string_view s);  // the key form used by KeyedCollection
bool EqualsNoCase(std::string_view a, std::string_view b);

// Leading and trailing spaces (only the space character) removed.
std::string TrimSpaces(std::string_view s);
// Leading and trailing spaces and tabs removed.
std::string TrimBlanks(std::string_view s);

// Without every character of code 0 or 16.
std::string StripNulls(std::string_view s);
// Every space replaced by a NUL; same length.
std::string SpacesToNulls(std::string_view s);
// The leading field of a line: trimmed of spaces, up to the first space or comma.
std::string FirstField(std::string_view s);
// Without its tab characters.
std::string StripTabs(std::string_view s);
// The part behind the last backslash or platform separator; empty when none.
std::string LastPathComponent(std::string_view path);

// The one order of every sorted list: without regard to case, exact order breaking ties.
bool ListOrderLess(std::string_view a, std::string_view b);

// The one way outside text (names from archives, models, dictionaries, folder
// names, file contents) reaches a terminal, a log or a message box: control
// characters (C0, DEL, and C1 whether a lone byte or UTF-8 encoded) as \xNN, so
// no line break, escape sequence or bell gets through; every other byte as it
// is: well-formed UTF-8 letters, and any other byte as the Latin-1 letter it is.
std::string EscapedControls(std::string_view s);

// Split at runs of any of the separator characters; empty tokens never appear.
std::vector<std::string> SplitTokens(std::string_view s, std::string_view separators);

}  // namespace kerb

#pragma once
// How the game's own loaders read its text files, for the check: the lines
// each loader sees (through its buffer, with its line ends and its
// replacements of characters) and the scanf conversions it reads them with.
// The tool's own loaders keep their rules; only the check reads like this.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kerb::gameread {

// One line as a loader holds it.
struct GameLine {
    std::size_t number = 0;  // 1-based, counted as an editor counts the file's lines
    std::string text;        // without its LF, characters replaced as the loader replaces them
    bool hasLineEnd = true;  // it ended with an LF within the loader's read
    bool isTail = false;     // the rest of a longer line, read as a line of its own
    std::size_t fullLength = 0;  // of the whole line of the file it comes from
};

// The bytes a text-mode read gives: each CR LF as an LF.
std::string TextModeBytes(std::string_view bytes);

// pedstats.dat and ped.dat: the file read whole (text mode) into a buffer,
// cut at each LF; CR, comma and tab become blanks.
std::vector<GameLine> BufferLines(std::string_view textModeBytes);

// pedgrp.dat (text mode) and default.ide (binary): lines read by fgets into
// `size` bytes; a longer line comes as its first size-1 characters and then
// the rest as further reads. No character is replaced here.
std::vector<GameLine> ReadLines(std::string_view bytes, std::size_t size);

// scanf's conversions over `s` from `pos`, in the C locale: on success `pos`
// moves past what was read and `read` holds it.
bool IsScanSpace(char c);
bool ScanWord(std::string_view s, std::size_t& pos, std::string_view& read);
bool ScanDecimal(std::string_view s, std::size_t& pos, std::string_view& read, std::int64_t& value);
bool ScanReal(std::string_view s, std::size_t& pos, std::string_view& read);
bool ScanHex(std::string_view s, std::size_t& pos, std::string_view& read);
// A line's scanf, as far as it gets: like sscanf, it stops at the first
// conversion that fails.
enum class Conv { Word, Decimal, Real, Hex };
struct ScanResult {
    std::size_t count = 0;  // the conversions made, as sscanf returns
    std::size_t partial = static_cast<std::size_t>(-1);  // the first that stopped inside a word
    std::vector<std::string_view> read;  // what each made read
    std::vector<std::int64_t> values;    // of the decimal ones, by place
    std::size_t stop = 0;                // where the failed conversion began
};
ScanResult Scan(std::string_view s, const std::vector<Conv>& convs);
// What a C string holds of `s`: up to its first NUL.
std::string_view AsCString(std::string_view s);
// The loaders skip leading characters up to the blank, a signed char's
// high bytes among them.
bool IsLeadBlank(char c);
std::size_t SkipLeadBlanks(std::string_view s);

// The word at `pos` after blanks (what a failed conversion stopped at).
std::string_view WordAt(std::string_view s, std::size_t pos);
// True when `pos` is at the end or at a blank: the last conversion read a whole word.
bool AtWordEnd(std::string_view s, std::size_t pos);

// "a", "a and b", "a, b and c".
std::string JoinAnd(const std::vector<std::string>& items);
// "1st", "2nd", ...
std::string Ordinal(std::size_t n);

}  // namespace kerb::gameread

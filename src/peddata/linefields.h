#pragma once
// Lines and fields of a game text file as they lie in its bytes, and the
// rewrite of some fields of one line in their own places. Everything a save
// does not change keeps its bytes: line ends, separators, alignment, comments.
#include <array>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kerb {

// One line: its content is bytes [begin, end), its line end [end, next).
struct LineSpan {
    std::size_t begin = 0, end = 0, next = 0;
};

// The lines of a file, ended where SplitLines ends them (CR, LF, CR LF, and a
// run of CRs before an LF as one line end). A last line without a line end is
// a line; a file that ends with a line end has no empty last line.
void SplitLineSpans(std::string_view bytes, std::vector<LineSpan>& out);

// A file's bytes with its lines.
struct TextLines {
    std::string bytes;
    std::vector<LineSpan> lines;

    explicit TextLines(std::string content = {});
    std::size_t Count() const { return lines.size(); }
    std::string_view Line(std::size_t i) const {
        return std::string_view(bytes).substr(lines[i].begin, lines[i].end - lines[i].begin);
    }
};

// Where a field lies in its line: [begin, end).
struct FieldSpan {
    std::size_t begin = 0, end = 0;
    std::string_view In(std::string_view line) const { return line.substr(begin, end - begin); }
};

// How a file's reader ends fields and content.
struct FieldRules {
    FieldRules(bool (*isSeparator)(unsigned char c), bool commentAtFieldStart);
    bool IsSeparator(unsigned char c) const { return separator_[c]; }
    // A separator, or a "#" where it ends a field.
    bool EndsField(unsigned char c) const { return fieldEnd_[c]; }
    // Content ends at a "#" that begins a field (true) or at any "#" (false).
    bool commentAtFieldStart = true;

private:
    std::array<bool, 256> separator_{};  // looked up once per byte of every line
    std::array<bool, 256> fieldEnd_{};
};

// Blanks, tabs, commas and the other characters the game's scanf skips.
bool IsBlankOrComma(unsigned char c);
// Every control character, the blank and the comma.
bool IsControlBlankOrComma(unsigned char c);

// The fields of `line`, at most `maxFields` of them (the words after them
// belong to the line's tail), into `out`. Returns where the content ends: the
// "#" that begins the comment, or the end of the line.
std::size_t SplitFields(std::string_view line, const FieldRules& rules, std::vector<FieldSpan>& out,
                        std::size_t maxFields = static_cast<std::size_t>(-1));

// True when the line holds no field before its comment (blank or comment line).
bool HoldsNoField(std::string_view line, const FieldRules& rules);

// `line` with its fields from index `first` on replaced by `values` (more or
// fewer than there were: names are added after the last field, or dropped
// with the separators before them). Every other byte stays. On a line aligned
// by runs of blanks, the blanks after a changed value shrink or grow (never
// below one) so that the following fields and the comment keep their columns;
// commas and tabs are never touched. `fields` and `contentEnd` are what
// SplitFields gave for `line`; at least one field must lie before `first`
// when `first` equals the number of fields.
std::string ReplaceFields(std::string_view line, const std::vector<FieldSpan>& fields, std::size_t contentEnd,
                          std::size_t first, const std::vector<std::string>& values);

// The first line of each name, names compared without regard to case and
// held as views into bytes that outlive the table: the readers' "first line
// of a name", in one flat table, without a copy or an allocation per name.
class LinesByName {
public:
    // Room for `n` names without growing.
    void Reserve(std::size_t n);
    // The line `name` was first seen at, and false; or `line` and true when
    // the name is new (it is then recorded at `line`).
    std::pair<std::size_t, bool> Emplace(std::string_view name, std::size_t line);
    bool Contains(std::string_view name) const;

private:
    // The table holds 8 bytes a slot (32 bits of the name's hash and where its
    // entry is); the entries lie in the order they came, so a large file's
    // table stays small and its entries are written one after the other.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;  // 0: free; else the entry's index + 1
    };
    struct Entry {
        std::string_view name;
        std::size_t line;
    };
    void Grow();
    std::vector<Slot> slots_;  // a power of two, at most half used
    std::vector<Entry> entries_;
};

}  // namespace kerb

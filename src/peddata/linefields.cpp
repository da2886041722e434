#include "peddata/linefields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/text.h"

namespace kerb {

void SplitLineSpans(std::string_view bytes, std::vector<LineSpan>& out) {
    out.clear();
    const std::size_t n = bytes.size();
    const char* const data = bytes.data();
    std::size_t start = 0, i = 0;
    std::size_t lf = 0;  // the next LF at or after i, or n; found again only once passed
    bool lfKnown = false;
    while (i < n) {
        // The line ends at its first CR or LF: the LF found with memchr, then
        // a CR looked for only before it (both a word at a time, not a byte).
        if (!lfKnown || lf < i) {
            const void* hit = std::memchr(data + i, '\n', n - i);
            lf = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
            lfKnown = true;
        }
        const void* cr = std::memchr(data + i, '\r', lf - i);
        i = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : lf;
        if (i >= n) break;
        const std::size_t end = i;
        if (bytes[i] == '\r') {
            // CR CR LF (a file converted twice) is one line end, as the game,
            // which ends lines at LF, reads it.
            std::size_t j = i;
            while (j < n && bytes[j] == '\r') ++j;
            if (j < n && bytes[j] == '\n') i = j;
        }
        ++i;
        out.push_back({start, end, i});
        start = i;
    }
    if (start < n) out.push_back({start, n, n});
}

TextLines::TextLines(std::string content) : bytes(std::move(content)) {
    lines.reserve(bytes.size() / 32 + 1);
    SplitLineSpans(bytes, lines);
}

namespace {
inline unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::uint64_t NoCaseHash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the folded bytes
    for (char c : s) h = (h ^ Lower(static_cast<unsigned char>(c))) * 1099511628211ull;
    return h ^ (h >> 29);
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
}  // namespace

void LinesByName::Reserve(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    if (size <= slots_.size()) return;
    entries_.reserve(n);
    slots_.assign(size, Slot{});
    const std::size_t mask = size - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        const std::uint64_t hash = NoCaseHash(entries_[e].name);
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (slots_[at].entry) at = (at + 1) & mask;
        slots_[at] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(e + 1)};
    }
}

void LinesByName::Grow() { Reserve(slots_.size()); }

bool LinesByName::Contains(std::string_view name) const {
    if (slots_.empty()) return false;
    const std::uint64_t hash = NoCaseHash(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        if (!s.entry) return false;
        if (s.tag == tag && SameNoCase(entries_[s.entry - 1].name, name)) return true;
    }
}

std::pair<std::size_t, bool> LinesByName::Emplace(std::string_view name, std::size_t line) {
    if (2 * (entries_.size() + 1) > slots_.size()) Grow();
    // More names than 32 bits count cannot come from a file held in memory.
    if (entries_.size() >= UINT32_MAX - 1) throw std::length_error("too many names");
    const std::uint64_t hash = NoCaseHash(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot& s = slots_[at];
        if (!s.entry) {
            entries_.push_back({name, line});
            s = Slot{tag, static_cast<std::uint32_t>(entries_.size())};
            return {line, true};
        }
        if (s.tag == tag) {
            const Entry& e = entries_[s.entry - 1];
            if (SameNoCase(e.name, name)) return {e.line, false};
        }
    }
}

FieldRules::FieldRules(bool (*isSeparator)(unsigned char c), bool commentAtFieldStart)
    : commentAtFieldStart(commentAtFieldStart) {
    for (int c = 0; c < 256; ++c) separator_[static_cast<std::size_t>(c)] = isSeparator(static_cast<unsigned char>(c));
    fieldEnd_ = separator_;
    if (!commentAtFieldStart) fieldEnd_['#'] = true;
}

bool IsBlankOrComma(unsigned char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsControlBlankOrComma(unsigned char c) { return c <= ' ' || c == ',' || c == 127; }

std::size_t SplitFields(std::string_view line, const FieldRules& rules, std::vector<FieldSpan>& out,
                        std::size_t maxFields) {
    out.clear();
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (true) {
        while (i < n && rules.IsSeparator(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= n) return n;
        if (line[i] == '#') return i;
        const std::size_t b = i;
        while (i < n && !rules.EndsField(static_cast<unsigned char>(line[i]))) ++i;
        // Words past the last field belong to the tail; the comment is still looked for.
        if (out.size() < maxFields) out.push_back({b, i});
        if (i < n && line[i] == '#') return i;
    }
}

bool HoldsNoField(std::string_view line, const FieldRules& rules) {
    for (char c : line) {
        if (rules.IsSeparator(static_cast<unsigned char>(c))) continue;
        return c == '#';
    }
    return true;
}

namespace {
// Appends a separator, its last run of blanks shortened by `shift` (lengthened
// when negative), never below one blank. Nothing else of it changes.
void AppendGap(std::string& out, std::string_view gap, long shift) {
    const std::size_t last = gap.find_last_of(' ');
    if (shift == 0 || last == std::string_view::npos) {
        out.append(gap);
        return;
    }
    std::size_t first = last;
    while (first > 0 && gap[first - 1] == ' ') --first;
    const long run = static_cast<long>(last - first + 1);
    const long wanted = std::max(1L, run - shift);
    out.append(gap.substr(0, first));
    out.append(static_cast<std::size_t>(wanted), ' ');
    out.append(gap.substr(last + 1));
}

bool HasDoubleBlank(std::string_view line, std::size_t from, std::size_t to) {
    return line.substr(from, to - from).find("  ") != std::string_view::npos;
}
}  // namespace

std::string ReplaceFields(std::string_view line, const std::vector<FieldSpan>& fields, std::size_t contentEnd,
                          std::size_t first, const std::vector<std::string>& values) {
    const std::size_t n = fields.size();
    if (n == 0) return std::string(line);
    first = std::min(first, n);
    const bool hasComment = contentEnd < line.size();
    // Columns are kept only on a line that lines them up with runs of blanks;
    // elsewhere a single blank is a separator, not padding.
    bool aligned = hasComment && HasDoubleBlank(line, fields[n - 1].end, contentEnd);
    for (std::size_t k = 1; k < n && !aligned; ++k) aligned = HasDoubleBlank(line, fields[k - 1].end, fields[k].begin);

    std::string out;
    out.reserve(line.size() + 32);
    std::size_t origin;  // the position in `line` that the end of `out` stands for
    if (first < n && !values.empty()) {
        origin = fields[first].begin;
    } else {
        // Fields are added after the last one, or all from `first` on dropped
        // with the separators before them.
        origin = first > 0 ? fields[first - 1].end : 0;
        if (first == n) origin = fields[n - 1].end;
    }
    out.append(line.substr(0, origin));

    std::string added = " ";
    if (n >= 2 && !aligned) added = std::string(line.substr(fields[n - 2].end, fields[n - 1].begin - fields[n - 2].end));

    // How far the end of `out` stands right of where its bytes stood. A tab
    // moves to the next tab stop whatever came before it: it takes up the shift.
    long bias = 0;
    auto shiftAt = [&](std::size_t originalPos) {
        return static_cast<long>(out.size()) - static_cast<long>(originalPos) - bias;
    };
    auto appendGap = [&](std::size_t from, std::size_t to) {
        const std::string_view gap = line.substr(from, to - from);
        AppendGap(out, gap, aligned ? shiftAt(from) : 0);
        if (gap.find('\t') != std::string_view::npos) bias = static_cast<long>(out.size()) - static_cast<long>(to);
    };
    for (std::size_t j = 0; j < values.size(); ++j) {
        const std::size_t k = first + j;
        if (k < n) {
            if (j > 0) appendGap(fields[k - 1].end, fields[k].begin);
        } else {
            out += added;
        }
        out += values[j];
    }

    const std::size_t rest = fields[n - 1].end;
    if (aligned && hasComment && shiftAt(rest) != 0) {
        appendGap(rest, contentEnd);
        out.append(line.substr(contentEnd));
    } else {
        out.append(line.substr(rest));
    }
    return out;
}

}  // namespace kerb

/*
 * Imitates how C library reads see a text file: bytes are first cut into lines, then conversions
 * run over the text of one line. TextModeBytes has to come before BufferLines, and before
 * ReadLines for a file read in text mode. Scan drives the four conversion functions over one
 * shared position, which each moves forward, and ends at the first failure. The text read is
 * handed back as views, so the scanned line must outlive the results.
 */
#include "peddata/gameread.h"

namespace kerb::gameread {

std::string TextModeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped: a lone CR stays, and CR CR LF becomes CR LF.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += bytes[i];
    }
    return out;
}

std::vector<GameLine> BufferLines(std::string_view bytes) {
    std::vector<GameLine> lines;
    std::size_t bp = 0, number = 1;
    while (bp < bytes.size()) {
        GameLine l;
        l.number = number++;
        for (; bp < bytes.size() && bytes[bp] != '\n'; ++bp) {
            const char c = bytes[bp];
            // Each character is replaced by exactly one, so places in the text match places in the
            // file's line and fullLength is the true length.
            l.text += (c == '\r' || c == ',' || c == '\t') ? ' ' : c;
        }
        l.hasLineEnd = bp < bytes.size();
        l.fullLength = l.text.size();
        // Steps over the LF. A file that ends with one gives no empty last line, since the outer
        // loop then stops.
        ++bp;
        lines.push_back(std::move(l));
    }
    return lines;
}

// With size 5, "abcdefgh" and its LF come as "abcd", "efgh" and an empty tail that holds just the
// line end; all three carry the same number and a fullLength of 8. `size` must be at least 2, or
// no read would move forward.
std::vector<GameLine> ReadLines(std::string_view bytes, std::size_t size) {
    std::vector<GameLine> lines;
    std::size_t at = 0, number = 1, lineStart = 0;
    bool midLine = false;
    while (at < bytes.size()) {
        // Tails keep the start of their whole line, from which fullLength is measured.
        if (!midLine) lineStart = at;
        GameLine l;
        l.number = number;
        l.isTail = midLine;
        const std::size_t lf = bytes.find('\n', lineStart);
        l.fullLength = (lf == std::string_view::npos ? bytes.size() : lf) - lineStart;
        std::size_t n = 0;
        l.hasLineEnd = false;
        // One byte of `size` is left for the NUL that fgets writes. The LF takes up room too,
        // though it is not kept in the text.
        while (n + 1 < size && at < bytes.size()) {
            const char c = bytes[at++];
            ++n;
            if (c == '\n') {
                l.hasLineEnd = true;
                break;
            }
            l.text += c;
        }
        midLine = !l.hasLineEnd;
        if (l.hasLineEnd) ++number;
        lines.push_back(std::move(l));
    }
    return lines;
}

bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

namespace {
void SkipSpaces(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && IsScanSpace(s[pos])) ++pos;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

bool ScanWord(std::string_view s, std::size_t& pos, std::string_view& read) {
    SkipSpaces(s, pos);
    const std::size_t b = pos;
    while (pos < s.size() && !IsScanSpace(s[pos])) ++pos;
    // Set on failure too, as an empty view; WordAt relies on this.
    read = s.substr(b, pos - b);
    return pos > b;
}

// Stops at the first character that is no digit: "12.5" reads "12" and leaves ".5". On failure
// `value` is untouched and `pos` has moved past the blanks only.
bool ScanDecimal(std::string_view s, std::size_t& pos, std::string_view& read, std::int64_t& value) {
    SkipSpaces(s, pos);
    std::size_t i = pos;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t digits = i;
    std::uint64_t v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (i == digits) return false;
    // Like the game's own conversion, an overlong number keeps its low bits.
    value = static_cast<std::int64_t>(negative ? 0 - v : v);
    read = s.substr(pos, i - pos);
    pos = i;
    return true;
}

bool ScanReal(std::string_view s, std::size_t& pos, std::string_view& read) {
    SkipSpaces(s, pos);
    std::size_t i = pos, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size() && IsDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && IsDigit(s[i]); ++i) ++digits;
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        // The exponent is taken only if it has a digit; "1e" reads "1" and leaves the "e".
        if (e < s.size() && IsDigit(s[e])) {
            while (e < s.size() && IsDigit(s[e])) ++e;
            i = e;
        }
    }
    read = s.substr(pos, i - pos);
    pos = i;
    return true;
}

bool ScanHex(std::string_view s, std::size_t& pos, std::string_view& read) {
    SkipSpaces(s, pos);
    std::size_t i = pos;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // The prefix counts only when a hex digit follows: "0xg" reads "0" and leaves "xg".
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && IsHexDigit(s[i + 2])) i += 2;
    const std::size_t digits = i;
    while (i < s.size() && IsHexDigit(s[i])) ++i;
    if (i == digits) return false;
    read = s.substr(pos, i - pos);
    pos = i;
    return true;
}

ScanResult Scan(std::string_view s, const std::vector<Conv>& convs) {
    ScanResult r;
    r.values.assign(convs.size(), 0);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < convs.size(); ++k) {
        // Noted before the conversion skips blanks, so after a failure `stop` lies at the blanks
        // before the text that failed.
        r.stop = pos;
        std::string_view read;
        bool ok = false;
        switch (convs[k]) {
            case Conv::Word: ok = ScanWord(s, pos, read); break;
            case Conv::Decimal: ok = ScanDecimal(s, pos, read, r.values[k]); break;
            case Conv::Real: ok = ScanReal(s, pos, read); break;
            case Conv::Hex: ok = ScanHex(s, pos, read); break;
        }
        if (!ok) return r;
        r.read.push_back(read);
        ++r.count;
        // Keeps the first such place only. For "12abc" read as Decimal and Word, partial is 0, and
        // Word still reads "abc".
        if (r.partial == static_cast<std::size_t>(-1) && !AtWordEnd(s, pos)) r.partial = k;
    }
    r.stop = pos;
    return r;
}

std::string_view AsCString(std::string_view s) { return s.substr(0, s.find('\0')); }

// The cast makes bytes from 128 up negative, whatever the platform's plain char is. NUL counts as
// a blank here as well.
bool IsLeadBlank(char c) { return static_cast<signed char>(c) <= ' '; }

std::size_t SkipLeadBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsLeadBlank(s[i])) ++i;
    return i;
}

// `pos` is a copy, so the caller's position stays; it may be at most s.size().
std::string_view WordAt(std::string_view s, std::size_t pos) {
    std::string_view w;
    ScanWord(s, pos, w);
    return w;
}

bool AtWordEnd(std::string_view s, std::size_t pos) { return pos >= s.size() || IsScanSpace(s[pos]); }

std::string JoinAnd(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

std::string Ordinal(std::size_t n) {
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 112 gives "112th", but 22 gives "22nd".
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

}  // namespace kerb::gameread

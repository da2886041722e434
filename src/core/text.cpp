/*
 * Byte-wise helpers that trim, split, compare and escape text. They keep no state and return their
 * results as new strings, so a view passed in need only live for the call. Case handling rests on
 * the two ASCII functions at the top, which makes comparisons and list order independent of the
 * locale. EscapedControls alone looks at several bytes together, asking Utf8Length whether a byte
 * starts a whole sequence.
 */
#include "text.h"

#include <algorithm>

namespace kerb {

// Bytes outside a to z, accented letters included, pass through unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string ToUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}
std::string ToLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}
std::string FoldCase(std::string_view s) { return ToLower(s); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

static std::string TrimOf(std::string_view s, std::string_view set) {
    auto b = s.find_first_not_of(set);
    // Text made up only of trimmed characters, or empty, ends here, so the second search below
    // always finds something.
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(set);
    // Both ends are inclusive, hence the + 1: for "  ab " b is 2 and e is 3, giving two
    // characters.
    return std::string(s.substr(b, e - b + 1));
}
std::string TrimSpaces(std::string_view s) { return TrimOf(s, " "); }
std::string TrimBlanks(std::string_view s) { return TrimOf(s, " \t"); }

std::string StripNulls(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != '\0' && c != '\x10') r.push_back(c);
    return r;
}

std::string SpacesToNulls(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == ' ') c = '\0';
    return r;
}

std::string FirstField(std::string_view s) {
    std::string t = TrimSpaces(s);
    // "12, 5" gives "12". A line that starts with a comma gives an empty field, as the comma is
    // not trimmed.
    auto p = t.find_first_of(" ,");
    return p == std::string::npos ? t : t.substr(0, p);
}

std::string StripTabs(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != '\t') r.push_back(c);
    return r;
}

std::string LastPathComponent(std::string_view path) {
    auto p = path.find_last_of("\\/");
    if (p == std::string_view::npos) return {};
    // A path ending in a separator gives an empty text, the same result as a path without one.
    return std::string(path.substr(p + 1));
}

bool ListOrderLess(std::string_view a, std::string_view b) {
    // Folding goes to lower case, so '_' (0x5F) sorts before every letter. "a" and "A" fold alike
    // and the exact comparison then puts "A" first; only identical texts are equivalent, which
    // keeps a sort's result definite.
    std::string fa = FoldCase(a), fb = FoldCase(b);
    if (fa != fb) return fa < fb;
    return a < b;
}

namespace {
// The length of a well-formed UTF-8 sequence at `i` (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    // The lead byte gives the length. 0xC0 and 0xC1 could only begin overlong forms and 0xF5
    // upwards would pass U+10FFFF, so they count as no lead byte, like ASCII and continuation
    // bytes.
    const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    // These four lead bytes allow a narrower second byte: after 0xE0 or 0xF0 a low one would be
    // overlong, after 0xED a high one would be a surrogate, and after 0xF4 a high one would pass
    // U+10FFFF.
    const unsigned char second = at(i + 1);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F))
        return 0;
    return n;
}
}  // namespace

std::string EscapedControls(std::string_view s) {
    // Plain printable ASCII, what nearly every text is, stays as it is.
    if (std::all_of(s.begin(), s.end(), [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return c >= 0x20 && c < 0x7F;
        }))
        return std::string(s);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Always two digits, one for each half of the byte: 0x1B becomes \x1B.
    const auto escape = [&out](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence stays as it is, but for an encoded C1 control.
        if (const std::size_t n = Utf8Length(s, i)) {
            // A nonzero length is at least 2, so the next byte exists. The bytes C2 85 come out as
            // \xC2\x85, while C2 A0, just past the C1 range, is copied.
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (c == 0xC2 && next < 0xA0) {
                escape(c);
                escape(next);
            } else {
                out.append(s.substr(i, n));
            }
            i += n;
            continue;
        }
        // Any other byte is a Latin-1 character (game text is 8-bit); those of
        // the C1 range are controls to a Latin-1 terminal.
        if (c >= 0x80 && c <= 0x9F) escape(c);
        else out += static_cast<char>(c);
        // Only one byte is consumed, so a broken sequence is judged again from its next byte.
        ++i;
    }
    return out;
}

std::vector<std::string> SplitTokens(std::string_view s, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        i = s.find_first_not_of(separators, i);
        if (i == std::string_view::npos) break;
        // The search starts on a character that is no separator, so the token has at least one
        // character and the loop always advances.
        auto e = s.find_first_of(separators, i);
        if (e == std::string_view::npos) e = s.size();
        out.emplace_back(s.substr(i, e - i));
        i = e;
    }
    return out;
}

}  // namespace kerb

/*
 * Turns command-line words into checked values. The list and assignment parsers throw UsageError
 * with the text to show, while the choice and number parsers return nullopt and leave the message
 * to their caller. No state is kept between calls.
 */
#include "cli/arguments.h"

#include <algorithm>

#include "cli/terminal.h"
#include "core/text.h"

namespace kerb::cli {

std::vector<std::string> SplitList(const std::string& field, const std::string& value) {
    std::vector<std::string> out;
    if (value.empty()) return out;
    std::size_t start = 0;
    while (true) {
        // The text after the last comma is still an item, so "a,b," takes a and b, then throws on
        // the empty third.
        std::size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) throw UsageError{field + ": an empty name in the list \"" + value + "\"."};
        out.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::map<std::string, std::string> ParseAssignments(const std::vector<std::string>& args, std::size_t from,
                                                    const std::vector<std::string>& allowed,
                                                    const std::vector<std::string>& fixed) {
    std::map<std::string, std::string> out;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first '=' splits: "a=b=c" gives field a the value "b=c", and "a=" gives it an
        // empty value.
        std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError{"Expected FIELD=VALUE, got \"" + a + "\"."};
        std::string field = a.substr(0, eq);
        if (std::find(fixed.begin(), fixed.end(), field) != fixed.end())
            throw UsageError{field + " cannot be changed."};
        if (std::find(allowed.begin(), allowed.end(), field) == allowed.end())
            throw UsageError{"Unknown field " + field + " (fields: " + Join(allowed, ", ") + ")."};
        if (out.count(field)) throw UsageError{field + " is given twice."};
        out[field] = a.substr(eq + 1);
    }
    return out;
}

std::optional<std::string> Choose(const TextCollection& choices, const std::string& value) {
    if (const std::string* hit = choices.Find(value)) return *hit;
    std::optional<std::string> found;
    for (const auto& item : choices) {
        if (EqualsNoCase(TrimSpaces(item.value), TrimSpaces(value))) {
            // A second match gives up, even if spelled the same, so list order never decides.
            if (found) return std::nullopt;  // ambiguous
            found = item.value;
        }
    }
    return found;
}

bool HasBlankOrControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, bytes from 128 up are negative and would pass as <= 32 without the
        // cast, flagging UTF-8 letters.
        auto u = static_cast<unsigned char>(c);
        return u <= 32 || u == 127;
    });
}

std::optional<int> WholeNumber(const std::string& s, int max) {
    // Six digits reach 999999 at most, so v cannot overflow before the max check; leading zeros
    // count towards the six.
    if (s.empty() || s.size() > 6) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

std::optional<int> HexNumber(const std::string& s, int max) {
    // Four digits stay within 65535. "1F" gives 1 * 16 + 15 = 31; a "0x" prefix fails at the x.
    if (s.empty() || s.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : s) {
        char u = AsciiLower(c);
        int d;
        if (u >= '0' && u <= '9') d = u - '0';
        else if (u >= 'a' && u <= 'f') d = u - 'a' + 10;
        else return std::nullopt;
        v = v * 16 + d;
    }
    if (v > max) return std::nullopt;
    return v;
}

}  // namespace kerb::cli

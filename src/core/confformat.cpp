/*
 * Turns the text of a settings file into a Map of typed values and back. Parse finds the section
 * headers with ReadLine, gathers the text of each section, and lets ReadSection split it into keys
 * and values. A raw value passes through two layers: UnescapeStringList undoes escapes and quotes,
 * then StringToVariant reads the "@" forms. Serialize applies them the other way round,
 * VariantToString before EscapeString, and a change to one direction needs its match in the other.
 * Nothing is kept between calls.
 */
#include "confformat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kerb::conf {

namespace {

bool StartsWith(const Text& s, std::u16string_view p) { return s.size() >= p.size() && std::u16string_view(s).substr(0, p.size()) == p; }
// Widens character by character without decoding, so it suits ASCII; the callers here pass number
// texts and the name of the general section.
Text Latin1(std::string_view s) { return Text(s.begin(), s.end()); }
bool AsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && AsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && AsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// What the reader's line scanner looks for: Space '\t' '\n' '\r' ' ';
// Special '\n' '\r' '"' ';' '=' '\\'.
bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }

// The next logical line from `pos`: comments and blank lines skipped, a line
// continued by a backslash or held open by quotes taken whole. `equals` is the
// first '=' outside quotes, or npos.
bool ReadLine(std::string_view data, std::size_t& pos, std::size_t& start, std::size_t& length, std::size_t& equals) {
    // `start` and `equals` are positions in `data`, not in the line. `pos` is left on the
    // character that ended the line, and the next call deals with it.
    const std::size_t n = data.size();
    bool inQuotes = false;
    equals = std::string_view::npos;
    start = pos;
    while (start < n && IsSpace(data[start])) ++start;
    std::size_t i = start;
    while (i < n) {
        char ch = data[i];
        while (!IsSpecial(ch)) {
            if (++i == n) goto done;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            // The first '=' wins, so a=b=c has the key a and the value b=c.
            if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                // Steps back so that the line break is not counted in the length. The next call
                // skips it as leading space.
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            // The character after a backslash is taken unseen, so \" does not toggle the quotes
            // and an escaped line break does not end the line. A two-character break is taken
            // whole.
            if (i < n) {
                const char c = data[i++];
                if (i < n) {
                    const char c2 = data[i];
                    if ((c == '\n' && c2 == '\r') || (c == '\r' && c2 == '\n')) ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else {  // ';'
            // A ';' in first place makes a comment: it is skipped together with the blank space
            // after it, and the search for a line begins again from there.
            if (i == start + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
                while (i < n && IsSpace(data[i])) ++i;
                start = i;
            } else if (!inQuotes) {
                // A ';' after some text ends the line. `pos` stays on it, so for a=1;note the next
                // call finds the ';' in first place and skips the rest as a comment.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    length = i - start;
    // The length is 0 when the data is used up, which ends the callers' loops. A true result
    // therefore promises at least one character.
    return length > 0;
}

// QString::toInt: optional spaces and sign, decimal digits; 0 when it is no number.
int ToInt(const Text& t) {
    std::size_t i = 0, e = t.size();
    auto space = [](char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < e && space(t[i])) ++i;
    while (e > i && space(t[e - 1])) --e;
    bool neg = false;
    if (i < e && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == e) return 0;
    long long v = 0;
    for (; i < e; ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v = v * 10 + (t[i] - '0');
        // Checked after each digit, so `v` cannot overflow however long the text is. The bound is
        // one above the largest int to let -2147483648 through; the same number without a minus
        // gives 0 at the end.
        if (v > 2147483648LL) return 0;
    }
    if (neg) v = -v;
    return v > 2147483647LL ? 0 : static_cast<int>(v);
}

// `idx` is the position of the opening bracket. "@Size(10 20)" with 5 gives "10" and "20". Two
// spaces in a row give an empty argument, which changes the count the caller compares.
std::vector<Text> SplitArgs(const Text& s, std::size_t idx) {
    std::vector<Text> result;
    Text item;
    for (++idx; idx < s.size(); ++idx) {
        const char16_t c = s[idx];
        if (c == u')') {
            result.push_back(item);
        } else if (c == u' ') {
            result.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return result;
}

// A QVariant as Qt 4.0's QDataStream wrote it (the type, then the value, big
// endian), far enough to give its text: false when Qt would read no value.
// Types other than numbers, texts and bytes give an empty text.
bool ReadVariantStream(const std::string& b, Text& shown) {
    // Reads `size` bytes from `at`, highest byte first; `size` must not exceed 8. Positions past
    // the end are not touched.
    auto number = [&](std::size_t at, std::size_t size) {
        unsigned long long v = 0;
        for (std::size_t k = 0; k < size; ++k) v = (v << 8) | (at + k < b.size() ? static_cast<unsigned char>(b[at + k]) : 0);
        return at + size <= b.size() ? v : 0;  // a short read gives 0, as QDataStream does
    };
    unsigned long long type = b.size() >= 4 ? number(0, 4) : 0;
    // Qt 4's numbering, as Qt maps it
    if (type >= 128 && type != 127) type -= 97;
    else if (type > 75 && type <= 86) type -= 1;
    // Any type number outside these ranges means no value. That includes 0, which a stream of
    // fewer than four bytes gives.
    const bool core = type >= 1 && type <= 57 && type != 27, gui = type >= 0x1000 && type <= 0x1017;
    if (!core && !gui && type != 75 && type != 127) return false;
    shown.clear();
    char buf[64];
    switch (type) {
    case 1: shown = number(4, 1) ? u"true" : u"false"; break;
    // The 32 bits are reinterpreted as a signed number: FF FF FF FF shows as -1.
    case 2: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<std::uint32_t>(number(4, 4)))); shown = Latin1(buf); break;
    case 3: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(number(4, 4))); shown = Latin1(buf); break;
    case 4: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(number(4, 8))); shown = Latin1(buf); break;
    case 5: std::snprintf(buf, sizeof buf, "%llu", number(4, 8)); shown = Latin1(buf); break;
    case 6: {
        const unsigned long long bits = number(4, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(buf, sizeof buf, "%.17g", d);
        // The shortest text that reads back as the same number, as Qt gives it.
        for (int precision = 1; precision <= 17; ++precision) {
            // 0.1 is done at precision 1, while a number that needs all its digits runs up to 17.
            // A NaN equals nothing, so it goes through the whole loop.
            std::snprintf(buf, sizeof buf, "%.*g", precision, d);
            if (std::strtod(buf, nullptr) == d) break;
        }
        shown = Latin1(buf);
        break;
    }
    case 10:
    case 12: {
        const unsigned long long length = number(4, 4);
        // The length 0xFFFFFFFF marks a null text. A length beyond the data, or an odd one for
        // two-byte characters, also leaves the text empty, yet the value still counts as read. The
        // 8 is four bytes of type and four of length.
        if (length == 0xFFFFFFFFull || b.size() < 8 + length || (type == 10 && length % 2)) break;
        if (type == 12) {
            shown = FromUtf8(std::string_view(b).substr(8, length));
        } else {
            // Type 10 holds UTF-16 units, high byte first, so two bytes make one character; type
            // 12 above holds plain bytes, which are shown as UTF-8.
            for (std::size_t k = 0; k < length; k += 2) shown += static_cast<char16_t>(number(8 + k, 2));
        }
        break;
    }
    default: break;
    }
    return true;
}

Value StringValue(Text s) {
    Value v;
    v.kind = Value::String;
    v.text = std::move(s);
    return v;
}

// Expects text whose escapes and quotes are already undone. An "@" form that is not recognised is
// no error: the text is kept as a plain string.
Value StringToVariant(const Text& s) {
    if (!s.empty() && s[0] == u'@') {
        if (s.back() == u')') {
            // Cuts out what stands between the prefix and the closing bracket: "@String(ab)" has
            // 11 characters, so from 8 it takes 11 - 1 - 8 = 2.
            auto inner = [&](std::size_t from) { return s.substr(from, s.size() - 1 - from); };
            Value v;
            if (StartsWith(s, u"@ByteArray(")) {
                v.kind = Value::ByteArray;
                v.text = inner(11);
                // ToString later narrows these characters to bytes, so none may be above 0xFF.
                for (char16_t& c : v.text)
                    if (c > 0xFF) c = u'?';
                return v;
            }
            if (StartsWith(s, u"@String(")) return StringValue(inner(8));
            if (StartsWith(s, u"@Variant(") || StartsWith(s, u"@DateTime(")) {
                // Kept as read, for writing back; its contents are Qt's own serialisation.
                v.kind = Value::Stream;
                v.text = s;
                for (char16_t& c : v.text)
                    if (c > 0xFF) c = u'?';
                if (s[1] == u'D') return v;  // a date and time: its text is not worked out here
                // 9 is the length of "@Variant(", and the last character is the closing bracket.
                std::string bytes(v.text.begin() + 9, v.text.end() - 1);
                if (!ReadVariantStream(bytes, v.shown)) return Value{};
                return v;
            }
            struct Geometry {
                std::u16string_view prefix;
                Value::Kind kind;
                std::size_t args;
            };
            for (const Geometry g : {Geometry{u"@Rect(", Value::Rect, 4}, Geometry{u"@Size(", Value::Size, 2},
                                     Geometry{u"@Point(", Value::Point, 2}}) {
                if (!StartsWith(s, g.prefix)) continue;
                const std::vector<Text> args = SplitArgs(s, g.prefix.size() - 1);
                // With the wrong number of arguments the text is not taken as a geometry: "@Size(1
                // 2 3)" ends up as a plain string.
                if (args.size() != g.args) break;
                v.kind = g.kind;
                for (std::size_t i = 0; i < g.args; ++i) v.n[i] = ToInt(args[i]);
                return v;
            }
            if (s == u"@Invalid()") return Value{};
        }
        // A doubled "@" marks a string that really begins with one: "@@x" is the text "@x".
        // VariantToString does the doubling.
        if (StartsWith(s, u"@@")) return StringValue(s.substr(1));
    }
    return StringValue(s);
}

// Stays a list of strings as long as no item has an "@" form; doubled "@" signs are reduced to one
// on the way.
Value StringListToVariantList(const std::vector<Text>& l) {
    Value v;
    v.kind = Value::StringList;
    v.list = l;
    for (Text& s : v.list) {
        if (s.empty() || s[0] != u'@') continue;
        // One item with a single "@" turns the whole list into typed values. It is rebuilt from
        // `l` and not from v.list, whose earlier items may already have lost an "@" that
        // StringToVariant would remove itself.
        if (s.size() < 2 || s[1] != u'@') {
            Value items;
            items.kind = Value::VariantList;
            for (const Text& each : l) items.items.push_back(StringToVariant(each));
            return items;
        }
        s.erase(0, 1);
    }
    return v;
}

// Gives the text form that StringToVariant reads, before any escaping. The result still has to go
// through EscapeString to be written.
Text VariantToString(const Value& v) {
    char b[64];
    switch (v.kind) {
    case Value::Invalid: return u"@Invalid()";
    case Value::ByteArray: return u"@ByteArray(" + v.text + u")";
    case Value::Stream: return v.text;
    case Value::Rect: std::snprintf(b, sizeof b, "@Rect(%d %d %d %d)", v.n[0], v.n[1], v.n[2], v.n[3]); return Latin1(b);
    case Value::Size: std::snprintf(b, sizeof b, "@Size(%d %d)", v.n[0], v.n[1]); return Latin1(b);
    case Value::Point: std::snprintf(b, sizeof b, "@Point(%d %d)", v.n[0], v.n[1]); return Latin1(b);
    case Value::String:
        // Tested before the "@" case because the bracketed form needs no doubling: StringToVariant
        // takes its contents as they are.
        if (v.text.find(u'\0') != Text::npos) return u"@String(" + v.text + u")";
        if (!v.text.empty() && v.text[0] == u'@') return u"@" + v.text;
        return v.text;
    case Value::StringList:
    case Value::VariantList: break;  // never inside a list; written by the list writer
    }
    return Text();
}

void EscapeStringList(const std::vector<Text>& strs, std::string& out) {
    // An empty list has no items to write, so it is stored as the invalid value and is read back
    // as that, not as a list.
    if (strs.empty()) {
        out += "@Invalid()";
        return;
    }
    for (std::size_t i = 0; i < strs.size(); ++i) {
        // The reader skips the space after the comma. Items are escaped one by one, so a comma
        // within an item lands inside that item's own quotes.
        if (i != 0) out += ", ";
        EscapeString(strs[i], out);
    }
}

// `section` is the ready prefix, empty or ending in a slash. A line without '=' is passed over,
// and a key that occurs again replaces the earlier value.
void ReadSection(const Text& section, std::string_view data, Map& map) {
    std::size_t pos = 0, start = 0, length = 0, equals = 0;
    while (ReadLine(data, pos, start, length, equals)) {
        if (equals == std::string_view::npos) continue;
        const std::string_view line = data.substr(start, length);
        // `equals` counts from the start of `data`, so it is made relative to the line before
        // cutting.
        const std::size_t eq = equals - start;
        const Text key = section + UnescapeKey(Trimmed(line.substr(0, eq)));
        Text str;
        std::vector<Text> list;
        map[key] = UnescapeStringList(line.substr(eq + 1), str, list) ? StringListToVariantList(list)
                                                                       : StringToVariant(str);
    }
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// The text is first gathered by section and read afterwards. A section that appears twice in the
// file is thus read as one, and its later lines win over its earlier ones.
Map Parse(std::string_view data) {
    std::map<Text, std::string> sections;  // "" for [General], else "name/"
    Text current;
    std::size_t currentStart = 0, pos = 0, start = 0, length = 0, equals = 0;
    // Stores the text from the end of the last header up to `start`, where ReadLine has just found
    // the next header. The added line break keeps the last line of one part from running into the
    // first of another.
    auto flush = [&] {
        std::string& s = sections[current];
        if (!s.empty()) s += '\n';
        s.append(data.substr(currentStart, start - currentStart));
    };
    // With the mark in front, a header on the first line would not begin with '[' and would be
    // missed.
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (ReadLine(data, pos, start, length, equals)) {
        const std::string_view line = data.substr(start, length);
        if (line[0] != '[') continue;
        flush();
        const std::size_t close = line.find(']');
        // If the closing bracket is missing, the rest of the line is the name.
        const std::string_view name = Trimmed(line.substr(1, (close == std::string_view::npos ? line.size() : close) - 1));
        if (EqualsNoCase(name, "general")) {
            current.clear();
        } else {
            // "[%General]" stands for a group that is really called General, apart from the
            // general section, whose keys have no prefix. Cutting off the '%' gives "General/" and
            // keeps the spelling of the name.
            current = EqualsNoCase(name, "%general") ? Latin1(name.substr(1)) : UnescapeKey(name);
            current += u'/';
        }
        currentStart = pos;
    }
    // `flush` cuts at `start`, so it is moved to the end of the data to take in the last section.
    start = data.size();
    flush();
    Map map;
    for (const auto& [section, text] : sections) ReadSection(section, text, map);
    return map;
}

std::string Serialize(const Map& map) {
    // The inner maps point at the values in `map` instead of copying them. Keys are grouped here
    // because one section must be written under one header.
    std::map<Text, std::map<Text, const Value*>> sections;
    for (const auto& [key, value] : map) {
        // The first slash splits section from key: "a/b/c" goes under [a] as the key "b/c",
        // written b\c. Keys without a slash belong to the empty section, which sorts first and
        // becomes [General].
        const std::size_t slash = key.find(u'/');
        if (slash == Text::npos)
            sections[Text()][key] = &value;
        else
            sections[key.substr(0, slash)][key.substr(slash + 1)] = &value;
    }
    std::string out;
    bool first = true;
    for (const auto& [section, keys] : sections) {
        std::string header;
        EscapeKey(section, header);
        if (header.empty())
            header = "[General]";
        else if (EqualsNoCase(header, "general"))
            header = "[%General]";
        else
            header = "[" + header + "]";
        if (!first) out += '\n';
        first = false;
        out += header + "\n";
        for (const auto& [key, value] : keys) {
            EscapeKey(key, out);
            out += '=';
            if (value->kind == Value::StringList) {
                std::vector<Text> strs;
                // Going through VariantToString doubles a leading "@", which
                // StringListToVariantList takes off again on reading.
                for (const Text& s : value->list) strs.push_back(VariantToString(StringValue(s)));
                EscapeStringList(strs, out);
            } else if (value->kind == Value::VariantList && value->items.size() != 1) {
                std::vector<Text> strs;
                for (const Value& v : value->items) strs.push_back(VariantToString(v));
                EscapeStringList(strs, out);
            } else {
                EscapeString(VariantToString(*value), out);
            }
            out += '\n';
        }
    }
    return out;
}

// Returns nothing for an invalid value, so a caller can tell it from an empty text.
std::optional<std::string> ToString(const Value& v) {
    switch (v.kind) {
    case Value::Invalid: return std::nullopt;
    case Value::String: return ToUtf8(v.text);
    case Value::ByteArray: {
        // The characters are bytes here, so they are narrowed and then decoded as UTF-8. Bytes
        // that form no valid sequence come out as U+FFFD.
        std::string bytes(v.text.begin(), v.text.end());
        return ToUtf8(FromUtf8(bytes));
    }
    case Value::Stream: return ToUtf8(v.shown);
    default: return std::string();  // a list of several, or a type with no text of its own
    }
}

// The text is taken literally: "@Size(1 2)" stays a string and gets its second "@" when it is
// written.
Value FromString(std::string_view utf8) { return StringValue(FromUtf8(utf8)); }

}  // namespace kerb::conf

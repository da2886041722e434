#include "confformat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kerb::conf {

namespace {

bool IsHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char16_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
char HexUpper(unsigned v) { return "0123456789ABCDEF"[v & 15]; }
std::string HexLower(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
bool StartsWith(const Text& s, std::u16string_view p) { return s.size() >= p.size() && std::u16string_view(s).substr(0, p.size()) == p; }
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
            if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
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
            if (i == start + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
                while (i < n && IsSpace(data[i])) ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    length = i - start;
    return length > 0;
}

// One UTF-8 sequence as Qt's decoder reads it: its length, kError, or kCut
// when it has not all come yet.
constexpr int kError = -1, kCut = -2;
int DecodeOne(const unsigned char* p, std::size_t avail, char32_t& cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int need;
    char32_t least;
    if (b <= 0xC1) return kError;
    if (b < 0xE0) need = 2, least = 0x80, cp = b & 0x1F;
    else if (b < 0xF0) need = 3, least = 0x800, cp = b & 0x0F;
    else if (b < 0xF5) need = 4, least = 0x10000, cp = b & 0x07;
    else return kError;
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (avail < static_cast<std::size_t>(need)) {
        for (std::size_t k = 1; k < avail && k <= 2; ++k)
            if (!continuation(p[k])) return kError;
        return kCut;
    }
    for (int k = 1; k < need; ++k) {
        if (!continuation(p[k])) return kError;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kError;
    return need;
}

void Append(Text& out, char32_t cp) {
    if (cp >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// The decoder Qt runs over the pieces of one value (QStringDecoder): a sequence
// cut at the end of a piece waits for the next piece, one still cut at the end
// is dropped, and a byte order mark is dropped only as the first character.
// Its quirk is kept too: a waiting sequence that turns out wrong costs the next
// piece its first byte.
class PieceDecoder {
public:
    Text Decode(std::string_view piece) {
        Text out;
        const auto* src = reinterpret_cast<const unsigned char*>(piece.data());
        std::size_t i = 0;
        if (!pending_.empty() || !headerDone_) {
            std::string buf = pending_;
            buf.append(piece.substr(0, std::min<std::size_t>(4 - pending_.size(), piece.size())));
            char32_t cp = 0;
            const int res = DecodeOne(reinterpret_cast<const unsigned char*>(buf.data()), buf.size(), cp);
            if (res == kCut) {
                pending_ = buf;
                return out;
            }
            if (res == kError) {
                out += u'\uFFFD';
                i = 1;
            } else {
                if (headerDone_ || cp != 0xFEFF) Append(out, cp);
                i = static_cast<std::size_t>(res) - pending_.size();
            }
            headerDone_ = true;
            pending_.clear();
        }
        while (i < piece.size()) {
            char32_t cp = 0;
            const int res = DecodeOne(src + i, piece.size() - i, cp);
            if (res == kCut) {
                pending_ = std::string(piece.substr(i));
                break;
            }
            if (res == kError) {
                out += u'\uFFFD';
                ++i;
            } else {
                Append(out, cp);
                i += static_cast<std::size_t>(res);
            }
        }
        return out;
    }

private:
    std::string pending_;
    bool headerDone_ = false;
};

void ChopTrailingSpaces(Text& s, std::size_t limit) {
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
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
        if (v > 2147483648LL) return 0;
    }
    if (neg) v = -v;
    return v > 2147483647LL ? 0 : static_cast<int>(v);
}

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
    auto number = [&](std::size_t at, std::size_t size) {
        unsigned long long v = 0;
        for (std::size_t k = 0; k < size; ++k) v = (v << 8) | (at + k < b.size() ? static_cast<unsigned char>(b[at + k]) : 0);
        return at + size <= b.size() ? v : 0;  // a short read gives 0, as QDataStream does
    };
    unsigned long long type = b.size() >= 4 ? number(0, 4) : 0;
    // Qt 4's numbering, as Qt maps it
    if (type >= 128 && type != 127) type -= 97;
    else if (type > 75 && type <= 86) type -= 1;
    const bool core = type >= 1 && type <= 57 && type != 27, gui = type >= 0x1000 && type <= 0x1017;
    if (!core && !gui && type != 75 && type != 127) return false;
    shown.clear();
    char buf[64];
    switch (type) {
    case 1: shown = number(4, 1) ? u"true" : u"false"; break;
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
            std::snprintf(buf, sizeof buf, "%.*g", precision, d);
            if (std::strtod(buf, nullptr) == d) break;
        }
        shown = Latin1(buf);
        break;
    }
    case 10:
    case 12: {
        const unsigned long long length = number(4, 4);
        if (length == 0xFFFFFFFFull || b.size() < 8 + length || (type == 10 && length % 2)) break;
        if (type == 12) {
            shown = FromUtf8(std::string_view(b).substr(8, length));
        } else {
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

Value StringToVariant(const Text& s) {
    if (!s.empty() && s[0] == u'@') {
        if (s.back() == u')') {
            auto inner = [&](std::size_t from) { return s.substr(from, s.size() - 1 - from); };
            Value v;
            if (StartsWith(s, u"@ByteArray(")) {
                v.kind = Value::ByteArray;
                v.text = inner(11);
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
                if (args.size() != g.args) break;
                v.kind = g.kind;
                for (std::size_t i = 0; i < g.args; ++i) v.n[i] = ToInt(args[i]);
                return v;
            }
            if (s == u"@Invalid()") return Value{};
        }
        if (StartsWith(s, u"@@")) return StringValue(s.substr(1));
    }
    return StringValue(s);
}

Value StringListToVariantList(const std::vector<Text>& l) {
    Value v;
    v.kind = Value::StringList;
    v.list = l;
    for (Text& s : v.list) {
        if (s.empty() || s[0] != u'@') continue;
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
        if (v.text.find(u'\0') != Text::npos) return u"@String(" + v.text + u")";
        if (!v.text.empty() && v.text[0] == u'@') return u"@" + v.text;
        return v.text;
    case Value::StringList:
    case Value::VariantList: break;  // never inside a list; written by the list writer
    }
    return Text();
}

void EscapeStringList(const std::vector<Text>& strs, std::string& out) {
    if (strs.empty()) {
        out += "@Invalid()";
        return;
    }
    for (std::size_t i = 0; i < strs.size(); ++i) {
        if (i != 0) out += ", ";
        EscapeString(strs[i], out);
    }
}

void ReadSection(const Text& section, std::string_view data, Map& map) {
    std::size_t pos = 0, start = 0, length = 0, equals = 0;
    while (ReadLine(data, pos, start, length, equals)) {
        if (equals == std::string_view::npos) continue;
        const std::string_view line = data.substr(start, length);
        const std::size_t eq = equals - start;
        const Text key = section + UnescapeKey(Trimmed(line.substr(0, eq)));
        Text str;
        std::vector<Text> list;
        map[key] = UnescapeStringList(line.substr(eq + 1), str, list) ? StringListToVariantList(list)
                                                                       : StringToVariant(str);
    }
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

Text FromUtf8(std::string_view s) {
    Text out;
    out.reserve(s.size());
    std::size_t i = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        char32_t cp = 0;
        const int res = DecodeOne(p + i, s.size() - i, cp);
        if (res < 0) {
            out += u'\uFFFD';  // one for each byte of a wrong or cut sequence
            ++i;
        } else {
            Append(out, cp);
            i += static_cast<std::size_t>(res);
        }
    }
    return out;
}

std::string ToUtf8(const Text& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
            } else {
                out += '?';
                continue;
            }
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void EscapeKey(const Text& key, std::string& out) {
    for (const char16_t ch : key) {
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += HexUpper(ch >> 4);
            out += HexUpper(ch);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += HexUpper(ch >> shift);
        }
    }
}

Text UnescapeKey(std::string_view key) {
    const Text d = FromUtf8(key);
    Text out;
    std::size_t i = 0;
    while (i < d.size()) {
        const char16_t ch = d[i];
        if (ch == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == d.size() - 1) {
            out += ch;
            ++i;
            continue;
        }
        std::size_t digits = 2, first = i + 1;
        if (d[i + 1] == u'U') ++first, digits = 4;
        if (first + digits > d.size()) {
            out += u'%';
            ++i;
            continue;
        }
        // As QString::toUShort(16) takes them: spaces around, an optional "0x",
        // hex digits.
        const std::size_t end = first + digits;
        auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
        std::size_t k = first, stop = end;
        while (k < stop && space(d[k])) ++k;
        while (stop > k && space(d[stop - 1])) --stop;
        if (stop - k > 2 && d[k] == u'0' && (d[k + 1] == u'x' || d[k + 1] == u'X')) k += 2;
        bool ok = k < stop;
        unsigned v = 0;
        for (; ok && k < stop; ++k) {
            ok = IsHex(d[k]);
            v = v * 16 + (ok ? HexValue(d[k]) : 0);
        }
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += static_cast<char16_t>(v);
        i = end;
    }
    return out;
}

void EscapeString(const Text& str, std::string& out) {
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool useCodec = !StartsWith(str, u"@ByteArray(") && !StartsWith(str, u"@Variant(") &&
                          !StartsWith(str, u"@DateTime(");
    const std::size_t startPos = out.size();
    for (std::size_t i = 0; i < str.size(); ++i) {
        const char16_t ch = str[i];
        if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
        if (escapeNextIfDigit && IsHex(ch)) {
            out += "\\x" + HexLower(ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0': out += "\\0"; escapeNextIfDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && !useCodec)) {
                out += "\\x" + HexLower(ch);
                escapeNextIfDigit = true;
            } else if (useCodec) {
                // Qt's encoder keeps a high surrogate until its low half comes.
                const bool pair = ch >= 0xD800 && ch <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
                                  str[i + 1] <= 0xDFFF;
                out += ToUtf8(str.substr(i, pair ? 2 : 1));
                if (pair) ++i;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    if (needsQuotes || (startPos < out.size() && (out[startPos] == ' ' || out.back() == ' '))) {
        out.insert(startPos, 1, '"');
        out += '"';
    }
}

bool UnescapeStringList(std::string_view str, Text& result, std::vector<Text>& list) {
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'},  {'t', '\t'},
                                       {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    enum { SkipSpaces, Normal, HexEscape, OctEscape, End } state = SkipSpaces;
    bool isList = false, inQuoted = false, currentQuoted = false;
    PieceDecoder decoder;
    char16_t escape = 0;
    std::size_t i = 0, chopLimit = 0;
    const std::size_t n = str.size();
    for (;;) {
        switch (state) {
        case SkipSpaces:
            while (i < n && (str[i] == ' ' || str[i] == '\t')) ++i;
            state = Normal;
            break;
        case Normal: {
            chopLimit = result.size();
            bool moved = false;  // to another state
            while (i < n && !moved) {
                const char c = str[i];
                if (c == '\\') {
                    if (++i >= n) {
                        state = End, moved = true;
                        break;
                    }
                    const char ch = str[i++];
                    bool coded = false;
                    for (const auto& e : kEscapes)
                        if (ch == e[0]) {
                            result += static_cast<char16_t>(e[1]);
                            coded = true;
                            break;
                        }
                    if (coded) {
                        moved = true;  // Normal again: the limit moves past it
                        break;
                    }
                    if (ch == 'x') {
                        escape = 0;
                        if (i >= n) {
                            state = End, moved = true;
                            break;
                        }
                        if (IsHex(static_cast<unsigned char>(str[i]))) {
                            state = HexEscape, moved = true;
                            break;
                        }
                    } else if (ch >= '0' && ch <= '7') {
                        escape = static_cast<char16_t>(ch - '0');
                        state = OctEscape, moved = true;
                        break;
                    } else if (ch == '\n' || ch == '\r') {
                        if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != ch) ++i;
                    }
                    chopLimit = result.size();
                } else if (c == '"') {
                    ++i;
                    currentQuoted = true;
                    inQuoted = !inQuoted;
                    if (!inQuoted) state = SkipSpaces, moved = true;
                } else if (c == ',' && !inQuoted) {
                    if (!currentQuoted) ChopTrailingSpaces(result, chopLimit);
                    if (!isList) {
                        isList = true;
                        list.clear();
                    }
                    list.push_back(result);
                    result.clear();
                    currentQuoted = false;
                    ++i;
                    state = SkipSpaces, moved = true;
                } else {
                    std::size_t j = i + 1;
                    while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
                    result += decoder.Decode(str.substr(i, j - i));
                    i = j;
                }
            }
            if (!moved) {
                if (!currentQuoted) ChopTrailingSpaces(result, chopLimit);
                state = End;
            }
            break;
        }
        case HexEscape:
        case OctEscape: {
            const bool hex = state == HexEscape;
            const char ch = i < n ? str[i] : '\0';
            if (i < n && (hex ? IsHex(static_cast<unsigned char>(ch)) : (ch >= '0' && ch <= '7'))) {
                escape = static_cast<char16_t>(hex ? (escape << 4) + HexValue(static_cast<unsigned char>(ch))
                                                   : (escape << 3) + (ch - '0'));
                ++i;
            } else {
                result += escape;
                state = i < n ? Normal : End;
            }
            break;
        }
        case End:
            if (isList) list.push_back(result);
            return isList;
        }
    }
}

Map Parse(std::string_view data) {
    std::map<Text, std::string> sections;  // "" for [General], else "name/"
    Text current;
    std::size_t currentStart = 0, pos = 0, start = 0, length = 0, equals = 0;
    auto flush = [&] {
        std::string& s = sections[current];
        if (!s.empty()) s += '\n';
        s.append(data.substr(currentStart, start - currentStart));
    };
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (ReadLine(data, pos, start, length, equals)) {
        const std::string_view line = data.substr(start, length);
        if (line[0] != '[') continue;
        flush();
        const std::size_t close = line.find(']');
        const std::string_view name = Trimmed(line.substr(1, (close == std::string_view::npos ? line.size() : close) - 1));
        if (EqualsNoCase(name, "general")) {
            current.clear();
        } else {
            current = EqualsNoCase(name, "%general") ? Latin1(name.substr(1)) : UnescapeKey(name);
            current += u'/';
        }
        currentStart = pos;
    }
    start = data.size();
    flush();
    Map map;
    for (const auto& [section, text] : sections) ReadSection(section, text, map);
    return map;
}

std::string Serialize(const Map& map) {
    std::map<Text, std::map<Text, const Value*>> sections;
    for (const auto& [key, value] : map) {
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

std::optional<std::string> ToString(const Value& v) {
    switch (v.kind) {
    case Value::Invalid: return std::nullopt;
    case Value::String: return ToUtf8(v.text);
    case Value::ByteArray: {
        std::string bytes(v.text.begin(), v.text.end());
        return ToUtf8(FromUtf8(bytes));
    }
    case Value::Stream: return ToUtf8(v.shown);
    default: return std::string();  // a list of several, or a type with no text of its own
    }
}

Value FromString(std::string_view utf8) { return StringValue(FromUtf8(utf8)); }

}  // namespace kerb::conf

// The pieces of the settings file's text as Qt writes and reads them: UTF-8,
// escaped keys, escaped and quoted values.
#include <algorithm>
#include <cstdio>

#include "confformat.h"

namespace kerb::conf {

namespace {

bool IsHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for a character that IsHex accepts. Setting bit 0x20 folds capitals to small letters,
// so 'F' and 'f' both give 15.
int HexValue(char16_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
// The mask keeps the low four bits, so callers may pass a shifted but unmasked value: 0x2F >> 4
// gives '2' and 0x2F itself gives 'F'.
char HexUpper(unsigned v) { return "0123456789ABCDEF"[v & 15]; }
// No padding: 1 gives "1", not "01". An escape built from this has no fixed length, which is why
// EscapeString has to watch the character that follows it.
std::string HexLower(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
bool StartsWith(const Text& s, std::u16string_view p) { return s.size() >= p.size() && std::u16string_view(s).substr(0, p.size()) == p; }

// One UTF-8 sequence as Qt's decoder reads it: its length, kError, or kCut
// when it has not all come yet.
constexpr int kError = -1, kCut = -2;
// Needs at least one byte, as p[0] is read before `avail` is looked at. On a negative result `cp`
// may hold a half-built number and must not be used.
int DecodeOne(const unsigned char* p, std::size_t avail, char32_t& cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int need;
    char32_t least;
    // Bytes 80 to BF can only continue a sequence, and C0 and C1 could only start an overlong form
    // of an ASCII character.
    if (b <= 0xC1) return kError;
    // `least` is the smallest code point that needs this many bytes. The check at the end uses it
    // to refuse longer spellings, such as E0 80 80 for zero.
    if (b < 0xE0) need = 2, least = 0x80, cp = b & 0x1F;
    else if (b < 0xF0) need = 3, least = 0x800, cp = b & 0x0F;
    else if (b < 0xF5) need = 4, least = 0x10000, cp = b & 0x07;
    else return kError;
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    // Too few bytes: a wrong byte among those present makes it an error at once, and otherwise
    // more input could still complete it. At most three bytes are here, so looking at p[1] and
    // p[2] is enough.
    if (avail < static_cast<std::size_t>(need)) {
        for (std::size_t k = 1; k < avail && k <= 2; ++k)
            if (!continuation(p[k])) return kError;
        return kCut;
    }
    // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    for (int k = 1; k < need; ++k) {
        if (!continuation(p[k])) return kError;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kError;
    return need;
}

// Code points above 0xFFFF become a surrogate pair. For 0x1F600 the rest is 0xF600, whose upper
// bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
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
    // `piece` must hold at least one byte, since DecodeOne reads a first byte without asking.
    // UnescapeStringList keeps to this by passing runs of one character or more.
    Text Decode(std::string_view piece) {
        Text out;
        const auto* src = reinterpret_cast<const unsigned char*>(piece.data());
        std::size_t i = 0;
        // The first character and any waiting bytes are decoded from a small buffer. Four bytes
        // are enough for the longest sequence.
        if (!pending_.empty() || !headerDone_) {
            std::string buf = pending_;
            buf.append(piece.substr(0, std::min<std::size_t>(4 - pending_.size(), piece.size())));
            char32_t cp = 0;
            const int res = DecodeOne(reinterpret_cast<const unsigned char*>(buf.data()), buf.size(), cp);
            // A cut buffer is shorter than four bytes, so it already holds the whole piece and
            // nothing of it is lost. headerDone_ stays as it was, so a byte order mark split over
            // two pieces is still recognised.
            if (res == kCut) {
                pending_ = buf;
                return out;
            }
            if (res == kError) {
                out += u'\uFFFD';
                i = 1;
            } else {
                if (headerDone_ || cp != 0xFEFF) Append(out, cp);
                // `res` counts from the start of the buffer, so the bytes that came from earlier
                // pieces are taken off. With E2 waiting and the piece 82 AC 41, res is 3 and
                // reading goes on at index 2, the 41. pending_ must therefore be cleared after
                // this line.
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

// `limit` protects the start of the text: characters before it came from escapes or earlier runs
// and stay even when they are blanks.
void ChopTrailingSpaces(Text& s, std::size_t limit) {
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
}

}  // namespace

// For a text that is there in full, unlike PieceDecoder: a cut sequence at the end is treated as
// wrong instead of being kept waiting. One leading byte order mark is skipped.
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

// A surrogate without its partner has no UTF-8 form and becomes '?', so such a text does not
// survive a round trip.
std::string ToUtf8(const Text& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                // Rebuilds the code point and steps over the low half. D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = 0x1F600.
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

// Appends to `out` without clearing it. The slash becomes a backslash, a space becomes %20 and
// U+20AC becomes %U20AC. UnescapeKey undoes these forms, so the two must change together.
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

// UTF-8 is decoded before the escapes are read, so an escape yields one UTF-16 unit and not a byte
// of a sequence. A malformed escape is no failure: its '%' is kept and the characters after it are
// read as ordinary text.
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
        // A '%' in last place stands for itself. This test also makes the look at d[i + 1] below
        // valid.
        if (ch != u'%' || i == d.size() - 1) {
            out += ch;
            ++i;
            continue;
        }
        std::size_t digits = 2, first = i + 1;
        if (d[i + 1] == u'U') ++first, digits = 4;
        // Too few characters left for the digits: "%4" comes out as "%4".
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
        // The prefix counts only when something follows it within the field, so this applies to
        // the four-digit form: %U0x41 gives 'A', while %0x fails at the 'x' and stays as written.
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

// Appends the escaped value to `out`, which may already hold the key and its '=' or earlier list
// items. UnescapeStringList reads this form back.
void EscapeString(const Text& str, std::string& out) {
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    // Texts with these prefixes carry bytes, one to a character. From 0x7F up they are written as
    // \x escapes, since UTF-8 would turn one byte into two.
    const bool useCodec = !StartsWith(str, u"@ByteArray(") && !StartsWith(str, u"@Variant(") &&
                          !StartsWith(str, u"@DateTime(");
    // Quotes are decided on after the value is written, so its first position has to be
    // remembered.
    const std::size_t startPos = out.size();
    for (std::size_t i = 0; i < str.size(); ++i) {
        const char16_t ch = str[i];
        // Outside quotes the reader would end the line at ';' and split the value into a list at
        // ','.
        if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
        // The reader takes as many hex digits as follow a \x, so a digit right after an escape has
        // to be escaped too: U+0001 and then 'b' is written \x1\x62. The flag stays set on
        // `continue`, because the output again ends in such an escape.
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
    // The reader drops unquoted blanks at either end of a value. Tabs need no test here, as they
    // have been written as \t.
    if (needsQuotes || (startPos < out.size() && (out[startPos] == ' ' || out.back() == ' '))) {
        out.insert(startPos, 1, '"');
        out += '"';
    }
}

// Undoes EscapeString in one pass. An unquoted comma makes the value a list: the return is true
// and `list` holds the items. Otherwise the text is in `result` and `list` is left as it was.
// `result` is appended to, so it should be empty on entry.
bool UnescapeStringList(std::string_view str, Text& result, std::vector<Text>& list) {
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'},  {'t', '\t'},
                                       {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    enum { SkipSpaces, Normal, HexEscape, OctEscape, End } state = SkipSpaces;
    bool isList = false, inQuoted = false, currentQuoted = false;
    // One decoder serves the whole value, so a sequence interrupted by a quote or an escape can
    // still be completed by a later piece.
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
            // Set anew on each entry, so blanks made by an escape survive the chopping. For a\t
            // followed by a space, the limit is 2 after the escape: the space goes and the tab
            // stays.
            chopLimit = result.size();
            bool moved = false;  // to another state
            while (i < n && !moved) {
                const char c = str[i];
                if (c == '\\') {
                    // A backslash with nothing after it is dropped and ends the value.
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
                        // The first octal digit is already consumed and counts here, whereas a hex
                        // escape starts from 0 with its first digit still to be read.
                        escape = static_cast<char16_t>(ch - '0');
                        state = OctEscape, moved = true;
                        break;
                    } else if (ch == '\n' || ch == '\r') {
                        // An escaped line break joins two lines and adds nothing to the text. CR
                        // LF or LF CR counts as one break.
                        if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != ch) ++i;
                    }
                    chopLimit = result.size();
                } else if (c == '"') {
                    ++i;
                    currentQuoted = true;
                    // After the closing quote SkipSpaces drops the blanks before a comma.
                    // currentQuoted stays set until that comma, so blanks from inside the quotes
                    // are not chopped.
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
                    // The character at `i` is taken whatever it is, so the loop moves on even at a
                    // comma inside quotes: "a,b" in quotes is decoded as the runs a and ,b.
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
                // Any number of digits is accepted but 16 bits are kept: \x12345 gives 0x2345.
                escape = static_cast<char16_t>(hex ? (escape << 4) + HexValue(static_cast<unsigned char>(ch))
                                                   : (escape << 3) + (ch - '0'));
                ++i;
            } else {
                // The character that ended the digits is not consumed, so Normal reads it next.
                // The value goes in as a UTF-16 unit, past the decoder.
                result += escape;
                state = i < n ? Normal : End;
            }
            break;
        }
        case End:
            // The last item has no comma after it, so it is added here. A value ending in a comma
            // thus gets an empty last item.
            if (isList) list.push_back(result);
            return isList;
        }
    }
}

}  // namespace kerb::conf

#pragma once
// The INI text of the window's settings file, read and written as Qt's
// QSettings (6.4, Linux) reads and writes it, so the command line and the
// window share one file without the command line loading Qt. Texts are UTF-16
// here, as Qt holds them: its escapes and its ordering are in UTF-16 units.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerb::conf {

using Text = std::u16string;

// A value as QSettings holds it once read. Kinds other than String keep what is
// needed to write them back as Qt would.
struct Value {
    enum Kind { Invalid, String, StringList, VariantList, ByteArray, Rect, Size, Point, Stream };
    Kind kind = Invalid;
    Text text;                 // String; ByteArray: its bytes as units up to 0xFF; Stream: "@Variant(...)" as read
    std::vector<Text> list;    // StringList
    std::vector<Value> items;  // VariantList
    int n[4] = {0, 0, 0, 0};   // Rect, Size, Point
    Text shown;                // Stream: what toString() gives
};

// Full keys ("Settings/GTA3Path", a key of [General] alone) in Qt's order.
using Map = std::map<Text, Value>;

// Every key of the file. Sections Qt would parse on demand are parsed at once.
Map Parse(std::string_view data);
// The file QSettings would write for the keys: sections and keys sorted, one
// blank line between sections, LF line ends.
std::string Serialize(const Map& map);

// What QVariant::toString() gives for the value, as UTF-8; nothing for an
// invalid value (Qt's value() gives an invalid variant: the caller's default).
std::optional<std::string> ToString(const Value& v);
Value FromString(std::string_view utf8);

// UTF-8 the way QString decodes and encodes it: a byte of no valid sequence
// becomes U+FFFD, a lone surrogate '?', and a byte order mark at the start is
// dropped.
Text FromUtf8(std::string_view s);
std::string ToUtf8(const Text& s);

// The pieces, for tests.
void EscapeKey(const Text& key, std::string& out);
Text UnescapeKey(std::string_view key);
void EscapeString(const Text& s, std::string& out);
// True when the text was a list (a comma outside quotes): then `list` has it.
bool UnescapeStringList(std::string_view raw, Text& str, std::vector<Text>& list);

}  // namespace kerb::conf

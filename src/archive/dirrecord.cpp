/*
 * Converts directory records between bytes and fields, and works out from a name field which file
 * a record stands for. LoadedNameOf reads a record's name and FileAsked a caller's, and TakenFor
 * compares the two for one record. The stems they return are views into the text passed in, so
 * that text must outlive them.
 */
#include "archive/dirrecord.h"

#include <algorithm>

#include "core/text.h"

namespace kerb::dir {

std::int32_t DecodeI32(const unsigned char* p) {
    // Shifting makes the result independent of the machine's byte order: 00 08 00 00 gives 2048,
    // FF FF FF FF gives -1. Each byte is widened to unsigned first, as a high p[3] shifted by 24
    // would not fit an int.
    const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                            (std::uint32_t(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void EncodeI32(unsigned char* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}

std::string_view Record::GameName() const {
    const std::string_view field = Name();
    // A name of 24 characters has no NUL; find then gives npos and the whole field is kept.
    return field.substr(0, field.find('\0'));
}

Record Decode(const unsigned char* p) {
    Record r;
    r.offset = DecodeI32(p + kOffsetAt);
    r.size = DecodeI32(p + kSizeAt);
    std::copy(p + kNameAt, p + kRecordSize, reinterpret_cast<unsigned char*>(r.name.data()));
    return r;
}

RecordBytes Encode(const Record& r) {
    RecordBytes b{};
    EncodeI32(b.data() + kOffsetAt, r.offset);
    EncodeI32(b.data() + kSizeAt, r.size);
    std::copy(r.name.begin(), r.name.end(), reinterpret_cast<char*>(b.data() + kNameAt));
    return b;
}

// "cop.dff" takes 7 bytes and the pad the other 17. A pad other than NUL becomes part of GameName:
// with spaces the ending is no longer exactly "dff", and LoadedNameOf ignores the record.
Record Make(std::int32_t offset, std::int32_t size, std::string_view name, char pad) {
    Record r;
    r.offset = offset;
    r.size = size;
    r.name.fill(pad);
    std::copy_n(name.begin(), std::min(name.size(), kNameSize), r.name.begin());
    return r;
}

std::string EncodeText(std::int32_t offset, std::int32_t size, std::string_view name, char pad) {
    const RecordBytes b = Encode(Make(offset, size, name, pad));
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

LoadedName LoadedNameOf(std::string_view nameField) {
    const std::string_view name = nameField.substr(0, nameField.find('\0'));
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    // Everything after the first dot counts, so "a.b.dff" has the ending "b.dff" and stays
    // Ignored, though its stem is set.
    const std::string_view ext = name.substr(dot + 1);
    LoadedName f;
    f.stem = name.substr(0, dot);
    if (ext == "dff" || ext == "DFF")
        f.kind = Kind::Model;
    else if (ext == "txd" || ext == "TXD")
        f.kind = Kind::Textures;
    return f;
}

LoadedName FileAsked(std::string_view fileName) {
    const auto dot = fileName.find('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view ext = fileName.substr(dot + 1);
    LoadedName f;
    f.stem = fileName.substr(0, dot);
    if (EqualsNoCase(ext, "dff"))
        f.kind = Kind::Model;
    else if (EqualsNoCase(ext, "txd"))
        f.kind = Kind::Textures;
    return f;
}

bool TakenFor(const View& records, std::size_t i, const LoadedName& file) {
    const std::string_view field = records.NameAt(i);
    // The stem starts the field: a first letter of another name settles it
    // before anything else is decoded (a switch asks this of every record).
    if (!file.stem.empty() && AsciiLower(field[0]) != AsciiLower(file.stem[0])) return false;
    if (file.kind == Kind::Ignored || records.SizeAt(i) == 0) return false;
    const LoadedName g = LoadedNameOf(field);
    return g.kind == file.kind && EqualsNoCase(g.stem, file.stem);
}

}  // namespace kerb::dir

#pragma once
// The archive directory's record, as bytes: a ".dir" is bare 32-byte records,
// offset and size (little-endian signed 32-bit, in 2048-byte sectors), then a
// 24-byte name field. Everything here works on bytes in memory; the files are
// read and written by the archive itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kerb {

inline constexpr std::int64_t kSectorSize = 2048;
inline constexpr std::int32_t kMaxSectors = 1048576;  // 2 GiB in sectors: refused
inline constexpr std::size_t kRecordSize = 32;
inline constexpr std::size_t kNameSize = 24;

namespace dir {

inline constexpr std::size_t kOffsetAt = 0, kSizeAt = 4, kNameAt = 8;

using RecordBytes = std::array<unsigned char, kRecordSize>;

std::int32_t DecodeI32(const unsigned char* p);
void EncodeI32(unsigned char* p, std::int32_t value);

// One record as it stands in the file; `name` is the raw field, NULs and all.
struct Record {
    std::int32_t offset = 0;  // first sector
    std::int32_t size = 0;    // sectors
    std::array<char, kNameSize> name{};

    std::string_view Name() const { return {name.data(), name.size()}; }
    // The name as the game reads it: the field up to its first NUL.
    std::string_view GameName() const;
    // A record of no sectors is never loaded by the game.
    bool Live() const { return size != 0; }
};

// `p` points at kRecordSize bytes.
Record Decode(const unsigned char* p);
RecordBytes Encode(const Record& r);
// A record with `name` as its field: cut after 24 bytes or padded with `pad`.
Record Make(std::int32_t offset, std::int32_t size, std::string_view name, char pad = '\0');
// The record's bytes as a text (for building directories in memory).
std::string EncodeText(std::int32_t offset, std::int32_t size, std::string_view name, char pad = '\0');

// A directory held in memory: its whole records, and whether a torn record
// followed them.
class View {
public:
    explicit View(std::span<const unsigned char> bytes)
        : bytes_(bytes.first(bytes.size() / kRecordSize * kRecordSize)), partial_(bytes.size() % kRecordSize != 0) {}
    explicit View(std::string_view bytes)
        : View(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {}
    std::size_t Count() const { return bytes_.size() / kRecordSize; }
    bool Partial() const { return partial_; }
    Record operator[](std::size_t i) const { return Decode(Raw(i)); }
    const unsigned char* Raw(std::size_t i) const { return bytes_.data() + i * kRecordSize; }
    std::int32_t OffsetAt(std::size_t i) const { return DecodeI32(Raw(i) + kOffsetAt); }
    std::int32_t SizeAt(std::size_t i) const { return DecodeI32(Raw(i) + kSizeAt); }
    std::string_view NameAt(std::size_t i) const {
        return {reinterpret_cast<const char*>(Raw(i) + kNameAt), kNameSize};
    }
    // The name as the game reads it, into the held bytes (see Record::GameName).
    std::string_view GameNameAt(std::size_t i) const {
        const std::string_view field = NameAt(i);
        return field.substr(0, field.find('\0'));
    }

private:
    std::span<const unsigned char> bytes_;
    bool partial_;
};

// What the game makes of a name: the field is cut at its first NUL, then at
// its first dot; what follows the dot must be exactly "dff", "DFF", "txd" or
// "TXD", else the game ignores the record. The stem is matched without regard
// to case.
enum class Kind { Ignored, Model, Textures };
struct LoadedName {
    Kind kind = Kind::Ignored;
    std::string_view stem;  // before the dot, in the record's own spelling
};
LoadedName LoadedNameOf(std::string_view nameField);
// The file a caller asks for ("cop.dff"), its ending in any case: the game
// asks in its own spelling, so only the records' endings are held to theirs.
LoadedName FileAsked(std::string_view fileName);

// The one rule for which record the game loads: of the live records (size
// not 0) it takes for one file by LoadedNameOf, stems compared without regard
// to case, the first in the directory. Both the reading of what the game
// loads and the switch's planning go by it.

// True when the game takes record `i` for `file` (as FileAsked gives it for
// "cop.dff"); it loads the first record of which this holds.
bool TakenFor(const View& records, std::size_t i, const LoadedName& file);

// Calls f(i, LoadedName) for every live record the game takes for a model or a
// texture dictionary, in directory order (the first of each file is the one
// loaded).
template <class F>
void EachTaken(const View& records, F&& f) {
    for (std::size_t i = 0; i < records.Count(); ++i) {
        if (records.SizeAt(i) == 0) continue;
        const LoadedName g = LoadedNameOf(records.NameAt(i));
        if (g.kind != Kind::Ignored) f(i, g);
    }
}

}  // namespace dir
}  // namespace kerb

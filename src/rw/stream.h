#pragma once
// RenderWare binary streams: a tree of chunks, each a 12-byte header (type,
// size of the rest, library stamp) and its bytes. Every read is checked
// against the chunk that holds it; anything out of bounds is a CannotRead.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kerb::rw {

// A file that is not what it claims to be; the message says why.
class CannotRead : public Error {
public:
    explicit CannotRead(const std::string& why) : Error(why) {}
};

enum ChunkType : std::uint32_t {
    kStruct = 0x01,
    kString = 0x02,
    kExtension = 0x03,
    kTexture = 0x06,
    kMaterial = 0x07,
    kMaterialList = 0x08,
    kFrameList = 0x0E,
    kGeometry = 0x0F,
    kClump = 0x10,
    kAtomic = 0x14,
    kTextureNative = 0x15,
    kTextureDictionary = 0x16,
    kGeometryList = 0x1A,
    kSkin = 0x116,
    kHAnim = 0x11E,
    kBinMesh = 0x50E,
    kNativeData = 0x510,
    kFrameName = 0x0253F2FE,
};

struct Version {
    std::uint32_t version = 0;  // 0x3XYZZ: 3.1.0.1 is 0x31001
    std::uint32_t build = 0;
};

// The library stamp as stored: up to 3.1 as 0x00000VJN, later packed with the build.
Version DecodeLibraryStamp(std::uint32_t stamp);
// The stored stamp of a version (the packed form from 3.1.0.1 on, build 0xFFFF).
std::uint32_t EncodeLibraryStamp(std::uint32_t version, std::uint32_t build = 0xFFFF);
// "3.4.0.3"
std::string VersionText(std::uint32_t version);

struct Chunk {
    std::uint32_t type = 0;
    std::uint32_t stamp = 0;
    Version version;
    std::string_view body;  // the chunk's bytes after its header
};

// "texture dictionary" etc.; "chunk 0x..." for types without a name.
std::string ChunkName(std::uint32_t type);

// Reads values front to back within a span of bytes.
class Cursor {
public:
    explicit Cursor(std::string_view bytes, std::string what = "the file") : bytes_(bytes), what_(std::move(what)) {}

    std::size_t Left() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    std::size_t Position() const { return pos_; }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)[0]); }
    // Inline: a model holds thousands of each.
    std::uint16_t U16() {
        const auto* b = reinterpret_cast<const unsigned char*>(Take(2).data());
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t U32() {
        const auto* b = reinterpret_cast<const unsigned char*>(Take(4).data());
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32() {
        const std::uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    std::string_view Bytes(std::size_t n) { return Take(n); }
    void Skip(std::size_t n) { Take(n); }
    // A fixed-size, NUL-padded name.
    std::string FixedString(std::size_t n);

    // The next chunk; its body must fit in what is left.
    Chunk NextChunk();
    // Skips chunks until one of `type` and returns it; none left is a CannotRead naming `type`.
    Chunk Find(std::uint32_t type);
    // As Find, but nothing when none is left.
    std::optional<Chunk> FindOptional(std::uint32_t type);

    // `count` items of `itemSize` bytes must be left; returns count.
    std::size_t CheckCount(std::int64_t count, std::size_t itemSize, const char* what) const;
    [[noreturn]] void Fail(const std::string& why) const;

private:
    std::string_view Take(std::size_t n) {
        if (n > Left()) CutShort(n);
        const std::string_view out(bytes_.data() + pos_, n);
        pos_ += n;
        return out;
    }
    [[noreturn]] void CutShort(std::size_t n) const;

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::string what_;
};

// A cursor over a chunk's body, named after the chunk.
inline Cursor Inside(const Chunk& c) { return Cursor(c.body, "the " + ChunkName(c.type)); }

// The text of a string chunk, up to its first NUL.
std::string StringOf(const Chunk& c);

}  // namespace kerb::rw

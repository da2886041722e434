/*
 * Turns library stamps into version numbers and back, and walks the length-prefixed chunks of a
 * byte stream. Each chunk header's size is checked against the bytes left before its body is
 * taken, and the searches are built on that one step. Faults leave through Fail as a CannotRead
 * that starts with the cursor's own description.
 */
#include "rw/stream.h"

#include <cstdio>

namespace kerb::rw {

// Any bit in the upper half marks the packed form: 0x1803FFFF gives version 0x36003 and build
// 0xFFFF.
Version DecodeLibraryStamp(std::uint32_t stamp) {
    Version v;
    if (stamp & 0xFFFF0000u) {
        v.version = (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
        v.build = stamp & 0xFFFFu;
    } else {
        // The short form holds only the version's upper digits, so 0x310 becomes 0x31000 and no
        // build is set.
        v.version = stamp << 8;
    }
    return v;
}

// Up to 0x31000 the build and the version's low byte are dropped; above it, only the low six bits
// of that byte survive.
std::uint32_t EncodeLibraryStamp(std::uint32_t version, std::uint32_t build) {
    if (version <= 0x31000u) return version >> 8;
    return (((version - 0x30000u) & 0x3FF00u) << 14) | ((version & 0x3Fu) << 16) | (build & 0xFFFFu);
}

std::string VersionText(std::uint32_t version) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (version >> 16) & 0xF, (version >> 12) & 0xF, (version >> 8) & 0xF,
                  version & 0xFF);
    return buf;
}

std::string ChunkName(std::uint32_t type) {
    switch (type) {
        case kStruct: return "struct chunk";
        case kString: return "string chunk";
        case kExtension: return "extension chunk";
        case kTexture: return "texture chunk";
        case kMaterial: return "material chunk";
        case kMaterialList: return "material list";
        case kFrameList: return "frame list";
        case kGeometry: return "geometry chunk";
        case kClump: return "clump chunk";
        case kAtomic: return "atomic chunk";
        case kTextureNative: return "texture native chunk";
        case kTextureDictionary: return "texture dictionary chunk";
        case kGeometryList: return "geometry list";
        case kBinMesh: return "bin mesh extension";
        default: break;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "chunk 0x%X", type);
    return buf;
}

void Cursor::CutShort(std::size_t n) const {
    Fail("it is cut short (" + std::to_string(n) + " more bytes needed, " + std::to_string(Left()) + " left)");
}

// Consumes all n bytes even when a NUL ends the text sooner; without one, all n are kept.
std::string Cursor::FixedString(std::size_t n) {
    std::string_view b = Take(n);
    return std::string(b.substr(0, b.find('\0')));
}

Chunk Cursor::NextChunk() {
    if (Left() < 12) Fail("a chunk header is cut short");
    Chunk c;
    c.type = U32();
    const std::uint32_t size = U32();
    c.stamp = U32();
    c.version = DecodeLibraryStamp(c.stamp);
    if (size > Left())
        Fail("its " + ChunkName(c.type) + " claims " + std::to_string(size) + " bytes where " +
             std::to_string(Left()) + " are left");
    c.body = Take(size);
    return c;
}

// Chunks passed over are consumed, so a later search cannot go back to them. A tail shorter than a
// header counts as not found.
std::optional<Chunk> Cursor::FindOptional(std::uint32_t type) {
    while (Left() >= 12) {
        Chunk c = NextChunk();
        if (c.type == type) return c;
    }
    return std::nullopt;
}

Chunk Cursor::Find(std::uint32_t type) {
    if (auto c = FindOptional(type)) return *c;
    Fail("it has no " + ChunkName(type));
}

// Dividing avoids overflow in count * itemSize: with 100 bytes left and 12-byte items, 8 passes
// and 9 fails. An itemSize of 0 skips this bound.
std::size_t Cursor::CheckCount(std::int64_t count, std::size_t itemSize, const char* what) const {
    if (count < 0) Fail(std::string("its ") + what + " count is negative (" + std::to_string(count) + ")");
    if (itemSize && static_cast<std::uint64_t>(count) > Left() / itemSize)
        Fail(std::string("its ") + what + " count (" + std::to_string(count) + ") is more than " +
             std::to_string(Left()) + " bytes can hold");
    return static_cast<std::size_t>(count);
}

void Cursor::Fail(const std::string& why) const { throw CannotRead(what_ + ": " + why); }

std::string StringOf(const Chunk& c) { return std::string(c.body.substr(0, c.body.find('\0'))); }

}  // namespace kerb::rw

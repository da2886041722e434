#pragma once
// Small archives and game folders built byte by byte for the archive and switch tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/dirrecord.h"
#include "core/paths.h"
#include "core/settings.h"
#include "gameview.h"
#include "support/tempdir.h"

namespace kerb::test {

using namespace std::string_literals;

namespace fs = std::filesystem;

// A little-endian 32-bit field as bytes.
inline std::string I32(std::int32_t v) {
    unsigned char b[4];
    dir::EncodeI32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

// One raw 32-byte record; `name` is the raw field, NUL-padded (or cut) to 24 bytes.
inline std::string Record(std::int32_t offset, std::int32_t size, const std::string& name) {
    return dir::EncodeText(offset, size, name);
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

inline std::string Bytes(const fs::path& p) { return gameview::FileBytes(p); }

// Distinct, recognisable content for a named file.
inline std::string Content(const std::string& tag, std::size_t length) {
    std::string s;
    s.reserve(length);
    std::uint32_t h = 2166136261u;
    for (char c : tag) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    std::mt19937 gen(h);
    for (std::size_t i = 0; i < length; ++i) s.push_back(static_cast<char>('A' + gen() % 26));
    return s;
}

struct ArchiveEntry {
    std::string name;   // raw name field
    std::string bytes;  // written at the next sector, zero-padded to whole sectors
};

// Writes base.dir and base.img, densely packed in the order given.
inline void WriteArchive(const fs::path& dir, const fs::path& img, const std::vector<ArchiveEntry>& entries) {
    std::string d, m;
    for (const auto& e : entries) {
        std::int32_t offset = static_cast<std::int32_t>(m.size() / 2048);
        std::int32_t size = static_cast<std::int32_t>((e.bytes.size() + 2047) / 2048);
        d += Record(offset, size, e.name);
        m += gameview::SectorPadded(e.bytes);
    }
    WriteBytes(dir, d);
    WriteBytes(img, m);
}

using TempFolder = kerb::testing::TempDir;

// Every file under a folder with its bytes, to show that nothing changed.
inline std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        out.emplace_back(rel, e.is_regular_file() ? Bytes(e.path()) : std::string("<folder>"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kerb::test

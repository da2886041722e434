#pragma once
// Packs as downloads come: .zip, .7z and .tar.gz made with libarchive's writer,
// RAR 4 (which libarchive cannot write) written block by block with stored
// entries, and hostile shapes no writer would make.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packtest {

struct Entry {
    std::string name;
    std::string bytes;          // a link: its target
    bool link = false;
};

// format: "zip", "7zip", "tar.gz" (ustar under gzip), "tar" (pax).
void WriteArchive(const std::filesystem::path& file, const std::string& format, const std::vector<Entry>& entries);
// RAR 4, every entry stored (method 0x30), the CRCs the format asks for.
void WriteRar4(const std::filesystem::path& file, const std::vector<Entry>& entries);
// A tar whose one entry declares `size` bytes and holds none.
void WriteTarDeclaring(const std::filesystem::path& file, const std::string& name, std::uint64_t size);
// A .tar.gz of `count` empty files.
void WriteManyEntries(const std::filesystem::path& file, std::size_t count);

}  // namespace packtest

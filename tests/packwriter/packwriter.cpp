/*
 * Writes small archives for tests in two ways. Zip, 7zip and tar go through libarchive: a Writer
 * picks the format, opens the file, adds the entries in order and closes it. RAR 4 and the tar
 * with a free choice of declared size are put together byte by byte in a string, with the
 * checksums worked out here, and written in one go. In both ways an entry's bytes are the file's
 * content or, for a link, its target.
 */
#include "packwriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace packtest {
namespace {

#ifdef _WIN32
// UTF-8 as UTF-16 (Windows' wide text); a stray byte stays a character of its own.
std::wstring WideFromUtf8(const std::string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // Keeps the payload bits of the lead byte. For C3 A9 that is 3, and the loop makes (3 <<
        // 6) | 0x29 = 0xE9.
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        size_t k = 1;
        for (; k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // A sequence cut short yields its lead byte alone, and the bytes after it are decoded
        // afresh.
        if (k < n) c = b, k = 1;
        i += k;
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}
#endif

}  // namespace

namespace {

// Owns the libarchive handle, so it must not be copied. The order is Open, Add for each entry,
// then Close.
struct Writer {
    explicit Writer(const std::string& format) : a(archive_write_new()) {
        if (format == "zip") archive_write_set_format_zip(a);
        else if (format == "7zip") archive_write_set_format_7zip(a);
        else if (format == "tar") archive_write_set_format_pax_restricted(a);
        else if (format == "tar.gz") {
            archive_write_set_format_ustar(a);
            archive_write_add_filter_gzip(a);
            archive_write_set_filter_option(a, "gzip", "compression-level", "1");
        } else throw std::runtime_error("no format " + format);
    }
    ~Writer() { archive_write_free(a); }
    void Open(const std::filesystem::path& file) {
        if (archive_write_open_filename(a, file.string().c_str()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(a));
    }
    void Add(const Entry& e) {
        archive_entry* entry = archive_entry_new();
#ifdef _WIN32
        // Our names are UTF-8, which libarchive would take as the Windows code page.
        archive_entry_copy_pathname_w(entry, WideFromUtf8(e.name).c_str());
#else
        archive_entry_set_pathname(entry, e.name.c_str());
#endif
        // A fixed time, so the entries do not depend on when the test runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.bytes.c_str());
            // A link's target sits in the header, so no data may follow.
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        if (!e.link && !e.bytes.empty() &&
            archive_write_data(a, e.bytes.data(), e.bytes.size()) != static_cast<la_ssize_t>(e.bytes.size()))
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(entry);
    }
    void Close() {
        // The end of the archive is written here. The destructor would also close it, but could
        // not report a failure.
        if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    }
    archive* a;
};

std::uint32_t Crc32(const std::string& s) {
    // The table is built once, on the first call. Empty input gives 0, as the two inversions
    // cancel out.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Lowest byte first: 0x8000 in two bytes is 00 80. Higher bytes that do not fit are dropped.
void Le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A block: its CRC (the low half of the CRC-32 of everything after it), then the rest.
std::string Block(const std::string& afterCrc) {
    std::string b;
    Le(b, Crc32(afterCrc) & 0xFFFF, 2);
    return b + afterCrc;
}

}  // namespace

void WriteArchive(const std::filesystem::path& file, const std::string& format, const std::vector<Entry>& entries) {
    Writer w(format);
    w.Open(file);
    for (const Entry& e : entries) w.Add(e);
    w.Close();
}

void WriteRar4(const std::filesystem::path& file, const std::vector<Entry>& entries) {
    // The length is given because the marker ends in a zero byte, which a plain literal would
    // lose.
    std::string out("Rar!\x1A\x07\x00", 7);  // the marker block
    std::string main;
    main += '\x73';
    Le(main, 0, 2);   // flags
    // 13 is CRC 2, type 1, flags 2, size 2 and reserved 6.
    Le(main, 13, 2);  // header size
    Le(main, 0, 6);   // reserved
    out += Block(main);
    for (const Entry& e : entries) {
        std::string h;
        h += '\x74';
        Le(h, 0x8000, 2);  // a long block: the data follows the header
        // The fixed fields, CRC included, take 32 bytes; a name of five makes 37.
        Le(h, 32 + e.name.size(), 2);
        Le(h, e.bytes.size(), 4);  // packed size
        Le(h, e.bytes.size(), 4);  // unpacked size
        h += '\x03';               // made on Unix, so the mode says what the entry is
        Le(h, Crc32(e.bytes), 4);
        Le(h, 0x5A210000, 4);      // a DOS time
        h += '\x14';               // version 2.0 to unpack
        h += '\x30';               // stored
        Le(h, e.name.size(), 2);
        Le(h, e.link ? 0120777 : 0100644, 4);
        h += e.name;
        // The block's CRC covers the header alone; the data has its own CRC-32 inside it.
        out += Block(h) + e.bytes;
    }
    std::string end;
    end += '\x7B';
    Le(end, 0x4000, 2);
    Le(end, 7, 2);
    out += Block(end);
    std::ofstream(file, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

void WriteTarDeclaring(const std::filesystem::path& file, const std::string& name, std::uint64_t size) {
    std::string h(512, '\0');
    // At most 99 bytes, so the 100-byte name field keeps its closing zero.
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 99));
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    char digits[16];
    // Twelve octal digits fill the field: 4096 gives 000000010000. The size must stay below 8^12,
    // or a thirteenth digit is cut off.
    std::snprintf(digits, sizeof digits, "%012llo", static_cast<unsigned long long>(size));
    std::memcpy(h.data() + 124, digits, 12);
    std::memcpy(h.data() + 136, "14544000000", 11);
    h[156] = '0';
    // Split in two because "\000" would be read as a single zero byte.
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    // The checksum counts its own field as eight spaces, so this and the sum come after all other
    // header fields.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(digits, sizeof digits, "%06o", sum);
    std::memcpy(h.data() + 148, digits, 7);
    h += std::string(4096, '\0');  // a little of the data it declares
    std::ofstream(file, std::ios::binary).write(h.data(), static_cast<std::streamsize>(h.size()));
}

void WriteManyEntries(const std::filesystem::path& file, std::size_t count) {
    Writer w("tar.gz");
    w.Open(file);
    // Empty files named e0, e1 and so on; the count is what matters.
    for (std::size_t i = 0; i < count; ++i) w.Add({"e" + std::to_string(i), {}, false});
    w.Close();
}

}  // namespace packtest

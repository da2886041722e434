/*
 * Reads the game's model and texture archives the way the game does, so that tests can see what a
 * name resolves to. Constructing a GameView parses txd.dir, if there is one, and then gta3.dir
 * into ordered lists; lookups take the first non-empty match, and the byte getters then read that
 * entry's sectors from its image. The directories are read once, so a view made before a change
 * does not show new records. RebuildTxdArchive plays the game's part in making the texture archive
 * from gta3, either copying dictionaries or passing them through WrittenAnew, which parses with
 * the bounds-checked Reader and gives up on malformed input.
 */
#include "gameview.h"

#include "rwwriter/rwwriter.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace kerb::gameview {

namespace {

std::string Fold(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Kept apart from the tool's own resolver on purpose: this reader checks the tool.
fs::path FindNoCase(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path p = folder;
    for (const auto& part : parts) {
        std::error_code ec;
        fs::path hit;
        // The exact spelling wins; only without it is the folder scanned for a name that differs
        // in case.
        if (fs::exists(p / part, ec)) {
            hit = p / part;
        } else {
            for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
                if (Fold(it->path().filename().string()) == Fold(part)) hit = it->path();
        }
        // One missing part makes the whole result empty, which callers test for instead of
        // catching an exception.
        if (hit.empty()) return {};
        p = hit;
    }
    return p;
}

std::int32_t I32(const unsigned char* p) {
    // The bytes are joined as unsigned values, so the top byte can be shifted into bit 31, and the
    // result does not depend on the host's byte order.
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

std::string ReadRange(const fs::path& img, std::int64_t offset, std::int64_t length) {
    // The buffer starts as zeros, so a range that runs past the end of the image comes back at
    // full length with a zero tail rather than as an error.
    std::string out(static_cast<std::size_t>(length), '\0');
    std::ifstream in(img, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + img.string());
    in.seekg(offset);
    if (in) in.read(out.data(), length);
    return out;
}

// Bounds-checked reads front to back; a read past the end fails the whole parse.
struct Reader {
    // Only a view: what Take, Chunk and Find return points into the caller's buffer, which must
    // outlive it.
    std::string_view bytes;
    std::size_t pos = 0;
    bool ok = true;
    std::string_view Take(std::size_t n) {
        // pos never exceeds the size, so the subtraction cannot wrap, whereas pos + n could for a
        // huge n. Once ok is false each later read fails too, so callers may check it once after
        // several reads.
        if (!ok || n > bytes.size() - pos) {
            ok = false;
            return {};
        }
        pos += n;
        return bytes.substr(pos - n, n);
    }
    std::uint32_t U32() {
        const std::string_view b = Take(4);
        return ok ? static_cast<std::uint32_t>(I32(reinterpret_cast<const unsigned char*>(b.data()))) : 0;
    }
    // The next chunk's type and body.
    std::pair<std::uint32_t, std::string_view> Chunk() {
        // Type comes before size in the data, and the declarators are evaluated in that order. The
        // size leaves out the 12-byte header: a body of 4 bytes moves pos on by 16.
        const std::uint32_t type = U32(), size = U32();
        U32();  // stamp
        return {type, Take(size)};
    }
    // Skips chunks up to one of `type`.
    std::string_view Find(std::uint32_t type) {
        // The search starts at pos and leaves it behind the match, so repeated calls give
        // successive chunks of one type.
        while (ok && pos < bytes.size()) {
            auto [t, body] = Chunk();
            if (ok && t == type) return body;
        }
        // Running out of chunks counts as a failed parse, so callers need no separate test for
        // "not found".
        ok = false;
        return {};
    }
};

std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int b = 0; b < 4; ++b) s[b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    return s;
}
// The size field counts the body alone, so a chunk with an empty body is 12 bytes long.
std::string Chunk(std::uint32_t type, const std::string& body) {
    return Le32(type) + Le32(static_cast<std::uint32_t>(body.size())) + Le32(kGameStamp) + body;
}

// One texture native's struct as the game's library writes it again.
std::optional<std::string> NativeAnew(std::string_view native, bool dxtSupported) {
    // Two readers: one walks the native's child chunks, the other stays inside the struct's body
    // and cannot run on into the next chunk.
    Reader chunk{native};
    Reader s{chunk.Find(0x01)};
    if (!chunk.ok) return std::nullopt;
    const std::string_view head = s.Take(8 + 64);  // platform, filter and addressing, name, mask
    std::uint32_t format = s.U32();
    std::uint32_t alpha = s.U32();
    const std::string_view size = s.Take(4);
    const std::string_view shape = s.Take(4);  // depth, levels, raster type, compression
    if (!s.ok) return std::nullopt;
    // Sizes are 16-bit little-endian: the bytes 00 01 give 0 | 1 << 8 = 256.
    const int width = static_cast<unsigned char>(size[0]) | static_cast<unsigned char>(size[1]) << 8;
    const int height = static_cast<unsigned char>(size[2]) | static_cast<unsigned char>(size[3]) << 8;
    int depth = static_cast<unsigned char>(shape[0]), compression = static_cast<unsigned char>(shape[3]);
    const int levels = static_cast<unsigned char>(shape[1]);
    // The palette's length follows from the format as read, so this has to come before the format
    // is replaced below. The bit 0x2000 is tested first and wins if both are set.
    const std::string_view palette = s.Take(format & 0x2000 ? 1024 : format & 0x4000 ? 128 : 0);
    // Only compression 1 and 3 are unpacked; levels with another value are copied as they are,
    // even without DXT support.
    const bool decode = !dxtSupported && (compression == 1 || compression == 3);
    std::string pixels;
    for (int l = 0; l < levels; ++l) {
        // Each level is preceded by its byte count. If that read fails it yields 0 and ok stays
        // false, so the one check below covers both reads.
        const std::string_view level = s.Take(s.U32());
        if (!s.ok) return std::nullopt;
        if (!decode) {
            pixels += Le32(static_cast<std::uint32_t>(level.size())) + std::string(level);
            continue;
        }
        try {
            // Each level halves the sides, but never below 1: for a 16 by 4 texture, level 3 has
            // 16 >> 3 = 2 and 4 >> 3 = 0, raised to 1.
            const std::string rgba = rwtest::DecodeDxtTruncating(compression, std::max(1, width >> l),
                                                                 std::max(1, height >> l), level);
            pixels += Le32(static_cast<std::uint32_t>(rgba.size())) + rgba;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // The header has to describe the unpacked pixels now. A format of 0x8200, for instance,
    // becomes 0x500 | 0x8000 = 0x8500.
    if (decode) {
        format = 0x500 | (format & 0x9000);  // 8888, the mipmap flags kept
        alpha = 1;
        depth = 32;
        compression = 0;
    }
    std::string st = std::string(head) + Le32(format) + Le32(alpha) + std::string(size);
    st += std::string{static_cast<char>(depth), shape[1], shape[2], static_cast<char>(compression)};
    st += std::string(palette) + pixels;
    // Just the struct is carried over; other child chunks of the native are dropped and an empty
    // 0x03 chunk takes their place.
    return Chunk(0x15, Chunk(0x01, st) + Chunk(0x03, ""));
}

}  // namespace

std::optional<std::string> WrittenAnew(std::string_view dictionary, bool dxtSupported) {
    // Only the first chunk is parsed, so the sector padding behind a dictionary read from an
    // archive does no harm.
    Reader top{dictionary};
    const auto [type, body] = top.Chunk();
    if (!top.ok || type != 0x16) return std::nullopt;
    Reader c{body};
    Reader st{c.Find(0x01)};
    const std::string_view count = st.Take(4);  // texture count, device
    if (!c.ok || !st.ok) return std::nullopt;
    const int n = static_cast<unsigned char>(count[0]) | static_cast<unsigned char>(count[1]) << 8;
    std::string natives;
    for (int i = 0; i < n; ++i) {
        // Natives are taken in file order and other chunks between them are skipped. Fewer natives
        // than the count promises, or one that cannot be rewritten, fails the whole dictionary.
        const std::string_view native = c.Find(0x15);
        if (!c.ok) return std::nullopt;
        const auto anew = NativeAnew(native, dxtSupported);
        if (!anew) return std::nullopt;
        natives += *anew;
    }
    return Chunk(0x16, Chunk(0x01, std::string(count)) + natives + Chunk(0x03, ""));
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SectorPadded(std::string bytes) {
    // Rounds up to whole sectors: 1 byte becomes 2048, 2049 become 4096, while 0 and 2048 stay as
    // they are.
    bytes.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
    return bytes;
}

GameView::GameView(const fs::path& gameFolder) {
    // The texture archive is read first so that its records come ahead of gta3's in the list and
    // win in Find. It may be absent; gta3.dir may not.
    fs::path txdDir = FindNoCase(gameFolder, {"models", "txd.dir"});
    if (!txdDir.empty()) ReadDir(txdDir, FindNoCase(gameFolder, {"models", "txd.img"}), "models/txd.dir");
    fs::path gtaDir = FindNoCase(gameFolder, {"models", "gta3.dir"});
    if (gtaDir.empty()) throw std::runtime_error("no models/gta3.dir in " + gameFolder.string());
    ReadDir(gtaDir, FindNoCase(gameFolder, {"models", "gta3.img"}), "models/gta3.dir");
}

void GameView::ReadDir(const fs::path& dir, const fs::path& img, const std::string& label) {
    const std::string bytes = FileBytes(dir);
    // A record is 32 bytes: offset and size in sectors, then 24 bytes of name. An incomplete
    // record at the end is ignored here.
    for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
        const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        const std::string field(reinterpret_cast<const char*>(r + 8), 24);
        // The name ends at the first zero byte, or fills all 24 bytes if there is none.
        const std::string name = field.substr(0, field.find('\0'));
        const auto dot = name.find('.');
        const int index = static_cast<int>(i / 32);
        // A record without a dot goes on the list of crashers and can't be looked up by name.
        if (dot == std::string::npos) {
            crashers_.push_back(label + " record " + std::to_string(index));
            continue;
        }
        const std::string ext = name.substr(dot + 1);
        std::vector<Named>* list = nullptr;
        // The extension must be wholly lower or wholly upper case, and it starts at the first dot:
        // "a.Dff" and "a.b.dff" are both passed over.
        if (ext == "dff" || ext == "DFF") list = &dffs_;
        if (ext == "txd" || ext == "TXD") list = &txds_;
        if (!list) continue;
        list->push_back({Fold(name.substr(0, dot)), Entry{img, I32(r), I32(r + 4), index}});
    }
}

std::optional<Entry> GameView::Find(const std::vector<Named>& list, std::string_view name) {
    const std::string folded = Fold(name);
    for (const auto& n : list)
        if (n.folded == folded && n.entry.size != 0) return n.entry;
    return std::nullopt;
}

std::optional<Entry> GameView::Dff(std::string_view name) const { return Find(dffs_, name); }
std::optional<Entry> GameView::Txd(std::string_view name) const { return Find(txds_, name); }

void RebuildTxdArchive(const fs::path& gameFolder, Rebuild how) {
    const fs::path gtaDir = FindNoCase(gameFolder, {"models", "gta3.dir"});
    const fs::path gtaImg = FindNoCase(gameFolder, {"models", "gta3.img"});
    if (gtaDir.empty() || gtaImg.empty()) throw std::runtime_error("no models/gta3 archive in " + gameFolder.string());
    const std::string bytes = FileBytes(gtaDir);
    std::vector<std::string> seen;  // folded names taken so far
    std::string dir, img;
    for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
        const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        const std::string field(reinterpret_cast<const char*>(r + 8), 24);
        const std::string name = field.substr(0, field.find('\0'));
        const auto dot = name.find('.');
        if (dot == std::string::npos) continue;
        const std::string ext = name.substr(dot + 1);
        if (ext != "txd" && ext != "TXD") continue;
        const std::int32_t offset = I32(r), size = I32(r + 4);
        const std::string folded = Fold(name.substr(0, dot));
        // The same rule as in GameView::Find: the first non-empty entry of a name counts. An empty
        // one is skipped before its name is noted, so a later duplicate can still be taken.
        if (size == 0 || std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
        seen.push_back(folded);
        std::string data = ReadRange(gtaImg, std::int64_t(offset) * 2048, std::int64_t(size) * 2048);
        if (how != Rebuild::Copied) {
            const auto anew = WrittenAnew(data, how == Rebuild::WrittenAnew);
            // A dictionary that can't be rewritten is left out, and a lookup then falls through to
            // its entry in gta3.
            if (!anew) continue;
            // The rest of the last sector comes from a buffer the game never clears.
            data = *anew;
            // Varying bytes, starting 0xCD and then 0xCD ^ 29 = 0xD0, keep a reader from relying
            // on zero padding. Data that already ends on a sector boundary gets none.
            for (std::size_t k = 0; data.size() % 2048 != 0; ++k) data += static_cast<char>(0xCD ^ (k * 29));
        }
        std::string rec(32, '\0');
        const auto put = [&rec](std::size_t at, std::uint32_t v) {
            for (int b = 0; b < 4; ++b) rec[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
        };
        // The offset is the image's size before this entry is added, so the record must be made
        // first. Entries of 4096 and 2048 bytes get offsets 0 and 2.
        put(0, static_cast<std::uint32_t>(img.size() / 2048));
        put(4, static_cast<std::uint32_t>(data.size() / 2048));
        const std::string lower = Fold(name);
        // The name has at most 24 characters and replaces as many zeros, so the record stays 32
        // bytes long.
        rec.replace(8, lower.size(), lower);
        dir += rec;
        img += data;
    }
    // The pair is written where the game looks for it, replacing any spelling of it.
    const fs::path models = gtaDir.parent_path();
    for (const char* file : {"txd.dir", "txd.img"}) {
        // Where file names are case-sensitive, an old TXD.DIR would otherwise stay beside the new
        // txd.dir.
        const fs::path old = FindNoCase(gameFolder, {"models", file});
        if (!old.empty()) fs::remove(old);
    }
    for (const auto& [file, content] : {std::pair<const char*, const std::string*>{"txd.img", &img}, {"txd.dir", &dir}}) {
        std::ofstream out(models / file, std::ios::binary | std::ios::trunc);
        out.write(content->data(), static_cast<std::streamsize>(content->size()));
        if (!out) throw std::runtime_error("cannot write " + (models / file).string());
    }
    // Then the card's abilities the cache was built for, so the next start keeps it.
    fs::path caps = FindNoCase(gameFolder, {"data", "caps.dat"});
    // An existing file keeps its spelling; only if there is none are the name and, if need be, the
    // folder made up here.
    if (caps.empty()) {
        fs::path data = FindNoCase(gameFolder, {"data"});
        if (data.empty()) data = gameFolder / "data";
        fs::create_directories(data);
        caps = data / "CAPS.DAT";
    }
    // The length is given because the literal contains zero bytes, at the first of which a plain C
    // string would end.
    std::ofstream(caps, std::ios::binary | std::ios::trunc).write("\x15\0\0\0\x14\0\0\0\x19\0\0\0\x29\0\0\0", 16);
}

std::optional<std::string> GameView::DffBytes(std::string_view name) const {
    auto e = Dff(name);
    if (!e) return std::nullopt;
    // Widened before multiplying: an offset of 1048576 sectors is 2^31 bytes, too much for 32
    // bits. The result includes the padding of the last sector, so compare it with SectorPadded
    // bytes.
    return ReadRange(e->img, std::int64_t(e->offset) * 2048, std::int64_t(e->size) * 2048);
}
std::optional<std::string> GameView::TxdBytes(std::string_view name) const {
    auto e = Txd(name);
    if (!e) return std::nullopt;
    return ReadRange(e->img, std::int64_t(e->offset) * 2048, std::int64_t(e->size) * 2048);
}

}  // namespace kerb::gameview

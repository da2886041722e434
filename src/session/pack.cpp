/*
 * Turns archives and loose files into a Pack, and picks out of a Pack the model a name means or
 * the textures that go with a model. An archive is read in one forward pass: each entry's name and
 * type are checked, its first twelve bytes tell what it is, and only a model, a texture dictionary
 * or a read-me is read further, against running totals. A refusal is thrown while the Pack is
 * still a local of the reader, so the caller never gets half of one. Loose files go through the
 * same test of kind, and in a build without libarchive they are all that can be read.
 */
#include "session/pack.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "rw/preview.h"

#include "session/archivelib.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

enum class Kind { Model, Textures, Readme, Other };

// The first four bytes as a little-endian number: 16 00 00 00 gives 0x16. Fewer than 12 bytes, the
// size of a whole chunk header, give 0, which is neither a model nor a texture dictionary.
std::uint32_t ChunkType(const std::string& head) {
    if (head.size() < 12) return 0;
    std::uint32_t t = 0;
    for (int i = 3; i >= 0; --i) t = (t << 8) | static_cast<unsigned char>(head[static_cast<std::size_t>(i)]);
    return t;
}

std::string BaseName(const std::string& name) { return PackBaseName(name); }
// Folded, so that folders compare without regard to letter case: "Peds/Bob.dff" gives "peds", and
// a name without a separator gives the empty folder.
std::string FolderOf(const std::string& name) {
    const auto cut = name.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : FoldCase(name.substr(0, cut));
}
// Only the last ending is cut: "Peds/Bob.v2.DFF" gives "bob.v2". A name whose only dot comes
// first, such as ".txd", stays whole, so the stem does not become empty.
std::string StemOf(const std::string& name) {
    const std::string base = BaseName(name);
    const auto dot = base.find_last_of('.');
    return FoldCase(dot == std::string::npos || dot == 0 ? base : base.substr(0, dot));
}

bool IsReadmeName(const std::string& name) {
    const std::string base = FoldCase(BaseName(name));
    for (const char* end : {".txt", ".nfo", ".md", ".me"})
        if (base.ends_with(end)) return true;
    for (const char* word : {"readme", "read me", "read_me", "read-me", "leeme", "liesmich", "lisezmoi"})
        if (base.find(word) != std::string::npos) return true;
    return false;
}

// What a file is, from its first 12 bytes and its name.
Kind KindOf(const std::string& head, const std::string& name) {
    // Content goes before the name: a clump called readme.txt is still a model. The name decides
    // only when the first chunk is of neither type.
    const std::uint32_t type = ChunkType(head);
    if (type == 0x10) return Kind::Model;
    if (type == 0x16) return Kind::Textures;
    return IsReadmeName(name) ? Kind::Readme : Kind::Other;
}

// A file of kind Other falls through all three tests and is dropped.
void Keep(Pack& pack, Kind kind, PackFile f) {
    if (kind == Kind::Model) pack.models.push_back(std::move(f));
    else if (kind == Kind::Textures) pack.textures.push_back(std::move(f));
    else if (kind == Kind::Readme) pack.readmes.push_back(std::move(f));
}

#ifdef KERB_HAVE_LIBARCHIVE

// Entry names are escaped before they go into a message, so a control character in one is shown
// rather than acted on.
std::string Quoted(const std::string& name) { return "\"" + PackNameText(name) + "\""; }

[[noreturn]] void Refuse(const std::string& source, const std::string& why) {
    throw Error("The pack " + source + " cannot be installed: " + why + ". Nothing was taken from it.");
}

// Why an entry's name could lead outside the folder it would be unpacked to;
// empty when it could not.
std::string NameProblem(const std::string& name) {
    if (name.empty()) return "an entry has no name";
    if (name[0] == '/' || name[0] == '\\') return "its entry " + Quoted(name) + " has an absolute name";
    // Also catches a name such as "C:bob.dff", which has no separator after the drive.
    if (name.size() >= 2 && name[1] == ':') return "its entry " + Quoted(name) + " names a drive";
    // Without the cast, a byte of a UTF-8 letter such as 0xC3 would be negative where char is
    // signed, and so pass for a control character.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "its entry " + Quoted(name) + " has a control character in its name";
    std::size_t start = 0;
    // Walks the parts between separators. "a/.." gives the part 0 to 1, then 2 to 4, which is ".."
    // and is refused; "a..b" passes, because a part must be exactly "..". When no separator is
    // left, end is the size, so the next start lies past it and the loop ends.
    while (start <= name.size()) {
        const auto end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return "its entry " + Quoted(name) + " names a folder above its own (\"..\")";
        start = end + 1;
    }
    return {};
}

// Frees a reader through the function table it came from, so that table must outlive every reader
// that holds this closer.
struct ArchiveCloser {
    const ArchiveLib* la;
    void operator()(archive* a) const { la->archive_read_free(a); }
};

// UTF-16 (Windows) or UTF-32 wide text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* w) {
    std::string out;
    for (; *w; ++w) {
        // Looking at w[1] is allowed even for the last character, because the terminating zero
        // follows it. A valid pair takes two units: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600, and the extra ++w steps over the second half.
        auto c = static_cast<char32_t>(*w);
        if (c >= 0xD800 && c < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(*++w) - 0xDC00);
        else if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
            c = 0xFFFD;
        // The lead byte says how many bytes follow, each carrying six bits: 0xE9 becomes C3 A9,
        // and 0x1F600 becomes F0 9F 98 80.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string EntryName(const ArchiveLib& la, archive_entry* e) {
    if (const char* u = la.archive_entry_pathname_utf8(e)) return u;
    // Names stored as UTF-16 (7z, zip's Unicode fields) may exist only as wide text
    // where the locale's code page cannot hold them (Windows).
    if (const wchar_t* w = la.archive_entry_pathname_w(e)) return Utf8FromWide(w);
    if (const char* n = la.archive_entry_pathname(e)) return n;
    // An entry whose name cannot be had in any form comes out empty, and NameProblem then refuses
    // it.
    return {};
}

// Reads the current entry on into `out` until it holds `limit` bytes or the
// entry ends; true when it ended.
bool ReadData(const ArchiveLib& la, archive* a, std::uint64_t limit, std::string& out, const std::string& source,
              const std::string& name) {
    char buffer[65536];
    // The limit counts what `out` already holds, so a second call with a higher limit carries on
    // after the first. An entry of exactly `limit` bytes still returns false, since its end has
    // not been seen yet; the next call reads 0 bytes and returns true.
    while (out.size() < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - out.size()));
        const la_ssize_t n = la.archive_read_data(a, buffer, want);
        if (n < 0) Refuse(source, "its entry " + Quoted(name) + " cannot be read (" + ArchiveReason(la, a) + ")");
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

// Only the formats packs come in, and filters that need no outside program:
// a format such as mtree could name files on this machine as its content.
std::unique_ptr<archive, ArchiveCloser> OpenReader(const ArchiveLib& la, const fs::path& file,
                                                   const std::string& source) {
    // Owned from the start, so each Refuse below frees the reader on its way out.
    std::unique_ptr<archive, ArchiveCloser> a(la.archive_read_new(), ArchiveCloser{&la});
    if (!a) Refuse(source, "there is not enough memory to read it");
    la.archive_read_support_format_zip(a.get());
    la.archive_read_support_format_7zip(a.get());
    la.archive_read_support_format_rar(a.get());
    la.archive_read_support_format_rar5(a.get());
    la.archive_read_support_format_tar(a.get());
    la.archive_read_support_format_gnutar(a.get());
    la.archive_read_support_filter_gzip(a.get());
    la.archive_read_support_filter_bzip2(a.get());
    la.archive_read_support_filter_xz(a.get());
    la.archive_read_support_filter_lzma(a.get());
    la.archive_read_support_filter_zstd(a.get());
    if (la.archive_read_open_filename(a.get(), file.string().c_str(), 65536) != ARCHIVE_OK)
        Refuse(source, "it cannot be opened as an archive (" + ArchiveReason(la, a.get()) + ")");
    return a;
}

// The library, or the reason it cannot be had and what to do instead.
const ArchiveLib& PackReader(const std::string& source) {
    try {
        return Archives("Cannot open the archive " + source);
    } catch (const Error& e) {
        // The library's own reason stays in front, and the way to do without it is added.
        throw Error(std::string(e.what()) +
                    " Or unpack it and choose its model file (.dff) and texture dictionary (.txd).");
    }
}

void CheckEntry(const ArchiveLib& la, archive_entry* e, const std::string& name, const std::string& source) {
    if (const std::string why = NameProblem(name); !why.empty()) Refuse(source, why);
    if (la.archive_entry_symlink(e) || la.archive_entry_hardlink(e) || la.archive_entry_filetype(e) == AE_IFLNK)
        Refuse(source, "its entry " + Quoted(name) + " is a link");
    // Type 0 means the archive states no type for the entry; such an entry is let through as a
    // file.
    const auto type = la.archive_entry_filetype(e);
    if (type != AE_IFREG && type != AE_IFDIR && type != 0)
        Refuse(source, "its entry " + Quoted(name) + " is not an ordinary file");
    if (la.archive_entry_is_encrypted(e))
        Refuse(source, "its entry " + Quoted(name) + " is protected by a password");
    // Must come before ReadPack casts the size to unsigned, where -1 would become 2^64 - 1.
    if (la.archive_entry_size_is_set(e) && la.archive_entry_size(e) < 0)
        Refuse(source, "its entry " + Quoted(name) + " declares a size below zero");
}

#endif

}  // namespace

std::string PackBaseName(const std::string& name) {
    const auto cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string PackNameText(const std::string& name) { return EscapedControls(name); }

bool CanReadPacks() {
#ifdef KERB_HAVE_LIBARCHIVE
    return true;
#else
    return false;
#endif
}

bool IsPackFile(const fs::path& file) {
    // 262 is 257 + 5: the "ustar" mark of a tar file stands at offset 257 and is five bytes long.
    // The buffer keeps this length, filled with zeros, when the file is shorter, so `got` tells
    // how much of it is real.
    std::string head(262, '\0');
    std::ifstream in(ResolveCase(file), std::ios::binary);
    std::size_t got = 0;
    if (in) {
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        got = static_cast<std::size_t>(in.gcount());
    }
    if (got >= 6) {
        auto starts = [&](const char* sig, std::size_t n) { return got >= n && std::memcmp(head.data(), sig, n) == 0; };
        if (starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4) || starts("7z\xBC\xAF\x27\x1C", 6) ||
            starts("Rar!\x1A\x07", 6) || starts("\x1F\x8B", 2) || starts("BZh", 3) ||
            starts("\xFD" "7zXZ", 5) || starts("\x28\xB5\x2F\xFD", 4) ||
            (got >= 262 && std::memcmp(head.data() + 257, "ustar", 5) == 0))
            return true;
        // A model or texture dictionary is a loose file even when its name ends like an archive's.
        if (ChunkType(head) == 0x10 || ChunkType(head) == 0x16) return false;
    }
    // Readable files come here too when no signature fits, such as an .lzma stream or an old tar
    // without the "ustar" mark; files under six bytes are also judged by name.
    const std::string name = FoldCase(file.filename().string());
    for (const char* end : {".zip", ".7z", ".rar", ".tar", ".tgz", ".tbz2", ".txz", ".tar.gz", ".tar.bz2", ".tar.xz",
                            ".tar.zst", ".tar.lzma"})
        if (name.ends_with(end)) return true;
    return false;
}

Pack ReadPack(const fs::path& file, const PackBounds& bounds) {
    const std::string source = PathText(file);
#ifndef KERB_HAVE_LIBARCHIVE
    (void)bounds;
    throw Error("This build reads loose files only: it cannot open the archive " + source +
                ". Unpack it and choose its model file (.dff) and texture dictionary (.txd).");
#else
    if (!FileExists(ResolveCase(file))) throw Error("Cannot read " + source + ": there is no such file.");
    const ArchiveLib& la = PackReader(source);
    auto a = OpenReader(la, ResolveCase(file), source);
    Pack pack;
    pack.source = source;
    std::size_t count = 0;
    std::uint64_t total = 0;
    archive_entry* e = nullptr;
    for (;;) {
        const int r = la.archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        // A warning still delivers a usable entry, so only worse results refuse the pack.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            Refuse(source, "it cannot be read (" + ArchiveReason(la, a.get()) + ")");
        // Folders and files that are not kept count as well. With the default bound, entry 10000
        // passes and entry 10001 is refused.
        if (++count > bounds.entries)
            Refuse(source, "it holds more than " + std::to_string(bounds.entries) + " entries");
        const std::string name = EntryName(la, e);
        CheckEntry(la, e, name, source);
        if (la.archive_entry_filetype(e) == AE_IFDIR) continue;
        // An undeclared size counts as 0 here and is made up for below, once the bytes have been
        // read.
        const std::uint64_t declared =
            la.archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(la.archive_entry_size(e)) : 0;
        // The first test keeps the sum from wrapping: a declared size near 2^64 is refused before
        // it is added. With 200 MiB counted and 100 MiB declared, the second test refuses at the
        // default 256 MiB.
        if (declared > bounds.totalBytes || total + declared > bounds.totalBytes)
            Refuse(source, "it expands to more than " + std::to_string(bounds.totalBytes >> 20) + " MiB");
        total += declared;

        std::string head;
        const bool ended = ReadData(la, a.get(), 12, head, source, name);
        const Kind kind = KindOf(head, name);
        // Its declared size has been added to the total, but nothing past its first twelve bytes
        // is read here.
        if (kind == Kind::Other) continue;
        // A read-me is exempt because one that is too long is cut, not refused.
        if (kind != Kind::Readme && declared > bounds.entryBytes)
            Refuse(source, "its entry " + Quoted(name) + " declares " + std::to_string(declared) +
                               " bytes, more than a model or texture file holds");
        const std::uint64_t limit = kind == Kind::Readme ? bounds.readmeBytes : bounds.entryBytes;
        // The twelve bytes already taken from the stream cannot be read again, so they become the
        // start of the content and ReadData appends to them.
        PackFile f{name, std::move(head), {}, false};
        // One byte past the limit tells an entry that goes on from one that ends there.
        if (!ended) f.cut = !ReadData(la, a.get(), limit + 1, f.bytes, source, name) || f.bytes.size() > limit;
        // The bytes read count, not the size the header declared.
        if (f.bytes.size() > declared) total += f.bytes.size() - declared;
        // Checked a second time because the actual bytes may exceed the declared ones: an entry
        // that declares nothing and holds 5 MiB adds its 5 MiB only now.
        if (total > bounds.totalBytes)
            Refuse(source, "it expands to more than " + std::to_string(bounds.totalBytes >> 20) + " MiB");
        if (f.cut && kind != Kind::Readme)
            Refuse(source, "its entry " + Quoted(name) + " is longer than a model or texture file can be");
        // Takes off the extra byte that was read to see whether the entry goes on: a long read-me
        // comes in as 65537 bytes and is kept as 65536.
        if (f.bytes.size() > limit) f.bytes.resize(static_cast<std::size_t>(limit));
        Keep(pack, kind, std::move(f));
    }
    return pack;
#endif
}

Pack ReadPackFiles(const std::vector<fs::path>& files, const PackBounds& bounds) {
    Pack pack;
    for (const fs::path& given : files) {
        pack.source += (pack.source.empty() ? "" : ", ") + PathText(given);
        if (IsPackFile(given)) {
            // The bounds apply to each pack by itself. With several files given, the pack's file
            // name is put in front as a folder, so "two.zip/bob.dff" lies in the folder "two.zip"
            // and TexturesFor looks for its textures there first.
            Pack one = ReadPack(given, bounds);
            // Entries of several packs are told apart by their pack's name.
            if (files.size() > 1)
                for (auto* list : {&one.models, &one.textures, &one.readmes})
                    for (PackFile& f : *list) f.name = given.filename().string() + "/" + f.name;
            for (PackFile& f : one.models) pack.models.push_back(std::move(f));
            for (PackFile& f : one.textures) pack.textures.push_back(std::move(f));
            for (PackFile& f : one.readmes) pack.readmes.push_back(std::move(f));
            continue;
        }
        const fs::path file = ResolveCase(given);
        if (FolderExists(file)) throw Error("Cannot read " + PathText(given) + ": it is a folder, not a file.");
        std::string head(12, '\0');
        {
            std::ifstream in(file, std::ios::binary);
            in.read(head.data(), 12);
            // A file that cannot be opened or is shorter than twelve bytes leaves a short head, so
            // it is judged by its name alone.
            head.resize(static_cast<std::size_t>(in.gcount()));
        }
        const std::string name = given.filename().string();
        const Kind kind = KindOf(head, name);
        if (kind == Kind::Other) continue;
        // The path is set only for loose files; this is how later code tells them from entries of
        // a pack.
        PackFile f{name, {}, file, false};
        if (kind == Kind::Readme) {
            if (!IsOrdinaryFile(file)) continue;
            // One byte more than is kept, as in ReadPack, so that a text of exactly readmeBytes is
            // not marked as cut.
            f.bytes.resize(static_cast<std::size_t>(bounds.readmeBytes) + 1);
            std::ifstream in(file, std::ios::binary);
            in.read(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
            f.bytes.resize(static_cast<std::size_t>(in.gcount()));
            f.cut = f.bytes.size() > bounds.readmeBytes;
            if (f.cut) f.bytes.resize(static_cast<std::size_t>(bounds.readmeBytes));
        } else {
            f.bytes = rw::ReadStreamFile(file);
        }
        Keep(pack, kind, std::move(f));
    }
    return pack;
}

// One pass gathers the candidates and the order of the returns ranks them. For "peds/bob.dff",
// "tex/bob.txd" wins over "peds/body.txd", because the same name elsewhere counts for more than
// being alone in the folder. The result points into pack.textures, so it is good only while that
// list is unchanged.
const PackFile* TexturesFor(const Pack& pack, const PackFile& model) {
    const std::string stem = StemOf(model.name), folder = FolderOf(model.name);
    const PackFile *sameName = nullptr, *sameNameAnywhere = nullptr, *onlyInFolder = nullptr;
    int inFolder = 0;
    for (const PackFile& t : pack.textures) {
        const bool here = FolderOf(t.name) == folder;
        if (StemOf(t.name) == stem) {
            if (here && !sameName) sameName = &t;
            // Of several with the same name, the first in the pack's order is taken.
            if (!sameNameAnywhere) sameNameAnywhere = &t;
        }
        if (here) ++inFolder, onlyInFolder = &t;
    }
    if (sameName) return sameName;
    if (sameNameAnywhere) return sameNameAnywhere;
    if (inFolder == 1) return onlyInFolder;
    if (pack.textures.size() == 1) return &pack.textures[0];
    return nullptr;
}

int FindPackModel(const Pack& pack, const std::string& name) {
    const std::string wanted = FoldCase(name);
    int found = -1;
    for (std::size_t i = 0; i < pack.models.size(); ++i) {
        const std::string& n = pack.models[i].name;
        if (FoldCase(n) == wanted) return static_cast<int>(i);
        // The looser match, by file name or stem. With "a/bob.dff" and "b/bob.dff", the name "bob"
        // fits both and gives -1, so the user has to name the folder as well.
        if (FoldCase(BaseName(n)) == wanted || StemOf(n) == wanted) {
            if (found >= 0) return -1;
            found = static_cast<int>(i);
        }
    }
    return found;
}

}  // namespace kerb

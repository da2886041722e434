#include "models/gamestate.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "archive/archive.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/switch.h"

namespace fs = std::filesystem;

namespace kerb {

// ---------------------------------------------------------------- digest

namespace {
constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                        kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;
inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
inline std::uint64_t Load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // byte order does not matter: the digest is only compared within one machine
}
inline std::uint32_t Load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint64_t Round(std::uint64_t acc, std::uint64_t input) { return Rotl(acc + input * kP2, 31) * kP1; }
inline std::uint64_t Merge(std::uint64_t acc, std::uint64_t v) { return (acc ^ Round(0, v)) * kP1 + kP4; }
}  // namespace

std::uint64_t Digest(const char* p, std::size_t n) {
    const char* end = p + n;
    std::uint64_t h;
    if (n >= 32) {
        std::uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
        for (; p + 32 <= end; p += 32) {
            v1 = Round(v1, Load64(p));
            v2 = Round(v2, Load64(p + 8));
            v3 = Round(v3, Load64(p + 16));
            v4 = Round(v4, Load64(p + 24));
        }
        h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
        h = Merge(Merge(Merge(Merge(h, v1), v2), v3), v4);
    } else {
        h = kP5;
    }
    h += n;
    for (; p + 8 <= end; p += 8) h = Rotl(h ^ Round(0, Load64(p)), 27) * kP1 + kP4;
    if (p + 4 <= end) {
        h = Rotl(h ^ (std::uint64_t(Load32(p)) * kP1), 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; ++p) h = Rotl(h ^ (static_cast<unsigned char>(*p) * kP5), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

std::optional<std::uint64_t> CatalogueDigests::Of(const std::string& file, std::int64_t size, std::int64_t time) {
    auto it = known_.find(file);
    if (it != known_.end() && it->second.size == size && it->second.time == time) return it->second.digest;
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const Error&) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>((bytes.size() + kSectorSize - 1) / kSectorSize * kSectorSize), '\0');
    const std::uint64_t d = Digest(bytes.data(), bytes.size());
    known_[file] = {size, time, d};
    return d;
}

// ---------------------------------------------------------------- entry state

bool Loaded::SameSource(const Loaded& o) const {
    if (origin != o.origin) return false;
    switch (origin) {
        case Origin::Own:
        case Origin::Nothing:
            return true;
        case Origin::Entry:
            return entryId == o.entryId && entryIsHead == o.entryIsHead && entryIsOwnModel == o.entryIsOwnModel;
        case Origin::Other:
            if (sectors != o.sectors) return false;
            if (inTxdArchive == o.inTxdArchive && record == o.record) return true;
            return digestKnown && o.digestKnown && digest == o.digest;
    }
    return false;
}

namespace {
bool FromCatalogue(const Loaded& l) { return l.origin == Origin::Own || l.origin == Origin::Entry; }
}  // namespace

bool EntryState::Mismatch() const {
    if (!FromCatalogue(model)) return false;
    return (FromCatalogue(textures) && !model.SameSource(textures)) ||
           (FromCatalogue(rebuilt) && !model.SameSource(rebuilt));
}

std::optional<EntryState::Source> EntryState::RepairSource() const {
    for (const Loaded* l : {&model, &textures}) {
        if (l->origin == Origin::Own) return Source{sId, sName, head};
        if (l->origin == Origin::Entry) return Source{l->entryId, SourceName(*l), l->entryIsHead, l->entryIsOwnModel};
    }
    return std::nullopt;
}

const EntryState* GameState::Find(bool head, const std::string& fullName) const {
    for (const EntryState& e : head ? heads : models)
        if (EqualsNoCase(e.sFullName, fullName)) return &e;
    return nullptr;
}

std::vector<const EntryState*> GameState::NotOwn() const {
    std::vector<const EntryState*> out;
    for (const auto* list : {&models, &heads})
        for (const EntryState& e : *list)
            if (!e.IsOwn()) out.push_back(&e);
    return out;
}

std::vector<const EntryState*> GameState::Drifted() const {
    std::vector<const EntryState*> out;
    for (const auto* list : {&models, &heads})
        for (const EntryState& e : *list)
            if (e.Drift()) out.push_back(&e);
    return out;
}

// ---------------------------------------------------------------- words

std::string SourceName(const Loaded& l) { return l.entryIsOwnModel ? l.entryName + " (own model)" : l.entryName; }

namespace {
std::string Whose(const Loaded& l, const EntryState& e, const std::string& kind) {
    switch (l.origin) {
        case Origin::Own:
            return e.sName + "'s own " + kind;
        case Origin::Entry:
            return SourceName(l) + "'s " + kind;
        case Origin::Other:
            return (kind == "model" ? "a model" : kind) + " of no catalogue entry";
        case Origin::Nothing:
            return "no " + kind;
    }
    return {};
}
std::string Short(const Loaded& l, const EntryState& e) {
    switch (l.origin) {
        case Origin::Own:
            return e.sName;
        case Origin::Entry:
            return SourceName(l);
        case Origin::Other:
            return "*";
        case Origin::Nothing:
            return "nothing";
    }
    return {};
}
}  // namespace

std::string DescribeState(const EntryState& e) {
    std::string text;
    if (e.model.SameSource(e.textures)) {
        switch (e.model.origin) {
            case Origin::Own:
                text = "The game loads " + e.sName + "'s own model and textures.";
                break;
            case Origin::Entry:
                text = "The game loads " + SourceName(e.model) + "'s model and textures for " + e.sName + ".";
                break;
            case Origin::Other:
                text = "The game loads a model and textures of no catalogue entry for " + e.sName + ".";
                break;
            case Origin::Nothing:
                text = "The game finds no model and no textures for " + e.sName + ".";
                break;
        }
    } else {
        text = "For " + e.sName + " the game loads " + Whose(e.model, e, "model") + " and " +
               Whose(e.textures, e, "textures") + ".";
    }
    if (e.CacheDrift()) text += " After a rebuild of txd.img: " + Whose(e.rebuilt, e, "textures") + ".";
    return text;
}

std::string StateSource(const EntryState& e) {
    if (e.IsOwn() && !e.CacheDrift()) return {};
    std::string s = Short(e.model, e);
    if (!e.model.SameSource(e.textures)) s += " (textures: " + Short(e.textures, e) + ")";
    if (e.CacheDrift()) s += " (after a rebuild of txd.img: " + Short(e.rebuilt, e) + ")";
    return s;
}

// ---------------------------------------------------------------- reading

namespace {

struct LiveRecord {
    std::int32_t offset = 0, size = 0;
    int index = 0;
};

std::int32_t I32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

// One archive as the game reads it: the first live record of each name.
class LoadedArchive {
public:
    LoadedArchive(const fs::path& dir, const fs::path& img) : img_(img) {
        const std::string bytes = ReadFileBytes(dir);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i + kRecordSize <= bytes.size(); i += kRecordSize) {
            const unsigned char* r = data + i;
            const char* field = reinterpret_cast<const char*>(r + 8);
            // The game ends a name at its first NUL.
            const std::string_view name(field, static_cast<std::size_t>(std::find(field, field + kNameSize, '\0') - field));
            const auto dot = name.find('.');
            if (dot == std::string_view::npos) continue;
            const std::string_view ext = name.substr(dot + 1);
            std::unordered_map<std::string, LiveRecord>* map = nullptr;
            if (ext == "dff" || ext == "DFF") map = &dff_;
            else if (ext == "txd" || ext == "TXD") map = &txd_;
            if (!map) continue;
            const std::int32_t size = I32(r + 4);
            if (size == 0) continue;  // not live
            map->try_emplace(FoldCase(name.substr(0, dot)), LiveRecord{I32(r), size, static_cast<int>(i / kRecordSize)});
        }
    }
    const LiveRecord* Find(bool model, const std::string& folded) const {
        const auto& map = model ? dff_ : txd_;
        auto it = map.find(folded);
        return it == map.end() ? nullptr : &it->second;
    }
    // The digest of a record's bytes (zeros past the end of the data file, as
    // the game reads them); nothing when the record is impossible.
    std::optional<std::uint64_t> DigestOf(const LiveRecord& r) {
        if (r.offset < 0 || r.size < 0 || r.offset >= kMaxSectors || r.size >= kMaxSectors) return std::nullopt;
        auto hit = digests_.find(r.index);
        if (hit != digests_.end()) return hit->second;
        if (!in_) {
            in_ = std::make_unique<std::ifstream>(img_, std::ios::binary);
            if (!*in_) throw Error("Could not open the archive " + PathText(img_) + " to read what the game loads.");
        }
        const std::size_t length = static_cast<std::size_t>(r.size) * kSectorSize;
        buffer_.assign(length, '\0');
        in_->clear();
        in_->seekg(static_cast<std::streamoff>(r.offset) * kSectorSize);
        if (*in_) in_->read(buffer_.data(), static_cast<std::streamsize>(length));
        if (in_->bad()) throw Error("Could not read the archive " + PathText(img_) + ".");
        const std::uint64_t d = Digest(buffer_.data(), buffer_.size());
        digests_.emplace(r.index, d);
        return d;
    }

private:
    fs::path img_;
    std::unordered_map<std::string, LiveRecord> dff_, txd_;
    std::unique_ptr<std::ifstream> in_;
    std::string buffer_;
    std::unordered_map<int, std::uint64_t> digests_;
};

// One catalogue file.
struct CatalogueFile {
    const clsModel* entry = nullptr;
    bool head = false;
    bool ownModel = false;
    std::string path;
    std::int64_t size = 0, time = 0;
    std::int32_t sectors = 0;
};

// The entry's file of that extension, found in its folder without regard to case.
std::optional<CatalogueFile> FindCatalogueFile(const clsModel& m, bool head, const std::vector<fs::directory_entry>& listing,
                                               const std::string& ext) {
    const std::string wanted = m.sId + ext;
    const fs::directory_entry* hit = nullptr;
    for (const auto& e : listing) {
        const std::string name = e.path().filename().string();
        if (name == wanted) {
            hit = &e;
            break;
        }
        if (!hit && EqualsNoCase(name, wanted)) hit = &e;
    }
    if (!hit) return std::nullopt;
    std::error_code ec;
    if (!hit->is_regular_file(ec)) return std::nullopt;
    const auto size = fs::file_size(hit->path(), ec);
    if (ec || size == 0) return std::nullopt;
    const auto time = fs::last_write_time(hit->path(), ec);
    if (ec) return std::nullopt;
    CatalogueFile f;
    f.entry = &m;
    f.head = head;
    f.path = hit->path().string();
    f.size = static_cast<std::int64_t>(size);
    f.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    f.sectors = static_cast<std::int32_t>((f.size + kSectorSize - 1) / kSectorSize);
    return f;
}

}  // namespace

GameState ReadGameState(const std::optional<GameFolder>& game, const ModelCollection& models,
                        const ModelCollection& heads, CatalogueDigests* digests, const ModelCollection* ownModels) {
    GameState state;
    if (!game) return state;
    CatalogueDigests local;
    CatalogueDigests& memo = digests ? *digests : local;

    state.txdArchive = HasTxdArchive(*game);
    std::optional<LoadedArchive> txd;
    if (state.txdArchive) {
        const ArchiveFiles files = game->Archive(GameArchive::Textures);
        txd.emplace(files.dir, files.img);
    }
    const ArchiveFiles gta3Files = game->Archive(GameArchive::Models);
    LoadedArchive gta3(gta3Files.dir, gta3Files.img);

    // Every catalogue file by extension and length in sectors: only a record
    // of the same length can hold its bytes.
    struct Files {
        std::optional<CatalogueFile> dff, txd;
    };
    std::vector<Files> files;  // models, then heads, in catalogue order, then own models
    std::map<std::pair<bool, std::int32_t>, std::vector<const CatalogueFile*>> bySize;  // (model?, sectors)
    const ModelCollection noOwn;
    const ModelCollection& ownList = ownModels ? *ownModels : noOwn;
    const std::size_t total = models.Count() + heads.Count() + ownList.Count();
    files.reserve(total);
    for (const auto* list : {&models, &heads, &ownList}) {
        const bool head = list == &heads;
        for (const auto& item : *list) {
            const clsModel& m = item.value;
            std::vector<fs::directory_entry> listing;
            std::error_code ec;
            fs::path folder = m.sPath;
            if (!fs::is_directory(folder, ec)) folder = ResolveCase(folder);
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) listing.push_back(*it);
            files.push_back({FindCatalogueFile(m, head, listing, ".dff"), FindCatalogueFile(m, head, listing, ".txd")});
            if (list == &ownList) {
                if (files.back().dff) files.back().dff->ownModel = true;
                if (files.back().txd) files.back().txd->ownModel = true;
            }
        }
    }
    for (const Files& f : files) {
        if (f.dff) bySize[{true, f.dff->sectors}].push_back(&*f.dff);
        if (f.txd) bySize[{false, f.txd->sectors}].push_back(&*f.txd);
    }
    auto fileDigest = [&](const CatalogueFile& f) { return memo.Of(f.path, f.size, f.time); };

    auto identify = [&](LoadedArchive& archive, bool inTxd, bool model, const clsModel& m,
                        const std::optional<CatalogueFile>& own) {
        Loaded l;
        const LiveRecord* r = archive.Find(model, FoldCase(m.sId));
        if (!r) return l;
        l.origin = Origin::Other;
        l.inTxdArchive = inTxd;
        l.record = r->index;
        l.sectors = r->size;
        auto candidates = bySize.find({model, r->size});
        if (candidates == bySize.end()) return l;  // no catalogue file is that long: no need to read it
        const auto digest = archive.DigestOf(*r);
        if (!digest) return l;
        l.digest = *digest;
        l.digestKnown = true;
        if (own && own->sectors == r->size && fileDigest(*own) == digest) {
            l.origin = Origin::Own;
            return l;
        }
        for (const CatalogueFile* c : candidates->second) {
            if (own && c == &*own) continue;
            if (fileDigest(*c) != digest) continue;
            l.origin = Origin::Entry;
            l.entryId = c->entry->sId;
            l.entryName = c->entry->sName;
            l.entryFullName = c->entry->sFullName;
            l.entryIsHead = c->head;
            l.entryIsOwnModel = c->ownModel;
            return l;
        }
        return l;
    };

    std::size_t k = 0;
    for (const auto* list : {&models, &heads}) {
        const bool head = list == &heads;
        auto& out = head ? state.heads : state.models;
        out.reserve(list->Count());
        for (const auto& item : *list) {
            const clsModel& m = item.value;
            const Files& f = files[k++];
            EntryState e;
            e.sId = m.sId;
            e.sName = m.sName;
            e.sFullName = m.sFullName;
            e.head = head;
            // The game reads txd.dir first, for models as for texture dictionaries.
            if (txd) e.model = identify(*txd, true, true, m, f.dff);
            if (e.model.origin == Origin::Nothing) e.model = identify(gta3, false, true, m, f.dff);
            e.rebuilt = identify(gta3, false, false, m, f.txd);
            if (txd) e.textures = identify(*txd, true, false, m, f.txd);
            if (e.textures.origin == Origin::Nothing) e.textures = e.rebuilt;
            // Two files of no catalogue entry: the same bytes or not.
            if (e.textures.origin == Origin::Other && e.rebuilt.origin == Origin::Other &&
                e.textures.sectors == e.rebuilt.sectors && !(e.textures.record == e.rebuilt.record &&
                                                              e.textures.inTxdArchive == e.rebuilt.inTxdArchive)) {
                const LiveRecord* a = txd->Find(false, FoldCase(m.sId));
                const LiveRecord* b = gta3.Find(false, FoldCase(m.sId));
                if (a && b) {
                    if (auto d = txd->DigestOf(*a)) e.textures.digest = *d, e.textures.digestKnown = true;
                    if (auto d = gta3.DigestOf(*b)) e.rebuilt.digest = *d, e.rebuilt.digestKnown = true;
                }
            }
            out.push_back(std::move(e));
        }
    }
    state.read = true;
    return state;
}

}  // namespace kerb

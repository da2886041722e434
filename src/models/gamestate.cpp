#include "models/gamestate.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/gamefolder.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/workers.h"
#include "models/cataloguefiles.h"
#include "models/loadedarchive.h"
#include "models/texturematch.h"

namespace fs = std::filesystem;

namespace kerb {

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
            if (texturesKey != 0 && texturesKey == o.texturesKey) return true;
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

// ---------------------------------------------------------------- reading

namespace {

// The catalogue's side of a read: the names looked up in the archives, and
// every source's files once found.
struct CatalogueSide {
    struct Source {
        const clsModel* m;
        bool head, own;
    };
    struct Files {
        std::optional<CatalogueFile> dff, txd;
    };
    CatalogueNames names;    // the entries' ids, folded
    std::vector<int> nameOf; // models, then heads, in catalogue order
    std::vector<Source> sources;  // models, heads, then own models
    std::vector<Files> files;     // by source, filled by Find

    CatalogueSide(const ModelCollection& models, const ModelCollection& heads, const ModelCollection& own) {
        nameOf.reserve(models.Count() + heads.Count());
        for (const auto* list : {&models, &heads})
            for (const auto& item : *list) nameOf.push_back(names.Add(item.value.sId));
        sources.reserve(models.Count() + heads.Count() + own.Count());
        for (const auto* list : {&models, &heads, &own})
            for (const auto& item : *list) sources.push_back({&item.value, list == &heads, list == &own});
        files.resize(sources.size());
    }
    // Finds source i's files (a few calls to the file system each).
    void Find(std::size_t i, const CatalogueDigests& memo, FolderListings& listings) {
        const Source& src = sources[i];
        // Installation::EntryFiles, joined as text: a path joined to a path
        // copies every component of both.
        std::string folder = src.m->sPath.string();
        if (!folder.empty() && folder.back() != '/' && folder.back() != fs::path::preferred_separator)
            folder += Sep();
        Files& f = files[i];
        f = {FindCatalogueFile(*src.m, folder + src.m->sId + ".dff", src.head, listings, memo),
             FindCatalogueFile(*src.m, folder + src.m->sId + ".txd", src.head, listings, memo)};
        for (std::optional<CatalogueFile>* c : {&f.dff, &f.txd}) {
            if (!*c) continue;
            (*c)->ownModel = src.own;
            (*c)->kept = memo.Kept((*c)->path, (*c)->size, (*c)->time);
        }
    }
};

// Both archives as the game reads them; the txd archive only where the game has it.
struct GameArchives {
    std::optional<LoadedArchive> txd;
    std::optional<LoadedArchive> gta3;
    // txd first (none where there is no txd archive): the game reads it
    // first, for models as for texture dictionaries.
    std::array<LoadedArchive*, 2> InOrder() { return {txd ? &*txd : nullptr, &*gta3}; }
};

// The live records of the catalogue's names that can be read ahead, on
// several threads: in a stock game each has its own file's length, so the
// reading of the state asks for every one.
struct RecordRead {
    const platform::RangeSource* in;
    const LoadedArchive* archive;
    const LiveRecord* record;
};
std::vector<RecordRead> RecordsToRead(GameArchives& archives, const CatalogueNames& names) {
    std::vector<RecordRead> records;
    records.reserve(2 * 2 * names.size());
    for (LoadedArchive* a : archives.InOrder()) {
        if (!a) continue;
        const platform::RangeSource* in = a->Shared();
        if (!in) continue;
        for (std::size_t name = 0; name < names.size(); ++name)
            for (bool model : {true, false})
                if (const LiveRecord* r = a->Find(model, static_cast<int>(name)); r && LoadedArchive::Possible(*r))
                    records.push_back({in, a, r});
    }
    return records;
}

// Tells whose bytes the game's records hold.
class Identifier {
public:
    Identifier(const std::vector<CatalogueSide::Files>& files, CatalogueDigests& memo)
        : memo_(memo), textures_(TextureMatchesFile(memo.File())) {
        bySize_.reserve(2 * files.size());
        for (const CatalogueSide::Files& f : files) {
            if (f.dff) bySize_.push_back({true, f.dff->sectors, &*f.dff});
            if (f.txd) bySize_.push_back({false, f.txd->sectors, &*f.txd});
            if (f.txd) dictionaryFiles_.push_back(&*f.txd);
        }
        std::stable_sort(bySize_.begin(), bySize_.end());
    }

    // What the game loads from `archive` for the name of that number; `own`:
    // the entry's own file of that kind.
    Loaded Identify(LoadedArchive& archive, bool inTxd, bool model, int name, const std::optional<CatalogueFile>& own) {
        Loaded l;
        const LiveRecord* r = archive.Find(model, name);
        if (!r) return l;
        l.origin = Origin::Other;
        l.inTxdArchive = inTxd;
        l.record = r->index;
        l.sectors = r->size;
        const Candidates candidates = OfLength(model, r->size);
        // No catalogue model is that long: no need to read it. A dictionary
        // may still hold one's textures in other bytes.
        if (model && candidates.first == candidates.second) return l;
        const auto digest = archive.DigestOf(*r);
        if (!digest) return l;
        l.digest = *digest;
        l.digestKnown = true;
        const CatalogueFile* ownFile = own ? &*own : nullptr;
        const CatalogueFile* c = model ? WhoseModel(*digest, ownFile, candidates)
                                       : WhoseDictionary(archive, *r, *digest, ownFile, candidates);
        if (!c) return l;
        if (c == ownFile) {
            l.origin = Origin::Own;
            return l;
        }
        l.origin = Origin::Entry;
        l.entryId = c->entry->sId;
        l.entryName = c->entry->sName;
        l.entryFullName = c->entry->sFullName;
        l.entryIsHead = c->head;
        l.entryIsOwnModel = c->ownModel;
        return l;
    }

    // Reads ahead, on a few threads, the entries' own files whose digests are
    // not kept yet where a record of the game has their length.
    void DigestOwnFiles(const CatalogueSide& side, GameArchives& archives);

    // Two dictionaries of no catalogue entry (`ra` of `a` and `rb` of `b`, of
    // those digests) hold the same textures.
    bool SameTextures(LoadedArchive& a, const LiveRecord& ra, std::uint64_t da, LoadedArchive& b, const LiveRecord& rb,
                      std::uint64_t db) {
        const auto readA = [&] { return a.BytesOf(ra, kMaxDictionaryBytes); };
        const auto readB = [&] { return b.BytesOf(rb, kMaxDictionaryBytes); };
        return textures_.Same(da, readA, db, readB);
    }
    // Ends the read: keeps what was learnt of textures.
    void Save() { textures_.Save(); }

private:
    struct BySize {
        bool model;
        std::int32_t sectors;
        const CatalogueFile* file;
        bool operator<(const BySize& o) const { return model != o.model ? model < o.model : sectors < o.sectors; }
    };
    using Candidates = std::pair<std::vector<BySize>::const_iterator, std::vector<BySize>::const_iterator>;
    // Every catalogue file of that kind and length in sectors, in catalogue
    // order: only a record of the same length can hold its bytes.
    Candidates OfLength(bool model, std::int32_t sectors) const {
        return std::equal_range(bySize_.begin(), bySize_.end(), BySize{model, sectors, nullptr});
    }
    // The digest kept from an earlier read answers without a look at the memo.
    std::optional<std::uint64_t> FileDigestOf(const CatalogueFile& f) {
        return f.kept ? f.kept : memo_.Of(f.path, f.size, f.time);
    }
    // The catalogue file whose bytes the record holds: the entry's own first,
    // then the others of its length in catalogue order.
    const CatalogueFile* ByBytes(std::uint64_t digest, const CatalogueFile* own, const Candidates& candidates) {
        if (own && own->sectors == candidates.first->sectors && FileDigestOf(*own) == digest) return own;
        for (auto it = candidates.first; it != candidates.second; ++it)
            if (it->file != own && FileDigestOf(*it->file) == digest) return it->file;
        return nullptr;
    }
    // Whose model a model record of the game holds: the one whose bytes it is.
    const CatalogueFile* WhoseModel(std::uint64_t digest, const CatalogueFile* own, const Candidates& candidates) {
        return ByBytes(digest, own, candidates);
    }
    // Whose textures a texture dictionary of the game holds (`record` of
    // `archive`, its bytes' digest `digest`): the one point that decides it.
    // The bytes first; then, as the game writes txd.img anew (other bytes, the
    // same textures), what it holds: the entry's own first, then the others
    // in catalogue order.
    const CatalogueFile* WhoseDictionary(LoadedArchive& archive, const LiveRecord& record, std::uint64_t digest,
                                         const CatalogueFile* own, const Candidates& candidates) {
        if (candidates.first != candidates.second)
            if (const CatalogueFile* c = ByBytes(digest, own, candidates)) return c;
        if (!listed_) {  // the catalogue's dictionaries with their digests, once
            listed_ = true;
            for (const CatalogueFile* f : dictionaryFiles_)
                if (const auto d = FileDigestOf(*f)) {
                    dictionaries_.push_back({f->path, *d});
                    listedFiles_.push_back(f);
                }
        }
        std::size_t first = std::string::npos;
        for (std::size_t i = 0; i < listedFiles_.size(); ++i)
            if (listedFiles_[i] == own) first = i;
        const auto read = [&] { return archive.BytesOf(record, kMaxDictionaryBytes); };
        const auto hit = textures_.Find(digest, read, dictionaries_, first);
        return hit ? listedFiles_[*hit] : nullptr;
    }

    CatalogueDigests& memo_;
    std::vector<BySize> bySize_;
    TextureMatches textures_;
    std::vector<const CatalogueFile*> dictionaryFiles_;  // in catalogue order
    bool listed_ = false;
    std::vector<TextureMatches::Candidate> dictionaries_;  // those of a known digest, in catalogue order
    std::vector<const CatalogueFile*> listedFiles_;        // their files
};

void Identifier::DigestOwnFiles(const CatalogueSide& side, GameArchives& archives) {
    struct FileJob {
        const CatalogueFile* file;
        std::optional<std::uint64_t> digest;
    };
    std::vector<FileJob> owns;
    for (std::size_t e = 0; e < side.nameOf.size(); ++e) {
        for (bool model : {true, false}) {
            const std::optional<CatalogueFile>& own = model ? side.files[e].dff : side.files[e].txd;
            if (!own || own->kept) continue;
            bool wanted = false;
            for (LoadedArchive* a : archives.InOrder())
                if (const LiveRecord* r = a ? a->Find(model, side.nameOf[e]) : nullptr; r && r->size == own->sectors)
                    wanted = true;
            if (wanted) owns.push_back({&*own, {}});
        }
    }
    workers::ParallelFor(owns.size(), 16, [&](std::size_t i) { owns[i].digest = FileDigest(owns[i].file->path); });
    for (const FileJob& f : owns)
        if (f.digest) memo_.Remember(f.file->path, f.file->size, f.file->time, *f.digest);
}

// What the game loads for one entry; with `rebuildReason`, after the rebuild
// of txd.img at its next start.
EntryState ReadEntry(Identifier& id, GameArchives& a, const clsModel& m, bool head, int name,
                     const CatalogueSide::Files& f, const std::string& rebuildReason) {
    EntryState e;
    e.sId = m.sId;
    e.sName = m.sName;
    e.sFullName = m.sFullName;
    e.head = head;
    // The game reads txd.dir first, for models as for texture dictionaries;
    // with a rebuild ahead, gta3 alone.
    LoadedArchive* cache = a.txd && rebuildReason.empty() ? &*a.txd : nullptr;
    if (cache) e.model = id.Identify(*cache, true, true, name, f.dff);
    if (e.model.origin == Origin::Nothing) e.model = id.Identify(*a.gta3, false, true, name, f.dff);
    e.rebuilt = id.Identify(*a.gta3, false, false, name, f.txd);
    if (cache) e.textures = id.Identify(*cache, true, false, name, f.txd);
    if (e.textures.origin == Origin::Nothing) e.textures = e.rebuilt;
    if (a.txd && !cache) {
        Loaded now = id.Identify(*a.txd, true, false, name, f.txd);
        if (now.origin != Origin::Nothing && !now.SameSource(e.rebuilt)) {
            e.beforeRebuild = std::move(now);
            e.rebuildReason = rebuildReason;
        }
    }
    // Two files of no catalogue entry: the same bytes or not.
    if (e.textures.origin == Origin::Other && e.rebuilt.origin == Origin::Other &&
        e.textures.sectors == e.rebuilt.sectors &&
        !(e.textures.record == e.rebuilt.record && e.textures.inTxdArchive == e.rebuilt.inTxdArchive)) {
        const LiveRecord* t = a.txd->Find(false, name);
        const LiveRecord* g = a.gta3->Find(false, name);
        if (t && g) {
            if (auto d = a.txd->DigestOf(*t)) e.textures.digest = *d, e.textures.digestKnown = true;
            if (auto d = a.gta3->DigestOf(*g)) e.rebuilt.digest = *d, e.rebuilt.digestKnown = true;
        }
    }
    // Or the same textures in other bytes, as the game's rebuild writes them.
    if (e.textures.origin == Origin::Other && e.rebuilt.origin == Origin::Other && e.textures.inTxdArchive &&
        e.textures.digestKnown && e.rebuilt.digestKnown && !e.textures.SameSource(e.rebuilt) &&
        id.SameTextures(*a.txd, *a.txd->Find(false, name), e.textures.digest, *a.gta3, *a.gta3->Find(false, name),
                        e.rebuilt.digest))
        e.textures.texturesKey = e.rebuilt.texturesKey = e.rebuilt.digest | 1;
    return e;
}

}  // namespace

GameState ReadGameState(const std::optional<GameFolder>& game, const ModelCollection& models,
                        const ModelCollection& heads, CatalogueDigests* digests, const ModelCollection* ownModels,
                        const Installation* install) {
    GameState state;
    if (!game) return state;
    // One read of the folders: each is listed once, every file of the catalogue
    // and of the game found in the listing of its folder.
    const std::shared_ptr<FolderListings> ownListings = install ? nullptr : std::make_shared<FolderListings>();
    FolderListings& listings = install ? install->Listings() : *ownListings;
    const FolderListings::Reading catalogueRead = install ? install->Reading() : FolderListings::Reading(ownListings);
    const FolderListings::Reading gameRead = game->Reading();
    CatalogueDigests local;
    CatalogueDigests& memo = digests ? *digests : local;
    const ModelCollection noOwn;
    CatalogueSide side(models, heads, ownModels ? *ownModels : noOwn);

    // The catalogue's side (the kept digests, then each entry's files) is
    // found by the team's helpers while this thread reads the directories;
    // then all read the game's records. A thread costs tens of microseconds
    // to start, a tenth of a whole read: the team's are started once for both.
    workers::Team team(workers::ThreadsFor(side.sources.size(), 16));
    team.Add(side.sources.size(), [&](std::size_t i) { side.Find(i, memo, listings); }, [&] { memo.Open(); });

    GameArchives archives;
    // HasTxdArchive, from the path resolved for the archive anyway.
    const ArchiveFiles txdFiles = game->Archive(GameArchive::Textures);
    state.txdArchive = game->Find(GameFile::TexturesImg).ordinary;
    if (state.txdArchive) archives.txd.emplace(txdFiles.dir, txdFiles.img, side.names);
    const ArchiveFiles gta3Files = game->Archive(GameArchive::Models);
    archives.gta3.emplace(gta3Files.dir, gta3Files.img, side.names);

    // What fails here is read again below, where its failure is told.
    const std::vector<RecordRead> records = RecordsToRead(archives, side.names);
    team.Add(records.size(), [&](std::size_t i) {
        thread_local std::unique_ptr<char[]> buffer;
        const RecordRead& job = records[i];
        try {
            if (!buffer) buffer = std::make_unique<char[]>(kDigestChunk);
            LoadedArchive::Remember(*job.record, job.archive->Read(*job.in, buffer.get(), *job.record));
        } catch (const std::exception&) {
        }
    });
    team.Finish();
    // The game builds txd.img anew at its start when it or the card's record of
    // its abilities is missing (re3: CStreaming::Init, CheckVideoCardCaps).
    if (!state.txdArchive) state.rebuildReason = "models\\txd.img is missing";
    else if (!game->Find("data\\CAPS.DAT").ordinary) state.rebuildReason = "data\\CAPS.DAT is missing";

    Identifier id(side.files, memo);
    id.DigestOwnFiles(side, archives);
    std::size_t k = 0;
    for (const auto* list : {&models, &heads}) {
        auto& out = list == &heads ? state.heads : state.models;
        out.reserve(list->Count());
        for (const auto& item : *list) {
            out.push_back(ReadEntry(id, archives, item.value, list == &heads, side.nameOf[k], side.files[k],
                                    state.rebuildReason));
            ++k;
        }
    }
    memo.Save();
    id.Save();
    state.read = true;
    return state;
}

}  // namespace kerb

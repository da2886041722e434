#pragma once
// What the game loads for each catalogue entry, by the game's own rules, and
// whose bytes those are: the entry's own catalogue files, another entry's, or
// something else.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "models/catalogue.h"
#include "models/cataloguedigests.h"
#include "models/digest.h"

namespace kerb {

// Whose bytes the game loads under a name.
enum class Origin {
    Own,      // the entry's own catalogue file
    Entry,    // another catalogue entry's file (named in Loaded)
    Other,    // something else: changed by another tool, or damaged
    Nothing,  // no live record of the name
};

// One name as the game loads it.
struct Loaded {
    Origin origin = Origin::Nothing;
    // Origin::Entry: the catalogue entry whose file it is.
    std::string entryId, entryName, entryFullName;
    bool entryIsHead = false;
    bool entryIsOwnModel = false;  // the entry is one of the user's own models
    bool inTxdArchive = false;  // taken from models\txd (else models\gta3)
    int record = -1;            // its record in that archive's directory
    std::int32_t sectors = 0;
    std::uint64_t digest = 0;   // of its bytes, when they were read
    bool digestKnown = false;
    // Not 0: a dictionary of no catalogue entry found to hold the same textures
    // as the other one of that key (the game's copy of it in txd.img).
    std::uint64_t texturesKey = 0;

    // The same source: both the entry's own files, both the same entry's, or
    // the same bytes of something else.
    bool SameSource(const Loaded& o) const;
};

struct EntryState {
    std::string sId, sName, sFullName;
    bool head = false;
    Loaded model;     // the .dff the game loads
    Loaded textures;  // the .txd the game loads now (the txd archive first)
    // The .txd of gta3, which the game copies when it rebuilds its txd archive.
    // The same as `textures` when there is no txd archive.
    Loaded rebuilt;
    // When the game rebuilds txd.img at its next start (see GameState), what
    // txd.img holds until then where that differs, and why it is rebuilt.
    std::optional<Loaded> beforeRebuild;
    std::string rebuildReason;

    bool IsOwn() const { return model.origin == Origin::Own && textures.origin == Origin::Own; }
    // The txd archive and gta3 give the entry different texture dictionaries:
    // a rebuild of the cache would change what the game shows.
    bool CacheDrift() const { return !textures.SameSource(rebuilt); }
    // The model and the textures (now or after a rebuild) come from different
    // catalogue entries: a switch the game has half undone.
    bool Mismatch() const;
    bool Drift() const { return CacheDrift() || Mismatch(); }
    // The catalogue entry whose texture dictionary a repair puts into both
    // archives: the model's source (which a rebuild never changes), else what
    // the game shows now. Nothing when neither is a catalogue file.
    struct Source {
        std::string id, name;
        bool head = false;
        bool ownModel = false;  // one of the user's own models
    };
    std::optional<Source> RepairSource() const;
};

struct GameState {
    bool read = false;        // false while no game folder is set
    bool txdArchive = false;  // the game has its texture cache (models\txd.img)
    // Not empty when the game rebuilds txd.img at its next start, and why
    // ("data\CAPS.DAT is missing"): the textures are then told as gta3 holds them.
    std::string rebuildReason;
    std::vector<EntryState> models, heads;  // in catalogue order

    const EntryState* Find(bool head, const std::string& fullName) const;
    std::vector<const EntryState*> NotOwn() const;
    std::vector<const EntryState*> Drifted() const;
};

// Reads both directories and, where sizes match a catalogue file, the bytes;
// a texture dictionary of other bytes is told by its textures (TextureMatches).
// `ownModels` (the user's library of own models, see ownmodel.h) are sources
// as catalogue entries are, named with " (own model)".
// The catalogue's files are found through the listings of `install` (those of
// the catalogue's load, where one read holds both), else through listings of
// this read's own.
// Throws kerb::Error when gta3's directory or data file cannot be read.
GameState ReadGameState(const std::optional<GameFolder>& game, const ModelCollection& models,
                        const ModelCollection& heads, CatalogueDigests* digests = nullptr,
                        const ModelCollection* ownModels = nullptr, const Installation* install = nullptr);

// The name of the entry a Loaded of Origin::Entry comes from: "Army", or
// "My Cop (own model)" for an own model.
std::string SourceName(const Loaded& l);

// In words, what the game loads for the entry (one or two sentences).
std::string DescribeState(const EntryState& e);
// Short, for a list: empty when the game loads the entry's own files, else the
// source ("Army"), "Army (textures: Cop)" when the halves differ, "*" for
// files of no catalogue entry and "nothing" when there is no live record.
std::string StateSource(const EntryState& e);

}  // namespace kerb

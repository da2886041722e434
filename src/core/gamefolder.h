#pragma once
// The game folder and the tool's installation folder as objects. Every game
// and catalogue location is named here once; nothing else builds such a path.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/catalogueentry.h"
#include "core/listings.h"

namespace kerb {

// The places in a game folder the tool reads or changes.
enum class GameFile {
    Executable,    // gta3.exe
    ModelsDir,     // models\gta3.dir
    ModelsImg,     // models\gta3.img
    TexturesDir,   // models\txd.dir
    TexturesImg,   // models\txd.img
    PedStats,      // data\pedstats.dat
    PedBehaviors,  // data\ped.dat
    PedGroups,     // data\pedgrp.dat
    PedDefaults,   // data\default.ide
    Skins,         // skins (a folder)
    SkinsAside,    // skins.old (a folder)
    PlayerPicture, // models\generic\player.bmp
    GameDataList,  // data\gta3.dat (looked for, never changed)
    Remaster,      // Gameface (the 2021 remaster's folder)
};

// The game's two IMG archive pairs.
enum class GameArchive { Models, Textures };

// An archive's two files.
struct ArchiveFiles {
    std::filesystem::path dir, img;
};

// The relative game path of a location as the game spells it ("models\\txd.img"),
// and its last component ("txd.img"), for messages.
std::string GameFileText(GameFile file);
std::string GameFileName(GameFile file);

// A game folder: one that holds gta3.exe. Locations are resolved without regard
// to letter case, as Windows does, through a listing of each folder kept while
// the object (and its copies, which share it) lives. A listing is taken again
// when it no longer matches the disk, so the tool's own creations and renames
// are seen; Refresh() forgets every listing at once.
class GameFolder {
public:
    // The game in `folder` (a folder text as the user chose it, with or without
    // a trailing separator); nothing when the folder holds no gta3.exe in any
    // letter case, or `folder` is empty.
    static std::optional<GameFolder> Open(const std::string& folder);

    // The folder as chosen, with one trailing separator: what the settings
    // store holds and what messages show.
    const std::string& Text() const { return text_; }
    // The folder on disk.
    const std::filesystem::path& Root() const { return root_; }

    // A location, resolved against what exists. A component that matches
    // nothing keeps the table's spelling, and so do the ones after it.
    std::filesystem::path Path(GameFile file) const;
    ArchiveFiles Archive(GameArchive archive) const;

    // A relative game path of the game's own form (components separated by
    // backslashes or slashes), resolved the same way; for names the table does
    // not hold (an archive named on a command line, tests).
    std::filesystem::path Resolve(std::string_view relative) const;

    // A location and whether an ordinary file is there (a link to one counts).
    FolderListings::File Find(GameFile file) const;
    FolderListings::File Find(std::string_view relative) const;

    void Refresh() const;

    // A read of the game folder (FolderListings::Reading): while it lasts,
    // each folder is listed once and look-ups are answered from that listing.
    FolderListings::Reading Reading() const { return FolderListings::Reading(listings_); }

    // A location in a folder that need not be a game folder (yet): for telling
    // what a folder lacks.
    static std::filesystem::path PathIn(const std::filesystem::path& folder, GameFile file);

private:
    GameFolder(std::string text, std::filesystem::path root);

    std::string text_;
    std::filesystem::path root_;
    std::shared_ptr<FolderListings> listings_;
};

// The places in the tool's own installation folder.
enum class ToolFile {
    FallbackPicture,  // data\preview.bmp
    ThreatAvoidList,  // data\threatavoid.kwf
    WalkStyleList,    // data\WalkStyles.kwf
};

// A catalogue entry's two files, as the entry names them: its folder joined
// with <id>.dff and <id>.txd.
struct EntryFilePaths {
    std::filesystem::path dff, txd;
};

// The file `named` (a file of an entry's folder, which the catalogue spells as
// on disk), resolved without regard to case: one look at the file, or one
// listing of its folder, shared through `listings` by the entry's files. Only
// what is not found so is looked up from the root.
FolderListings::File FindEntryFile(FolderListings& listings, const std::filesystem::path& named);

// The tool's installation folder: the one holding data\ with the catalogue.
// Its locations are resolved the way the game folder's are, through listings
// kept while the object (and its copies, which share them) lives; the folder
// itself is taken as it is spelled when it exists so.
class Installation {
public:
    // The folders of the installation, as the tool spells them.
    static constexpr std::string_view kDataName = "data";
    static constexpr std::string_view kModelsName = "models";  // in data
    static constexpr std::string_view kHeadsName = "heads";    // in data

    explicit Installation(std::filesystem::path folder = {});

    const std::filesystem::path& Folder() const { return folder_; }
    // The folder values of the catalogue: data with a trailing separator, models
    // and heads without one, in the platform's spelling.
    std::string DataText() const;
    std::string ModelsText() const;
    std::string HeadsText() const;

    // Resolved without regard to case.
    std::filesystem::path DataFolder() const;
    std::filesystem::path ModelsFolder() const;
    std::filesystem::path HeadsFolder() const;
    std::filesystem::path Path(ToolFile file) const;
    // A file in a catalogue entry's folder (models\<id>\model.des), the folder
    // spelled as on disk (as the catalogue lists it), and whether it is there.
    FolderListings::File EntryFile(const std::filesystem::path& entryFolder, std::string_view name) const;
    // The model file and texture dictionary of a catalogue entry (or an own
    // model, whose folder is in the library), as the entry names them; every
    // reader and writer of an entry's files starts from these.
    static EntryFilePaths EntryFiles(const clsModel& entry);
    // The picture in a catalogue entry's folder (models\<id>\preview.bmp).
    std::filesystem::path EntryPicture(const std::filesystem::path& entryFolder) const;
    // The relative name of a tool file ("threatavoid.kwf"), for messages.
    static std::string FileName(ToolFile file);

    // A read of the installation's folders (FolderListings::Reading): while it
    // lasts, each folder, an entry's among them, is listed once and look-ups
    // are answered from that listing.
    FolderListings::Reading Reading() const { return FolderListings::Reading(listings_); }
    // The listings themselves, for the readers of the entries' files.
    FolderListings& Listings() const { return *listings_; }

    // The first-run marker: army's texture dictionary in the models catalogue.
    // Until it is there the catalogue's model files count as not extracted.
    std::filesystem::path FirstRunMarker() const;
    bool ExtractionNeeded() const;

private:
    std::filesystem::path Resolve(std::initializer_list<std::string_view> parts) const;

    std::filesystem::path folder_;
    std::shared_ptr<FolderListings> listings_;
};

}  // namespace kerb

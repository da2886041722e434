#include "models/switch.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/archive.h"
#include "archive/fileop.h"
#include "core/faults.h"
#include "core/gamelock.h"
#include "core/listings.h"
#include "core/platform.h"
#include "core/paths.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

std::string WithoutFinalStop(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string LinkText(const fs::path& link) {
    std::error_code ec;
    const fs::path to = fs::read_symlink(link, ec);
    return ec ? std::string() : " (to " + PathText(to) + ")";
}

// What the player-skin step will do, found before anything is changed, so a
// step bound to fail stops the switch while the game is still as it was.
// Skins would override whatever model the player gets, so they go aside.
struct SkinPlan {
    enum class Skins { Leave, MoveFiles, MoveLink } skins = Skins::Leave;
    fs::path skinsFolder, oldFolder, bmp;
    bool renameBmp = false;
};

SkinPlan PlanPlayerSkins(const GameFolder& game) {
    SkinPlan p;
    std::error_code ec;
    p.skinsFolder = game.Path(GameFile::Skins);
    p.oldFolder = game.Path(GameFile::SkinsAside);
    const fs::path gameFolder = p.skinsFolder.parent_path();
    const bool skinsIsLink = fs::is_symlink(fs::symlink_status(p.skinsFolder, ec));
    const bool oldIsLink = fs::is_symlink(fs::symlink_status(p.oldFolder, ec));
    if (FolderExists(p.skinsFolder)) {
        if (skinsIsLink) {
            // A linked skins folder is moved aside as the link it is: emptying
            // it would move the files of whatever it leads to.
            if (fs::exists(fs::symlink_status(p.oldFolder, ec)))
                throw Error("The skins folder " + PathText(p.skinsFolder) + " is a link" + LinkText(p.skinsFolder) +
                            ", and " + PathText(p.oldFolder) +
                            " is already there. Kerbwright does not empty a linked folder: move the link away, "
                            "then switch again.");
            p.skins = SkinPlan::Skins::MoveLink;
        } else {
            if (oldIsLink)
                throw Error("The folder " + PathText(p.oldFolder) + " is a link" + LinkText(p.oldFolder) +
                            ". Kerbwright does not move the skins into a linked folder: move the link away, then "
                            "switch again.");
            if (fs::exists(fs::symlink_status(p.oldFolder, ec)) && !FolderExists(p.oldFolder))
                throw Error("Could not move the skins into " + PathText(p.oldFolder) + ": it is not a folder.");
            if (!platform::CanChangeFolder(p.skinsFolder))
                throw Error("Could not move the skins out of " + PathText(p.skinsFolder) +
                            ": the folder cannot be changed (is it read-only?).");
            if (FolderExists(p.oldFolder) && !platform::CanChangeFolder(p.oldFolder))
                throw Error("Could not move the skins into " + PathText(p.oldFolder) +
                            ": the folder cannot be changed (is it read-only?).");
            p.skins = SkinPlan::Skins::MoveFiles;
        }
        if (!platform::CanChangeFolder(gameFolder) && (p.skins == SkinPlan::Skins::MoveLink || !FolderExists(p.oldFolder)))
            throw Error("Could not move the skins folder " + PathText(p.skinsFolder) + " aside: the game folder " +
                        PathText(gameFolder) + " cannot be changed (is it read-only?).");
    }
    p.bmp = game.Path(GameFile::PlayerPicture);
    p.renameBmp = FileExists(p.bmp);
    if (p.renameBmp && !platform::CanChangeFolder(p.bmp.parent_path()))
        throw Error("Could not rename " + PathText(p.bmp) + ": its folder cannot be changed (is it read-only?).");
    return p;
}

void SetPlayerSkinsAside(const GameFolder& game, const SkinPlan& p) {
    std::error_code ec;
    if (p.skins == SkinPlan::Skins::MoveLink) {
        faults::Check("move.link", p.skinsFolder);
        fs::rename(p.skinsFolder, p.oldFolder, ec);
        if (ec)
            throw Error("Could not move the link " + PathText(p.skinsFolder) + " to " + PathText(p.oldFolder) + ": " +
                        platform::Reason(ec));
        (void)platform::SyncFolder(p.skinsFolder.parent_path());
        game.Refresh();
    } else if (p.skins == SkinPlan::Skins::MoveFiles) {
        try {
            // Also when skins.old already exists: its files are kept, newcomers take numbered names.
            MoveFolderFiles(p.skinsFolder, p.oldFolder);
        } catch (const FolderNotRemovedError&) {
            // Every file is out; what is left (a subfolder) is nothing the game loads.
        }
        game.Refresh();
    }
    if (p.renameBmp) {
        const fs::path& bmp = p.bmp;
        const fs::path folder = bmp.parent_path();
        const fs::path aside = folder / FreeName(folder, GameFileName(GameFile::PlayerPicture) + ".old");
        faults::Check("player.rename", bmp);
        fs::rename(bmp, aside, ec);
        game.Refresh();
        if (ec) throw Error("Could not rename " + PathText(bmp) + " to " + PathText(aside) + ": " + ec.message());
        if (auto e = platform::SyncFolder(folder))
            throw Error("Could not flush the rename of " + PathText(bmp) + " to the disk: " + platform::Reason(e));
    }
}

// Renames every record of the archive that carries `live` to its ".old" name:
// by the name as written, and what the game reads as that name although the
// record's name goes on after a NUL (it would still be loaded first).
void SetAside(modArchive& archive, const std::string& live) {
    archive.RenameEntry(live, live + ".old");
    archive.RenameGameVisible(live, live + ".old");
}

}  // namespace

bool HasTxdArchive(const GameFolder& game) {
    return FileExists(game.Path(GameFile::TexturesImg));
}

std::string SwitchResult::Describe() const {
    auto why = [this](HalfResult h) {
        return h == HalfResult::SkippedMissingFile ? std::string("its catalogue file is missing")
                                                   : WithoutFinalStop(failure.empty() ? "it failed" : failure);
    };
    const std::string cacheOnly =
        "the texture dictionary was switched in txd.img only, so the game would lose it when it rebuilds txd.img";
    if (Complete()) {
        if (dff == HalfResult::NotAsked) return "The texture dictionary was switched.";
        if (txd == HalfResult::NotAsked) return "The model was switched.";
        return "The texture dictionary and the model were switched.";
    }
    if (dff == HalfResult::NotAsked) {
        if (txd == HalfResult::Partly) return "T" + cacheOnly.substr(1) + ": " + why(HalfResult::Failed) + ".";
        return "The texture dictionary was not switched: " + why(txd) + ".";
    }
    if (txd == HalfResult::NotAsked) return "The model was not switched: " + why(dff) + ".";
    if (txd == HalfResult::Partly) {
        if (dff == HalfResult::Switched)
            return "The model was switched, but " + cacheOnly + ": " + why(HalfResult::Failed) + ".";
        return "T" + cacheOnly.substr(1) + ", and the model was not switched: " + why(dff) + ".";
    }
    if (txd == HalfResult::Switched) return "The texture dictionary was switched; the model was not: " + why(dff) + ".";
    if (dff == HalfResult::Switched) return "The model was switched; the texture dictionary was not: " + why(txd) + ".";
    if (txd == HalfResult::SkippedMissingFile && dff == HalfResult::SkippedMissingFile)
        return "Nothing was switched: the catalogue files of the texture dictionary and of the model are missing.";
    if (txd == HalfResult::SkippedMissingFile)
        return "Nothing was switched: the texture dictionary's catalogue file is missing, and the model was not "
               "switched: " + why(dff) + ".";
    if (dff == HalfResult::SkippedMissingFile)
        return "Nothing was switched: the model's catalogue file is missing, and the texture dictionary was not "
               "switched: " + why(txd) + ".";
    return "Nothing was switched: " + why(HalfResult::Failed) + ".";
}

namespace {
// The new entry goes in before the old ones are renamed, so the game finds a
// live entry for the name at every moment. The directory was read before the
// append, so the new record is not renamed with them.
void AppendAndSetAside(modArchive& archive, const fs::path& file, const std::string& live) {
    archive.AppendFound(file, live);
    SetAside(archive, live);
}

// A file of a catalogue entry's folder, which the catalogue spells as on disk:
// one look at the file, or one listing of the folder for both of its files.
// Only what is not found so is looked up from the root.
// A restore's half the game already loads from the entry's own bytes, in
// every archive it lives in: nothing of it is written. The bytes are compared,
// not digests kept from an earlier read.
bool AlreadyOwn(modArchive* txd, modArchive& gta3, const std::string& live, const fs::path& file, bool textures) {
    auto holds = [&](modArchive& a) {
        const std::optional<std::size_t> r = a.LoadedRecord(live);
        return r && a.RecordHolds(*r, file);
    };
    if (textures) return (!txd || holds(*txd)) && holds(gta3);
    // A model record in the txd archive would be loaded first: it goes aside.
    return (!txd || !txd->LoadedRecord(live)) && holds(gta3);
}

FolderListings::File CatalogueFileOf(FolderListings& listings, const clsModel& entry, const std::string& ext) {
    FolderListings::File f = listings.FileIn(entry.sPath, entry.sId + ext);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(f.path, ec))) {
        f.path = ResolveCase(entry.sPath + entry.sId + ext);
        f.ordinary = IsOrdinaryFile(f.path);
    }
    return f;
}
}  // namespace

SwitchResult SwitchModel(const GameFolder& game, const clsModel& target, const clsModel& replacement, bool headMode,
                         IPrompter& prompter, SwitchParts parts) {
    SwitchResult r;
    r.txd = parts.textures ? HalfResult::Failed : HalfResult::NotAsked;
    r.dff = parts.model ? HalfResult::Failed : HalfResult::NotAsked;
    struct Half {
        const char* ext;
        bool asked;
        HalfResult* result;
        std::string catalogueFile;  // as the message shows it
        fs::path found;             // as on disk
        bool present = false;
        bool already = false;       // a restore finds the game loading it already
        bool Writes() const { return asked && present && !already; }
    };
    Half textures{".txd", parts.textures, &r.txd, {}, {}}, model{".dff", parts.model, &r.dff, {}, {}};
    std::optional<WriterLock> lock;
    bool txdArchive = false;
    modArchive gta3, txd;
    try {
        // One writer per game: what is read here stays true until the last write.
        lock.emplace(game.Root());
        // Without a txd archive (a game never started) the game builds one from
        // gta3 on its next start, so gta3 alone takes the texture dictionary.
        txdArchive = HasTxdArchive(game);
        // Whatever would refuse the switch is found before anything is changed:
        // the directories as they are now, and every file and folder written.
        FolderListings listings;
        for (Half* h : {&textures, &model}) {
            if (!h->asked) continue;
            h->catalogueFile = replacement.sPath + replacement.sId + h->ext;
            const FolderListings::File f = CatalogueFileOf(listings, replacement, h->ext);
            h->found = f.path;
            h->present = f.ordinary;
        }
        if (textures.present || model.present) {
            if (txdArchive) txd.ReadDirectory(game.Archive(GameArchive::Textures));
            gta3.ReadDirectory(game.Archive(GameArchive::Models));
        }
        const bool restore = target.sId == replacement.sId && target.sPath == replacement.sPath;
        for (Half* h : {&textures, &model})
            if (restore && h->asked && h->present)
                h->already = AlreadyOwn(txdArchive ? &txd : nullptr, gta3, target.sId + h->ext, h->found, h == &textures);
        if (textures.Writes()) {
            if (txdArchive) txd.CheckCanAppendFound(textures.found);
            gta3.CheckCanAppendFound(textures.found);
        }
        if (model.Writes()) gta3.CheckCanAppendFound(model.found);
        if (textures.Writes() || model.Writes()) {
            if (txdArchive) txd.CheckCanWrite();
            gta3.CheckCanWrite();
        }
        // With nothing to write there is nothing to switch, so nothing is set aside.
        if (!headMode && parts.model && (textures.Writes() || model.Writes())) {
            const SkinPlan skins = PlanPlayerSkins(game);
            SetPlayerSkinsAside(game, skins);
        }
    } catch (const Error& e) {
        r.failure = e.what();
        return r;
    }

    for (Half* h : {&textures, &model}) {
        if (!h->asked) continue;
        if (!h->present) {
            prompter.Message("Error", "Could not find " + h->catalogueFile + "\r\n" +
                                          "Try deleting the Kerbwright folder and reinstall it.");
            *h->result = HalfResult::SkippedMissingFile;
            continue;
        }
        if (h->already) {
            *h->result = HalfResult::Switched;
            continue;
        }
        const std::string live = target.sId + h->ext;
        int archivesDone = 0;
        try {
            if (h == &textures) {
                // The txd archive first: the game reads it first, so the switch
                // takes effect there; gta3 then carries it over a rebuild.
                if (txdArchive) {
                    AppendAndSetAside(txd, h->found, live);
                    ++archivesDone;
                }
                AppendAndSetAside(gta3, h->found, live);
            } else {
                AppendAndSetAside(gta3, h->found, live);
                // A model record in the txd archive would still win over the new one.
                if (txdArchive) SetAside(txd, live);
            }
            *h->result = HalfResult::Switched;
        } catch (const Error& e) {
            *h->result = archivesDone > 0 ? HalfResult::Partly : HalfResult::Failed;
            r.failure = e.what();
            return r;
        }
    }
    return r;
}

}  // namespace kerb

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
#include "models/playerskin.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

std::string WithoutFinalStop(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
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
    if (HalvesComplete()) {
        const std::string skins = skinsNotBack ? " " + playerSkins : std::string();
        if (dff == HalfResult::NotAsked) return "The texture dictionary was switched." + skins;
        if (txd == HalfResult::NotAsked) return "The model was switched." + skins;
        return "The texture dictionary and the model were switched." + skins;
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
    };
    Half textures{".txd", parts.textures, &r.txd, {}, {}}, model{".dff", parts.model, &r.dff, {}, {}};
    std::optional<WriterLock> lock;
    bool txdArchive = false;
    modArchive gta3, txd;
    PlayerSkinStep skins;
    try {
        // One writer per game: what is read here stays true until the last write.
        lock.emplace(game.Root());
        // Without a txd archive (a game never started) the game builds one from
        // gta3 on its next start, so gta3 alone takes the texture dictionary.
        txdArchive = HasTxdArchive(game);
        // Whatever would refuse the switch is found before anything is changed:
        // the directories as they are now, and every file and folder written.
        FolderListings listings;
        const EntryFilePaths files = Installation::EntryFiles(replacement);
        for (Half* h : {&textures, &model}) {
            if (!h->asked) continue;
            const fs::path& named = h == &textures ? files.txd : files.dff;
            h->catalogueFile = PathText(named);
            const FolderListings::File f = FindEntryFile(listings, named);
            h->found = f.path;
            h->present = f.ordinary;
        }
        if (textures.present || model.present) {
            if (txdArchive) txd.ReadDirectory(game.Archive(GameArchive::Textures));
            gta3.ReadDirectory(game.Archive(GameArchive::Models));
        }
        if (textures.present) {
            if (txdArchive) txd.CheckCanAppendFound(textures.found);
            gta3.CheckCanAppendFound(textures.found);
        }
        if (model.present) gta3.CheckCanAppendFound(model.found);
        if (textures.present || model.present) {
            if (txdArchive) txd.CheckCanWrite();
            gta3.CheckCanWrite();
        }
        // With neither catalogue file there is nothing to switch, so nothing is set aside.
        if (parts.model && (textures.present || model.present)) {
            skins = PlayerSkinStep::Plan(game, target, replacement, headMode, parts.skinPartner);
            r.playerSkins = skins.SetAside(game);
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
    // Back only once the target's own files are: until then they would cover whatever it is.
    if (r.Complete() && skins.kind() == PlayerSkinStep::Kind::PutBack) {
        r.playerSkins = skins.PutBack(game, &r.skinsNotBack);
        if (r.skinsNotBack) r.failure = r.playerSkins;
    }
    return r;
}

}  // namespace kerb

#include "models/switch.h"

#include <filesystem>
#include <system_error>

#include "archive/archive.h"
#include "archive/fileop.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

std::string WithoutFinalStop(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

// Skins would override whatever model the player gets, so they go aside.
void SetPlayerSkinsAside(const GameFolder& game) {
    const fs::path skins = game.Path(GameFile::Skins);
    if (FolderExists(skins)) {
        try {
            // Also when skins.old already exists: its files are kept, newcomers take numbered names.
            MoveFolderFiles(skins, game.Path(GameFile::SkinsAside));
        } catch (const FolderNotRemovedError&) {
            // Every file is out; what is left (a subfolder) is nothing the game loads.
        }
        game.Refresh();
    }
    const fs::path bmp = game.Path(GameFile::PlayerPicture);
    if (FileExists(bmp)) {
        const fs::path folder = bmp.parent_path();
        const fs::path aside = folder / FreeName(folder, GameFileName(GameFile::PlayerPicture) + ".old");
        faults::Check("player.rename", bmp);
        std::error_code ec;
        fs::rename(bmp, aside, ec);
        game.Refresh();
        if (ec) throw Error("Could not rename " + PathText(bmp) + " to " + PathText(aside) + ": " + ec.message());
    }
}

struct Half {
    const char* ext;
    GameArchive archiveFiles;
    HalfResult* result;
    std::string catalogueFile;  // as the message shows it
    bool present = false;
    modArchive archive;
};

}  // namespace

std::string SwitchResult::Describe() const {
    auto why = [this](HalfResult h) {
        return h == HalfResult::SkippedMissingFile ? std::string("its catalogue file is missing")
                                                   : WithoutFinalStop(failure.empty() ? "it failed" : failure);
    };
    if (Complete()) return "The texture dictionary and the model were switched.";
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

SwitchResult SwitchModel(const GameFolder& game, const clsModel& target, const clsModel& replacement, bool headMode,
                         IPrompter& prompter) {
    SwitchResult r;
    Half halves[2] = {{".txd", GameArchive::Textures, &r.txd, {}, false, {}},
                      {".dff", GameArchive::Models, &r.dff, {}, false, {}}};
    try {
        // Whatever would refuse the switch is found before anything is changed.
        for (Half& h : halves) {
            h.catalogueFile = replacement.sPath + replacement.sId + h.ext;
            h.present = FileExists(h.catalogueFile);
            if (!h.present) continue;
            h.archive.ReadDirectory(game.Archive(h.archiveFiles));
            h.archive.CheckCanAppend(h.catalogueFile);
        }
        // With neither catalogue file there is nothing to switch, so nothing is set aside.
        if (!headMode && (halves[0].present || halves[1].present)) SetPlayerSkinsAside(game);
    } catch (const Error& e) {
        r.failure = e.what();
        return r;
    }

    for (Half& h : halves) {
        if (!h.present) {
            prompter.Message("Error", "Could not find " + h.catalogueFile + "\r\n" +
                                          "Try deleting the Kerbwright folder and reinstall it.");
            *h.result = HalfResult::SkippedMissingFile;
            continue;
        }
        const std::string live = target.sId + h.ext;
        try {
            // The new entry goes in before the old ones are renamed, so the game
            // finds a live entry for the name at every moment. The directory was
            // read before the append, so the new record is not renamed with them.
            h.archive.AppendEntry(h.catalogueFile, live);
            h.archive.RenameEntry(live, live + ".old");
            // Also what the game reads as that name although the record's
            // name goes on after a NUL: it would still be loaded first.
            h.archive.RenameGameVisible(live, live + ".old");
            *h.result = HalfResult::Switched;
        } catch (const Error& e) {
            *h.result = HalfResult::Failed;
            r.failure = e.what();
            return r;
        }
    }
    return r;
}

}  // namespace kerb

#include "models/switch.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/archive.h"
#include "archive/fileop.h"
#include "archive/intent.h"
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
// One step of a switch: the new entry goes in before the old ones are renamed
// to their ".old" names, so the game finds a live entry for the name at every
// moment. The renames take every record that carries the name: as written,
// and as the game reads it although the name goes on after a NUL. They are
// planned on the directory as read before any append, so a new record is
// never renamed with them.
ArchiveStep PlanStep(GameArchive which, modArchive& archive, const fs::path& source, const std::string& live) {
    return ArchiveStep{which, &archive, source, live, archive.PlanSetAside(live)};
}

void MakeStep(const ArchiveStep& s) {
    if (!s.source.empty()) s.archive->AppendFound(s.source, s.name);
    s.archive->WriteChanges(s.changes);
}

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
        bool already = false;  // a restore finds the game loading it already
        bool Writes() const { return asked && present && !already; }
    };
    Half textures{".txd", parts.textures, &r.txd, {}, {}}, model{".dff", parts.model, &r.dff, {}, {}};
    std::optional<WriterLock> lock;
    bool txdArchive = false;
    modArchive gta3, txd;
    PlayerSkinStep skins;
    std::vector<ArchiveStep> steps;  // in the order they are made
    std::vector<const Half*> stepOf;
    std::optional<IntentRecord> intent;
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
        for (const Half* h : {&textures, &model}) {
            if (!h->Writes()) continue;
            const std::string live = target.sId + h->ext;
            auto plan = [&](GameArchive which, modArchive& archive, const fs::path& source) {
                steps.push_back(PlanStep(which, archive, source, live));
                stepOf.push_back(h);
            };
            if (h == &textures) {
                // The txd archive first: the game reads it first, so the switch
                // takes effect there; gta3 then carries it over a rebuild.
                if (txdArchive) plan(GameArchive::Textures, txd, h->found);
                plan(GameArchive::Models, gta3, h->found);
            } else {
                plan(GameArchive::Models, gta3, h->found);
                // A model record in the txd archive would still win over the new one.
                if (txdArchive) plan(GameArchive::Textures, txd, {});
            }
        }
        // What is about to change is on the disk first, so a kill from here
        // on is finished or taken back by the next writer.
        if (!steps.empty()) intent.emplace(game, IntentOf(steps));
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
        if (h->already) {
            *h->result = HalfResult::Switched;
            continue;
        }
        int archivesDone = 0;
        try {
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (stepOf[i] != h) continue;
                MakeStep(steps[i]);
                ++archivesDone;
            }
            *h->result = HalfResult::Switched;
        } catch (const Error& e) {
            // Only the texture dictionary can be in one archive and not the other.
            *h->result = h == &textures && archivesDone > 0 ? HalfResult::Partly : HalfResult::Failed;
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

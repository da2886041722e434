// The operations on the game's archives and the catalogue: refusals, what the
// game loads, switches, own models, previews and archive listings.
#include "archive/archive.h"
#include "core/gamelock.h"
#include "core/textfile.h"
#include "models/entrypreview.h"
#include "models/playerskin.h"
#include "rw/png.h"
#include "session/operations.h"
#include "session/ownreload.h"

#include "session/asinstalled.h"

#include "models/playerskin.h"

namespace kerb {

namespace {
std::string RefusalMessage(Refusal why) {
    switch (why) {
        case Refusal::NoGameFolder: return kNeedGamePathText;
        case Refusal::NotExtracted: return std::string(kNotExtractedText) + ".";
        case Refusal::NoOwnLibrary: return std::string(kNoOwnLibraryText) + ".";
        case Refusal::None: break;
    }
    return {};
}

void Need(Refusal why) {
    if (why != Refusal::None) throw Refused(why);
}

// Reads what the game loads when the operation is left, however it is left.
struct ReadStateAfter {
    // A switch's read is skipped where nothing shows it.
    ReadStateAfter(AppState& state, StateAfter after) : state(state), after(after) {}
    // A restore's (or a repair's): `touched`, the entries whose files it put
    // back or compared with the game's records, are read from their bytes,
    // not from digests kept before (and the digests kept anew); where nothing
    // shows the state, only their digests are made right for the next read.
    ReadStateAfter(AppState& state, std::vector<const clsModel*> touched, StateAfter after)
        : state(state), restored(true), touched(std::move(touched)), after(after) {}
    ~ReadStateAfter() {
        if (restored && after == StateAfter::Read) ReadStateAfterRestore(state, touched);
        else if (restored) KeepDigestsAfterRestore(state, touched);
        else if (after == StateAfter::Read) ReadState(state);
    }
    ReadStateAfter(const ReadStateAfter&) = delete;
    ReadStateAfter& operator=(const ReadStateAfter&) = delete;
    AppState& state;
    bool restored = false;
    std::vector<const clsModel*> touched;
    StateAfter after;
};
}  // namespace

Refused::Refused(Refusal why) : Error(RefusalMessage(why)), why(why) {}

Refusal SwitchRefusal(const AppState& state) {
    if (!state.gameFolder) return Refusal::NoGameFolder;
    if (state.install.ExtractionNeeded()) return Refusal::NotExtracted;
    return Refusal::None;
}

Refusal InstallRefusal(const AppState& state) {
    if (!state.gameFolder) return Refusal::NoGameFolder;
    if (state.ownLibrary.empty()) return Refusal::NoOwnLibrary;
    return Refusal::None;
}

Refusal PreviewRefusal(const AppState& state) {
    return state.install.ExtractionNeeded() ? Refusal::NotExtracted : Refusal::None;
}

std::string StateErrorText(const AppState& state) {
    if (state.gameStateError.empty()) return {};
    return "What the game loads could not be read:\r\n" + state.gameStateError;
}

void ReadStateOrThrow(AppState& state) {
    Need(SwitchRefusal(state));
    ReadState(state);
    if (!state.gameStateError.empty()) throw Error(StateErrorText(state));
}

SwitchResult SwitchEntry(AppState& state, const clsModel& target, const clsModel& replacement, bool head,
                         IPrompter& prompter, StateAfter readAfter) {
    Need(SwitchRefusal(state));
    const GameFolder game = *state.gameFolder;
    // Held to the end of the read after it: what is shown is what the switch left.
    const WriterLock lock(game.Root());
    const AppendJournal journal(state.install, game);  // what the tool appends, for the way back
    const bool restore = &target == &replacement || target.sPath == replacement.sPath;
    const ReadStateAfter after = restore ? ReadStateAfter(state, {&target}, readAfter) : ReadStateAfter(state, readAfter);
    SwitchParts parts;
    // The player and its head share player.bmp: neither's switch puts it back while the other needs it aside.
    parts.skinPartner = PlayerSkinPartner(target, head, state.colModels, state.colHeads);
    return SwitchModel(game, target, replacement, head, prompter, parts);
}

std::string PutBackPlayerSkins(AppState& state) {
    Need(SwitchRefusal(state));
    const GameFolder game = *state.gameFolder;
    const WriterLock lock(game.Root());
    return PutPlayerSkinsBack(game);
}

std::string SwitchSetsAside(const AppState& state, const clsModel& target, const clsModel& replacement, bool head) {
    if (!state.gameFolder) return {};
    return PlayerSkinStep::Plan(*state.gameFolder, target, replacement, head,
                                PlayerSkinPartner(target, head, state.colModels, state.colHeads))
        .Question();
}

std::string InstallSetsAside(const AppState& state, const std::vector<clsModel>& targets, bool head) {
    if (!state.gameFolder) return {};
    const clsModel own;  // an own model is never the target's own files
    for (const clsModel& t : targets) {
        try {
            const std::string q = PlayerSkinStep::Plan(*state.gameFolder, t, own, head).Question();
            if (!q.empty()) return q;
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    return {};
}

BatchResult RestoreAllEntries(AppState& state, StateAfter readAfter) {
    Need(SwitchRefusal(state));
    const GameFolder game = *state.gameFolder;
    const WriterLock lock(game.Root());
    const AppendJournal journal(state.install, game);  // what the tool appends, for the way back
    const ReadStateAfter after(state, TouchedByRestoreAll(state.colModels, state.colHeads, state.game), readAfter);
    return RestoreAll(game, state.colModels, state.colHeads, state.game);
}

BatchResult RepairDriftedEntries(AppState& state) {
    Need(SwitchRefusal(state));
    const GameFolder game = *state.gameFolder;
    const WriterLock lock(game.Root());
    const AppendJournal journal(state.install, game);  // what the tool appends, for the way back
    const ReadStateAfter after(state, TouchedByRepair(state.colModels, state.colHeads, state.game, &state.colOwnModels),
                               StateAfter::Read);
    return RepairDrift(game, state.colModels, state.colHeads, state.game, &state.colOwnModels);
}

OwnFileCheck CheckOwnFilesFor(const AppState& state, const std::filesystem::path& dff,
                              const std::filesystem::path& txd) {
    return CheckOwnFiles(dff, txd, state.gameFolder);
}

rw::RgbImage DrawOwnPreview(const OwnFileCheck& check) { return rw::PaintPreview(check.model, check.textures); }

OwnInstallResult InstallOwn(AppState& state, const std::string& name, const OwnFileCheck& check,
                            const std::vector<clsModel>& targets, bool head, IPrompter& prompter) {
    Need(InstallRefusal(state));
    const GameFolder game = *state.gameFolder;
    const WriterLock lock(game.Root());
    const AppendJournal journal(state.install, game);  // what the tool appends, for the way back
    // The library has a new entry, and what the game loads has changed.
    const ReloadOwnModels reload(state);
    return InstallOwnModel(game, state.ownLibrary, name, check, targets, head, prompter);
}

rw::RgbImage DrawEntry(const clsModel& entry) { return DrawEntryPreview(entry); }

rw::RgbImage DrawPreviewOf(const AppState& state, const clsModel& entry) {
    Need(PreviewRefusal(state));
    return DrawEntryPreview(entry);
}

void WritePreviewPng(const AppState& state, const clsModel& entry, const std::filesystem::path& file) {
    WriteWholeOrNothing(file, rw::EncodePng(DrawPreviewOf(state, entry)));
}

std::vector<ArchiveRecord> ReadArchiveRecords(const AppState& state, GameArchive which) {
    Need(state.gameFolder ? Refusal::None : Refusal::NoGameFolder);
    modArchive archive;
    archive.ReadDirectory(state.gameFolder->Archive(which));
    std::vector<ArchiveRecord> records;
    for (const auto& item : archive.colDirEntries()) {
        const clsImgFile& e = item.value;
        records.push_back({e.sId, e.lOffset, e.lSize, EntryFileName(e)});
    }
    return records;
}

}  // namespace kerb

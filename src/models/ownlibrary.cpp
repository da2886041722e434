/*
 * Looks up, renames and deletes entries of the user's model library, and tells which game entries
 * use one of them. FindOwnEntry gives the record that the others take: they match it by sId and
 * find its files through sPath. Renaming and removing change only the disk, so the collection in
 * memory still holds the old record afterwards.
 */
#include "models/ownlibrary.h"

#include <atomic>
#include <chrono>
#include <random>
#include <system_error>

#include "core/error.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/ownmodel.h"

namespace fs = std::filesystem;

namespace kerb {

// The result refers into `own` and must not outlive it. A name beats an id: if one entry is named
// "cop" and another has the id cop, the word cop gives the first.
const clsModel& FindOwnEntry(const ModelCollection& own, const std::string& word) {
    std::vector<const clsModel*> byName, byId;
    for (const auto& item : own) {
        if (EqualsNoCase(item.value.sName, word)) byName.push_back(&item.value);
        if (EqualsNoCase(item.value.sId, word)) byId.push_back(&item.value);
    }
    if (byName.size() == 1) return *byName.front();
    if (byName.size() > 1) throw Error("Several own models are named \"" + word + "\"; give the id of one.");
    if (byId.size() == 1) return *byId.front();
    throw Error("No own model is named \"" + word + "\".");
}

namespace {
// A catalogue entry can have the same id, so the id counts only together with the entryIsOwnModel
// flag.
bool FromOwn(const Loaded& l, const clsModel& own) {
    return l.origin == Origin::Entry && l.entryIsOwnModel && EqualsNoCase(l.entryId, own.sId);
}
}  // namespace

std::vector<std::string> OwnModelUses(const GameState& game, const clsModel& own) {
    std::vector<std::string> uses;
    for (const auto* list : {&game.models, &game.heads})
        for (const EntryState& e : *list)
            if (FromOwn(e.model, own) || FromOwn(e.textures, own) || FromOwn(e.rebuilt, own))
                uses.push_back(e.sFullName);
    return uses;
}

void RenameOwnModel(const ModelCollection& own, const clsModel& entry, const std::string& newName) {
    const std::string name = CleanOwnName(newName);
    if (name.empty()) throw Error("An own model needs a name.");
    // The entry itself is skipped by id, so a change of letter case alone, "cop" to "Cop", is
    // allowed.
    for (const auto& item : own)
        if (!EqualsNoCase(item.value.sId, entry.sId) && EqualsNoCase(item.value.sName, name))
            throw Error("Another own model is named \"" + name + "\" already.");
    const fs::path des = ResolveCase(fs::path(entry.sPath) / "model.des");
    faults::Check("own.write", des);
    WriteWholeOrNothing(des, "\"" + name + "\"\r\n");
}

void RemoveOwnModel(const fs::path& library, const clsModel& entry) {
    // sPath ends in a separator, so parent_path gives the entry's own folder and not the library.
    const fs::path folder = fs::path(entry.sPath).parent_path();
    // Only a folder directly in the library is ever deleted.
    std::error_code same;
    if (!fs::equivalent(folder.parent_path(), library, same) || same)
        throw Error("The own model " + entry.sName + " is not in the library " + PathText(library) + ".");
    if (!FolderExists(folder)) throw Error("The own model's folder " + PathText(folder) + " is not there.");
    static const unsigned process = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The leading dot makes LoadOwnModels pass over the folder. Staying inside the library keeps
    // the rename on the same file system.
    const fs::path aside = library / (".del-" + entry.sId + "-" + std::to_string(process) + "-" +
                                      std::to_string(now) + "-" + std::to_string(counter++));
    std::error_code ec;
    faults::Check("own.rename", aside);
    fs::rename(folder, aside, ec);
    if (ec) throw Error("Could not remove the own model's folder " + PathText(folder) + ": " + ec.message() + ".");
    fs::remove_all(aside, ec);
}

}  // namespace kerb

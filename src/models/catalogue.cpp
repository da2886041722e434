#include "models/catalogue.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

constexpr const char* kReinstall = "Try deleting the Kerbwright folder and reinstall it.";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

constexpr std::string_view kDescription = "model.des";

// The whole file at `file` as spelled, when an ordinary file is there and reads
// whole; anything else (missing, a folder, too long, a failed read) is left to
// the slower path, which tells it.
bool ReadAsSpelled(const fs::path& file, std::string& out) {
    const platform::ReadResult r = platform::ReadRegularFile(file, kMaxTextFileBytes, out);
    return r.status == platform::ReadResult::Ok && !platform::IsHiddenOrSystem(file);
}

void Report(Problems& problems, const fs::path& file, std::string what) {
    problems.push_back(Problem{PathText(file), 0, std::move(what)});
}

// `rootText` is the catalogue folder for messages; `onDisk` the same as the
// installation found it. True, and reported, when the folder is not there.
bool ReportedMissing(const Installation& install, const std::string& rootText, const fs::path& onDisk,
                     const char* kind, Problems& problems) {
    std::error_code ec;
    if (!install.Folder().empty() && fs::is_directory(onDisk, ec)) return false;
    Report(problems, fs::path(rootText), std::string("The ") + kind + " catalogue folder is missing. " + kReinstall);
    return true;
}

void LoadCatalogue(const Installation& install, const std::string& rootText, const fs::path& onDisk,
                   const char* kind, ModelCollection& collection, Problems& problems) {
    const fs::path root(rootText);
    if (ReportedMissing(install, rootText, onDisk, kind, problems)) return;
    std::vector<fs::path> subfolders;
    try {
        subfolders = ListSubfolders(onDisk, Spelling::AsOnDisk);
    } catch (const Error& e) {
        Report(problems, root, e.what());
        return;
    }

    // On a case-sensitive file system "Cop" and "cop" can both exist; the game
    // and the archive cannot tell them apart, so only the first one is used.
    std::unordered_map<std::string, std::string> seenIds;  // folded id -> id as spelled
    for (const fs::path& folder : subfolders) {
        clsModel model;
        model.sId = folder.filename().string();

        auto [seen, fresh] = seenIds.emplace(FoldCase(model.sId), model.sId);
        if (!fresh) {
            Report(problems, folder,
                   "The folder differs from the folder " + seen->second +
                       " only in letter case; it is left out.");
            continue;
        }

        // The folder is spelled as listed: only its own entries are looked at.
        // Where names keep their case the description is read as the catalogue
        // spells it, the open telling whether a file is there; only where it is
        // not is the folder looked into.
        // Joined as text: a path joined to a path copies every component of both.
        const std::string folderText = folder.string();
        fs::path des = folderText + Sep() + std::string(kDescription);
        std::string text;
        if (platform::NamesIgnoreCase() || !ReadAsSpelled(des, text)) {
            const auto found = install.EntryFile(folder, kDescription);
            des = found.path;
            if (!found.ordinary) {
                Report(problems, des, std::string("The description file is missing; the ") + kind + " " +
                                          model.sId + " is left out. " + kReinstall);
                continue;
            }
            try {
                text = ReadFileBytes(des, kMaxTextFileBytes);
            } catch (const Error& e) {
                Report(problems, des, std::string(e.what()) + " The " + kind + " " + model.sId + " is left out.");
                continue;
            }
        }
        model.sName = ReadDescriptionName(text);
        model.sFullName = model.sName + "   [" + model.sId + "]";
        model.sPath = folderText + Sep();

        const std::string key = model.sFullName;
        if (!collection.TryAdd(key, std::move(model))) {
            Report(problems, des, "The list text \"" + key + "\" is already taken; the entry is left out.");
        }
    }
}

}  // namespace

// Returns the first field of the first line: `Cop , 1` gives "Cop" and `"Cop, old", 1` gives "Cop,
// old". Line ends do not count as blanks, so an empty first line gives an empty name rather than
// one from the next line.
std::string ReadDescriptionName(const std::string& content) {
    const std::string_view text(content);
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;

    if (i < text.size() && text[i] == '"') {
        // Quoted: up to the closing quote, commas included; an unclosed quote
        // ends with the line.
        ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != '"' && !IsLineEnd(text[end])) ++end;
        // Blanks inside the quotes are kept, and anything after the closing quote is ignored.
        return std::string(text.substr(i, end - i));
    }

    std::size_t end = i;
    while (end < text.size() && text[end] != ',' && !IsLineEnd(text[end])) ++end;
    // As a delimited read does, blanks before the comma are not part of the field.
    while (end > i && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(i, end - i));
}

// Each of the catalogue's folders is listed once for the load, and every
// entry's description is found in the listing of its folder.
void LoadModels(const Installation& install, ModelCollection& colModels, Problems& problems) {
    const FolderListings::Reading reading = install.Reading();
    LoadCatalogue(install, install.ModelsText(), install.ModelsFolder(), "model", colModels, problems);
}

void LoadHeads(const Installation& install, ModelCollection& colHeads, Problems& problems) {
    const FolderListings::Reading reading = install.Reading();
    LoadCatalogue(install, install.HeadsText(), install.HeadsFolder(), "head", colHeads, problems);
}

void ReportMissingCatalogueFolders(const Installation& install, Problems& problems) {
    const FolderListings::Reading reading = install.Reading();
    ReportMissingCatalogueFolder(install, false, problems);
    ReportMissingCatalogueFolder(install, true, problems);
}

void ReportMissingCatalogueFolder(const Installation& install, bool heads, Problems& problems) {
    const FolderListings::Reading reading = install.Reading();
    if (heads) ReportedMissing(install, install.HeadsText(), install.HeadsFolder(), "head", problems);
    else ReportedMissing(install, install.ModelsText(), install.ModelsFolder(), "model", problems);
}

}  // namespace kerb

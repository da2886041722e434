#include "archive/extraction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <system_error>

#include "archive/archive.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The names in one folder, looked up without regard to case the way the path
// resolver does (an exact spelling wins, else the first in order). Listing a
// folder once keeps the extraction from scanning it for every entry.
class FolderNames {
public:
    // `folder` as it is spelled on disk.
    explicit FolderNames(const fs::path& folder) : folder_(folder) {
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) Add(it->path().filename().string());
    }
    const fs::path& folder() const { return folder_; }
    // The spelling on disk of `name`, or nothing.
    std::optional<std::string> Find(const std::string& name) const {
        auto it = names_.find(FoldCase(name));
        if (it == names_.end()) return std::nullopt;
        for (const auto& s : it->second)
            if (s == name) return s;
        return it->second.front();
    }
    void Add(const std::string& name) {
        auto& spellings = names_[FoldCase(name)];
        if (std::find(spellings.begin(), spellings.end(), name) != spellings.end()) return;
        spellings.insert(std::upper_bound(spellings.begin(), spellings.end(), name), name);
    }

private:
    fs::path folder_;
    std::map<std::string, std::vector<std::string>> names_;
};

// The entry's name without NULs and surrounding spaces, in lower case (one pass).
std::string LowerName(std::string_view sName) {
    std::size_t b = 0, e = sName.size();
    auto skip = [](char c) { return c == ' ' || c == '\0' || c == '\x10'; };
    while (b < e && skip(sName[b])) ++b;
    while (e > b && skip(sName[e - 1])) --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i)
        if (sName[i] != '\0' && sName[i] != '\x10') out.push_back(AsciiLower(sName[i]));
    return out;
}

std::string Shown(const std::string& name) {
    std::string out;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        out += (c < 0x20 || c == 0x7F) ? '?' : ch;
    }
    return out;
}

}  // namespace

ExtractionResult RunExtraction(const Folders& folders, const ExtractionProgress& progress) {
    // The game is read and the catalogue written by one process at a time.
    const WriterLock gameLock(folders.sGTA3Path);
    const WriterLock catalogueLock(folders.sDataPath);
    modArchive archive;
    archive.ReadDirectory(folders.sGTA3Path + "models\\gta3");
    const FolderNames models(ResolveCase(folders.sModelsPath)), heads(ResolveCase(folders.sHeadsPath));
    // Stem -> its catalogue folder, listed on first use (nothing when no folder takes it).
    std::unordered_map<std::string, std::optional<FolderNames>> catalogueFolders;
    const std::string dirText = PathText(archive.DirFile());
    // The models folder "army" and its "army.txd": see the end.
    const char* const kSentinel = "army.txd";
    FolderNames* sentinelFolder = nullptr;
    if (auto army = models.Find("army")) {
        auto& slot = catalogueFolders["army"];
        slot.emplace(models.folder() / *army);
        sentinelFolder = &*slot;
    }
    std::vector<std::pair<clsImgFile, std::string>> sentinel;
    std::vector<fs::path> unsynced;  // new files, flushed to the disk all at once before the marker

    ExtractionResult result;
    const std::int64_t n = static_cast<std::int64_t>(archive.RecordCount());
    result.entries = static_cast<int>(n);

    // The whole archive is read through one open data file, front to back.
    modArchive::KeepDataFileOpen keep(archive);
    // The data file's length, looked up once it is needed (an empty directory needs no data file).
    std::optional<std::int64_t> imgLength;
    auto imgSize = [&] {
        if (!imgLength) {
            std::error_code ec;
            const auto n = fs::file_size(archive.ImgFile(), ec);
            if (ec) throw Error("Could not open the archive " + PathText(archive.ImgFile()) + ": " + ec.message());
            imgLength = static_cast<std::int64_t>(n);
        }
        return *imgLength;
    };
    std::int64_t count = 0;
    for (std::size_t i = 0; i < archive.RecordCount(); ++i) {
        const clsImgFile entry = archive.RecordAt(i);
        ++count;
        const std::string name = LowerName(entry.sName());
        if (!EndsWith(name, ".txd") && !EndsWith(name, ".dff")) continue;

        if (progress) progress("Extracting : (" + std::to_string(count * 100 / n) + "%) " + name);

        // Names come from the archive: none may lead out of its catalogue folder.
        if (!IsSafeEntryFileName(name)) {
            result.skipped.push_back({dirText, 0,
                                      "record " + entry.sId + " (\"" + Shown(TrimSpaces(entry.sName())) +
                                          "\") was not extracted: its name is not a plain file name."});
            continue;
        }
        if (entry.lOffset < 0 || entry.lSize < 0 || entry.lOffset >= kMaxSectors || entry.lSize >= kMaxSectors) {
            result.skipped.push_back({dirText, 0,
                                      "record " + entry.sId + " (\"" + Shown(TrimSpaces(entry.sName())) +
                                          "\") was not extracted: its offset or size is impossible (offset " +
                                          std::to_string(entry.lOffset) + ", size " + std::to_string(entry.lSize) +
                                          " sectors)."});
            continue;
        }

        const std::string stem = name.substr(0, name.size() - 4);
        auto it = catalogueFolders.find(stem);
        if (it == catalogueFolders.end()) {
            std::optional<FolderNames> folder;
            if (auto m = models.Find(stem))
                folder.emplace(models.folder() / *m);
            else if (auto h = heads.Find(stem))
                folder.emplace(heads.folder() / *h);
            it = catalogueFolders.emplace(stem, std::move(folder)).first;
        }
        if (!it->second) continue;
        if (entry.lSize > 0 && (static_cast<std::int64_t>(entry.lOffset) + entry.lSize) * kSectorSize >= imgSize() + kSectorSize) {
            result.skipped.push_back({dirText, 0,
                                      "record " + entry.sId + " (\"" + Shown(TrimSpaces(entry.sName())) +
                                          "\") was not extracted: its data runs past the end of " +
                                          PathText(archive.ImgFile()) + ", which seems cut short."});
            continue;
        }
        FolderNames& folder = *it->second;
        const std::string entryFile = EntryFileName(entry);  // up to its first space
        if (!IsSafeEntryFileName(entryFile)) {
            result.skipped.push_back({dirText, 0,
                                      "record " + entry.sId + " (\"" + Shown(TrimSpaces(entry.sName())) +
                                          "\") was not extracted: its name is not a plain file name."});
            continue;
        }
        // The file keeps the spelling of one already there, else the archive's.
        const std::optional<std::string> onDisk = folder.Find(entryFile);
        const std::string fileName = onDisk.value_or(entryFile);
        if (&folder == sentinelFolder && EqualsNoCase(fileName, kSentinel)) {
            sentinel.push_back({entry, fileName});
            continue;
        }
        archive.ExtractEntryInto(entry, folder.folder(), fileName,
                                 onDisk ? modArchive::Write::WholeOrNothing : modArchive::Write::NewFile);
        if (!onDisk) unsynced.push_back(folder.folder() / fileName);
        folder.Add(fileName);
        ++result.filesWritten;
    }
    // Every file is on the disk before the marker that says they all are: a
    // power cut must not leave a marker over files that never reached it.
    std::set<fs::path> syncedFolders;
    for (const fs::path& file : unsynced) {
        if (auto ec = platform::SyncFile(file))
            throw Error("Could not flush " + PathText(file) + " to the disk: " + platform::Reason(ec) + ".");
        syncedFolders.insert(file.parent_path());
    }
    for (const fs::path& folder : syncedFolders)
        if (auto ec = platform::SyncFolder(folder))
            throw Error("Could not flush the folder " + PathText(folder) + " to the disk: " + platform::Reason(ec) + ".");
    // Start-up takes army's texture dictionary as the sign of a finished first
    // run: it is written last, and whole, so a run cut short is offered again
    // (and its rerun replaces whatever a kill left half-written).
    for (const auto& [entry, fileName] : sentinel) {
        archive.ExtractEntryInto(entry, sentinelFolder->folder(), fileName, modArchive::Write::WholeOrNothing);
        sentinelFolder->Add(fileName);
        ++result.filesWritten;
    }
    return result;
}

}  // namespace kerb

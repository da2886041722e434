#include "archive/extraction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "archive/archive.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The names in one catalogue root, looked up without regard to case the way
// the path resolver does (an exact spelling wins, else the first in order).
// Listing the root once keeps the extraction from scanning it per entry.
class RootNames {
public:
    explicit RootNames(const std::string& root) : root_(ResolveCase(fs::path(root))) {
        std::error_code ec;
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            names_[FoldCase(name)].push_back(name);
        }
        for (auto& [key, spellings] : names_) std::sort(spellings.begin(), spellings.end());
    }
    // The folder to extract into (with a trailing separator) for something named `stem`.
    std::optional<std::string> Find(const std::string& stem) const {
        auto it = names_.find(FoldCase(stem));
        if (it == names_.end()) return std::nullopt;
        const auto& spellings = it->second;
        std::string chosen = spellings.front();
        for (const auto& s : spellings)
            if (s == stem) chosen = s;
        return WithTrailingSep((root_ / chosen).string());
    }

private:
    fs::path root_;
    std::map<std::string, std::vector<std::string>> names_;
};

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
    modArchive archive;
    archive.ReadDirectory(folders.sGTA3Path + "models\\gta3");
    const RootNames models(folders.sModelsPath), heads(folders.sHeadsPath);
    const std::string dirText = PathText(archive.DirFile());

    ExtractionResult result;
    const auto& entries = archive.colDirEntries();
    const std::int64_t n = static_cast<std::int64_t>(entries.Count());
    result.entries = static_cast<int>(n);

    // The whole archive is read through one open data file, front to back.
    modArchive::KeepDataFileOpen keep(archive);
    std::int64_t count = 0;
    for (const auto& item : entries) {
        const clsImgFile& entry = item.value;
        ++count;
        const std::string name = ToLower(TrimSpaces(StripNulls(entry.sName())));
        if (!EndsWith(name, ".txd") && !EndsWith(name, ".dff")) continue;

        if (progress) progress("Extracting : (" + std::to_string(count * 100 / n) + "%) " + name);

        // Names come from the archive: none may lead out of its catalogue folder.
        if (!IsSafeEntryFileName(name) || !IsSafeEntryFileName(EntryFileName(entry))) {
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
        std::optional<std::string> folder = models.Find(stem);
        if (!folder) folder = heads.Find(stem);
        if (!folder) continue;
        archive.ExtractEntry(entry, *folder);
        ++result.filesWritten;
    }
    return result;
}

}  // namespace kerb

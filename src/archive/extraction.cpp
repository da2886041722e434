#include "archive/extraction.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive.h"
#include "archive/dirrecord.h"
#include "archive/entryname.h"
#include "core/faults.h"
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
// resolver does (an exact spelling wins, else the first in order). The folder
// is held open and listed once: the extraction neither scans it nor finds it
// again for every entry.
class FolderNames {
public:
    // `folder` as it is spelled on disk; `hold`: kept open (see OpenFolder).
    FolderNames(const fs::path& folder, bool hold) : open_(folder, hold) {
        (void)open_.List([this](std::string_view n) { Add(std::string(n)); });
    }
    const fs::path& folder() const { return open_.Path(); }
    const platform::OpenFolder& open() const { return open_; }
    // The spelling on disk of `name`, or nothing.
    std::optional<std::string> Find(std::string_view name) const { return FindFolded(FoldCase(name), name); }
    // The same, given FoldCase(name) too.
    std::optional<std::string> FindFolded(const std::string& folded, std::string_view name) const {
        auto it = names_.find(folded);
        if (it == names_.end()) return std::nullopt;
        for (const auto& s : it->second)
            if (s == name) return s;
        return it->second.front();
    }
    // Calls `f` with each name in FoldCase.
    template <class F>
    void EachFolded(F&& f) const {
        for (const auto& [folded, spellings] : names_) f(folded);
    }
    // True when `name` is there in one spelling only: every look-up of it,
    // in whatever case, finds that one.
    bool Unique(std::string_view name) const {
        auto it = names_.find(FoldCase(name));
        return it != names_.end() && it->second.size() == 1;
    }
    void Add(const std::string& name) {
        auto& spellings = names_[FoldCase(name)];
        if (std::find(spellings.begin(), spellings.end(), name) != spellings.end()) return;
        spellings.insert(std::upper_bound(spellings.begin(), spellings.end(), name), name);
    }

private:
    platform::OpenFolder open_;
    std::unordered_map<std::string, std::vector<std::string>> names_;
};

// The record's name as the window shows it: its field without NULs (and code
// 16) and surrounding spaces, in lower case; written into `out`, which has
// room for a whole field.
std::string_view LowerName(std::string_view field, std::array<char, kNameSize>& out) {
    std::size_t b = 0, e = std::min(field.size(), out.size());
    auto skip = [](char c) { return c == ' ' || c == '\0' || c == '\x10'; };
    while (b < e && skip(field[b])) ++b;
    while (e > b && skip(field[e - 1])) --e;
    std::size_t n = 0;
    for (std::size_t i = b; i < e; ++i)
        if (field[i] != '\0' && field[i] != '\x10') out[n++] = AsciiLower(field[i]);
    return {out.data(), n};
}

// The record as a list of skipped entries names it.
std::string ShownName(std::string_view field) { return MaskedName(TrimSpaces(StripNulls(field))); }

bool Impossible(std::int32_t offset, std::int32_t size) {
    return offset < 0 || size < 0 || offset >= kMaxSectors || size >= kMaxSectors;
}

}  // namespace

void PacedProgress::operator()(const std::string& caption) {
    const auto now = std::chrono::steady_clock::now();
    if (!shownOnce_ || now - lastShown_ >= interval_) {
        show_(caption);
        shownOnce_ = true;
        lastShown_ = now;
        pending_.clear();
        havePending_ = false;
        return;
    }
    pending_.assign(caption);
    havePending_ = true;
}

void PacedProgress::Finish() {
    if (!havePending_) return;
    havePending_ = false;
    show_(pending_);
}

CaptionLog::CaptionLog(std::ostream& out, std::chrono::steady_clock::duration interval)
    : out_(out), pace_([this](const std::string&) { Flush(); }, interval) {}

CaptionLog::~CaptionLog() {
    try {
        Flush();
    } catch (...) {
    }
}

void CaptionLog::operator()(const std::string& caption) {
    held_ += caption;
    held_ += '\n';
    pace_(caption);
}

void CaptionLog::Flush() {
    if (held_.empty()) return;
    out_ << held_;
    out_.flush();
    held_.clear();
}

FlushTogether::FlushTogether(Ahead ahead) : ahead_(std::move(ahead)) {
    // The system's work of sending each file to the disk overlaps the next
    // copies instead of adding to them. Without the thread the flush does
    // all the work: slower, as sound.
    if (!platform::OpenFolder::StartsWriteback()) return;
    writeback_ = worker_.TryPost([this] {
        if (ahead_) ahead_(stopAhead_);
    });
}

FlushTogether::~FlushTogether() { StopWriteback(); }

void FlushTogether::Add(const platform::OpenFolder& folder, std::string name, bool rides) {
    files_.push_back({&folder, std::move(name)});
    rides_.push_back(rides);
    riders_ += rides;
    if (!writeback_ || files_.size() - taken_ < kBatch) return;
    // Copies: the list moves as files are added.
    Files batch(files_.begin() + static_cast<std::ptrdiff_t>(taken_), files_.end());
    taken_ = files_.size();
    // What is left when the flush comes is the flush's to write.
    worker_.TryPost([batch = std::move(batch)] {
        for (const auto& [folder, name] : batch) {
            try {
                folder->StartWriteback(name);
            } catch (...) {
                // Only a head start: the flush does the work.
            }
        }
    });
}

namespace {
// The one flush of the folder's file system; false where it cannot be had (a
// failure injected here stands for a system without it).
bool FlushFileSystemOf(const platform::OpenFolder& folder) {
    try {
        faults::Check("flush.filesystem", folder.Path());
    } catch (const Error&) {
        return false;
    }
    return !folder.FlushFileSystem();
}
}  // namespace

void FlushTogether::StopWriteback() {
    stopAhead_ = true;
    worker_.Stop();
}

void FlushTogether::Flush(Way way) {
    StopWriteback();
    // The folders written into, each once, in the order of their first file.
    std::vector<const platform::OpenFolder*> folders;
    {
        std::unordered_set<const platform::OpenFolder*> seen;
        for (const auto& f : files_)
            if (seen.insert(f.first).second) folders.push_back(f.first);
    }
    // One flush per file system where it can be had. It goes through the
    // file system's first folder written into, opened before any file on it
    // was written, so that it reports every failed write of theirs.
    std::unordered_set<const platform::OpenFolder*> covered;  // folders whose file system was flushed
    if (way == Way::FileSystem) {
        std::unordered_map<const platform::OpenFolder*, std::optional<std::uint64_t>> fsOf;
        std::unordered_set<std::uint64_t> wanted;  // file systems with a file that does not only ride along
        for (const platform::OpenFolder* folder : folders) fsOf[folder] = folder->FileSystem();
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (!rides_[i])
                if (const auto& id = fsOf[files_[i].first]) wanted.insert(*id);
        std::unordered_map<std::uint64_t, bool> flushed;  // file system -> its flush succeeded
        for (const platform::OpenFolder* folder : folders)
            if (const auto& id = fsOf[folder]; id && wanted.count(*id)) {
                auto [it, first] = flushed.try_emplace(*id, false);
                if (first) it->second = FlushFileSystemOf(*folder);
                if (it->second) covered.insert(folder);
            }
    }
    // Elsewhere, and where that flush failed (the failure may be another
    // program's), each file is flushed on its own, a few at a time, then each
    // folder: a failure names the file or folder it is about.
    std::vector<const std::pair<const platform::OpenFolder*, std::string>*> left;
    for (const auto& f : files_)
        if (!covered.count(f.first)) left.push_back(&f);
    if (left.empty()) return;
    std::vector<std::error_code> failed(left.size());
    // Flushes of separate files overlap on the disk: a few threads wait for them.
    workers::ParallelFor(left.size(), 16, [&](std::size_t i) {
        try {
            faults::Check("flush.file", left[i]->first->Path() / left[i]->second);
            failed[i] = left[i]->first->FlushFile(left[i]->second);
        } catch (const std::bad_alloc&) {
            failed[i] = std::make_error_code(std::errc::not_enough_memory);
        }
    });
    for (std::size_t i = 0; i < left.size(); ++i)
        if (failed[i])
            throw Error("Could not flush " + PathText(left[i]->first->Path() / left[i]->second) + " to the disk: " +
                        platform::Reason(failed[i]) + ".");
    // A folder of riding files only is left: their names are work names, and
    // whoever renames them flushes the folder after that.
    std::unordered_set<const platform::OpenFolder*> named;
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (!rides_[i]) named.insert(files_[i].first);
    for (const platform::OpenFolder* folder : folders)
        if (!covered.count(folder) && named.count(folder))
            if (auto ec = folder->Flush())
                throw Error("Could not flush the folder " + PathText(folder->Path()) + " to the disk: " +
                            platform::Reason(ec) + ".");
}

namespace {

// The catalogue folders that records go to, each opened and listed once, in
// the order the copies first need them. The writeback thread lists them ahead
// of the copies (ListAhead), which wait for a folder only if they catch up
// with it.
class CatalogueFolders {
public:
    CatalogueFolders(const Installation& install, const dir::View& records)
        : models_(install.ModelsFolder(), false), heads_(install.HeadsFolder(), false) {
        // The two roots are only listed.
        for (const FolderNames* root : {&heads_, &models_})
            root->EachFolded([&](const std::string& folded) { byStem_.insert_or_assign(folded, StemFolder{root}); });
        // The models folder "army" and its "army.txd": see RunExtraction.
        const fs::path marker = install.FirstRunMarker();
        sentinelName_ = marker.filename().string();
        if (auto it = byStem_.find(FoldCase(marker.parent_path().filename().string()));
            it != byStem_.end() && it->second.root == &models_) {
            sentinel_ = folders_[static_cast<std::size_t>(IndexOf(it->second, it->first))].get();
            List(*sentinel_);
        }
        Plan(records);
    }
    // The records to copy, each with the place of its folder; in record order.
    const std::vector<std::pair<std::size_t, int>>& Jobs() const { return jobs_; }
    // Lists every folder not listed yet, until told to stop.
    void ListAhead(const std::atomic<bool>& stop) {
        for (auto& folder : folders_) {
            if (stop) return;
            if (folder.get() == sentinel_) continue;
            List(*folder);
            listedOne_.notify_one();
        }
    }
    // The folder at a place of the list, once listed (by this thread unless
    // `ahead` lists it).
    FolderNames& At(int at, bool ahead) {
        ListedFolder& folder = *folders_[static_cast<std::size_t>(at)];
        if (!ahead && !folder.ready) List(folder);
        std::unique_lock lock(listed_);
        listedOne_.wait(lock, [&] { return folder.ready; });
        if (folder.failed) std::rethrow_exception(folder.failed);
        return *folder.names;
    }
    // The first run's marker file, when `fileName` in `folder` is it.
    bool IsSentinel(const FolderNames& folder, const std::string& fileName) const {
        return sentinel_ && &folder == sentinel_->names.get() && EqualsNoCase(fileName, sentinelName_);
    }
    FolderNames& Sentinel() { return *sentinel_->names; }

private:
    struct ListedFolder {
        fs::path path;
        std::unique_ptr<FolderNames> names;
        std::exception_ptr failed;
        bool ready = false;  // under listed_
    };
    // Stem (lower case) -> the folder that takes it, a model folder winning
    // over a head folder of the same name, and its place in the list once it
    // has one: one lookup per record.
    struct StemFolder {
        const FolderNames* root;
        int index = -1;
    };
    int IndexOf(StemFolder& t, const std::string& stem) {
        if (t.index < 0) {
            folders_.push_back(std::make_unique<ListedFolder>());
            folders_.back()->path = t.root->folder() / *t.root->FindFolded(stem, stem);
            t.index = static_cast<int>(folders_.size() - 1);
        }
        return t.index;
    }
    // The record the game loads for each catalogue name (dir::EachTaken).
    // Later ones, and those it ignores, are never copied. One pass, no file
    // system.
    void Plan(const dir::View& records) {
        std::vector<unsigned char> taken;  // per folder: 1 its model found, 2 its textures
        std::string stem;
        dir::EachTaken(records, [&](std::size_t i, const dir::LoadedName& g) {
            stem.clear();
            for (char c : g.stem) stem.push_back(AsciiLower(c));
            const auto it = byStem_.find(stem);
            if (it == byStem_.end()) return;
            const int s = IndexOf(it->second, it->first);
            if (taken.size() < folders_.size()) taken.resize(folders_.size(), 0);
            const unsigned char bit = g.kind == dir::Kind::Model ? 1 : 2;
            if (taken[static_cast<std::size_t>(s)] & bit) return;
            taken[static_cast<std::size_t>(s)] |= bit;
            jobs_.emplace_back(i, s);
        });
    }
    void List(ListedFolder& folder) {
        // Folders held open, well below the usual limit on open files: a
        // catalogue grown past it has the rest go by their paths.
        constexpr std::size_t kMaxHeld = 256;
        std::unique_ptr<FolderNames> names;
        std::exception_ptr failed;
        try {
            names = std::make_unique<FolderNames>(folder.path, held_++ < kMaxHeld);
        } catch (...) {
            failed = std::current_exception();
        }
        std::lock_guard lock(listed_);
        folder.names = std::move(names);
        folder.failed = failed;
        folder.ready = true;
    }

    const FolderNames models_, heads_;
    std::unordered_map<std::string, StemFolder> byStem_;
    std::vector<std::unique_ptr<ListedFolder>> folders_;  // complete before any listing thread starts
    std::vector<std::pair<std::size_t, int>> jobs_;
    ListedFolder* sentinel_ = nullptr;
    std::string sentinelName_;
    std::size_t held_ = 0;  // by the one thread that lists
    std::mutex listed_;
    std::condition_variable listedOne_;
};

}  // namespace

namespace {
// The staged replaces' work files ride along, first: their folders were
// opened before they were written, so a flush of the file system through one
// of them reports a failed write of theirs too.
void RideAlong(FlushTogether& unsynced, const ReplaceBatch* alongside) {
    if (alongside)
        for (const ReplaceBatch::WorkFile& w : alongside->WorkFiles()) unsynced.Add(*w.folder, w.name, true);
}

// Every file is on the disk before the marker that says they all are: a power
// cut must not leave a marker over files that never reached it. The staged
// replaces are renamed into place (and their folders flushed) only once their
// data are on the disk, so no rename can reach it before the bytes it names;
// all of it before the marker.
void FlushBeforeMarker(FlushTogether& unsynced, ReplaceBatch* alongside, ExtractionResult& result) {
    if (!unsynced.Empty()) faults::Check("extract.sync", unsynced.First());
    unsynced.Flush();
    if (alongside) result.alongsideFailed = alongside->RenameFlushed();
}
}  // namespace

ExtractionResult RunExtraction(const Installation& install, const GameFolder& game,
                               const ExtractionProgress& progress, ReplaceBatch* alongside) {
    // The game is read and the catalogue written by one process at a time.
    const WriterLock gameLock(game.Root());
    const WriterLock catalogueLock(install.DataFolder());
    modArchive archive;
    archive.ReadDirectory(game.Archive(GameArchive::Models));
    const dir::View records = archive.Records();
    const std::size_t n = records.Count();
    const std::string dirText = PathText(archive.DirFile());
    CatalogueFolders folders(install, records);
    const std::vector<std::pair<std::size_t, int>>& jobs = folders.Jobs();
    // New files, flushed to the disk all at once before the marker. Its
    // thread lists the catalogue folders first.
    FlushTogether unsynced([&](const std::atomic<bool>& stop) { folders.ListAhead(stop); });
    RideAlong(unsynced, alongside);
    std::vector<std::pair<std::size_t, std::string>> sentinel;

    ExtractionResult result;
    result.entries = static_cast<int>(n);

    // The whole archive is read through one open data file, front to back.
    modArchive::KeepDataFileOpen keep(archive);
    // The data file's length, looked up once it is needed (an empty directory needs no data file).
    std::optional<std::int64_t> imgLength;
    auto imgSize = [&] {
        if (!imgLength) {
            std::error_code ec;
            const auto size = fs::file_size(archive.ImgFile(), ec);
            if (ec) throw Error("Could not open the archive " + PathText(archive.ImgFile()) + ": " + ec.message());
            imgLength = static_cast<std::int64_t>(size);
        }
        return *imgLength;
    };
    auto skip = [&](std::size_t i, const std::string& why) {
        result.skipped.push_back({dirText, 0,
                                  "record " + std::to_string(i) + " (\"" + ShownName(records.NameAt(i)) +
                                      "\") was not extracted: " + why});
    };
    std::array<char, kNameSize> nameRoom;
    std::vector<std::pair<const FolderNames*, std::string>> written;
    std::string caption;
    std::size_t nextJob = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t offset = records.OffsetAt(i), size = records.SizeAt(i);
        // Every record counts for the percentage; those named .dff or .txd are shown.
        const std::string_view name = LowerName(records.NameAt(i), nameRoom);
        if (EndsWith(name, ".txd") || EndsWith(name, ".dff")) {
            if (progress) {
                caption.assign("Extracting : (");
                caption += std::to_string(static_cast<std::int64_t>(i + 1) * 100 / static_cast<std::int64_t>(n));
                caption += "%) ";
                caption += name;
                progress(caption);
            }
            // Names come from the archive: none may lead out of its catalogue folder.
            if (!IsSafeEntryFileName(name)) {
                skip(i, "its name is not a plain file name.");
                continue;
            }
            if (Impossible(offset, size)) {
                skip(i, "its offset or size is impossible (offset " + std::to_string(offset) + ", size " +
                            std::to_string(size) + " sectors).");
                continue;
            }
        }
        while (nextJob < jobs.size() && jobs[nextJob].first < i) ++nextJob;
        if (nextJob == jobs.size() || jobs[nextJob].first != i) continue;
        const int at = jobs[nextJob].second;
        if (Impossible(offset, size)) {
            skip(i, "its offset or size is impossible (offset " + std::to_string(offset) + ", size " +
                        std::to_string(size) + " sectors).");
            continue;
        }
        if ((static_cast<std::int64_t>(offset) + size) * kSectorSize >= imgSize() + kSectorSize) {
            skip(i, "its data runs past the end of " + PathText(archive.ImgFile()) + ", which seems cut short.");
            continue;
        }
        FolderNames& folder = folders.At(at, unsynced.RunsAhead());
        // The name the game reads: the field up to its first NUL.
        const std::string entryFile(records.GameNameAt(i));
        if (!IsSafeEntryFileName(entryFile)) {
            skip(i, "its name is not a plain file name.");
            continue;
        }
        // The file keeps the spelling of one already there, else the archive's.
        const std::optional<std::string> onDisk = folder.Find(entryFile);
        const std::string fileName = onDisk.value_or(entryFile);
        if (folders.IsSentinel(folder, fileName)) {
            sentinel.push_back({i, fileName});
            continue;
        }
        archive.ExtractRecordInto(i, folder.open(), fileName,
                                  onDisk ? modArchive::Write::WholeOrNothing : modArchive::Write::NewFile);
        if (!onDisk) unsynced.Add(folder.open(), fileName);
        folder.Add(fileName);
        written.emplace_back(&folder, fileName);
        ++result.filesWritten;
    }
    FlushBeforeMarker(unsynced, alongside, result);
    // Start-up takes army's texture dictionary as the sign of a finished first
    // run: it is written last, and whole, so a run cut short is offered again
    // (and its rerun replaces whatever a kill left half-written).
    for (const auto& [i, fileName] : sentinel) {
        archive.ExtractRecordInto(i, folders.Sentinel().folder(), fileName, modArchive::Write::WholeOrNothing);
        folders.Sentinel().Add(fileName);
        written.emplace_back(&folders.Sentinel(), fileName);
        ++result.filesWritten;
        result.markerWritten = folders.Sentinel().Unique(fileName);
    }
    for (const auto& [folder, fileName] : written)
        if (folder->Unique(fileName)) result.written.push_back(folder->folder() / fileName);
    return result;
}

}  // namespace kerb

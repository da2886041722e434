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
#include <thread>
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
    // The system's work of sending each file to the disk runs on a thread of
    // its own, beside the next copies: started by the copying thread, it
    // would add to each copy instead.
    if (!platform::OpenFolder::StartsWriteback()) return;
    try {
        writeback_ = std::thread([this] {
            if (ahead_) ahead_(stopAhead_);
            StartWriteback();
        });
    } catch (const std::system_error&) {
        // Without the thread the flush does all the work: slower, as sound.
    }
}

FlushTogether::~FlushTogether() { StopWriteback(); }

void FlushTogether::Add(const platform::OpenFolder& folder, std::string name) {
    std::lock_guard lock(mutex_);
    files_.push_back({&folder, std::move(name)});
    if (files_.size() - taken_ >= kBatch) added_.notify_one();
}

void FlushTogether::StartWriteback() {
    std::unique_lock lock(mutex_);
    for (;;) {
        added_.wait(lock, [&] { return stopping_ || files_.size() - taken_ >= kBatch; });
        // What is left when the flush comes is the flush's to write.
        if (stopping_) return;
        // Copies: Add may move the list meanwhile.
        const std::vector<std::pair<const platform::OpenFolder*, std::string>> batch(
            files_.begin() + static_cast<std::ptrdiff_t>(taken_), files_.end());
        taken_ = files_.size();
        lock.unlock();
        for (const auto& [folder, name] : batch) {
            try {
                folder->StartWriteback(name);
            } catch (...) {
                // Only a head start: the flush does the work.
            }
        }
        lock.lock();
    }
}

void FlushTogether::StopWriteback() {
    stopAhead_ = true;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        added_.notify_one();
    }
    if (writeback_.joinable()) writeback_.join();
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
        std::unordered_map<std::uint64_t, bool> flushed;  // file system -> its flush succeeded
        for (const platform::OpenFolder* folder : folders)
            if (const auto id = folder->FileSystem()) {
                auto [it, first] = flushed.try_emplace(*id, false);
                if (first) it->second = !folder->FlushFileSystem();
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
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < left.size();) {
            try {
                failed[i] = left[i]->first->FlushFile(left[i]->second);
            } catch (const std::bad_alloc&) {
                failed[i] = std::make_error_code(std::errc::not_enough_memory);
            }
        }
    };
    // Flushes of separate files overlap on the disk: a few threads wait for them.
    const std::size_t helpers = std::min<std::size_t>(3, (left.size() - 1) / 16);
    std::vector<std::thread> threads;
    try {
        for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads: this one does the rest.
    }
    work();
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < left.size(); ++i)
        if (failed[i])
            throw Error("Could not flush " + PathText(left[i]->first->Path() / left[i]->second) + " to the disk: " +
                        platform::Reason(failed[i]) + ".");
    for (const platform::OpenFolder* folder : folders)
        if (!covered.count(folder))
            if (auto ec = folder->Flush())
                throw Error("Could not flush the folder " + PathText(folder->Path()) + " to the disk: " +
                            platform::Reason(ec) + ".");
}

ExtractionResult RunExtraction(const Installation& install, const GameFolder& game,
                               const ExtractionProgress& progress) {
    // The game is read and the catalogue written by one process at a time.
    const WriterLock gameLock(game.Root());
    const WriterLock catalogueLock(install.DataFolder());
    modArchive archive;
    archive.ReadDirectory(game.Archive(GameArchive::Models));
    const dir::View records = archive.Records();
    const std::size_t n = records.Count();
    // The two roots are only listed.
    const FolderNames models(install.ModelsFolder(), false), heads(install.HeadsFolder(), false);
    const std::string dirText = PathText(archive.DirFile());

    // The catalogue folders, each opened and listed once, in the order the
    // copies first need them. The writeback thread lists them ahead of the
    // copies, which wait for a folder only if they catch up with it.
    struct Slot {
        fs::path path;
        std::unique_ptr<FolderNames> names;
        std::exception_ptr failed;
        bool ready = false;  // under `listed`
    };
    std::vector<std::unique_ptr<Slot>> slots;
    // Folders held open, well below the usual limit on open files: a
    // catalogue grown past it has the rest go by their paths.
    constexpr std::size_t kMaxHeld = 256;
    std::size_t held = 0;
    std::mutex listed;
    std::condition_variable listedOne;
    auto list = [&](Slot& slot) {
        std::unique_ptr<FolderNames> names;
        std::exception_ptr failed;
        try {
            names = std::make_unique<FolderNames>(slot.path, held++ < kMaxHeld);
        } catch (...) {
            failed = std::current_exception();
        }
        std::lock_guard lock(listed);
        slot.names = std::move(names);
        slot.failed = failed;
        slot.ready = true;
    };
    // Stem (lower case) -> the folder that takes it, a model folder winning
    // over a head folder of the same name, and its slot once it has one:
    // one lookup per record.
    struct Takes {
        const FolderNames* root;
        int slot = -1;
    };
    std::unordered_map<std::string, Takes> takes;
    for (const FolderNames* root : {&heads, &models})
        root->EachFolded([&](const std::string& folded) { takes.insert_or_assign(folded, Takes{root}); });
    auto slotOf = [&](Takes& t, const std::string& stem) {
        if (t.slot < 0) {
            slots.push_back(std::make_unique<Slot>());
            slots.back()->path = t.root->folder() / *t.root->FindFolded(stem, stem);
            t.slot = static_cast<int>(slots.size() - 1);
        }
        return t.slot;
    };
    // The models folder "army" and its "army.txd": see the end.
    const fs::path marker = install.FirstRunMarker();
    const std::string kSentinel = marker.filename().string();
    const std::string markerFolder = marker.parent_path().filename().string();
    Slot* sentinelSlot = nullptr;
    if (auto it = takes.find(FoldCase(markerFolder)); it != takes.end() && it->second.root == &models) {
        sentinelSlot = slots[static_cast<std::size_t>(slotOf(it->second, it->first))].get();
        list(*sentinelSlot);
    }

    // The record the game loads for each catalogue name: the first live one
    // (size not 0) by its own reading of names. Later ones, and those it
    // ignores, are never copied. One pass, no file system.
    std::vector<std::pair<std::size_t, int>> jobs;  // record, its folder's slot; in record order
    {
        std::vector<unsigned char> taken;  // per slot: 1 its model found, 2 its textures
        std::string stem;
        for (std::size_t i = 0; i < n; ++i) {
            const dir::LoadedName g = dir::LoadedNameOf(records.NameAt(i));
            if (g.kind == dir::Kind::Ignored || records.SizeAt(i) == 0) continue;
            stem.clear();
            for (char c : g.stem) stem.push_back(AsciiLower(c));
            const auto it = takes.find(stem);
            if (it == takes.end()) continue;
            const int s = slotOf(it->second, it->first);
            if (taken.size() < slots.size()) taken.resize(slots.size(), 0);
            const unsigned char bit = g.kind == dir::Kind::Model ? 1 : 2;
            if (taken[static_cast<std::size_t>(s)] & bit) continue;
            taken[static_cast<std::size_t>(s)] |= bit;
            jobs.emplace_back(i, s);
        }
    }
    // New files, flushed to the disk all at once before the marker. Its
    // thread lists the catalogue folders first.
    FlushTogether unsynced([&](const std::atomic<bool>& stop) {
        for (auto& slot : slots) {
            if (stop) return;
            if (slot.get() == sentinelSlot) continue;
            list(*slot);
            listedOne.notify_one();
        }
    });
    // The folder of a slot, once listed.
    auto folderOf = [&](int s) -> FolderNames& {
        Slot& slot = *slots[static_cast<std::size_t>(s)];
        if (!unsynced.RunsAhead() && !slot.ready) list(slot);
        std::unique_lock lock(listed);
        listedOne.wait(lock, [&] { return slot.ready; });
        if (slot.failed) std::rethrow_exception(slot.failed);
        return *slot.names;
    };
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
        const int slot = jobs[nextJob].second;
        if (Impossible(offset, size)) {
            skip(i, "its offset or size is impossible (offset " + std::to_string(offset) + ", size " +
                        std::to_string(size) + " sectors).");
            continue;
        }
        if ((static_cast<std::int64_t>(offset) + size) * kSectorSize >= imgSize() + kSectorSize) {
            skip(i, "its data runs past the end of " + PathText(archive.ImgFile()) + ", which seems cut short.");
            continue;
        }
        FolderNames& folder = folderOf(slot);
        // The name the game reads: the field up to its first NUL.
        const std::string entryFile(records.GameNameAt(i));
        if (!IsSafeEntryFileName(entryFile)) {
            skip(i, "its name is not a plain file name.");
            continue;
        }
        // The file keeps the spelling of one already there, else the archive's.
        const std::optional<std::string> onDisk = folder.Find(entryFile);
        const std::string fileName = onDisk.value_or(entryFile);
        if (sentinelSlot && &folder == sentinelSlot->names.get() && EqualsNoCase(fileName, kSentinel)) {
            sentinel.push_back({i, fileName});
            continue;
        }
        archive.ExtractRecordInto(i, folder.open(), fileName,
                                  onDisk ? modArchive::Write::WholeOrNothing : modArchive::Write::NewFile);
        if (!onDisk) unsynced.Add(folder.open(), fileName);
        folder.Add(fileName);
        ++result.filesWritten;
    }
    // Every file is on the disk before the marker that says they all are: a
    // power cut must not leave a marker over files that never reached it.
    if (!unsynced.Empty()) faults::Check("extract.sync", unsynced.First());
    unsynced.Flush();
    // Start-up takes army's texture dictionary as the sign of a finished first
    // run: it is written last, and whole, so a run cut short is offered again
    // (and its rerun replaces whatever a kill left half-written).
    for (const auto& [i, fileName] : sentinel) {
        archive.ExtractRecordInto(i, sentinelSlot->names->folder(), fileName, modArchive::Write::WholeOrNothing);
        sentinelSlot->names->Add(fileName);
        ++result.filesWritten;
    }
    return result;
}

}  // namespace kerb

#pragma once
// The first-run extraction: every .dff and .txd entry of the game's models\gta3
// archive whose stem names a catalogue folder is copied into that folder.
#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/gamefolder.h"
#include "core/platform.h"
#include "core/replacebatch.h"
#include "core/workers.h"

namespace kerb {

struct ExtractionResult {
    int entries = 0;        // entries in the directory
    int filesWritten = 0;   // files extracted into the catalogue
    Problems skipped;       // entries refused (unsafe names)
    // The first run's marker, written last (and the only file of its name in
    // any letter case).
    bool markerWritten = false;
    // The files written, each the only one of its name in its folder in any
    // letter case: there for every look-up that ignores case.
    std::vector<std::filesystem::path> written;
    // The replaces staged before (see RunExtraction) that could not be made.
    std::vector<ReplaceBatch::Failure> alongsideFailed;
};

// Called with each caption the window shows: "Extracting : (" percent "%) " name.
// Thousands come at once: show them at the display's pace.
using ExtractionProgress = std::function<void(const std::string& caption)>;

// Passes captions on at most once per interval (the first at once); Finish
// passes on the last one if it was held back, so the last caption is seen.
class PacedProgress {
public:
    explicit PacedProgress(ExtractionProgress show,
                           std::chrono::steady_clock::duration interval = std::chrono::milliseconds(100))
        : show_(std::move(show)), interval_(interval) {}
    void operator()(const std::string& caption);
    void Finish();

private:
    ExtractionProgress show_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point lastShown_{};
    bool shownOnce_ = false;
    std::string pending_;
    bool havePending_ = false;
};

// Every caption kept, written to `out` in batches at most once per interval
// (the first at once) and whatever is left when it goes: a log of the run at
// the cost of a few writes instead of one per caption.
class CaptionLog {
public:
    explicit CaptionLog(std::ostream& out,
                        std::chrono::steady_clock::duration interval = std::chrono::milliseconds(100));
    ~CaptionLog();
    CaptionLog(const CaptionLog&) = delete;
    CaptionLog& operator=(const CaptionLog&) = delete;
    void operator()(const std::string& caption);
    void Flush();

private:
    std::ostream& out_;
    std::string held_;
    PacedProgress pace_;
};

// New files made in folders held open, flushed to the disk together before
// anything relies on them: one flush of each file system where the system
// has one that reports what failed (Linux), else each file, a few at a time,
// then each folder. Where the system allows, the writing of each file to the
// disk is started soon after it is added, by a thread of its own, so that
// the flush finds most of it done. The folders outlive it.
class FlushTogether {
public:
    // Work to do on the writeback thread before its first file (so that one
    // thread is started, not two); told to stop when the flush comes.
    using Ahead = std::function<void(const std::atomic<bool>& stop)>;
    explicit FlushTogether(Ahead ahead = {});
    // True when `ahead` runs on the thread; false where there is none, and
    // the caller does that work itself.
    bool RunsAhead() const { return writeback_ && ahead_; }
    ~FlushTogether();
    FlushTogether(const FlushTogether&) = delete;
    FlushTogether& operator=(const FlushTogether&) = delete;
    // FileSystem: the one flush where it can be had, each file elsewhere.
    // EachFile: each file wherever it is.
    enum class Way { FileSystem, EachFile };
    // `rides`: a file flushed with its file system only when others there
    // call for that flush, else on its own (a few small files are no reason
    // to flush a whole file system).
    void Add(const platform::OpenFolder& folder, std::string name, bool rides = false);
    bool Empty() const { return files_.size() == riders_; }
    // The folder of the first file added that does not only ride along.
    const std::filesystem::path& First() const {
        std::size_t i = 0;
        while (i + 1 < files_.size() && rides_[i]) ++i;
        return files_[i].first->Path();
    }
    // Throws kerb::Error naming the first file (or folder) that could not be flushed.
    void Flush(Way way = Way::FileSystem);

private:
    using Files = std::vector<std::pair<const platform::OpenFolder*, std::string>>;
    void StopWriteback();
    Files files_;  // the owner's thread only
    std::vector<bool> rides_;  // per file
    std::size_t riders_ = 0;
    // Files are handed to the writeback thread a few at a time: a task for
    // each costs more than it saves.
    static constexpr std::size_t kBatch = 8;
    std::size_t taken_ = 0;  // files_ handed to it
    Ahead ahead_;
    std::atomic<bool> stopAhead_{false};
    bool writeback_ = false;  // the worker took the first task
    workers::Worker worker_;
};

// Throws kerb::Error when the archive cannot be read or a file cannot be written;
// files extracted so far stay. `alongside`: replaces staged before (the text
// files' first-run backups), made durable by the extraction's own flush and
// renamed before the marker is written; what failed of them is in the result
// (on a throw they are left staged).
ExtractionResult RunExtraction(const Installation& install, const GameFolder& game,
                               const ExtractionProgress& progress, ReplaceBatch* alongside = nullptr);

}  // namespace kerb

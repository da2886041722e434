#pragma once
// The game as it was installed: recorded at the first run (copies of both
// directories and the four text files; names, lengths and digests of every
// file the tool changes, the archives' lengths), a journal of what the tool
// appends to the archives since, and the way back to the record.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gamefolder.h"
#include "core/workers.h"

namespace kerb {

inline constexpr const char* kRecordFolderName = "game as installed";
inline constexpr const char* kJournalFileName = "appended to the archives.txt";

struct RecordOutcome {
    bool recorded = false;
    std::string text;  // what was done, or why nothing was
};

// The archives' lengths and digests for the record, read on a thread of their
// own while other work goes on (the first-run extraction, which only reads
// the archives, under the game's writer lock held by the caller throughout):
// each archive is read once, and the record waits only for what is left.
// Nothing is read when the installation holds a record already.
class ArchiveDigestsAhead {
public:
    ArchiveDigestsAhead(const Installation& install, const GameFolder& game);
    // Stops the reading (what is left is not read).
    ~ArchiveDigestsAhead();
    ArchiveDigestsAhead(const ArchiveDigestsAhead&) = delete;
    ArchiveDigestsAhead& operator=(const ArchiveDigestsAhead&) = delete;

    struct Digest {
        std::filesystem::path img;
        std::int64_t length = -1;  // -1: no such file
        std::uint64_t digest = 0;
    };
    // Waits for the archive's (0 models, 1 textures); rethrows the failure of
    // its read (kerb::Error). Nothing when it was not taken.
    const Digest* Take(int archive);

private:
    Digest digests_[2];
    bool started_[2] = {false, false};
    std::atomic<bool> stop_{false};
    workers::Worker workers_[2];
};

// Records the game in the installation's data folder, unless a record is
// there already, or the game shows the tool's changes (records set aside as
// .old, skins.old, player.bmp.old): then nothing is recorded, and `text`
// says why. Holds the game's writer lock. Throws kerb::Error when the record
// cannot be written (nothing of it is left then).
// `ahead`: the archives' digests, taken while the extraction ran.
RecordOutcome RecordGameAsInstalled(const Installation& install, const GameFolder& game,
                                    ArchiveDigestsAhead* ahead = nullptr);

// What the tool is about to append: the archives' lengths now. Made under the
// game's writer lock before an operation and ended under the same lock: each
// archive that grew meanwhile gets a line in the journal (when the game has a
// record). A journal that cannot be written only makes a later reset ask
// about those records.
class AppendJournal {
public:
    AppendJournal(const Installation& install, const GameFolder& game);
    ~AppendJournal();
    AppendJournal(const AppendJournal&) = delete;
    AppendJournal& operator=(const AppendJournal&) = delete;

private:
    std::filesystem::path journal_;
    std::filesystem::path imgs_[2];
    std::int64_t lengths_[2] = {-1, -1};
};

struct ResetOutcome {
    bool done = false;
    std::vector<std::string> foreign;  // when not done: what a reset would drop (ask, then force)
    std::string text;                  // what was done, CR LF between lines
};

// Puts the game back as recorded: both directories and the four text files
// from their copies, each archive cut back to its recorded length, the skins
// folder and player.bmp back from where the tool set them aside. Refuses
// (kerb::Error, nothing changed) without a record, for another game, or when
// an archive's recorded part changed. Records past the recorded length that
// the journal does not know stop it (not done, listed) unless `force`. A
// txd.img the game rebuilt since is set aside with txd.dir and CAPS.DAT.
// Everything under the game's writer lock; afterwards every recorded file is
// checked against its digest.
ResetOutcome ResetGame(const Installation& install, const GameFolder& game, bool force);

}  // namespace kerb

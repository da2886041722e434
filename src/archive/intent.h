#pragma once
// A write of the game's archives that survives a kill: before an operation
// changes an archive it leaves a small record of what it is about to do (its
// intent) beside the game's lock, in the game folder, and removes it when it
// has done. The next writer that takes the lock finds a record left behind
// by a writer that was killed, and finishes that write (when every append
// reached the disk) or takes it back, before it does anything else.
//
// The record lies in the game folder, not in the installation, because it
// belongs to the game: every program that locks the game (the window, the
// command line, another installation's copy) finds it there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "core/gamefolder.h"

namespace kerb {

inline constexpr const char* kIntentFileName = "kerbwright.intent";
// Bounds of a record read back; a switch writes far less.
inline constexpr std::size_t kMaxIntentBytes = 256 * 1024;
inline constexpr std::size_t kMaxIntentAppends = 8;
inline constexpr std::size_t kMaxIntentChanges = 1024;

// One step of a write, in order: `source` appended under `name` (when a
// source is given), then the record changes.
struct ArchiveStep {
    GameArchive which = GameArchive::Models;
    modArchive* archive = nullptr;
    std::filesystem::path source;
    std::string name;
    std::vector<RecordChange> changes;
};

// What a write does to one archive, from the lengths it starts at.
struct ArchiveIntent {
    GameArchive which = GameArchive::Models;
    std::int64_t dirLength = 0, imgLength = 0;
    struct Append {
        std::string name;
        std::int32_t sectors = 0;
    };
    std::vector<Append> appends;  // in order
    std::vector<RecordChange> changes;
};

struct WriteIntent {
    std::vector<std::string> names;       // the game names written ("cop.txd", "cop.dff")
    std::vector<ArchiveIntent> archives;  // each archive at most once
};

// The intent of `steps` over the archives as read now (lengths from disk).
WriteIntent IntentOf(const std::vector<ArchiveStep>& steps);

std::string EncodeIntent(const WriteIntent& intent);
// The record's lines with the closing line that tells a torn or edited one.
std::string SealIntent(std::string body);
// Every field is checked; a record that is not one of ours, too large or
// damaged gives nullopt and the reason.
std::optional<WriteIntent> ParseIntent(std::string_view text, std::string& why);

// Writes the record (whole or not at all) while it lives, removes it after.
// Throws kerb::Error when it cannot be written: nothing was changed then.
class IntentRecord {
public:
    IntentRecord(const GameFolder& game, const WriteIntent& intent);
    ~IntentRecord();
    IntentRecord(const IntentRecord&) = delete;
    IntentRecord& operator=(const IntentRecord&) = delete;

private:
    std::filesystem::path file_;
};

// True when `gameRoot` holds a record of a write that did not finish.
bool HasUnfinishedWrite(const std::filesystem::path& gameRoot);
// Finishes or takes back the write a record in `gameRoot` names, and says
// what it did; "" when there is none. A record that does not match the
// archives (or cannot be read) is acted on in no way: it is moved aside and
// the text says so. Call with the game's lock held. Throws kerb::Error when
// an archive cannot be written: the record stays for the next try.
std::string FinishUnfinishedWrite(const std::filesystem::path& gameRoot);

}  // namespace kerb

#pragma once
// Line-based access to 8-bit text files, and the safe replace of a file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

// Splits at CR, CR LF or LF; the line end is not part of the line. A final line
// without a line end is still a line; a file ending in a line end has no empty
// last line.
std::vector<std::string> SplitLines(std::string_view content);

// The whole file as bytes. Throws kerb::Error naming the file when it cannot be
// read, when it is no regular file (a folder, a named pipe: refused before
// anything is read, and without waiting) or when it is longer than `maxBytes`.
std::string ReadFileBytes(const std::filesystem::path& file, std::uint64_t maxBytes = UINT64_MAX);
// A file the tool keeps only as a help (a cache): its bytes, or nothing when
// it is missing, larger than `maxBytes` or cannot be read.
std::optional<std::string> ReadKeptFile(const std::filesystem::path& file, std::uint64_t maxBytes);

// What a text file of the game or the tool may hold: the game reads its data
// files through a 16 KiB buffer, and the largest stock one is well under
// that; anything past this bound is no such file and is not read at all.
inline constexpr std::uint64_t kMaxTextFileBytes = 4u << 20;
std::vector<std::string> ReadTextLines(const std::filesystem::path& file);

// Every line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Replaces `target` with `content` in one step: a work file (same folder, a
// name of this process, see WorkFileName) is created exclusively, written
// completely and synced to the disk, then renamed over the target, and the
// folder is synced. A target that is a link is replaced where it points, so a
// linked set-up stays linked; the replacement keeps the permissions and group
// of the file it replaces, and a file this process may not write is refused.
// On any failure the target is untouched, the work file is removed, and
// kerb::Error names the file.
// With Links::Replace a link is itself replaced by the file (for the tool's
// own folders, where a planted link must not lead a write elsewhere).
enum class Links { Follow, Replace };
void SafeReplaceFile(const std::filesystem::path& target, std::string_view content, Links links = Links::Follow);
// The same replace for files other than the game's text files: its message
// names the file and what failed, without the saver's closing line.
void WriteWholeOrNothing(const std::filesystem::path& target, std::string_view content,
                         Links links = Links::Follow);

// The same replace in two steps, for replaces whose flushes are shared
// (core/replacebatch.h): StageReplace makes the checks and writes the work file
// whole but does not flush it (throws kerb::Error as SafeReplaceFile does,
// nothing changed); once the caller has made its data durable, RenameStaged
// renames it over the target (on failure the work file is removed). Flushing
// the folder afterwards is the caller's.
struct StagedReplace {
    std::filesystem::path target;  // the file replaced (where a followed link leads)
    std::filesystem::path work;    // its work file, in the same folder
    std::string shown;             // the target as messages name it
};
StagedReplace StageReplace(const std::filesystem::path& target, std::string_view content,
                           Links links = Links::Follow);
void RenameStaged(const StagedReplace& staged);

// Writes a file that must not exist yet, created exclusively (never through a
// link) and synced unless the caller syncs it later; removed again when
// writing fails. Throws kerb::Error. `taken` (when given) is set instead of
// throwing when the name is in use.
void WriteNewFile(const std::filesystem::path& file, std::string_view content, bool* taken = nullptr,
                  bool sync = true);

// The work file names of this process for `fileName`: "TEMP", the name, then
// a stamp of the process and a count ("TEMPped.dat.4711-1").
std::string WorkFileName(const std::string& fileName);
// True for an entry named like a work file of `fileName` (any process's, and
// the plain "TEMP" + name of earlier versions).
bool IsWorkFileOf(const std::string& entryName, const std::string& fileName);

// Copies a file (used for the first-run ".old" backups). Throws kerb::Error.
// Stops an operation before it changes anything when another program (the running
// game) holds `file` open against writers. `what` names the file in the message.
void RequireNotHeldOpen(const std::filesystem::path& file, const std::string& what);

void CopyFileOrThrow(const std::filesystem::path& from, const std::filesystem::path& to);

// Text for messages: the path as the platform spells it.
std::string PathText(const std::filesystem::path& p);
// The same with its control characters escaped, for a path that comes from
// outside (a download, a folder name found on the disk).
std::string ShownPath(const std::filesystem::path& p);

}  // namespace kerb

#pragma once
// Line-based access to 8-bit text files, and the safe replace of a file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

// Splits at CR, CR LF or LF; the line end is not part of the line. A final line
// without a line end is still a line; a file ending in a line end has no empty
// last line.
std::vector<std::string> SplitLines(std::string_view content);

// The whole file as bytes. Throws kerb::Error naming the file when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
std::vector<std::string> ReadTextLines(const std::filesystem::path& file);

// Every line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Replaces `target` with `content` in one step: the work file (same folder,
// named `workName`, by default "TEMP" followed by the target's name) is written
// completely and flushed, then renamed over the target. On any failure the
// target is untouched, the work file is removed, and kerb::Error names the file.
void SafeReplaceFile(const std::filesystem::path& target, std::string_view content,
                     const std::string& workName = {});
// The same replace for files other than the game's text files: its message
// names the file and what failed, without the saver's closing line.
void WriteWholeOrNothing(const std::filesystem::path& target, std::string_view content,
                         const std::string& workName = {});

// Copies a file (used for the first-run ".old" backups). Throws kerb::Error.
// Stops an operation before it changes anything when another program (the running
// game) holds `file` open against writers. `what` names the file in the message.
void RequireNotHeldOpen(const std::filesystem::path& file, const std::string& what);

void CopyFileOrThrow(const std::filesystem::path& from, const std::filesystem::path& to);

// Text for messages: the path as the platform spells it.
std::string PathText(const std::filesystem::path& p);

}  // namespace kerb

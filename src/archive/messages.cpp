/*
 * Words the failure to open a file by looking at the disk afterwards, so the reason given is the
 * state at that moment.
 */
#include "archive/messages.h"

#include <system_error>

#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb::archive_text {

std::string MissingOrLocked(const fs::path& p) {
    // With an error code, exists does not throw; a path it cannot examine yields false and reads
    // as missing.
    std::error_code ec;
    if (!fs::exists(p, ec)) return " does not exist.";
    return " could not be opened (is it locked by another program, or read-only?).";
}

std::string CannotOpen(const std::string& what, const fs::path& p) {
    return "Could not open the " + what + " " + PathText(p) + ": it" + MissingOrLocked(p);
}

std::string CannotOpenForWriting(const std::string& what, const fs::path& p) {
    return "Could not open the " + what + " " + PathText(p) + " for writing: it" + MissingOrLocked(p);
}

}  // namespace kerb::archive_text

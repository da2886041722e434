#pragma once
// Texts the archive's messages share.
#include <filesystem>
#include <string>

namespace kerb::archive_text {

// " does not exist." or " could not be opened (...)": ends "... : it" + this.
std::string MissingOrLocked(const std::filesystem::path& p);
// "Could not open the <what> <path>: it does not exist." and the like.
std::string CannotOpen(const std::string& what, const std::filesystem::path& p);
std::string CannotOpenForWriting(const std::string& what, const std::filesystem::path& p);

}  // namespace kerb::archive_text

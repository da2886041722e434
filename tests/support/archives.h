#pragma once
// Archive calls by plain paths, for tests and benchmarks that hold no game
// folder: each path is found on disk without regard to case first, as the
// program finds the game's files.
#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "core/paths.h"

namespace kerb::testing {

// Makes `base` + ".dir" and ".img" the archive's pair and reads its directory.
inline void ReadArchive(modArchive& archive, const std::filesystem::path& base) {
    const std::string b = base.string();
    archive.ReadDirectory(ArchiveFiles{ResolveCase(std::filesystem::path(b + ".dir")),
                                       ResolveCase(std::filesystem::path(b + ".img"))});
}

inline void AppendFile(modArchive& archive, const std::filesystem::path& source, const std::string& entryName) {
    archive.AppendFound(ResolveCase(source), entryName);
}

inline void CheckCanAppendFile(const modArchive& archive, const std::filesystem::path& source) {
    archive.CheckCanAppendFound(ResolveCase(source));
}

// Extracts the entry into `folder` under its own file name.
// A file already there in another letter case is replaced under its spelling.
inline void ExtractEntryTo(modArchive& archive, const clsImgFile& entry, const std::filesystem::path& folder) {
    const std::filesystem::path dest = ResolveCase(folder / EntryFileName(entry));
    archive.ExtractEntryInto(entry, dest.parent_path(), dest.filename().string());
}

}  // namespace kerb::testing

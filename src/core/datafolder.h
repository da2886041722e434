#pragma once
// Where the tool's data folder (the catalogue and its list files) lives. A data
// folder beside the program that can be written is used where it is, as a
// copy unpacked anywhere always did. An installed copy's data folder
// (share/kerbwright/data beside bin/) usually cannot be written: then the
// catalogue the first-run extraction fills lives in the user's own data
// folder, copied from the installed one.
#include <filesystem>
#include <functional>
#include <string>

namespace kerb {

enum class DataFolderKind {
    BesideProgram,  // <program folder>/data, used in place
    Installed,      // <prefix>/share/kerbwright/data, writable, used in place
    PerUser,        // the user's data folder, a copy of the installed one
};

struct DataFolderChoice {
    std::filesystem::path installFolder;  // the folder holding data/ that the tool uses
    std::filesystem::path shipped;        // the data folder that came with the program
    DataFolderKind kind = DataFolderKind::BesideProgram;
    // Why the user's copy could not be made; the shipped folder is then used
    // in place, and writing into it reports its own errors.
    std::string problem;

    // "beside the program", "installed", "per-user copy of <shipped>"
    std::string Describe() const;
    // "Data folder: <folder> (<Describe()>)", for the About box and info.
    std::string Note() const;
};

// The name of the user's data folder (Qt's application name of the window).
inline constexpr const char* kUserDataName = "Kerbwright";

// The installed data folder relative to the program's folder.
inline constexpr const char* kInstalledDataRelative = "../share/kerbwright/data";

// True when a file can be created (and removed again) in `folder`.
bool FolderWritable(const std::filesystem::path& folder);

// Chooses the data folder for a program in `programFolder`: `programFolder`/data
// when it exists, else the installed one; used in place when it is writable
// (as `writable` tells), else `userFolder`/data, into which every file of the
// shipped folder that is missing there is copied first (an extracted
// catalogue is never overwritten; entries of a newer version are added).
DataFolderChoice ChooseDataFolder(const std::filesystem::path& programFolder, const std::filesystem::path& userFolder,
                                  const std::function<bool(const std::filesystem::path&)>& writable = FolderWritable);

// Copies every file under `from` that is missing under `to`, folders included;
// each file is written under a hidden work name and renamed into place, so a
// copy cut short is never taken for a whole one. Throws kerb::Error.
void CopyMissingFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kerb

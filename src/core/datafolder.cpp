/*
 * Decides which folder the tool keeps its catalogue in and, when the shipped one cannot be
 * written, fills a copy in the user's own folder. ChooseDataFolder picks the shipped folder, asks
 * the `writable` callback about it and calls CopyMissingFiles only when the answer is no. An Error
 * from that copying ends up as text in the returned choice, which then points back at the shipped
 * folder.
 */
#include "datafolder.h"

#include <random>
#include <system_error>

#include "error.h"
#include "gamefolder.h"
#include "faults.h"
#include "platform.h"
#include "textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string UniqueSuffix() { return std::to_string(std::random_device{}()); }
}  // namespace

std::string DataFolderChoice::Describe() const {
    switch (kind) {
        case DataFolderKind::BesideProgram: return "beside the program";
        case DataFolderKind::Installed: return "installed";
        case DataFolderKind::PerUser: return "per-user copy of " + PathText(shipped);
    }
    return {};
}

std::string DataFolderChoice::Note() const {
    return "Data folder: " + PathText(installFolder / Installation::kDataName) + " (" + Describe() + ")";
}

// Really creates a file instead of reading permission bits, which say nothing of a read-only
// mount. A probe that cannot be removed again still counts as success.
bool FolderWritable(const fs::path& folder) {
    // Created exclusively under a hidden name no listing of the catalogue shows.
    const fs::path probe = folder / (".kerbwright-probe-" + UniqueSuffix());
    if (!platform::CreateNewFile(probe)) return false;
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

void CopyMissingFiles(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (!IsFolder(to)) throw Error("Could not create the folder " + PathText(to) + ".");
    // A failed step ends the loop through `ec`, which is reported after it. Folders are visited
    // before their contents, so a target's parent exists by the time its files come.
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(from);
        const fs::path target = to / rel;
        std::error_code e2;
        if (it->is_directory(e2)) {
            fs::create_directories(target, e2);
            if (!IsFolder(target)) throw Error("Could not create the folder " + PathText(target) + ".");
            continue;
        }
        if (!it->is_regular_file(e2)) continue;  // links and special files are not part of a catalogue
        // symlink_status looks at the entry itself, so even a dangling link at the target counts
        // as present and is not replaced.
        if (fs::exists(fs::symlink_status(target, e2))) continue;
        // The work file sits in the target's own folder, so the rename stays within one file
        // system.
        const fs::path work = target.parent_path() / ("." + target.filename().string() + "." + UniqueSuffix() + ".part");
        try {
            CopyFileOrThrow(it->path(), work);
            faults::Check("rename", target);
            platform::ReplaceByRename(work, target);
        } catch (...) {
            // Files finished earlier stay, and a later run skips them and carries on with the
            // rest.
            fs::remove(work, e2);
            throw;
        }
    }
    if (ec) throw Error("Could not copy " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
}

DataFolderChoice ChooseDataFolder(const fs::path& programFolder, const fs::path& userFolder,
                                  const std::function<bool(const fs::path&)>& writable) {
    DataFolderChoice c;
    const fs::path beside = programFolder / Installation::kDataName;
    const fs::path installed = (programFolder / fs::path(kInstalledDataRelative)).lexically_normal();
    if (IsFolder(beside) || !IsFolder(installed)) {
        // Also when neither exists: the loaders then name the files missing beside the program.
        c.shipped = beside;
        c.kind = DataFolderKind::BesideProgram;
    } else {
        c.shipped = installed;
        c.kind = DataFolderKind::Installed;
    }
    // The extraction writes into the catalogue's models folder.
    const fs::path probeFolder = IsFolder(c.shipped / Installation::kModelsName) ? c.shipped / Installation::kModelsName : c.shipped;
    if (!IsFolder(c.shipped) || writable(probeFolder)) {
        // The folder above data is stored, as Note() appends the data name again:
        // /opt/k/share/kerbwright/data gives /opt/k/share/kerbwright.
        c.installFolder = c.shipped.parent_path();
        return c;
    }
    try {
        CopyMissingFiles(c.shipped, userFolder / Installation::kDataName);
    } catch (const Error& e) {
        // `kind` keeps the value set for the shipped folder, so Describe() still matches the
        // folder in use.
        c.problem = e.what();
        c.installFolder = c.shipped.parent_path();
        return c;
    }
    c.kind = DataFolderKind::PerUser;
    c.installFolder = userFolder;
    return c;
}

}  // namespace kerb

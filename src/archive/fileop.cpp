#include "archive/fileop.h"

#include <filesystem>
#include <system_error>

#include "core/faults.h"
#include "core/paths.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
fs::path FolderPath(const fs::path& folder) {
    // "skins/" names the folder "skins", not an empty entry inside it.
    return ResolveCase(folder.has_filename() ? folder : folder.parent_path());
}
}  // namespace

std::string FreeName(const fs::path& folder, const std::string& name) {
    const fs::path dir = FolderPath(folder);
    if (!AnythingExists(dir / name)) return name;
    for (int i = 1;; ++i) {
        std::string candidate = name + "." + std::to_string(i);
        if (!AnythingExists(dir / candidate)) return candidate;
    }
}

void MoveFolderFiles(const fs::path& sourceFolder, const fs::path& targetFolder) {
    const fs::path source = FolderPath(sourceFolder);
    const fs::path target = FolderPath(targetFolder);
    std::error_code ec;
    if (!AnythingExists(target)) {
        faults::Check("move.mkdir", target);
        fs::create_directory(target, ec);
        if (ec) throw Error("Could not create the folder " + PathText(target) + ": " + ec.message());
    }
    if (!FolderExists(target)) throw Error("Could not move files into " + PathText(target) + ": it is not a folder.");

    for (const fs::path& from : ListFiles(source)) {
        // A file already in the target is kept; the newcomer takes a numbered name.
        const fs::path to = target / FreeName(target, from.filename().string());
        faults::Check("move.copy", to);
        // A rename moves the file whole; across file systems fall back to copy and delete.
        fs::rename(from, to, ec);
        if (!ec) continue;
        if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec)
            throw Error("Could not move " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
        faults::Check("move.delete", from);
        if (!fs::remove(from, ec) || ec)
            throw Error("Could not delete " + PathText(from) + " after copying it to " + PathText(to) + ": " +
                        (ec ? ec.message() : std::string("it is gone")));
    }

    faults::Check("move.rmdir", source);
    if (!fs::remove(source, ec) || ec)
        throw FolderNotRemovedError("The files of " + PathText(source) + " were moved to " + PathText(target) +
                                    ", but the folder itself could not be removed" +
                                    (ec ? ": " + ec.message() : std::string(".")));
}

}  // namespace kerb

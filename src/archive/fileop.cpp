#include "archive/fileop.h"

#include <filesystem>
#include <fstream>
#include <vector>
#include <system_error>

#include "core/faults.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
fs::path FolderPath(const fs::path& folder) {
    // "skins/" names the folder "skins", not an empty entry inside it.
    return ResolveCase(folder.has_filename() ? folder : folder.parent_path());
}
}  // namespace

void CopyAcross(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const std::string what = "Could not move " + PathText(from) + " to " + PathText(to) + ": ";
    if (fs::is_symlink(fs::symlink_status(from, ec))) {
        // A link stays a link: its target is neither copied nor changed.
        const fs::path link = fs::read_symlink(from, ec);
        if (!ec) fs::create_symlink(link, to, ec);
        if (ec) throw Error(what + platform::Reason(ec) + ".");
        return;
    }
    // Through a work file in the target folder, so a copy cut short (a full
    // disk, a kill) never stands under the file's name; removed on failure.
    const fs::path work = to.parent_path() / WorkFileName(to.filename().string());
    bool taken = false;
    auto out = platform::CreateExclusive(work, taken, ec);
    if (!out) throw Error(what + (taken ? std::string("the work file is in the way") : platform::Reason(ec)) + ".");
    auto fail = [&](const std::string& why) {
        out.reset();
        std::error_code e2;
        fs::remove(work, e2);
        throw Error(what + why + ". " + PathText(from) + " was left where it was.");
    };
    std::ifstream in(from, std::ios::binary);
    if (!in) fail("it could not be opened for reading");
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        faults::Check("move.write", work);
        if (auto e = out->Write(std::string_view(buffer.data(), got))) fail(platform::Reason(e));
    }
    if (in.bad()) fail("reading it failed");
    if (auto e = out->TakeModeAndGroupOf(from)) fail(platform::Reason(e));
    if (auto e = out->Sync()) fail(platform::Reason(e));
    if (auto e = out->Close()) fail(platform::Reason(e));
    fs::rename(work, to, ec);
    if (ec) fail(platform::Reason(ec));
}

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
        // A rename moves the file whole (a link as the link); across file
        // systems the file is copied, then the original removed.
        fs::rename(from, to, ec);
        if (!ec) continue;
        if (ec != std::errc::cross_device_link)
            throw Error("Could not move " + PathText(from) + " to " + PathText(to) + ": " + platform::Reason(ec) + ".");
        CopyAcross(from, to);
        faults::Check("move.delete", from);
        if (!fs::remove(from, ec) || ec)
            throw Error("Could not delete " + PathText(from) + " after copying it to " + PathText(to) + ": " +
                        (ec ? ec.message() : std::string("it is gone")));
    }
    if (auto e = platform::SyncFolder(target))
        throw Error("Could not flush the folder " + PathText(target) + " to the disk: " + platform::Reason(e) + ".");

    faults::Check("move.rmdir", source);
    if (!fs::remove(source, ec) || ec)
        throw FolderNotRemovedError("The files of " + PathText(source) + " were moved to " + PathText(target) +
                                    ", but the folder itself could not be removed" +
                                    (ec ? ": " + ec.message() : std::string(".")));
}

}  // namespace kerb

// The check of a pack's model: the same check as loose files get, on copies
// of the two entries in a work folder of ours that is removed afterwards.
#include <atomic>
#include <chrono>
#include <random>
#include <system_error>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "session/operations.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// A folder created for this check alone (never one that was there), in the
// library of own models, whose loaders pass over hidden folders; removed with
// what it holds on every path out, and the library with it when it was made
// for the check.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& library) : library_(library) {
        static const unsigned process = std::random_device{}();
        static std::atomic<unsigned> counter{0};
        if (library_.empty()) throw Refused(Refusal::NoOwnLibrary);
        std::error_code ec;
        madeLibrary_ = !FolderExists(library_);
        fs::create_directories(library_, ec);
        if (ec || !FolderExists(library_))
            throw Error("Could not create the folder of own models " + PathText(library_) + ": " + ec.message() + ".");
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            const fs::path p = library_ / (".pack-" + std::to_string(process) + "-" + std::to_string(now) + "-" +
                                           std::to_string(counter++));
            if (fs::create_directory(p, ec) && !ec) {
                path_ = p;
                return;
            }
        }
        Remove();
        throw Error("Could not create a work folder in " + PathText(library_) + ": " + ec.message() + ".");
    }
    ~WorkFolder() { Remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    void Remove() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
        if (madeLibrary_) fs::remove(library_, ec);  // only when empty
    }
    fs::path library_, path_;
    bool madeLibrary_ = false;
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string PackFileText(const Pack& pack, const PackFile& f) {
    return f.file.empty() ? EscapedControls(pack.source) + " > " + PackNameText(f.name) : ShownPath(f.file);
}

OwnFileCheck CheckPackModelFor(const AppState& state, const Pack& pack, std::size_t model) {
    const PackFile& dff = pack.models.at(model);
    const PackFile* txd = TexturesFor(pack, dff);
    if (!txd) {
        OwnFileCheck c;
        c.dffFile = dff.name;
        c.refusals.push_back(pack.textures.empty()
                                 ? "The pack " + pack.source + " holds no texture dictionary (.txd)."
                                 : "The pack " + pack.source + " holds several texture dictionaries and none of the name of " +
                                       PackNameText(dff.name) + ".");
        return c;
    }
    if (!dff.file.empty() && !txd->file.empty()) return CheckOwnFilesFor(state, dff.file, txd->file);

    const WorkFolder work(state.ownLibrary);
    const fs::path dffWork = work.Path() / "model.dff", txdWork = work.Path() / "model.txd";
    WriteWholeOrNothing(dffWork, dff.bytes);
    WriteWholeOrNothing(txdWork, txd->bytes);
    OwnFileCheck c = CheckOwnFilesFor(state, dffWork, txdWork);
    // Messages and the default name come from the pack's entries, not from our copies.
    for (auto* lines : {&c.refusals, &c.warnings})
        for (std::string& line : *lines) {
            for (const fs::path* work : {&dffWork, &txdWork}) {
                const std::string shown = PackFileText(pack, work == &dffWork ? dff : *txd);
                ReplaceAll(line, ShownPath(*work), shown);
                ReplaceAll(line, PathText(*work), shown);
            }
        }
    // Shown as the file inside the pack; its stem is the name the model gets by default.
    c.dffFile = fs::path(pack.source) / PackNameText(PackBaseName(dff.name));
    c.txdFile = fs::path(pack.source) / PackNameText(PackBaseName(txd->name));
    return c;
}

}  // namespace kerb

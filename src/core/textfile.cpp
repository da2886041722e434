#include "textfile.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <system_error>

#include "error.h"
#include "faults.h"
#include "platform.h"
#include "text.h"

namespace fs = std::filesystem;

namespace kerb {

std::string PathText(const fs::path& p) { return fs::path(p).make_preferred().string(); }
std::string ShownPath(const fs::path& p) { return EscapedControls(PathText(p)); }

std::vector<std::string> SplitLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0, i = 0;
    while (i < content.size()) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(content.substr(start, i - start));
            if (c == '\r') {
                // CR CR LF (a file converted twice) is one line end, as the game,
                // which ends lines at LF, reads it: a blank line written in its
                // place could be taken for a record.
                std::size_t j = i;
                while (j < content.size() && content[j] == '\r') ++j;
                // In "a\r\r\nb" the run of CRs leads to the LF, so `i` jumps there and the lines
                // are "a" and "b". In "a\r\rb" no LF follows, so each CR ends a line and a blank
                // one lies between.
                if (j < content.size() && content[j] == '\n') i = j;
            }
            start = ++i;
        } else {
            ++i;
        }
    }
    // What is left after the last line end is a line only if it holds something, so "a\n" gives
    // one line and empty content gives none.
    if (start < content.size()) lines.emplace_back(content.substr(start));
    return lines;
}

std::string ReadFileBytes(const fs::path& file, std::uint64_t maxBytes) {
    std::string data;
    const platform::ReadResult r = platform::ReadRegularFile(file, maxBytes, data);
    const std::string name = PathText(file);
    switch (r.status) {
        case platform::ReadResult::Ok:
            return data;
        case platform::ReadResult::Missing:
            throw Error("Could not open " + name + " for reading: it does not exist.");
        case platform::ReadResult::NotRegular:
            throw Error("Could not read " + name + ": it is not a file (a folder, a pipe or a device).");
        case platform::ReadResult::TooLarge:
            throw Error("Could not read " + name + ": it is " + std::to_string(r.size) +
                        " bytes long, more than such a file can be (at most " + std::to_string(maxBytes) +
                        " bytes); it was not read.");
        case platform::ReadResult::Failed:
            break;
    }
    throw Error("Could not read " + name + ": " + platform::Reason(r.ec) + ".");
}

std::vector<std::string> ReadTextLines(const fs::path& file) { return SplitLines(ReadFileBytes(file, kMaxTextFileBytes)); }

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.size() + 2;
    std::string out;
    out.reserve(n);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string WorkFileName(const std::string& fileName) {
    static std::atomic<unsigned> count{0};
    return "TEMP" + fileName + "." + std::to_string(platform::ProcessId()) + "-" + std::to_string(++count);
}

namespace {
// The process stamp of a work file name of `fileName`: nothing for the plain
// "TEMP" + name, -1 for a name that is no work file.
std::optional<std::int64_t> WorkFileProcess(const std::string& entry, const std::string& fileName) {
    const std::string base = "TEMP" + fileName;
    if (entry == base) return std::nullopt;
    if (entry.size() < base.size() + 4 || entry.compare(0, base.size(), base) != 0 || entry[base.size()] != '.')
        return -1;
    const std::string rest = entry.substr(base.size() + 1);
    const auto dash = rest.find('-');
    auto digits = [](std::string_view s) {
        return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(std::string_view(rest).substr(0, dash)) ||
        !digits(std::string_view(rest).substr(dash + 1)))
        return -1;
    return std::stoll(rest.substr(0, dash));
}

// Work files that no running process will rename any more: those of ended
// processes, and the plain "TEMP" + name of earlier versions. A link is
// removed, never followed; a folder is left alone.
void RemoveStaleWorkFiles(const fs::path& folder, const std::string& fileName) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!entry.starts_with("TEMP")) continue;
        const auto pid = WorkFileProcess(entry, fileName);
        if (pid && *pid < 0) continue;
        std::error_code e2;
        const fs::file_status st = it->symlink_status(e2);
        // A work file is never a link: one of that name was planted.
        const bool planted = fs::is_symlink(st);
        if (!planted && pid && (static_cast<std::uint64_t>(*pid) == platform::ProcessId() ||
                                platform::ProcessAlive(static_cast<std::uint64_t>(*pid))))
            continue;
        if (!fs::is_directory(st)) stale.push_back(it->path());
    }
    for (const auto& p : stale) fs::remove(p, ec);
}

struct WorkFile {
    fs::path path;
    std::unique_ptr<platform::OutFile> out;
};

// A new work file for `fileName` in `folder`, created exclusively. A name that
// is taken (a leftover, a planted link) is removed, not followed, and a fresh
// name is tried.
WorkFile CreateWorkFile(const fs::path& folder, const std::string& fileName, const std::string& shown) {
    for (int attempt = 0;; ++attempt) {
        WorkFile w;
        w.path = folder / WorkFileName(fileName);
        bool taken = false;
        std::error_code ec;
        w.out = platform::CreateExclusive(w.path, taken, ec);
        if (w.out) return w;
        if (!taken || attempt >= 8)
            throw Error("Could not write " + shown + ": the work file " + PathText(w.path) +
                        " could not be created" + (ec ? ": " + platform::Reason(ec) : std::string()) + ".");
        fs::remove(w.path, ec);
    }
}

[[noreturn]] void Fail(const std::string& shown, const std::string& what, const std::error_code& ec) {
    throw Error("Could not write " + shown + ": " + what + ": " + platform::Reason(ec) + ".");
}
}  // namespace

bool IsWorkFileOf(const std::string& entryName, const std::string& fileName) {
    const auto pid = WorkFileProcess(entryName, fileName);
    return !pid || *pid >= 0;
}

namespace {
// Thrown once the file is replaced, when the replacement could not be made durable.
class NotFlushed : public Error {
public:
    using Error::Error;
};
}  // namespace

namespace {
// What a replace of `target` replaces: the file a link leads to when links are
// followed; refused (kerb::Error) when it is no file, held open by the game or
// read-only. Stale work files of it are gone afterwards.
struct ReplaceTarget {
    fs::path real;
    bool replacing = false;
};
ReplaceTarget CheckReplaceTarget(const fs::path& target, const std::string& name, Links links) {
    std::error_code ec;
    ReplaceTarget t{target};
    // A link is followed to the file it names, which is the one replaced.
    if (links == Links::Follow && fs::is_symlink(fs::symlink_status(target, ec))) {
        t.real = fs::canonical(target, ec);
        if (ec)
            throw Error("Could not write " + name + ": it is a link to " + PathText(fs::read_symlink(target, ec)) +
                        ", which does not exist.");
    }
    const fs::file_status st = links == Links::Follow ? fs::status(t.real, ec) : fs::symlink_status(t.real, ec);
    t.replacing = fs::exists(st) && !fs::is_symlink(st);
    if (t.replacing && !fs::is_regular_file(st)) throw Error("Could not write " + name + ": it is not a file.");
    // The running game's hold first: it makes the file look read-only too.
    if (t.replacing) RequireNotHeldOpen(t.real, "file");
    if (t.replacing && !platform::CanWriteFile(t.real)) throw Error("Could not write " + name + ": it is read-only.");
    RemoveStaleWorkFiles(t.real.parent_path(), t.real.filename().string());
    return t;
}

// The work file of a replace written whole (and flushed when `sync`), then
// closed; its path. Removed again, with kerb::Error naming the file, on failure.
fs::path WriteWorkFile(const ReplaceTarget& t, std::string_view content, const std::string& name, bool sync) {
    const fs::path folder = t.real.parent_path();
    fs::path work;
    try {
        faults::Check("replace.open", folder / ("TEMP" + t.real.filename().string()));
        WorkFile w = CreateWorkFile(folder, t.real.filename().string(), name);
        work = w.path;
        if (t.replacing)
            if (auto e = w.out->TakeModeAndGroupOf(t.real)) Fail(name, "the work file could not take the file's permissions", e);
        faults::Check("replace.write", work);
        if (auto e = w.out->Write(content)) Fail(name, "writing the work file failed", e);
        if (sync) {
            faults::Check("replace.sync", work);
            if (auto e = w.out->Sync()) Fail(name, "the work file could not be flushed to the disk", e);
        }
        if (auto e = w.out->Close()) Fail(name, "closing the work file failed", e);
        return work;
    } catch (const Error& e) {
        std::error_code ec;
        if (!work.empty()) fs::remove(work, ec);
        std::string msg = e.what();
        if (msg.find(name) == std::string::npos) msg = "Could not write " + name + ": " + msg;
        throw Error(msg);
    }
}

// The work file renamed over the target; on failure it is removed.
void RenameWorkFile(const fs::path& work, const fs::path& real, const std::string& name) {
    try {
        faults::Check("replace.rename", real);
        platform::ReplaceByRename(work, real);
    } catch (const Error& e) {
        std::error_code ec;
        fs::remove(work, ec);
        std::string msg = e.what();
        if (msg.find(name) == std::string::npos) msg = "Could not write " + name + ": " + msg;
        throw Error(msg);
    }
}
}  // namespace

void WriteWholeOrNothing(const fs::path& target, std::string_view content, Links links) {
    const std::string name = PathText(target);
    const ReplaceTarget t = CheckReplaceTarget(target, name, links);
    RenameWorkFile(WriteWorkFile(t, content, name, true), t.real, name);
    // The rename itself must reach the disk, or a power cut could bring the old file back.
    if (auto e = platform::SyncFolder(t.real.parent_path()))
        throw NotFlushed(name + " was written, but its folder could not be flushed to the disk: " + platform::Reason(e) +
                         ". A power cut now could bring the old file back.");
}

StagedReplace StageReplace(const fs::path& target, std::string_view content, Links links) {
    StagedReplace s;
    s.shown = PathText(target);
    const ReplaceTarget t = CheckReplaceTarget(target, s.shown, links);
    s.target = t.real;
    s.work = WriteWorkFile(t, content, s.shown, false);
    return s;
}

void RenameStaged(const StagedReplace& staged) { RenameWorkFile(staged.work, staged.target, staged.shown); }

void SafeReplaceFile(const fs::path& target, std::string_view content, Links links) {
    try {
        WriteWholeOrNothing(target, content, links);
    } catch (const NotFlushed&) {
        throw;
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + "\r\nThe file was left as it was.");
    }
}

void WriteNewFile(const fs::path& file, std::string_view content, bool* taken, bool sync) {
    const std::string name = PathText(file);
    bool isTaken = false;
    std::error_code ec;
    auto out = platform::CreateExclusive(file, isTaken, ec);
    if (isTaken) {
        if (taken) {
            *taken = true;
            return;
        }
        throw Error("Could not create " + name + ": something of that name is already there.");
    }
    if (taken) *taken = false;
    if (!out) throw Error("Could not create " + name + ": " + platform::Reason(ec) + ".");
    std::error_code e;
    if (!(e = out->Write(content)) && !(sync && (e = out->Sync())) && !(e = out->Close())) return;
    out.reset();
    fs::remove(file, ec);
    throw Error("Could not write " + name + ": " + platform::Reason(e) + ".");
}

void RequireNotHeldOpen(const fs::path& file, const std::string& what) {
    if (platform::HeldByAnotherProgram(file))
        throw Error("The " + what + " " + PathText(file) +
                    " is in use by another program (is the game running?). Close the game first, then try again.");
}

// Writes onto `to` directly, without a work file, and replaces a file already there.
void CopyFileOrThrow(const fs::path& from, const fs::path& to) {
    faults::Check("copy", to);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw Error("Could not copy " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
}

std::optional<std::string> ReadKeptFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
    if (file.empty()) return std::nullopt;
    try {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) return std::nullopt;
        return ReadFileBytes(file, maxBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace kerb

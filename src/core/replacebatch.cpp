/*
 * Gathers file replaces in two lists: folders held open, and staged items that refer to their
 * folder by index. Add fills both. Commit flushes the pending work files in parallel, drops those
 * that fail and leaves the rest to RenameFlushed, which a caller with its own flush uses directly.
 * While an item's pending flag is set, its work file is still this object's to delete. Failures of
 * single files are collected and returned, so one of them does not stop the others.
 */
#include "core/replacebatch.h"

#include <new>
#include <system_error>

#include "core/error.h"
#include "core/faults.h"
#include "core/workers.h"

namespace fs = std::filesystem;

namespace kerb {

ReplaceBatch::ReplaceBatch() = default;

ReplaceBatch::~ReplaceBatch() {
    // The error_code form of remove is used because an exception must not leave a destructor; a
    // work file that cannot be removed is left behind.
    for (const Item& item : staged_)
        if (item.pending) {
            std::error_code ec;
            fs::remove(item.staged.work, ec);
        }
}

// Folders are matched by path text, so two spellings of one folder get two entries. Entries are
// never removed, which keeps the indices stored in items valid, and the unique_ptr keeps each
// OpenFolder at its address while the vector grows, as WorkFiles hands out pointers to them.
std::size_t ReplaceBatch::FolderOf(const fs::path& folder) {
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i]->Path() == folder) return i;
    folders_.push_back(std::make_unique<platform::OpenFolder>(folder));
    return folders_.size() - 1;
}

void ReplaceBatch::Add(const fs::path& target, std::string_view content, Links links) {
    // The folder is opened before the work file is written in it (see WorkFiles).
    const std::size_t folder = FolderOf(target.parent_path());
    // When this throws, no item has been added; the folder opened above merely stays in the list
    // for later use.
    StagedReplace staged = StageReplace(target, content, links);
    // A followed link may lead to another folder: that one is the one flushed.
    const std::size_t real = staged.target.parent_path() == target.parent_path() ? folder
                                                                                 : FolderOf(staged.target.parent_path());
    staged_.push_back({std::move(staged), real});
}

std::vector<ReplaceBatch::WorkFile> ReplaceBatch::WorkFiles() const {
    std::vector<WorkFile> out;
    for (const Item& item : staged_)
        if (item.pending) out.push_back({folders_[item.folder].get(), item.staged.work.filename().string()});
    return out;
}

std::vector<ReplaceBatch::Failure> ReplaceBatch::RenameFlushed() {
    std::vector<Failure> failed;
    std::vector<bool> renamedInto(folders_.size(), false);
    for (Item& item : staged_) {
        if (!item.pending) continue;
        // Cleared before the attempt, since RenameStaged deletes the work file itself on failure:
        // neither a later call nor the destructor may touch it again.
        item.pending = false;  // renamed, or removed by RenameStaged
        try {
            RenameStaged(item.staged);
            item.renamed = true;
            renamedInto[item.folder] = true;
        } catch (const Error& e) {
            failed.push_back({item.staged.target, e.what()});
        }
    }
    // The renames reach the disk with their folders, each flushed once.
    for (std::size_t f = 0; f < folders_.size(); ++f) {
        // A folder where no rename succeeded in this call has nothing new to make durable.
        if (!renamedInto[f]) continue;
        std::error_code ec;
        try {
            faults::Check("batch.folder", folders_[f]->Path());
            ec = folders_[f]->Flush();
        } catch (const Error&) {
            // A thrown error is turned into a code so that both kinds of failure are reported by
            // the loop below.
            ec = std::make_error_code(std::errc::io_error);
        }
        if (!ec) continue;
        for (const Item& item : staged_)
            if (item.folder == f && item.renamed)
                failed.push_back({item.staged.target, item.staged.shown +
                                                          " was written, but its folder could not be flushed to the "
                                                          "disk: " +
                                                          platform::Reason(ec) +
                                                          ". A power cut now could bring the old file back.",
                                  true});
    }
    return failed;
}

std::vector<ReplaceBatch::Failure> ReplaceBatch::Commit() {
    std::vector<Item*> pending;
    for (Item& item : staged_)
        if (item.pending) pending.push_back(&item);
    // Flushes of separate files overlap on the disk: a few threads wait for them.
    std::vector<std::string> failedFlush(pending.size());
    workers::ParallelFor(pending.size(), 1, [&](std::size_t i) {
        const Item& item = *pending[i];
        try {
            faults::Check("replace.sync", item.staged.work);
            if (auto ec = folders_[item.folder]->FlushFile(item.staged.work.filename().string()))
                failedFlush[i] = "Could not write " + item.staged.shown +
                                 ": the work file could not be flushed to the disk: " + platform::Reason(ec) + ".";
        } catch (const Error& e) {
            failedFlush[i] = e.what();
            // The message is shown without other context, so the file's name is put in front when
            // the error does not carry it.
            if (failedFlush[i].find(item.staged.shown) == std::string::npos)
                failedFlush[i] = "Could not write " + item.staged.shown + ": " + failedFlush[i];
        } catch (const std::bad_alloc&) {
            failedFlush[i] = "Could not write " + item.staged.shown + ": out of memory.";
        }
    });
    std::vector<Failure> failed;
    // With three items of which the second fails its flush, the second is removed and reported
    // here, and RenameFlushed then sees only the first and third as pending.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (failedFlush[i].empty()) continue;
        std::error_code ec;
        fs::remove(pending[i]->staged.work, ec);
        pending[i]->pending = false;
        failed.push_back({pending[i]->staged.target, failedFlush[i]});
    }
    std::vector<Failure> rest = RenameFlushed();
    failed.insert(failed.end(), rest.begin(), rest.end());
    return failed;
}

}  // namespace kerb

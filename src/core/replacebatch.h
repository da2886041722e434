#pragma once
// Safe replaces (textfile.h) whose flushes are shared: each work file is
// written whole when it is added, and all are made durable, renamed over
// their targets and their folders flushed together later, by the batch
// itself or by a larger flush that covers them (the first-run extraction's).
//
// The order that keeps every target old or new, never torn, through a crash
// or a power cut: every work file's data on the disk first, then the renames,
// then the folders' flushes. A rename is never issued before the data it
// puts in place is durable, so no file system (ext4's delayed allocation
// included) can make a rename durable that names blocks never written.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "core/textfile.h"

namespace kerb {

class ReplaceBatch {
public:
    ReplaceBatch();
    // Work files added but never renamed are removed: their targets stay as
    // they were.
    ~ReplaceBatch();
    ReplaceBatch(const ReplaceBatch&) = delete;
    ReplaceBatch& operator=(const ReplaceBatch&) = delete;

    // Writes the work file of `target`. Throws kerb::Error as SafeReplaceFile
    // does (nothing is changed then).
    void Add(const std::filesystem::path& target, std::string_view content, Links links = Links::Follow);
    bool Empty() const { return staged_.empty(); }

    // Each work file not yet renamed, with its folder, held open since before
    // any work file in it was written (so a flush of its file system through it
    // reports a failed write of theirs): for a flush that covers them.
    struct WorkFile {
        const platform::OpenFolder* folder;
        std::string name;
    };
    std::vector<WorkFile> WorkFiles() const;

    // A target that could not be replaced, and why.
    struct Failure {
        std::filesystem::path target;
        std::string message;    // "Could not write FILE: ..." or "FILE was written, but ..."
        bool replaced = false;  // the target was replaced, but that may not last a power cut
    };
    // Once every work file's data are on the disk (the caller's flush): each
    // renamed over its target, then each folder flushed once.
    std::vector<Failure> RenameFlushed();
    // The whole replace by itself: each work file flushed (several at once),
    // then RenameFlushed. One that cannot be flushed is not renamed.
    std::vector<Failure> Commit();

private:
    struct Item {
        StagedReplace staged;
        std::size_t folder;  // in folders_
        bool pending = true;   // neither renamed nor removed yet
        bool renamed = false;
    };
    std::size_t FolderOf(const std::filesystem::path& folder);
    std::vector<std::unique_ptr<platform::OpenFolder>> folders_;
    std::vector<Item> staged_;
};

}  // namespace kerb

#pragma once
// The one writer of the game's archive files. Every change to a .img or a .dir
// goes through here: an append (the data, then its record), a rewrite of
// records in place, a sync, a cut back to an earlier length. The messages of
// these steps are in one table in dirfile.cpp.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/dirrecord.h"

namespace kerb::dirfile {

// Length of a file, or -1 when it is not an ordinary file.
std::int64_t LengthOf(const std::filesystem::path& file);

// Throws kerb::Error when `file` cannot be opened for writing now; `what` is
// "archive" or "archive directory".
void CheckWritable(const std::filesystem::path& file, const std::string& what);

// Both files of one archive, opened for update before either is written, so a
// file that cannot be opened stops an append with nothing changed. A file
// that is not there is not opened (the append's plan refuses it).
class Appender {
public:
    Appender(const std::filesystem::path& img, const std::filesystem::path& dir);
    // Writes `data` at `imgLength` of the .img and syncs it, then `record` at
    // `dirLength` of the .dir and syncs that: the data is on the disk before a
    // record points at it. A write cut short is cut back, so each file keeps
    // its old length. `source` and `entryName` are for the messages.
    void Write(const std::filesystem::path& source, std::string_view data, std::int64_t imgLength,
               const dir::RecordBytes& record, std::int64_t dirLength, const std::string& entryName);

private:
    std::filesystem::path img_, dir_;
    std::fstream imgFile_, dirFile_;
};

// Writes each record over the one at its index, then syncs the .dir.
// `written` is told of each record once it is in the file. Returns how many
// were written. Throws kerb::Error at the first that fails.
using IndexedRecord = std::pair<std::size_t, dir::RecordBytes>;
int RewriteRecords(const std::filesystem::path& dir, const std::vector<IndexedRecord>& records,
                   const std::function<void(std::size_t index, const dir::RecordBytes& bytes)>& written = {});

// Shortens `file` to `length` bytes and syncs it (taking back an append).
// Throws kerb::Error when it cannot.
void CutBack(const std::filesystem::path& file, std::int64_t length);

}  // namespace kerb::dirfile

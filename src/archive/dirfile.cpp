/*
 * Writes the two files of an archive and builds the Error for each failed step from a single table
 * of texts. An Appender opens both files up front, then Write carries one append through: data,
 * sync, record, sync. Write closes both streams, so each append needs an Appender of its own.
 * RewriteRecords overwrites records in place and CutBack shortens a file, and both sync at the
 * end. The lengths come from the caller and are used as they are, as the place to write and the
 * length to go back to.
 */
#include "archive/dirfile.h"

#include <array>
#include <system_error>

#include "archive/messages.h"
#include "core/error.h"
#include "core/faults.h"
#include "core/platform.h"
#include "core/textfile.h"

namespace fs = std::filesystem;

namespace kerb::dirfile {

namespace {

// Every message of the writer. {file} is the file written, {source} the file
// appended, {name} the record's name, {index} its position, {reason} the
// system's word for what went wrong.
enum class Says {
    DataNotWritten,
    DataNotSynced,
    RecordNotWritten,
    RecordNotSynced,
    RewriteFailed,
    RewriteNotClosed,
    RewriteNotSynced,
    CutBackFailed,
};

struct Line {
    Says says;
    const char* text;
};

// Failure finds a line by its Says, not by its position, so the lines may stand in any order. A
// Says without a line here would give an empty message.
constexpr std::array kTexts{
    Line{Says::DataNotWritten, "Could not add {source} to the archive {file}: writing failed (is the disk full?)."},
    Line{Says::DataNotSynced,
         "Could not add {source} to the archive {file}: it could not be flushed to the disk: {reason}."},
    Line{Says::RecordNotWritten,
         "Could not add the record {name} to the archive directory {file}: writing failed (is the disk full?)."},
    Line{Says::RecordNotSynced,
         "Could not add the record {name} to the archive directory {file}: it could not be flushed to the disk: "
         "{reason}."},
    Line{Says::RewriteFailed, "Could not rename the record {index} of {file}: writing failed."},
    Line{Says::RewriteNotClosed, "Could not close the archive directory {file} after renaming."},
    Line{Says::RewriteNotSynced, "Could not flush the renamed records of {file} to the disk: {reason}."},
    Line{Says::CutBackFailed, "Could not cut {file} back to {index} bytes: {reason}."},
};

// Callers fill this by position, with {} for whatever the text does not use, so a new order of
// members could swap values and still compile. The index also carries a byte length, for
// CutBackFailed.
struct Fields {
    fs::path file, source;
    std::string name, index, reason;
};

Error Failure(Says says, const Fields& f) {
    std::string text;
    for (const Line& l : kTexts)
        if (l.says == says) text = l.text;
    const std::pair<const char*, std::string> values[] = {{"{file}", PathText(f.file)},
                                                          {"{source}", PathText(f.source)},
                                                          {"{name}", f.name},
                                                          {"{index}", f.index},
                                                          {"{reason}", f.reason}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [key, value] : values) {
            if (text.compare(i, std::char_traits<char>::length(key), key) == 0) {
                out += value;
                i += std::char_traits<char>::length(key);
                replaced = true;
                break;
            }
        }
        // A brace that opens no known key is copied like any other character. Only the table's
        // text is scanned, not the values put in, so a file called "{name}" keeps that name in the
        // message.
        if (!replaced) out += text[i++];
    }
    return Error(out);
}

void OpenForUpdate(std::fstream& f, const fs::path& p, const std::string& what) {
    // in|out opens an existing file without shortening it and never creates one.
    f.open(p, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) throw Error(archive_text::CannotOpenForWriting(what, p));
}

// Takes back a write cut short; the failure being reported is the one that matters.
void CutBackQuietly(const fs::path& file, std::int64_t length) {
    // With an error code resize_file does not throw for a failed resize, so the caller's own
    // Failure still goes out.
    std::error_code ec;
    fs::resize_file(file, static_cast<std::uintmax_t>(length), ec);
}

}  // namespace

std::int64_t LengthOf(const fs::path& p) {
    // One look at the file, where the system has it (a switch asks often).
    const platform::FileStamp st = platform::StampOf(p);
    // An empty file gives 0, which is why the Appender tests for >= 0 and opens it too.
    return st.status == platform::FileStamp::Ok ? static_cast<std::int64_t>(st.size) : -1;
}

void CheckWritable(const fs::path& file, const std::string& what) {
    std::fstream f;
    OpenForUpdate(f, file, what);
}

Appender::Appender(const fs::path& img, const fs::path& dir) : img_(img), dir_(dir) {
    if (LengthOf(img) >= 0) OpenForUpdate(imgFile_, img, "archive");
    if (LengthOf(dir) >= 0) OpenForUpdate(dirFile_, dir, "archive directory");
}

void Appender::Write(const fs::path& source, std::string_view data, std::int64_t imgLength,
                     const dir::RecordBytes& record, std::int64_t dirLength, const std::string& entryName) {
    // This stands before the first write, so a fault raised here leaves both files as they were.
    faults::Check("img.append", img_);
    imgFile_.seekp(static_cast<std::streamoff>(imgLength));
    imgFile_.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The stream buffers, so a full disk may show only when close writes the rest. Stream errors
    // stick, so the one test below covers the seek, the write and the close. Closing first also
    // means that no buffered bytes can follow the cut back.
    imgFile_.close();
    if (!imgFile_) {
        CutBackQuietly(img_, imgLength);
        throw Failure(Says::DataNotWritten, {img_, source, {}, {}, {}});
    }
    // The data is on the disk before a record points at it, even across a power cut.
    if (auto ec = platform::SyncFile(img_)) {
        CutBackQuietly(img_, imgLength);
        throw Failure(Says::DataNotSynced, {img_, source, {}, {}, platform::Reason(ec)});
    }

    faults::Check("dir.append", dir_);
    // With a dirLength of 96 the file holds records 0 to 2; the new one takes bytes 96 to 127 and
    // becomes record 3. Cutting back to 96 leaves the three old ones whole.
    dirFile_.seekp(static_cast<std::streamoff>(dirLength));
    dirFile_.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    dirFile_.close();
    if (!dirFile_) {
        // A torn last record is one the game would read as garbage.
        CutBackQuietly(dir_, dirLength);
        throw Failure(Says::RecordNotWritten, {dir_, {}, entryName, {}, {}});
    }
    // And the new record is on the disk before the old ones are renamed.
    if (auto ec = platform::SyncFile(dir_)) {
        CutBackQuietly(dir_, dirLength);
        throw Failure(Says::RecordNotSynced, {dir_, {}, entryName, {}, platform::Reason(ec)});
    }
}

// The file is opened at the first record, so an empty list touches nothing and returns 0. After a
// failure the earlier records stay rewritten, and `written` has been told of each, so a caller can
// know how far it got.
int RewriteRecords(const fs::path& dir, const std::vector<IndexedRecord>& records,
                   const std::function<void(std::size_t, const dir::RecordBytes&)>& written) {
    std::fstream f;
    int count = 0;
    for (const auto& [i, r] : records) {
        faults::Check("dir.rename", dir);
        if (!f.is_open()) OpenForUpdate(f, dir, "archive directory");
        // Record 5 starts at byte 160. The index must be that of an existing record, since a write
        // beyond the end would lengthen the file.
        f.seekp(static_cast<std::streamoff>(i * kRecordSize));
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
        // Flushing each record ties a failure to its own index, and lets `written` hear of a
        // record only after its bytes have left the stream's buffer. They are synced to the disk
        // only after the loop.
        f.flush();
        if (!f) throw Failure(Says::RewriteFailed, {dir, {}, {}, std::to_string(i), {}});
        if (written) written(i, r);
        ++count;
    }
    if (f.is_open()) {
        f.close();
        if (!f) throw Failure(Says::RewriteNotClosed, {dir, {}, {}, {}, {}});
        if (auto ec = platform::SyncFile(dir)) throw Failure(Says::RewriteNotSynced, {dir, {}, {}, {}, platform::Reason(ec)});
    }
    return count;
}

// The length must be neither negative nor more than the present one, because resize_file would
// extend a shorter file with zeros.
void CutBack(const fs::path& file, std::int64_t length) {
    faults::Check("archive.cut", file);
    std::error_code ec;
    fs::resize_file(file, static_cast<std::uintmax_t>(length), ec);
    // The sync runs only after a successful resize, so ec holds the first failure of the two and
    // the message gives that reason.
    if (!ec) ec = platform::SyncFile(file);
    if (ec) throw Failure(Says::CutBackFailed, {file, {}, {}, std::to_string(length), platform::Reason(ec)});
}

}  // namespace kerb::dirfile

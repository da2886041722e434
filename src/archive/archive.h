#pragma once
// The game's IMG archive pairs: a ".dir" of bare 32-byte records (see
// dirrecord.h) and an ".img" holding the entries' bytes. The archive reads and
// writes the two files; the records are parsed and built in memory.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/dirrecord.h"
#include "archive/entryname.h"
#include "core/error.h"
#include "core/gamefolder.h"
#include "core/keyed_collection.h"

namespace kerb {

namespace platform {
class RangeSource;
class OpenFolder;
}

// A directory describes at most a 2 GiB archive: one record per sector of it.
// A longer one is refused before it is read.
inline constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t(kMaxSectors) * kRecordSize;

// One directory record in memory.
class clsImgFile {
public:
    clsImgFile() = default;
    const std::string& sName() const { return sName_; }
    // Pads with spaces to 24 characters or cuts after 24.
    void SetName(const std::string& name);
    void SetName(std::string&& name);
    std::int32_t lSize = 0;
    std::int32_t lOffset = 0;
    std::string sId;  // index in the directory as decimal digits; key in colDirEntries

private:
    friend class modArchive;
    // A record read from the directory: its name already padded to 24.
    clsImgFile(std::int32_t size, std::int32_t offset, std::string id, std::string paddedName)
        : lSize(size), lOffset(offset), sId(std::move(id)), sName_(std::move(paddedName)) {}

    std::string sName_ = std::string(kNameSize, ' ');
};

// A record of the directory as it is and as a write makes it.
struct RecordChange {
    std::size_t index = 0;
    dir::RecordBytes before{}, after{};
};

// One archive's directory with its two files.
class modArchive {
public:
    modArchive();
    ~modArchive();
    modArchive(modArchive&&) noexcept;
    modArchive& operator=(modArchive&&) noexcept;

    // Makes the pair (as GameFolder::Archive names it) this object's archive
    // and loads its directory. A .dir whose length is not a multiple of 32 has
    // its whole records read and is marked so that AppendEntry refuses it.
    void ReadDirectory(const ArchiveFiles& files);
    // The same from bytes in memory: `dirFile` and `imgFile` are the files
    // later renames and appends write (they need not exist for reading).
    void LoadDirectory(std::string_view dirBytes, const std::filesystem::path& dirFile = {},
                       const std::filesystem::path& imgFile = {});
    // The records a RenameEntry / RenameGameVisible would change, each with
    // its new bytes, in directory order; nothing is written.
    std::vector<std::pair<std::size_t, dir::RecordBytes>> PlanRename(const std::string& oldName,
                                                                     const std::string& newName) const;
    std::vector<std::pair<std::size_t, dir::RecordBytes>> PlanRenameGameVisible(const std::string& fileName,
                                                                                const std::string& newName) const;
    // Every record setting `live` aside renames (RenameEntry to live + ".old",
    // then RenameGameVisible likewise), as it is and as it would become.
    std::vector<RecordChange> PlanSetAside(const std::string& live) const;
    // Writes each change's `after` over its record.
    void WriteChanges(const std::vector<RecordChange>& changes);
    // Renames every entry whose name equals oldName (case ignored) in memory and in the .dir.
    // Returns how many records were renamed.
    int RenameEntry(const std::string& oldName, const std::string& newName);
    // Renames every live record the game itself would take for `fileName`: the
    // game ends a name at its first NUL, so "cop.dff", NUL, "old" is cop.dff to
    // it while RenameEntry sees "cop.dffold". Returns how many were renamed.
    int RenameGameVisible(const std::string& fileName, const std::string& newName);
    // Writes the entry's bytes into `folder` (already found on disk) under
    // `fileName`, the entry's file name (without its padding) or the spelling
    // of the file it replaces there. Throws for names that would leave the folder.
    // A file that exists is always replaced through a work file; a new one is
    // written in place unless asked to go through the work file too. A caller
    // that already knows whether the file is there says so, sparing a look.
    // A new file is not synced here: the caller syncs what it wrote before it
    // relies on it (the extraction, before its marker).
    enum class Write { FindOut, NewFile, WholeOrNothing };
    void ExtractEntryInto(const clsImgFile& entry, const std::filesystem::path& folder, const std::string& fileName,
                          Write how = Write::FindOut);
    // The same for record `index` as read, under the name the game reads
    // (its field up to the first NUL) or the spelling of the file it replaces.
    void ExtractRecordInto(std::size_t index, const std::filesystem::path& folder, const std::string& fileName,
                           Write how = Write::FindOut);
    // The same into a folder held open (the first run writes hundreds of
    // files into a hundred folders): a new file is made inside it, without
    // the folder being found again by its path.
    void ExtractRecordInto(std::size_t index, const platform::OpenFolder& folder, const std::string& fileName,
                           Write how);
    // Appends the whole file `source` (spelled as on disk: it is not looked up
    // again) as new sectors of the .img, then one record at the end of the .dir.
    // An .img that does not end on a sector boundary is first padded with zeros.
    void AppendFound(const std::filesystem::path& source, const std::string& entryName);
    // Throws the kerb::Error AppendFound would throw before writing anything
    // (missing or empty source, damaged .dir, missing .img, 2 GiB limits).
    void CheckCanAppendFound(const std::filesystem::path& source) const;
    // Throws when either file of the archive cannot be opened for writing now.
    void CheckCanWrite() const;
    // The record the game loads for `fileName` ("cop.dff"), by dir::TakenFor;
    // none when no live record is taken for it.
    std::optional<std::size_t> LoadedRecord(const std::string& fileName) const;
    // True when record `index` holds exactly the bytes of `file` padded with
    // zeros to whole sectors, as the game reads them (zeros past the end of
    // the data file). Throws kerb::Error when either cannot be read.
    bool RecordHolds(std::size_t index, const std::filesystem::path& file);

    // While one lives, extracting reads through a single open data file
    // (opened on first use) instead of opening it for every entry.
    class KeepDataFileOpen {
    public:
        explicit KeepDataFileOpen(modArchive& archive) : archive_(archive) { archive_.holdImg_ = true; }
        ~KeepDataFileOpen();
        KeepDataFileOpen(const KeepDataFileOpen&) = delete;
        KeepDataFileOpen& operator=(const KeepDataFileOpen&) = delete;

    private:
        modArchive& archive_;
    };

    const std::string& sArchiveBase() const { return sArchiveBase_; }
    // Built from the records on first use: a switch, which only renames and
    // appends, never pays for a collection of the whole directory.
    KeyedCollection<clsImgFile>& colDirEntries();
    const KeyedCollection<clsImgFile>& colDirEntries() const;
    // The records as last read (and renamed), without building the
    // collection: for a pass over the whole directory.
    std::size_t RecordCount() const { return records_.size() / kRecordSize; }
    clsImgFile RecordAt(std::size_t i) const;
    dir::View Records() const { return dir::View(std::span<const unsigned char>(records_)); }
    // The archive's two files as found on disk when the directory was read.
    std::filesystem::path DirFile() const { return dirFile_; }
    std::filesystem::path ImgFile() const { return imgFile_; }

private:
    void BuildEntries() const;
    template <class Match>
    static std::vector<std::pair<std::size_t, dir::RecordBytes>> PlanWhere(const dir::View& records, const Match& match,
                                                                           const std::string& newName);
    static std::vector<std::pair<std::size_t, dir::RecordBytes>> PlanRenameIn(const dir::View& records,
                                                                              const std::string& oldName,
                                                                              const std::string& newName);
    static std::vector<std::pair<std::size_t, dir::RecordBytes>> PlanRenameGameVisibleIn(const dir::View& records,
                                                                                         const std::string& fileName,
                                                                                         const std::string& newName);
    int WriteRenames(const std::vector<std::pair<std::size_t, dir::RecordBytes>>& renames);
    const platform::RangeSource& DataFile(std::unique_ptr<platform::RangeSource>& local);
    void ExtractRecord(std::size_t index, const std::filesystem::path& folder, const platform::OpenFolder* held,
                       const std::string& fileName, Write how);
    // `held`: the folder held open, when the caller has it.
    void CopyOut(std::int32_t offset, std::int32_t size, const std::string& id, const std::string& shownName,
                 const std::filesystem::path& folder, const platform::OpenFolder* held, const std::string& fileName,
                 Write how);

    std::string sArchiveBase_;
    std::filesystem::path dirFile_, imgFile_;
    std::vector<unsigned char> records_;  // the whole records of the .dir, as last read or written
    mutable KeyedCollection<clsImgFile> colDirEntries_;
    mutable bool entriesBuilt_ = false;
    bool dirIsPartial_ = false;
    std::vector<char> buffer_;
    std::unique_ptr<platform::RangeSource> heldImg_;
    bool holdImg_ = false;
};

// The file name an entry is extracted under: its name up to the first space
// (the padding), in the archive's own spelling.
std::string EntryFileName(const clsImgFile& entry);

}  // namespace kerb

/*
 * Turns a set of switches into one zip file and such a zip back into a saved set. Export gathers
 * the set's text and the two files of each own model it uses, builds the zip in a string, and
 * hands that to WriteWholeOrNothing. Import runs in stages: ReadArchive takes the zip apart in
 * memory, ReadSetText parses the set, and each own model is checked in a WorkFolder. After that
 * the models are added to the library, the set's ids are rewritten to the library's, and WriteSet
 * saves it. The order matters, since a refusal in the checking stages leaves library and sets as
 * they were.
 */
#include "session/setarchive.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <system_error>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/ownmodel.h"
#include "session/ownreload.h"

#include "session/archivelib.h"

namespace fs = std::filesystem;

namespace kerb {

// The id stands twice, as folder and as file stem: "cop1" with ".dff" gives "own/cop1/cop1.dff".
// ReadName takes exactly this shape apart again, so the two must change together.
std::string OwnEntryName(const std::string& ownId, const char* extension) {
    return "own/" + ownId + "/" + ownId + extension;
}

#ifndef KERB_HAVE_LIBARCHIVE

bool SetArchivesInBuild() { return false; }
void ExportSet(const AppState&, const SwitchSet&, const fs::path&) { throw Error(kSetArchivesNotInBuildText); }
SetImport ImportSet(AppState&, const fs::path&, bool) { throw Error(kSetArchivesNotInBuildText); }

#else

bool SetArchivesInBuild() { return true; }

namespace {

// One object of the library's, freed with it.
template <class T, auto Make, auto Free>
struct Owned {
    explicit Owned(const ArchiveLib& lib) : la(lib), a((la.*Make)()) {}
    ~Owned() { (la.*Free)(a); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // Declared before `a`, because the constructor makes `a` through this member and members are
    // initialised in the order they are declared.
    const ArchiveLib& la;
    T* a;
};
using ArchiveWriter = Owned<archive, &ArchiveLib::archive_write_new, &ArchiveLib::archive_write_free>;
using ArchiveReader = Owned<archive, &ArchiveLib::archive_read_new, &ArchiveLib::archive_read_free>;
using Entry = Owned<archive_entry, &ArchiveLib::archive_entry_new, &ArchiveLib::archive_entry_free>;

// The library's write callback: `out` is the string given to archive_write_open. Returning the
// full length reports every byte as taken; a smaller count would mean a partial write.
la_ssize_t AppendTo(archive*, void* out, const void* data, size_t length) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), length);
    return static_cast<la_ssize_t>(length);
}

void Add(const ArchiveLib& la, archive* a, const std::string& name, const std::string& bytes,
         const fs::path& zipFile) {
    Entry entry(la);
    la.archive_entry_set_pathname(entry.a, name.c_str());
    la.archive_entry_set_filetype(entry.a, AE_IFREG);
    la.archive_entry_set_perm(entry.a, 0644);
    // The size belongs to the header, so it is set before the header is written. The data write
    // below must then report exactly this many bytes, or the entry counts as failed.
    la.archive_entry_set_size(entry.a, static_cast<la_int64_t>(bytes.size()));
    la.archive_entry_set_mtime(entry.a, std::time(nullptr), 0);
    if (la.archive_write_header(a, entry.a) != ARCHIVE_OK ||
        la.archive_write_data(a, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
        throw Error("Could not write the set to " + PathText(zipFile) + ": " + ArchiveReason(la, a) + ".");
}

}  // namespace

void ExportSet(const AppState& state, const SwitchSet& set, const fs::path& zipFile) {
    const ArchiveLib& la = Archives("The set \"" + set.name + "\" cannot be exported");
    // Every file is read before anything is written.
    std::map<std::string, std::pair<std::string, std::string>> own;  // id -> model file, dictionary
    for (const SetSwitch& s : set.switches) {
        // An own model switched to several targets is read and packed once. Two switches with
        // "cop1" give one pair of entries, which the import relies on, as ReadArchive refuses a
        // name that comes twice.
        if (s.source != SetSource::Own || own.count(s.with)) continue;
        const clsModel* m = nullptr;
        // Iterated by reference, since `m` keeps pointing into the state's list after the loop.
        for (const auto& item : state.colOwnModels)
            if (item.value.sId == s.with) m = &item.value;
        if (!m)
            throw Error("The set \"" + set.name + "\" needs the own model \"" + s.ownName +
                        "\", which is not in the library.");
        const EntryFilePaths files = Installation::EntryFiles(*m);
        // The limit for each file is the one ReadArchive applies to it on the way back.
        own[s.with] = {ReadFileBytes(ResolveCase(files.dff), kMaxOwnFileBytes),
                       ReadFileBytes(ResolveCase(files.txd), kMaxOwnFileBytes)};
    }
    // Declared outside the writer's block because the writer appends to it until it is freed, also
    // when an error unwinds the block.
    std::string zip;
    {
        ArchiveWriter w(la);
        // No padding to a tape's block: the file ends where the zip does.
        la.archive_write_set_bytes_in_last_block(w.a, 1);
        if (la.archive_write_set_format_zip(w.a) != ARCHIVE_OK ||
            la.archive_write_open(w.a, &zip, nullptr, AppendTo, nullptr) != ARCHIVE_OK)
            throw Error("Could not write the set to " + PathText(zipFile) + ": " + ArchiveReason(la, w.a) + ".");
        // SetText refuses a set without a usable name; that happens here, while nothing has
        // reached the disk.
        Add(la, w.a, kSetEntryName, SetText(set), zipFile);
        for (const auto& [id, files] : own) {
            Add(la, w.a, OwnEntryName(id, ".dff"), files.first, zipFile);
            Add(la, w.a, OwnEntryName(id, ".txd"), files.second, zipFile);
        }
        // Closing writes the zip's directory at its end, so it can fail like any other write. It
        // is called by hand because the destructor's free drops its result.
        if (la.archive_write_close(w.a) != ARCHIVE_OK)
            throw Error("Could not write the set to " + PathText(zipFile) + ": " + ArchiveReason(la, w.a) + ".");
    }
    WriteWholeOrNothing(zipFile, zip);
}

namespace {

// The names this tool writes, and nothing else: "set.kwset", "own/<id>/<id>.dff|txd".
bool IsOwnId(const std::string& id) {
    // With no dot, slash or backslash allowed, an id can be neither ".." nor a path of its own. An
    // empty id is refused as well.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// What ReadName found: either `set` is true and the strings stay empty, or `id` and `extension`
// name one file of an own model. The fields count only when ReadName returned true.
struct Named {
    bool set = false;
    std::string id, extension;
};
bool ReadName(const std::string& name, Named& out) {
    if (name == kSetEntryName) return out.set = true;
    const std::string prefix = "own/";
    if (!name.starts_with(prefix)) return false;
    // For "own/cop1/cop1.dff" the slash is found at 8, which leaves the id "cop1" and the file
    // "cop1.dff". Its 8 characters are the id's 4 plus 4 for the extension, and the rest, ".dff",
    // is compared with regard to case.
    const std::size_t slash = name.find('/', prefix.size());
    if (slash == std::string::npos) return false;
    out.id = name.substr(prefix.size(), slash - prefix.size());
    const std::string file = name.substr(slash + 1);
    if (!IsOwnId(out.id) || file.size() != out.id.size() + 4 || !file.starts_with(out.id)) return false;
    out.extension = file.substr(out.id.size());
    return out.extension == ".dff" || out.extension == ".txd";
}

// Reads the entry's data, never past `bound` whatever its header declared.
std::string ReadData(const ArchiveLib& la, archive* a, std::uint64_t bound, const std::string& what) {
    std::string data;
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = la.archive_read_data(a, buffer, sizeof buffer);
        // Checked before the cast below, which would turn a negative result into a huge count. The
        // library's warnings are negative too, so they end the import like errors.
        if (n < 0) throw Error(what + " cannot be read: " + ArchiveReason(la, a) + ".");
        if (n == 0) return data;
        // Tested before appending, so `data` does not grow past the bound, not even by one buffer.
        if (data.size() + static_cast<std::uint64_t>(n) > bound) throw Error(what + " is larger than a set may hold.");
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// The zip's entries in memory, sorted by what their names say. Whether a model has both its files
// is not settled here; ImportSet checks that for the models the set uses.
struct Contents {
    std::string setText;
    bool haveSet = false;
    std::map<std::string, std::map<std::string, std::string>> own;  // id -> extension -> bytes
};

Contents ReadArchive(const fs::path& zipFile) {
    const ArchiveLib& la = Archives("The set file " + PathText(zipFile) + " cannot be imported");
    // Must outlive the reader: archive_read_open_memory reads from this buffer without copying it.
    // Being declared first, it is destroyed last.
    const std::string bytes = ReadFileBytes(zipFile, kMaxSetArchiveBytes);
    const std::string where = "The set file " + PathText(zipFile);
    ArchiveReader r(la);
    // Zip is the one format switched on, so an archive of another kind is not accepted.
    la.archive_read_support_format_zip(r.a);
    if (la.archive_read_open_memory(r.a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        throw Error(where + " is no zip file of a set: " + ArchiveReason(la, r.a) + ".");
    Contents c;
    std::size_t entries = 0;
    archive_entry* e = nullptr;
    for (;;) {
        const int rc = la.archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) throw Error(where + " cannot be read: " + ArchiveReason(la, r.a) + ".");
        // Folders count as well. The limit is 4 + 2 * 512 = 1028: a full set needs 1 + 1024
        // entries, which leaves 3 spare, and entry 1029 is refused.
        if (++entries > kMaxSetArchiveEntries) throw Error(where + " holds more entries than a set has.");
        const char* raw = la.archive_entry_pathname(e);
        // The library may give no name at all; the empty string stands in for it and is refused by
        // ReadName.
        const std::string name = raw ? raw : "";
        // The cleaned name is for messages alone; the tests below use the name as it came.
        const std::string shown = "\"" + CleanOwnName(name) + "\"";
        if (la.archive_entry_filetype(e) == AE_IFDIR &&
            (name == "own/" || (name.starts_with("own/") && name.ends_with("/"))))
            continue;  // a folder is never made from the archive: nothing to take
        Named n;
        // Links are asked for separately, because an entry can carry a hard link's target while
        // its type says ordinary file.
        if (la.archive_entry_filetype(e) != AE_IFREG || la.archive_entry_hardlink(e) || la.archive_entry_symlink(e))
            throw Error(where + " holds " + shown + ", which is no ordinary file.");
        if (!ReadName(name, n)) throw Error(where + " holds " + shown + ", which no set holds.");
        const std::uint64_t bound = n.set ? kMaxSetFileBytes : kMaxOwnFileBytes;
        // A zip entry need not state its size in advance. A stated one is refused early here, the
        // negative case before the cast; ReadData holds the actual bytes to the same bound.
        if (la.archive_entry_size_is_set(e) && (la.archive_entry_size(e) < 0 ||
                                             static_cast<std::uint64_t>(la.archive_entry_size(e)) > bound))
            throw Error(where + " holds " + shown + ", which is larger than a set may hold.");
        std::string data = ReadData(la, r.a, bound, where + "'s " + shown);
        if (n.set) {
            if (c.haveSet) throw Error(where + " holds two sets.");
            c.setText = std::move(data);
            c.haveSet = true;
        } else {
            auto& files = c.own[n.id];
            if (files.count(n.extension)) throw Error(where + " holds " + shown + " twice.");
            files[n.extension] = std::move(data);
        }
    }
    // Asked after the last entry, as the set may stand anywhere in the zip.
    if (!c.haveSet) throw Error(where + " holds no set.");
    return c;
}

// A folder of ours in the library, for the files to be checked, removed however the import ends.
struct WorkFolder {
    explicit WorkFolder(const fs::path& library) {
        // Random number, clock and counter together keep the names of two imports apart, whether
        // they run in one process or in two.
        static const unsigned process = std::random_device{}();
        static std::atomic<unsigned> counter{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::error_code ec;
        // A failure here is not reported on its own: creating the work folder below then fails and
        // says why.
        fs::create_directories(library, ec);
        path = library / (".import-" + std::to_string(process) + "-" + std::to_string(now) + "-" +
                          std::to_string(counter++));
        // False without an error means the folder was there already, which is refused too. The
        // destructor does not run after this throw, so a folder this object did not make is not
        // removed.
        if (!fs::create_directory(path, ec) || ec)
            throw Error("Could not create the folder " + PathText(path) + ": " + ec.message() + ".");
    }
    // The error code keeps a failed removal from throwing, which matters when the destructor runs
    // because of another exception.
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    fs::path path;
};

}  // namespace

SetImport ImportSet(AppState& state, const fs::path& zipFile, bool replace) {
    const Contents c = ReadArchive(zipFile);
    SetImport out;
    out.set = ReadSetText(c.setText, "The set in " + PathText(zipFile));
    // WriteSet makes the same test at the end, but by then the own models would be in the library.
    // Asking now refuses a taken name before that.
    if (!replace) CheckSetFree(state.install, out.set.name);
    // Each own model appears once, however many switches use it; emplace keeps the name from the
    // first of them.
    std::map<std::string, std::string> names;  // own id in the zip -> its name in the set
    for (const SetSwitch& s : out.set.switches)
        if (s.source == SetSource::Own) names.emplace(s.with, s.ownName);
    if (!names.empty() && state.ownLibrary.empty()) throw Error("There is no folder for own models to import into.");

    // Every own model checked before any goes into the library.
    std::optional<WorkFolder> work;
    // A set of catalogue switches alone needs no folder. Once made, it stays until the function
    // returns, so the checked files are still on disk when AddOwnModel gets their checks.
    if (!names.empty()) work.emplace(state.ownLibrary);
    std::map<std::string, OwnFileCheck> checks;
    for (const auto& [id, name] : names) {
        // The lookup goes from the set to the zip: a model the set needs must have both files,
        // while one the set does not name is passed over.
        const auto files = c.own.find(id);
        if (files == c.own.end() || !files->second.count(".dff") || !files->second.count(".txd"))
            throw Error("The set file " + PathText(zipFile) + " lacks the files of the own model \"" + name + "\".");
        // `checks` grows by one for each model that passes, so the folders are named "0", "1", "2"
        // and so on.
        const fs::path folder = work->path / std::to_string(checks.size());
        std::error_code ec;
        if (!fs::create_directory(folder, ec) || ec)
            throw Error("Could not create the folder " + PathText(folder) + ": " + ec.message() + ".");
        // Our names, never the archive's.
        WriteWholeOrNothing(folder / "model.dff", files->second.at(".dff"));
        WriteWholeOrNothing(folder / "model.txd", files->second.at(".txd"));
        OwnFileCheck check = CheckOwnFiles(folder / "model.dff", folder / "model.txd", state.gameFolder);
        if (check.Refused())
            throw Error("The own model \"" + name + "\" of the set cannot be installed:\r\n" + check.Describe());
        for (const std::string& w : check.warnings) out.warnings.push_back(name + ": " + w);
        checks.emplace(id, std::move(check));
    }
    // Keyed by the id in the zip; the value is the model as added, with the id and name this
    // library has for it.
    std::map<std::string, clsModel> added;
    {
        const ReloadOwnModels reload(state, false);
        for (const auto& [id, check] : checks) added[id] = AddOwnModel(state.ownLibrary, names[id], check);
    }
    for (SetSwitch& s : out.set.switches)
        if (s.source == SetSource::Own) {
            // The name is replaced before the id, because `s.with` is still the key into `added`.
            // The other way round, the lookup would use the new id and could insert an empty
            // model.
            s.ownName = added[s.with].sName;
            s.with = added[s.with].sId;
        }
    WriteSet(state.install, out.set, replace);
    return out;
}

#endif

}  // namespace kerb

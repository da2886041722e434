/*
 * Takes a model file and a texture dictionary from the user into a library, and from there into
 * the game. CheckOwnFiles reads both files into memory and gathers refusals and warnings;
 * AddOwnModel writes those same bytes, so a later change to the source files has no effect.
 * InstallOwnModel adds the entry first and then passes it to SwitchModel for each target in turn,
 * until one fails. LoadOwnModels lists what the library holds. A folder whose name starts with a
 * dot is work in progress, and both the listing and the search for an equal entry pass over it.
 */
#include "models/ownmodel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <system_error>

#include "archive/archive.h"
#include "core/faults.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/switch.h"
#include "rw/preview.h"

namespace fs = std::filesystem;

namespace kerb {

fs::path OwnModelLibrary(const fs::path& userDataFolder) { return userDataFolder / kOwnModelsFolderName; }

std::string OwnFileCheck::Describe() const {
    const auto& lines = Refused() ? refusals : warnings;
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
    return text;
}

// ---------------------------------------------------------------- the check

namespace {

// The callers put this text inside a sentence and add their own full stop, so "is cut short. "
// becomes "is cut short" first. Several stops at the end all go.
std::string WithoutFinalStop(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

// The file's bytes, or a refusal.
bool ReadChecked(const fs::path& file, const char* what, std::string& bytes, std::vector<std::string>& refusals) {
    // The error becomes a line of the list instead of travelling on, so the second file is still
    // read and the user learns of trouble with both at once.
    try {
        bytes = rw::ReadStreamFile(file);
    } catch (const Error& e) {
        refusals.push_back(e.what());
        return false;
    }
    if (bytes.empty()) {
        refusals.push_back("The " + std::string(what) + " " + ShownPath(file) + " is empty.");
        return false;
    }
    return true;
}

// Something the game can draw: an atomic whose geometry has vertices and triangles.
void CheckGeometry(const rw::Model& model, const fs::path& file, std::vector<std::string>& refusals,
                   std::vector<std::string>& warnings) {
    bool drawable = false, native = false, skinned = false;
    for (const rw::Clump& c : model.clumps) {
        // Each geometry once, however many atomics share it; its triangles are
        // only made until one drawable geometry is found.
        std::vector<bool> looked(c.geometries.size());
        // The walk goes over atomics and not over the geometry list, so a geometry that no atomic
        // uses does not make the file count as drawable.
        for (const rw::Atomic& a : c.atomics) {
            const auto i = static_cast<std::size_t>(a.geometry);
            if (looked[i]) continue;
            looked[i] = true;
            const rw::Geometry& g = c.geometries[i];
            if (g.Native()) native = true;
            if (g.skinned) skinned = true;
            // The triangle list is built last, only for a geometry that has vertices and a bound
            // above zero.
            if (!drawable && !g.vertices.empty() && g.DrawTriangleBound() > 0 && !g.DrawTriangles().empty())
                drawable = true;
        }
    }
    // Native geometry alone is enough to get past this refusal; it earns the warning below
    // instead. After a refusal no warnings are added, since Describe would not show them anyway.
    if (!drawable && !native) {
        refusals.push_back("The model file " + ShownPath(file) +
                           " cannot be installed: it holds no geometry (no atomic with vertices and triangles).");
        return;
    }
    if (native && !drawable)
        warnings.push_back("The model's geometry is stored in a platform's own form: no preview can be drawn, "
                           "and the PC game may not load it.");
    if (skinned)
        warnings.push_back("The model is skinned (made for a later game of the series?): the game may not show it.");
}

void CheckTextureNames(const rw::Model& model, const rw::TextureDictionary& textures,
                       std::vector<std::string>& warnings) {
    std::vector<std::string> missing;
    std::set<std::string> seen;
    const rw::TextureIndex index(textures);
    for (const rw::Clump& c : model.clumps)
        for (const rw::Geometry& g : c.geometries)
            for (const rw::Material& m : g.materials) {
                // insert().second is false for a name met before. Names are folded first, so "Cop"
                // and "cop" are looked up once, and the message shows the spelling met first.
                if (m.texture.empty() || !seen.insert(FoldCase(m.texture)).second) continue;
                if (!index.Find(m.texture)) missing.push_back(m.texture);
            }
    // An empty dictionary gets its own warning. If the materials do name textures, the list of
    // missing ones follows as a second warning.
    if (textures.textures.empty()) {
        warnings.push_back("The texture dictionary holds no textures.");
        if (missing.empty()) return;
    }
    if (missing.empty()) return;
    std::string names;
    // At most eight names are written out: with ten missing, the text lists eight and ends in "and
    // 2 more".
    for (std::size_t i = 0; i < missing.size() && i < 8; ++i)
        names += (i ? ", " : "") + ("\"" + EscapedControls(missing[i]) + "\"");
    if (missing.size() > 8) names += " and " + std::to_string(missing.size() - 8) + " more";
    warnings.push_back(std::string("The texture dictionary lacks ") +
                       (missing.size() == 1 ? "the texture " : "textures ") + names +
                       " that the model's materials name: the game shows those parts untextured.");
}

// The refusal an append of the file to the archive would meet.
void CheckFits(const GameFolder& game, const fs::path& dff, const fs::path& txd, std::vector<std::string>& refusals) {
    // Only the first obstacle is reported, because the first throw ends the whole check.
    try {
        modArchive gta3;
        gta3.ReadDirectory(game.Archive(GameArchive::Models));
        gta3.CheckCanAppendFound(dff);
        gta3.CheckCanAppendFound(txd);
        // Where the game has a separate texture archive, the dictionary must fit there as well as
        // in the models archive.
        if (HasTxdArchive(game)) {
            modArchive cache;
            cache.ReadDirectory(game.Archive(GameArchive::Textures));
            cache.CheckCanAppendFound(txd);
        }
    } catch (const Error& e) {
        refusals.push_back(e.what());
    }
}

}  // namespace

OwnFileCheck CheckOwnFiles(const fs::path& dff, const fs::path& txd, const std::optional<GameFolder>& game) {
    OwnFileCheck c;
    c.dffFile = ResolveCase(dff);
    c.txdFile = ResolveCase(txd);
    const bool haveDff = ReadChecked(c.dffFile, "model file", c.dffBytes, c.refusals);
    const bool haveTxd = ReadChecked(c.txdFile, "texture dictionary", c.txdBytes, c.refusals);
    // These flags keep the later checks away from a model or dictionary that was never filled.
    // Without them an unreadable model file would also be refused for holding no geometry, which
    // hides the real cause.
    bool modelRead = false, texturesRead = false;
    if (haveDff) {
        try {
            c.model = rw::ReadModel(c.dffBytes);
            modelRead = true;
        } catch (const rw::CannotRead& e) {
            c.refusals.push_back("The model file " + ShownPath(c.dffFile) + " cannot be installed: " +
                                 WithoutFinalStop(e.what()) + ".");
        }
    }
    if (haveTxd) {
        try {
            c.textures = rw::ReadTextureDictionary(c.txdBytes);
            texturesRead = true;
        } catch (const rw::CannotRead& e) {
            c.refusals.push_back("The texture dictionary " + ShownPath(c.txdFile) + " cannot be installed: " +
                                 WithoutFinalStop(e.what()) + ".");
        }
    }
    if (modelRead) CheckGeometry(c.model, c.dffFile, c.refusals, c.warnings);
    if (modelRead && texturesRead) CheckTextureNames(c.model, c.textures, c.warnings);
    // The archives are consulted last, and only for files that passed everything else. Without
    // `game` the files are judged on their own.
    if (!c.Refused() && game) CheckFits(*game, c.dffFile, c.txdFile, c.refusals);
    return c;
}

// ---------------------------------------------------------------- names

std::string CleanOwnName(const std::string& name) {
    std::string out;
    for (char ch : name) {
        // Where char is signed, bytes above 0x7F are negative and would pass the test for less
        // than 0x20. The cast keeps accented letters and UTF-8 from turning into blanks.
        const auto u = static_cast<unsigned char>(ch);
        // Each control character becomes a blank and each double quote an apostrophe. The name is
        // stored between double quotes on one line of model.des, so either could break that line.
        if (u < 0x20 || u == 0x7F) out += ' ';
        else if (ch == '"') out += '\'';
        else out += ch;
    }
    out = TrimBlanks(out);
    // The cut can leave a blank at the end, hence the second trim: if the 60th byte is a blank
    // after a letter, 59 bytes remain.
    if (out.size() > 60) out = TrimBlanks(out.substr(0, 60));
    return out;
}

std::string DefaultOwnName(const fs::path& dff) { return CleanOwnName(dff.stem().string()); }

namespace {

// The folder (and file stem) of an own model: its name in lower-case ASCII
// letters, digits and hyphens, so it is the same on every file system.
std::string FolderStem(const std::string& name) {
    // A run of other characters becomes one hyphen, with none at the start or end: "Bob's Cop!"
    // gives "bob-s-cop". A name without any ASCII letter or digit gives "own", so the result is
    // never empty.
    std::string s;
    for (char ch : name) {
        const char l = AsciiLower(ch);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) s += l;
        else if (!s.empty() && s.back() != '-') s += '-';
        // The limit leaves room for the number that AddOwnModel may append, and the loop below
        // drops a hyphen the cut left at the end.
        if (s.size() >= 20) break;
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
    return s.empty() ? std::string("own") : s;
}

std::string DescriptionText(const std::string& name) { return "\"" + CleanOwnName(name) + "\"\r\n"; }

// The size is compared first, so a file of another length is not read at all. A missing or
// unreadable file counts as different, which makes AddOwnModel move on to the next folder instead
// of failing.
bool SameBytes(const fs::path& file, const std::string& bytes) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size != bytes.size()) return false;
    try {
        return ReadFileBytes(file) == bytes;
    } catch (const Error&) {
        return false;
    }
}

void WriteNew(const fs::path& file, const std::string& bytes) {
    faults::Check("own.write", file);
    WriteWholeOrNothing(file, bytes);
}

// The random number tells processes apart, the clock tells runs apart, and the atomic counter
// separates two calls that read the same clock value. The leading dot hides the folder from
// LoadOwnModels until it is renamed.
std::string WorkName(const std::string& stem) {
    static const unsigned process = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return ".new-" + stem + "-" + std::to_string(process) + "-" + std::to_string(now) + "-" + std::to_string(counter++);
}

}  // namespace

// ---------------------------------------------------------------- the library

void LoadOwnModels(const fs::path& library, ModelCollection& own, Problems& problems) {
    if (library.empty() || !FolderExists(library)) return;
    std::vector<fs::path> folders;
    try {
        folders = ListSubfolders(library);
    } catch (const Error& e) {
        problems.push_back(Problem{ShownPath(library), 0, e.what()});
        return;
    }
    for (const fs::path& folder : folders) {
        const std::string id = folder.filename().string();
        if (id.empty() || id[0] == '.') continue;  // an entry being written
        clsModel m;
        m.sId = id;
        // The empty last part makes the path end in a separator. RemoveOwnModel relies on this
        // when it takes parent_path to get the folder.
        m.sPath = folder / "";
        const fs::path des = ResolveCase(folder / "model.des");
        // The file paths are worked out from the record, so sId and sPath must be set before this
        // call.
        const EntryFilePaths files = Installation::EntryFiles(m);
        const bool whole = FileExists(des) && FileExists(files.dff) && FileExists(files.txd);
        if (!whole) {
            const std::string shown = EscapedControls(id);
            problems.push_back(Problem{ShownPath(folder), 0, "The own model lacks its model.des, " + shown +
                                                                 ".dff or " + shown + ".txd; it is left out."});
            continue;
        }
        try {
            // A library may come from elsewhere: its names are shown as the install would have kept them.
            m.sName = CleanOwnName(ReadDescriptionName(ReadFileBytes(des)));
        } catch (const Error& e) {
            problems.push_back(Problem{ShownPath(des), 0, e.what()});
            continue;
        }
        // A description can hold an empty name, or one that cleaning reduces to nothing; the
        // folder name then stands in, so the entry can still be seen and chosen.
        if (m.sName.empty()) m.sName = EscapedControls(id);
        m.sFullName = m.sName + "   [" + EscapedControls(id) + "]";
        // The key is a copy because `m` is moved in the same call, and the move could empty
        // sFullName before it is read. The id in the key keeps two entries of the same name apart:
        // "Cop   [cop]" and "Cop   [cop-2]".
        const std::string key = m.sFullName;
        own.TryAdd(key, std::move(m));
    }
}

clsModel AddOwnModel(const fs::path& library, const std::string& givenName, const OwnFileCheck& checked) {
    if (checked.Refused()) throw Error(checked.Describe());
    // A name of nothing but blanks cleans to empty and is treated like no name at all: the model
    // file's stem is used.
    const std::string name = CleanOwnName(givenName).empty() ? DefaultOwnName(checked.dffFile) : CleanOwnName(givenName);
    std::error_code ec;
    fs::create_directories(library, ec);
    // An existing library is no error for create_directories. The second test catches a path that
    // still is not a folder after the call.
    if (ec || !FolderExists(library))
        throw Error("Could not create the folder of own models " + ShownPath(library) + ": " + ec.message() + ".");
    // One writer of the library at a time, as of a game: another install
    // choosing the same folder name between this one's look and its rename
    // would make one of them fail.
    const WriterLock lock(library);

    std::set<std::string> taken;  // folded
    for (const fs::path& folder : ListSubfolders(library)) {
        const std::string id = folder.filename().string();
        // Hidden work folders are recorded too, before the skip below. The folded form keeps "Cop"
        // and "cop" from becoming two entries, which a file system that ignores case could not
        // hold.
        taken.insert(FoldCase(id));
        if (id.empty() || id[0] == '.') continue;
        clsModel m;
        m.sId = id;
        m.sPath = folder / "";
        const EntryFilePaths files = Installation::EntryFiles(m);
        // The same two files again: that entry, under the new name.
        if (SameBytes(ResolveCase(files.dff), checked.dffBytes) && SameBytes(ResolveCase(files.txd), checked.txdBytes)) {
            const fs::path des = ResolveCase(folder / "model.des");
            // If the description cannot be read, `old` stays empty and so differs from any
            // non-empty name, and model.des is written anew. An entry that has the right name
            // already is not touched.
            std::string old;
            try {
                old = ReadDescriptionName(ReadFileBytes(des));
            } catch (const Error&) {
            }
            if (old != name) {
                faults::Check("own.write", des);
                WriteWholeOrNothing(des, DescriptionText(name));
            }
            m.sName = name;
            m.sFullName = name + "   [" + id + "]";
            return m;
        }
    }

    const std::string stem = FolderStem(name);
    std::string id = stem;
    // Numbering starts at 2: with cop and cop-2 taken, the new id is cop-3. The lock has been held
    // since before the folders were listed, so no other holder of it can take the id before the
    // rename.
    for (int n = 2; taken.count(FoldCase(id)); ++n) id = stem + "-" + std::to_string(n);

    // Written whole under a hidden work name, then renamed into place.
    const fs::path work = library / WorkName(id);
    faults::Check("own.mkdir", work);
    // create_directory returns false without an error when the folder exists already. That must
    // stop here too, or the files would go into a folder this call did not make and the cleanup
    // below would delete it.
    if (!fs::create_directory(work, ec) || ec)
        throw Error("Could not create the folder " + ShownPath(work) + ": " + ec.message() + ".");
    const fs::path final = library / id;
    clsModel m;
    m.sId = id;
    m.sName = name;
    m.sFullName = name + "   [" + id + "]";
    // For now the record points at the work folder but carries the final id, so EntryFiles gives
    // the files their final names and the rename of the folder is all that is left. sPath is set
    // to the final place after that.
    m.sPath = work / "";
    try {
        const EntryFilePaths files = Installation::EntryFiles(m);
        WriteNew(files.dff, checked.dffBytes);
        WriteNew(files.txd, checked.txdBytes);
        WriteNew(work / "model.des", DescriptionText(name));
        faults::Check("own.rename", final);
        // Source and destination share a parent folder, so the entry appears under its id in one
        // step, with all three files in it.
        fs::rename(work, final, ec);
        if (ec) throw Error("Could not rename " + ShownPath(work) + " to " + ShownPath(final) + ": " + ec.message() + ".");
    } catch (...) {
        // The error code form keeps a failed cleanup from throwing and replacing the error that is
        // passed on by the rethrow. Nothing reads `ec` after this.
        fs::remove_all(work, ec);
        throw;
    }
    m.sPath = final / "";
    return m;
}

namespace {
// The switch's missing-file boxes would name a catalogue to reinstall; the
// library's files were written a moment ago, so a missing one is a failure.
class Quiet : public IPrompter {
public:
    explicit Quiet(IPrompter& outer) : outer_(outer) {}
    void Message(const std::string& title, const std::string& text) override {
        // The title decides: boxes titled "Error" are dropped, while other messages and all
        // questions go through. InstallOwnModel still reports a failed switch, as it takes the
        // reason from the SwitchResult.
        if (title != "Error") outer_.Message(title, text);
    }
    bool Ask(const std::string& title, const std::string& text) override { return outer_.Ask(title, text); }

private:
    IPrompter& outer_;
};
}  // namespace

OwnInstallResult InstallOwnModel(const GameFolder& game, const fs::path& library, const std::string& name,
                                 const OwnFileCheck& checked, const std::vector<clsModel>& targets, bool headMode,
                                 IPrompter& prompter) {
    if (targets.empty()) throw Error("Choose the entry the own model is to replace.");
    // One writer per game for all the targets: no other switch comes between them.
    WriterLock lock(game.Root());
    OwnInstallResult out;
    // The library's lock is taken while the game's is held, and released on return, before the
    // first switch. The entry stays in the library even if a switch fails later.
    out.entry = AddOwnModel(library, name, checked);
    Quiet quiet(prompter);
    std::string stoppedBy;
    // Every target gets an item, even after a failure. If the second of three fails, the first is
    // done, the second carries its reason, and the third says it was not tried after the second.
    for (const clsModel& target : targets) {
        BatchItem item{target.sFullName, headMode, false, {}};
        if (!stoppedBy.empty()) {
            item.why = "not tried after the failure of " + stoppedBy;
            out.targets.items.push_back(std::move(item));
            continue;
        }
        const SwitchResult r = SwitchModel(game, target, out.entry, headMode, quiet);
        // The skin messages are collected before success is looked at, so those of an incomplete
        // switch reach the user as well.
        if (!r.playerSkins.empty())
            out.targets.playerSkins += (out.targets.playerSkins.empty() ? "" : "\r\n") + r.playerSkins;
        item.done = r.Complete();
        if (!item.done) {
            item.why = WithoutFinalStop(r.Describe());
            // A disk or a lock that failed one target would fail the next.
            stoppedBy = target.sFullName;
        }
        out.targets.items.push_back(std::move(item));
    }
    return out;
}

std::string InstallQuestion(const std::string& name, const std::vector<std::string>& targetNames,
                            const std::vector<std::string>& warnings) {
    // The name is cleaned as AddOwnModel cleans it, so line breaks or quotes in the typed text do
    // not upset the layout of the question.
    std::string text = "You have chosed to install your own model \"" + CleanOwnName(name) + "\" in place of";
    for (const std::string& t : targetNames) text += "\r\n\r\n     -" + t + "-";
    if (!warnings.empty()) {
        text += "\r\n\r\nThe files were checked and may not show as they should:";
        for (const std::string& w : warnings) text += "\r\n" + w;
    }
    text += "\r\n\r\nContinue ?";
    return text;
}

}  // namespace kerb

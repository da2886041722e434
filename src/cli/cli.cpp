#include "cli/cli.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/extraction.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/switch.h"
#include "peddata/edits.h"
#include "session/appstate.h"

namespace kerb::cli {

namespace {

constexpr const char* kNeedGamePath = "Please go in the options and specify your GTA3 path.";
constexpr const char* kMale01Warning =
    "R* Suggest that you do not use male01 in any groups even if they seem to use it. Experience at your own risk.";
// What a text box of the statistics tab takes.
constexpr std::size_t kStatBoxMaxLength = 4;

// A bad command line: the message, then the usage text, exit status 2.
struct UsageError {
    std::string message;
};

// The operation failed: the message (already the user's text), exit status 1.
struct Failure {
    std::string message;
};

// Message texts use CR LF between lines; a terminal wants LF.
std::string ForTerminal(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// The switch's message boxes become lines on standard error.
class StderrPrompter : public IPrompter {
public:
    explicit StderrPrompter(std::ostream& err) : err_(err) {}
    void Message(const std::string&, const std::string& text) override { err_ << ForTerminal(text) << "\n"; }
    bool Ask(const std::string&, const std::string& text) override {
        // The command line is the confirmation; nothing else is asked.
        err_ << ForTerminal(text) << "\n";
        return false;
    }

private:
    std::ostream& err_;
};

struct Options {
    std::optional<std::string> game;
    std::optional<std::string> install;
    std::string command;
    std::vector<std::string> args;
};

Options ParseOptions(const std::vector<std::string>& argv) {
    Options o;
    std::size_t i = 0;
    auto takeValue = [&](const std::string& arg, const std::string& name, std::optional<std::string>& slot) {
        if (slot) throw UsageError{name + " is given twice."};
        if (arg.size() > name.size() && arg[name.size()] == '=') {
            slot = arg.substr(name.size() + 1);
        } else {
            if (i + 1 >= argv.size()) throw UsageError{name + " needs a folder."};
            slot = argv[++i];
        }
        if (slot->empty()) throw UsageError{name + " needs a folder."};
    };
    for (; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--game" || a.starts_with("--game=")) {
            takeValue(a, "--game", o.game);
        } else if (a == "--install" || a.starts_with("--install=")) {
            takeValue(a, "--install", o.install);
        } else if (a.starts_with("-") && a != "-h" && a != "--help") {
            throw UsageError{"Unknown option " + a + "."};
        } else {
            break;
        }
    }
    if (i >= argv.size()) throw UsageError{"No command given."};
    o.command = argv[i++];
    o.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    return o;
}

std::string Yes(bool b) { return b ? "yes" : "no"; }

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

std::vector<std::string> Texts(const TextCollection& c) {
    std::vector<std::string> out;
    for (const auto& item : c) out.push_back(item.value);
    return out;
}

// A comma-separated list; an empty value is an empty list, an empty item is refused.
std::vector<std::string> SplitList(const std::string& field, const std::string& value) {
    std::vector<std::string> out;
    if (value.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) throw UsageError{field + ": an empty name in the list \"" + value + "\"."};
        out.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// FIELD=VALUE arguments, each field at most once, only the allowed ones.
std::map<std::string, std::string> ParseAssignments(const std::vector<std::string>& args, std::size_t from,
                                                    const std::vector<std::string>& allowed,
                                                    const std::vector<std::string>& fixed = {}) {
    std::map<std::string, std::string> out;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError{"Expected FIELD=VALUE, got \"" + a + "\"."};
        std::string field = a.substr(0, eq);
        if (std::find(fixed.begin(), fixed.end(), field) != fixed.end())
            throw UsageError{field + " cannot be changed."};
        if (std::find(allowed.begin(), allowed.end(), field) == allowed.end())
            throw UsageError{"Unknown field " + field + " (fields: " + Join(allowed, ", ") + ")."};
        if (out.count(field)) throw UsageError{field + " is given twice."};
        out[field] = a.substr(eq + 1);
    }
    return out;
}

// The entry of a list of choices that `value` names, as the list spells it.
// An exact key match (case ignored) first; then an entry equal once the spaces
// at its ends are removed, as the window matches walk styles.
std::optional<std::string> Choose(const TextCollection& choices, const std::string& value) {
    if (const std::string* hit = choices.Find(value)) return *hit;
    std::optional<std::string> found;
    for (const auto& item : choices) {
        if (EqualsNoCase(TrimSpaces(item.value), TrimSpaces(value))) {
            if (found) return std::nullopt;  // ambiguous
            found = item.value;
        }
    }
    return found;
}

bool HasBlankOrControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 32 || u == 127;
    });
}

// Strict whole decimal number (no sign) within [0, max].
std::optional<int> WholeNumber(const std::string& s, int max) {
    if (s.empty() || s.size() > 6) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

// Strict hexadecimal number within [0, max].
std::optional<int> HexNumber(const std::string& s, int max) {
    if (s.empty() || s.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : s) {
        char u = AsciiLower(c);
        int d;
        if (u >= '0' && u <= '9') d = u - '0';
        else if (u >= 'a' && u <= 'f') d = u - 'a' + 10;
        else return std::nullopt;
        v = v * 16 + d;
    }
    if (v > max) return std::nullopt;
    return v;
}

// The fields each change command takes, and the ones it shows but never changes.
struct ChangeFields {
    std::vector<std::string> allowed, fixed;
};
const ChangeFields* FieldsOf(const std::string& command) {
    static const std::map<std::string, ChangeFields> fields = {
        {"stats",
         {{"rFleeDist", "rHeadingRate", "rAtkStr", "rDefWeak", "nFear", "nTemper", "nLawfull", "nSexiness", "nFlags"},
          {}}},
        {"behaviors", {{"Threats", "Avoids"}, {}}},
        {"groups", {{"sPeds"}, {}}},
        {"peds", {{"sStat", "sAnim", "nCarCanDrive"}, {"nId", "sModel", "sTXD", "sId"}}},
    };
    auto it = fields.find(command);
    return it == fields.end() ? nullptr : &it->second;
}

// The extraction's captions on standard error. A terminal shows one line that
// each caption overwrites; anything else (a log, a pipe) gets every caption on
// a line of its own.
class CaptionLine {
public:
    CaptionLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
    CaptionLine(const CaptionLine&) = delete;
    CaptionLine& operator=(const CaptionLine&) = delete;
    // The line is ended on every way out, so a message after it starts on a line of its own.
    ~CaptionLine() {
        if (!terminal_) return;
        paced_.Finish();
        if (shown_ > 0) err_ << "\n" << std::flush;
    }

    void Show(const std::string& caption) {
        if (terminal_)
            paced_(caption);
        else
            err_ << caption << "\n";
    }

private:
    void Overwrite(const std::string& caption) {
        const std::string text = ForTerminal(caption);
        // Blanks over what a longer caption before left behind.
        err_ << '\r' << text << std::string(shown_ > text.size() ? shown_ - text.size() : 0, ' ') << std::flush;
        shown_ = std::max(shown_, text.size());
    }

    std::ostream& err_;
    bool terminal_;
    std::size_t shown_ = 0;
    PacedProgress paced_{[this](const std::string& caption) { Overwrite(caption); }};
};

class Cli {
public:
    Cli(Options opts, ISettingsStore& userStore, std::string exeFolder, std::ostream& out, std::ostream& err,
        bool errIsTerminal)
        : o_(std::move(opts)),
          userStore_(userStore),
          exeFolder_(std::move(exeFolder)),
          out_(out),
          err_(err),
          errIsTerminal_(errIsTerminal) {}

    int Run() {
        using Handler = int (Cli::*)();
        static const std::map<std::string, Handler> commands = {
            {"info", &Cli::Info},         {"extract", &Cli::Extract}, {"models", &Cli::Models},
            {"heads", &Cli::Heads},       {"switch", &Cli::Switch},   {"restore", &Cli::Restore},
            {"img", &Cli::Img},           {"stats", &Cli::Stats},     {"behaviors", &Cli::Behaviors},
            {"groups", &Cli::Groups},     {"peds", &Cli::Peds},
        };
        auto it = commands.find(o_.command);
        if (it == commands.end()) throw UsageError{"Unknown command " + o_.command + "."};
        CheckWords();
        Load();
        return (this->*(it->second))();
    }

private:
    // What can be told from the words alone, before anything is loaded.
    void CheckWords() const {
        const std::string& c = o_.command;
        const auto& a = o_.args;
        auto noArgs = [&] {
            if (!a.empty()) throw UsageError{c + " takes no arguments."};
        };
        if (c == "info" || c == "extract" || c == "models" || c == "heads") noArgs();
        if (c == "switch" || c == "restore") {
            std::size_t ids = a.size() - ((!a.empty() && a[0] == "--head") ? 1 : 0);
            std::size_t want = c == "switch" ? 2 : 1;
            if (ids != want)
                throw UsageError{c == "switch" ? "switch needs TARGET and WITH." : "restore needs TARGET."};
        }
        if (c == "img" && (a.size() != 1 || (a[0] != "gta3" && a[0] != "txd")))
            throw UsageError{"img needs gta3 or txd."};
        if (a.size() > 1) {
            if (FieldsOf(c)) Assignments();
        }
    }

    // The FIELD=VALUE words of a change command, after its record name.
    std::map<std::string, std::string> Assignments() const {
        const ChangeFields* f = FieldsOf(o_.command);
        return ParseAssignments(o_.args, 1, f->allowed, f->fixed);
    }

    void Load() {
        state_.install = Installation(
            o_.install ? PathText(std::filesystem::absolute(*o_.install).lexically_normal()) : exeFolder_);
        // A folder given on the command line is used for this run only, and the
        // user's store is not consulted at all; the store is never written.
        const std::string candidate =
            o_.game ? WithTrailingSep(PathText(std::filesystem::absolute(*o_.game).lexically_normal()))
                    : userStore_.Read(kAppName, kSection, kKeyGTA3Path, kNotFound);
        // A folder without gta3.exe is no game folder, as at start-up; nothing
        // in it is loaded (or backed up).
        if (candidate != kNotFound) {
            state_.gameFolder = GameFolder::Open(candidate);
            if (!state_.gameFolder) Warn("no gta3.exe in " + candidate + "; the game folder is taken as not set.");
        }
        LoadCollections(state_);
        for (const Problem& p : state_.problems) Warn(FormatProblem(p));
    }

    void Warn(const std::string& text) { err_ << "warning: " << ForTerminal(text) << "\n"; }

    // The game folder of a command that needs one.
    const GameFolder& Game() const {
        if (!state_.gameFolder) throw Failure{kNeedGamePath};
        return *state_.gameFolder;
    }
    void NeedGameFolder() const { Game(); }

    // The command needs data that a loader could not use: nothing loaded from
    // the file, and a problem reported about it.
    void NeedData(const std::string& fileName, bool loadedNothing) const {
        if (!loadedNothing) return;
        for (const Problem& p : state_.problems) {
            std::string last = LastPathComponent(p.file);
            if (EqualsNoCase(last.empty() ? p.file : last, fileName))
                throw Failure{fileName + " could not be loaded: " + FormatProblem(p)};
        }
    }

    // ---- info, extract --------------------------------------------------

    int Info() {
        bool txd = state_.gameFolder && FileExists(state_.gameFolder->Path(GameFile::TexturesImg));
        out_ << "game folder: " << GameFolderSetting(state_.gameFolder) << "\n";
        out_ << "data folder: " << state_.install.DataText() << "\n";
        out_ << "extraction needed: " << Yes(state_.install.ExtractionNeeded()) << "\n";
        out_ << "txd.img present: " << Yes(txd) << "\n";
        return kExitDone;
    }

    int Extract() {
        const GameFolder& game = Game();
        if (!state_.install.ExtractionNeeded()) {
            // Extracting again would take the catalogue's originals from an
            // archive that switches may have changed since.
            err_ << "The model files of the catalogue are already extracted; nothing was written.\n";
            out_ << "files written: 0\n";
            return kExitDone;
        }
        ExtractionResult r;
        {
            CaptionLine line(err_, errIsTerminal_);
            r = RunExtraction(state_.install, game, [&line](const std::string& caption) { line.Show(caption); });
        }
        for (const Problem& p : r.skipped) Warn(FormatProblem(p));
        out_ << "files written: " << r.filesWritten << "\n";
        return kExitDone;
    }

    // ---- models, heads, switch, restore ----------------------------------

    void ListCatalogue(const ModelCollection& c) {
        std::vector<const clsModel*> entries;
        for (const auto& item : c) entries.push_back(&item.value);
        std::stable_sort(entries.begin(), entries.end(), [](const clsModel* a, const clsModel* b) {
            return ListOrderLess(a->sFullName, b->sFullName);
        });
        for (const clsModel* m : entries) out_ << m->sId << "\t" << m->sFullName << "\n";
    }
    int Models() {
        NeedData("models", state_.colModels.Empty());
        ListCatalogue(state_.colModels);
        return kExitDone;
    }
    int Heads() {
        NeedData("heads", state_.colHeads.Empty());
        ListCatalogue(state_.colHeads);
        return kExitDone;
    }

    const clsModel& FindEntry(const ModelCollection& c, const std::string& id, bool heads) const {
        const clsModel* exact = nullptr;
        std::vector<const clsModel*> matches;
        for (const auto& item : c) {
            if (item.value.sId == id) exact = &item.value;
            if (EqualsNoCase(item.value.sId, id)) matches.push_back(&item.value);
        }
        if (exact) return *exact;
        if (matches.size() == 1) return *matches.front();
        std::string what = heads ? "head" : "model";
        if (matches.empty()) throw UsageError{"No " + what + " with the id " + id + " in the catalogue."};
        throw UsageError{"The id " + id + " names several " + what + "s of the catalogue; give it as the catalogue spells it."};
    }

    int DoSwitch(bool restore) {
        bool head = !o_.args.empty() && o_.args[0] == "--head";
        std::size_t first = head ? 1 : 0;
        const GameFolder& game = Game();
        const ModelCollection& c = head ? state_.colHeads : state_.colModels;
        NeedData(head ? "heads" : "models", c.Empty());
        const clsModel& target = FindEntry(c, o_.args[first], head);
        const clsModel& replacement = restore ? target : FindEntry(c, o_.args[first + 1], head);
        if (state_.install.ExtractionNeeded()) {
            // The window runs the extraction (or disables switching) first.
            throw Failure{"The model files of the catalogue have not been extracted yet: run the extract command first."};
        }
        StderrPrompter prompter(err_);
        SwitchResult r = SwitchModel(game, target, replacement, head, prompter);
        if (!r.Complete()) {
            err_ << ForTerminal(r.Describe()) << "\n";
            return kExitFailed;
        }
        out_ << "Switch successfull\n";
        return kExitDone;
    }
    int Switch() { return DoSwitch(false); }
    int Restore() { return DoSwitch(true); }

    // ---- img ---------------------------------------------------------------

    int Img() {
        const GameFolder& game = Game();
        modArchive archive;
        archive.ReadDirectory(game.Archive(o_.args[0] == "gta3" ? GameArchive::Models : GameArchive::Textures));
        for (const auto& item : archive.colDirEntries()) {
            const clsImgFile& e = item.value;
            out_ << e.sId << "\t" << e.lOffset << "\t" << e.lSize << "\t" << EntryFileName(e) << "\n";
        }
        return kExitDone;
    }

    // ---- ped data ------------------------------------------------------------

    template <class T>
    void ListNames(const KeyedCollection<T>& c) {
        for (const auto& item : c) out_ << item.key << "\n";
    }

    template <class T>
    T& Record(KeyedCollection<T>& c, const std::string& name, const std::string& what) {
        T* r = c.Find(name);
        if (!r) throw UsageError{"No " + what + " named " + name + "."};
        return *r;
    }

    int Stats() {
        NeedGameFolder();
        NeedData(GameFileName(GameFile::PedStats), state_.colPedStats.Empty());
        if (o_.args.empty()) {
            ListNames(state_.colPedStats);
            return kExitDone;
        }
        clsPedStat& rec = Record(state_.colPedStats, o_.args[0], "ped statistics type");
        if (o_.args.size() == 1) {
            out_ << "rFleeDist=" << rec.rFleeDist << "\n"
                 << "rHeadingRate=" << rec.rHeadingRate << "\n"
                 << "nFear=" << rec.nFear << "\n"
                 << "nTemper=" << rec.nTemper << "\n"
                 << "nLawfull=" << rec.nLawfull << "\n"
                 << "nSexiness=" << rec.nSexiness << "\n"
                 << "rAtkStr=" << rec.rAtkStr << "\n"
                 << "rDefWeak=" << rec.rDefWeak << "\n"
                 << "nFlags=" << rec.nFlags << "\n";
            return kExitDone;
        }
        // The tab's text boxes, in the order of its rows; an empty box leaves its field.
        static const std::vector<std::string> boxes = {"rFleeDist", "rHeadingRate", "rAtkStr", "rDefWeak",
                                                       "nFear",     "nTemper",      "nLawfull", "nSexiness"};
        auto values = Assignments();

        PedStatTexts texts;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            auto it = values.find(boxes[i]);
            if (it == values.end()) continue;
            const std::string& v = it->second;
            if (v.empty()) throw UsageError{boxes[i] + " needs a value."};
            if (v.size() > kStatBoxMaxLength)
                throw UsageError{boxes[i] + "=" + v + ": the tab's box takes at most 4 characters."};
            if (i < 4) {
                // Kept as typed, but a blank or a comma would split the field in the file.
                if (HasBlankOrControl(v) || v.find(',') != std::string::npos)
                    throw UsageError{boxes[i] + "=" + v + ": not a real number."};
            } else if (!TabInteger(v)) {
                throw UsageError{boxes[i] + "=" + v + ": not a number."};
            }
            texts.texts[i] = v;
        }
        std::optional<std::int16_t> flags;
        if (auto it = values.find("nFlags"); it != values.end()) {
            auto v = WholeNumber(it->second, 255);
            if (!v) throw UsageError{"nFlags=" + it->second + ": the eight flags make a number from 0 to 255."};
            flags = FlagsFromBoxes(FlagBoxesFromValue(static_cast<std::int16_t>(*v)));
        }

        clsPedStat changed = rec;
        if (auto bad = StorePedStatValues(changed, texts)) throw UsageError{*bad + ": not a number."};
        if (flags) changed.nFlags = *flags;
        rec = changed;
        SavePedStats(state_.dataGameFolder, state_.colPedStats);
        return kExitDone;
    }

    // The names as the list file spells them, in the In Use list's order.
    std::vector<std::string> InUseList(const std::string& field, const std::string& value) {
        std::vector<std::string> chosen;
        std::set<std::string> seen;
        for (const std::string& name : SplitList(field, value)) {
            const std::string* listed = state_.colThreatAvoidNames.Find(name);
            if (!listed) throw UsageError{field + ": " + name + " is not in " + Installation::FileName(ToolFile::ThreatAvoidList) + "."};
            if (!seen.insert(FoldCase(*listed)).second) throw UsageError{field + ": " + name + " is given twice."};
            chosen.push_back(*listed);
        }
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const std::string& a, const std::string& b) { return ListOrderLess(a, b); });
        return chosen;
    }

    int Behaviors() {
        NeedGameFolder();
        NeedData(Installation::FileName(ToolFile::ThreatAvoidList), state_.colThreatAvoidNames.Empty());
        NeedData(GameFileName(GameFile::PedBehaviors), state_.colPedBehaviors.Empty());
        if (o_.args.empty()) {
            ListNames(state_.colPedBehaviors);
            return kExitDone;
        }
        clsPedBehavior& rec = Record(state_.colPedBehaviors, o_.args[0], "ped type");
        if (o_.args.size() == 1) {
            out_ << "Threats=" << Join(Texts(rec.Threats), ",") << "\n";
            out_ << "Avoids=" << Join(Texts(rec.Avoids), ",") << "\n";
            return kExitDone;
        }
        auto values = Assignments();
        std::vector<std::string> threats = Texts(rec.Threats), avoids = Texts(rec.Avoids);
        if (auto it = values.find("Threats"); it != values.end()) threats = InUseList("Threats", it->second);
        if (auto it = values.find("Avoids"); it != values.end()) avoids = InUseList("Avoids", it->second);

        StorePedBehavior(rec, threats, avoids);
        SavePedBehaviors(state_.dataGameFolder, state_.colPedBehaviors);
        return kExitDone;
    }

    int Groups() {
        NeedGameFolder();
        NeedData(GameFileName(GameFile::PedGroups), state_.colPedGroups.Empty());
        if (o_.args.empty()) {
            ListNames(state_.colPedGroups);
            return kExitDone;
        }
        clsPedGroup& rec = Record(state_.colPedGroups, o_.args[0], "ped group");
        if (o_.args.size() == 1) {
            out_ << "sPeds=" << Join(std::vector<std::string>(rec.sPeds.begin(), rec.sPeds.end()), ",") << "\n";
            return kExitDone;
        }
        auto values = Assignments();
        auto it = values.find("sPeds");
        std::vector<std::string> names = SplitList("sPeds", it->second);
        if (names.size() != 8) throw UsageError{"sPeds needs eight names, got " + std::to_string(names.size()) + "."};
        NeedData("models", state_.colGroupPedNames.Empty());
        std::array<std::string, 8> peds;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::string* listed = state_.colGroupPedNames.Find(names[k]);
            if (!listed) throw UsageError{"sPeds: " + names[k] + " is not a ped that a group can hold."};
            peds[k] = *listed;
        }
        if (std::find(peds.begin(), peds.end(), "male01") != peds.end()) Warn(std::string("male01: ") + kMale01Warning);

        rec.sPeds = peds;
        SavePedGroups(state_.dataGameFolder, state_.colPedGroups);
        return kExitDone;
    }

    int Peds() {
        NeedGameFolder();
        NeedData(GameFileName(GameFile::PedDefaults), state_.colPedDefaults.Empty());
        if (o_.args.empty()) {
            ListNames(state_.colPedDefaults);
            return kExitDone;
        }
        clsPedDefault& rec = Record(state_.colPedDefaults, o_.args[0], "ped");
        if (o_.args.size() == 1) {
            out_ << "nId=" << rec.nId << "\n"
                 << "sModel=" << rec.sModel << "\n"
                 << "sTXD=" << rec.sTXD << "\n"
                 << "sStat=" << rec.sStat << "\n"
                 << "sAnim=" << rec.sAnim << "\n"
                 << "nCarCanDrive=" << IntegerToLowerHex(rec.nCarCanDrive) << "\n";
            return kExitDone;
        }
        auto values = Assignments();
        clsPedDefault changed = rec;
        if (auto it = values.find("sAnim"); it != values.end()) {
            NeedData(Installation::FileName(ToolFile::WalkStyleList), state_.colWalkStyles.Empty());
            auto chosen = Choose(state_.colWalkStyles, it->second);
            if (!chosen) throw UsageError{"sAnim: " + it->second + " is not in " + Installation::FileName(ToolFile::WalkStyleList) + "."};
            // Stored as the tab stores it: without the list's padding, so the
            // line reads back as the record.
            changed.sAnim = TrimSpaces(*chosen);
        }
        if (auto it = values.find("sStat"); it != values.end()) {
            NeedData(GameFileName(GameFile::PedStats), state_.colPedStats.Empty());
            const clsPedStat* stat = state_.colPedStats.Find(it->second);
            if (!stat) throw UsageError{"sStat: " + it->second + " is not a type of " + GameFileName(GameFile::PedStats) + "."};
            changed.sStat = TrimSpaces(stat->sId);
        }
        if (auto it = values.find("nCarCanDrive"); it != values.end()) {
            auto v = HexNumber(it->second, 0x7f);
            if (!v) throw UsageError{"nCarCanDrive=" + it->second + ": the seven car classes make a mask from 0 to 7f."};
            std::int16_t mask = MaskFromCarBoxes(CarBoxesFromMask(static_cast<std::int16_t>(*v)));
            // The tab shows these two peds' car classes but does not let them change.
            if ((rec.sId == "prostitute" || rec.sId == "prostitute2") &&
                mask != MaskFromCarBoxes(CarBoxesFromMask(rec.nCarCanDrive)))
                throw UsageError{"The car classes of " + rec.sId + " cannot be changed."};
            changed.nCarCanDrive = mask;
        }
        rec = changed;
        SavePedDefaults(state_.dataGameFolder, state_.colPedDefaults);
        return kExitDone;
    }

    Options o_;
    ISettingsStore& userStore_;
    std::string exeFolder_;
    std::ostream& out_;
    std::ostream& err_;
    bool errIsTerminal_;
    AppState state_;
};

}  // namespace

std::string UsageText() {
    return "usage: kerbwright-cli [--game DIR] [--install DIR] COMMAND [ARGS...]\n"
           "commands:\n"
           "  info                          folders and first-run state\n"
           "  extract                       the first-run extraction of the catalogue\n"
           "  models | heads                the catalogue: id, tab, list text\n"
           "  switch [--head] TARGET WITH   install WITH's files under TARGET's name\n"
           "  restore [--head] TARGET       install TARGET's own files again\n"
           "  img gta3|txd                  the archive's directory\n"
           "  stats [NAME [FIELD=VALUE...]]\n"
           "  behaviors [NAME [Threats=A,B] [Avoids=C]]\n"
           "  groups [NAME [sPeds=P1,...,P8]]\n"
           "  peds [NAME [sStat=S] [sAnim=A] [nCarCanDrive=HEX]]\n"
           "                                list, show or change the game's ped data\n";
}

int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const std::string& exeFolder,
        std::ostream& out, std::ostream& err, bool errIsTerminal) {
    try {
        Options o = ParseOptions(args);
        if (o.command == "-h" || o.command == "--help" || o.command == "help") {
            out << UsageText();
            return kExitDone;
        }
        return Cli(std::move(o), userStore, exeFolder, out, err, errIsTerminal).Run();
    } catch (const UsageError& e) {
        err << "kerbwright-cli: " << e.message << "\n" << UsageText();
        return kExitUsage;
    } catch (const Failure& e) {
        err << ForTerminal(e.message) << "\n";
        return kExitFailed;
    } catch (const Error& e) {
        err << ForTerminal(e.what()) << "\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        err << "Unexpected error: " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace kerb::cli

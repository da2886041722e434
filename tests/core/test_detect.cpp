// Game detection over fake home folders: every place, both libraryfolders.vdf
// formats, the checks that reject a folder, and the order of the candidates.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/detect.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vdf.h"
#include "support/tempdir.h"

using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

// The four files a usable copy needs, spelled as `names` gives them.
void MakeGame(const fs::path& folder, std::vector<std::string> names = {"gta3.exe", "models/gta3.img",
                                                                        "models/gta3.dir", "data/gta3.dat"}) {
    // A name may contain subfolders, and its letter case is kept, which the case tests rely on.
    for (const auto& n : names) WriteFile(folder / n, "x");
    // Needed for an empty list of names, where no file was written and the folder would otherwise
    // not exist.
    fs::create_directories(folder);
}

// Old format: the library paths stand directly under numbers counted from 1, beside entries that
// are not libraries. Paths are inserted as given, so a caller must escape backslashes itself.
std::string OldLibraries(const std::vector<std::string>& paths) {
    std::string s = "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-123\"\n";
    for (std::size_t i = 0; i < paths.size(); ++i) s += "\t\"" + std::to_string(i + 1) + "\"\t\t\"" + paths[i] + "\"\n";
    return s + "}\n";
}

// New format: numbers count from 0 and each holds an object whose "path" entry is the library. The
// nested "apps" object and the CR LF line ends are there so that the reader has to cope with them.
std::string NewLibraries(const std::vector<std::string>& paths) {
    std::string s = "\"libraryfolders\"\r\n{\r\n\t\"contentstatsid\"\t\t\"-42\"\r\n";
    for (std::size_t i = 0; i < paths.size(); ++i)
        s += "\t\"" + std::to_string(i) + "\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + paths[i] +
             "\"\r\n\t\t\"label\"\t\t\"\"\r\n\t\t\"apps\"\r\n\t\t{\r\n\t\t\t\"12100\"\t\t\"1234\"\r\n\t\t}\r\n\t}\r\n";
    return s + "}\r\n";
}

// The installdir goes in unescaped and unchecked, which lets a test pass in names that must be
// refused.
std::string Manifest(const std::string& installdir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"12100\"\n\t\"name\"\t\t\"Grand Theft Auto III\"\n\t\"installdir\"\t\t\"" +
           installdir + "\"\n}\n";
}

// A Steam library holding the game under its manifest's installdir.
fs::path MakeSteamGame(const fs::path& library, const std::string& installdir = "Grand Theft Auto 3") {
    // The manifest and the game folder must agree on installdir, since the manifest is what leads
    // from the library to steamapps/common/installdir. The returned path is the candidate a test
    // should expect.
    WriteFile(library / "steamapps" / "appmanifest_12100.acf", Manifest(installdir));
    fs::path game = library / "steamapps" / "common" / installdir;
    MakeGame(game);
    return game;
}

// A made-up user whose home, variables and registry live in memory and in a temporary folder, so
// detection does not depend on the machine running the tests. The member temp must stay declared
// before home, which is built from it.
struct FakeUser {
    TempDir temp;
    fs::path home = temp / "home";
    std::map<std::string, std::string> vars;
    std::map<std::string, std::string> registry;  // "HIVE\\key|name" -> value
    bool windows = false;

    FakeUser() { fs::create_directories(home); }
    // The two lookups capture this, so the result must not outlive the FakeUser. They read the
    // maps when called, whereas home and windows are copied now; a later change to those two needs
    // a new call.
    UserEnvironment Env() const {
        UserEnvironment env;
        env.home = home;
        env.windows = windows;
        env.variable = [this](const std::string& n) -> std::optional<std::string> {
            auto it = vars.find(n);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        env.registry = [this](const std::string& hive, const std::string& key,
                              const std::string& name) -> std::optional<std::string> {
            // The three parts are joined into one map key: HKCU, Software\Valve\Steam and
            // SteamPath become HKCU\Software\Valve\Steam|SteamPath. Tests must fill the map with
            // exactly this spelling.
            auto it = registry.find(hive + "\\" + key + "|" + name);
            if (it == registry.end()) return std::nullopt;
            return it->second;
        };
        return env;
    }
    // Builds a new environment for each call, so a test can change the user between two
    // detections.
    Detection Detect() const { return DetectGameFolders(Env()); }
};

// Keeps the order of the candidates, so comparing the result checks their ranking as well as their
// presence.
std::vector<fs::path> Folders(const Detection& d) {
    std::vector<fs::path> out;
    for (const auto& c : d.candidates) out.push_back(c.folder);
    return out;
}

}  // namespace

// ---- the VDF reader ----------------------------------------------------------

TEST(Vdf, LibraryPathsOfBothFormats) {
    // An empty list of paths means that the text is read without an error but names no library. A
    // manifest is such a text, because its top key is AppState and not libraryfolders.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"old, numbered paths", OldLibraries({"/mnt/games/SteamLibrary", "/run/media/me/USB/Steam"}),
         {"/mnt/games/SteamLibrary", "/run/media/me/USB/Steam"}},
        {"new, path entries, CR LF", NewLibraries({"/home/me/.local/share/Steam", "/data/Steam Library"}),
         {"/home/me/.local/share/Steam", "/data/Steam Library"}},
        {"Windows paths with escaped backslashes", OldLibraries({"D:\\\\SteamLibrary"}), {"D:\\SteamLibrary"}},
        {"bare words, comments and conditions",
         "// written by hand\nlibraryfolders { 0 { path /games/a [$LINUX] label \"\" } 1 /games/b }\n",
         {"/games/a", "/games/b"}},
        {"keys in other letter case", "\"LIBRARYFOLDERS\" { \"1\" { \"Path\" \"/x\" } }", {"/x"}},
        {"no library at all", "\"libraryfolders\" { \"contentstatsid\" \"1\" }", {}},
        {"another file", Manifest("Grand Theft Auto 3"), {}},
        {"byte order mark", "\xEF\xBB\xBF\"libraryfolders\"{\"0\"{\"path\"\"/bom\"}}", {"/bom"}},
    };
    // The handwritten case mixes both formats: entry 0 is an object with a path and entry 1 is a
    // plain value, giving /games/a and /games/b, while the [$LINUX] condition leaves no trace. In
    // the Windows case the file text holds two backslashes and the result one.
    for (const auto& c : cases) EXPECT_EQ(VdfLibraryPaths(c.text), c.paths) << c.name;
}

TEST(Vdf, EscapesAndNestingRoundTrip) {
    // The root is a nameless holder of the top-level keys, so "a" is looked up in it like any
    // other child. The lookup with "A" below shows that letter case does not matter.
    VdfNode root = ParseVdf("\"a\" { \"q\" \"say \\\"hi\\\"\\n\\tend\" \"odd\" \"C:\\x\" \"b\" { \"c\" { } } }");
    const VdfNode* a = root.Find("A");
    // Asserted rather than expected, since the lines below go through the pointer and would crash
    // on null.
    ASSERT_TRUE(a && a->object);
    EXPECT_EQ(a->Find("q")->value, "say \"hi\"\n\tend");
    EXPECT_EQ(a->Find("odd")->value, "C:\\x");  // not an escape: kept as written
    ASSERT_TRUE(a->Find("b")->Find("c")->object);

    VdfNode again = ParseVdf(WriteVdf(root));
    // Writing the parsed text once more must give the same text, so a file does not drift when it
    // is read and saved repeatedly. The value check after it makes sure that quotes, line break
    // and tab survived too.
    EXPECT_EQ(WriteVdf(again), WriteVdf(root));
    EXPECT_EQ(again.Find("a")->Find("q")->value, "say \"hi\"\n\tend");
}

TEST(Vdf, BrokenTextIsAnErrorNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"\"a\" {\n \"b\" \"c\"\n", "line 3: a closing brace is missing"},
        {"\"a\" \"b\" }", "line 1: a closing brace has no opening one"},
        {"\"a\"\n{\n\"key\"\n}", "line 3: the key \"key\" has no value"},
        {"\"a\" \"b\n\nc", "line 1: a quoted text is not closed"},
        {"{ \"a\" \"b\" }", "line 1: an opening brace where a key was expected"},
        {"\"lonely\"", "line 1: the key \"lonely\" has no value"},
    };
    for (const auto& c : cases) {
        try {
            ParseVdf(c.text, "libraryfolders.vdf");
            // Reached only when the parser accepts broken text. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("libraryfolders.vdf, ") + c.says), std::string::npos)
                << e.what();
        }
    }
    // Two levels beyond the bound and never closed; here any Error will do. The exact bound and
    // its message have a test of their own further down.
    std::string deep;
    for (int i = 0; i < kVdfMaxDepth + 2; ++i) deep += "\"k\" { ";
    EXPECT_THROW(ParseVdf(deep), Error);
}

TEST(Vdf, ManifestInstallDirIsOneFolderName) {
    EXPECT_EQ(ManifestInstallDir(Manifest("Grand Theft Auto 3"), "m"), "Grand Theft Auto 3");
    // A manifest without an installdir gives an empty name, not an error.
    EXPECT_EQ(ManifestInstallDir("\"AppState\" { \"appid\" \"12100\" }", "m"), "");
    // Joined to steamapps/common, names such as these could lead out of it or are not one plain
    // folder name, so the answer is empty. The fifth one reads a\..\b once its backslashes are
    // unescaped, which shows that the check must look at the decoded value.
    for (const char* bad : {"..", ".", "../../etc", "/usr", "a\\\\..\\\\b", "C:"})
        EXPECT_EQ(ManifestInstallDir(Manifest(bad), "m"), "") << bad;
}

// ---- the checks of one folder ------------------------------------------------

TEST(Detect, FolderChecksNameWhatIsMissing) {
    TempDir t;
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string problem;  // "" when usable; otherwise a part of the reason
    } cases[] = {
        {"stock", {"gta3.exe", "models/gta3.img", "models/gta3.dir", "data/gta3.dat"}, ""},
        {"any letter case", {"GTA3.EXE", "Models/GTA3.IMG", "Models/gta3.DIR", "Data/Gta3.Dat"}, ""},
        {"no gta3.dir", {"gta3.exe", "models/gta3.img", "data/gta3.dat"}, "no models" + Sep() + "gta3.dir"},
        {"nothing", {}, "no gta3.exe, no models" + Sep() + "gta3.img, no models" + Sep() + "gta3.dir, no data" +
                            Sep() + "gta3.dat"},
        {"the remaster", {"Gameface/Binaries/Win64/LibertyCity.exe", "gta3.exe"}, "Gameface"},
        {"the remaster, any case", {"GAMEFACE/Content/x.pak"}, "2021 remaster"},
    };
    // The case name also serves as the folder name, so the names must differ from one another and
    // be valid in a path.
    for (const auto& c : cases) {
        fs::path folder = t / c.name;
        MakeGame(folder, c.files);
        std::string problem = GameFolderProblem(folder);
        // The empty expectation needs its own exact comparison: searching for an empty text
        // succeeds in any string, so the search below would accept every reason.
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
    // A folder named like a file does not stand in for it.
    fs::path dirs = t / "folders";
    for (const char* n : {"gta3.exe", "models/gta3.img", "models/gta3.dir", "data/gta3.dat"})
        fs::create_directories(dirs / n);
    // All four names exist here, but as folders, so a check for mere existence would pass by
    // mistake.
    EXPECT_NE(GameFolderProblem(dirs), "");
}

// ---- the places --------------------------------------------------------------

TEST(Detect, EverySteamLayoutOfLinux) {
    const char* layouts[] = {
        ".local/share/Steam",
        ".steam/steam",
        ".steam/root",
        ".steam/debian-installation",
        ".var/app/com.valvesoftware.Steam/.local/share/Steam",
        ".var/app/com.valvesoftware.Steam/data/Steam",
        ".var/app/com.valvesoftware.Steam/.steam/steam",
        "snap/steam/common/.local/share/Steam",
    };
    // A new user for each layout, so the single candidate can come from no other place than the
    // one being tried.
    for (const char* layout : layouts) {
        FakeUser u;
        fs::path game = MakeSteamGame(u.home / layout);
        Detection d = u.Detect();
        // Stops the test here if nothing was found, because the lines below index the first
        // candidate.
        ASSERT_EQ(d.candidates.size(), 1u) << layout;
        EXPECT_EQ(d.candidates[0].folder, game) << layout;
        EXPECT_TRUE(d.candidates[0].Usable()) << layout << ": " << d.candidates[0].problem;
        EXPECT_NE(d.candidates[0].place.find("Steam"), std::string::npos);
    }
    {
        // The loop asks only that the place mentions Steam; this block pins the full label of a
        // Flatpak installation.
        FakeUser u;
        MakeSteamGame(u.home / ".var/app/com.valvesoftware.Steam/data/Steam");
        EXPECT_EQ(u.Detect().candidates.at(0).place, "Steam (Flatpak)");
    }
}

TEST(Detect, LibrariesOnOtherPathsInBothFormatsAndBothFiles) {
    struct Case {
        const char* name;
        const char* file;
        bool newFormat;
    } cases[] = {
        {"old format, steamapps", "steamapps/libraryfolders.vdf", false},
        {"new format, steamapps", "steamapps/libraryfolders.vdf", true},
        {"old format, config", "config/libraryfolders.vdf", false},
        {"new format, config", "config/libraryfolders.vdf", true},
    };
    // In all four cases the game lies in the second library, so it is found only if the list file
    // is found, read in its format and followed.
    for (const auto& c : cases) {
        FakeUser u;
        fs::path steam = u.home / ".local/share/Steam";
        // In the config cases nothing else creates steamapps, and the Steam folder would hold just
        // its config folder.
        fs::create_directories(steam / "steamapps");
        // A library on removable media, outside the home folder, with its own installdir.
        fs::path usb = u.temp / "run/media/me/USB Disk/SteamLibrary";
        fs::path game = MakeSteamGame(usb, "GTA III");
        MakeSteamGame(u.temp / "relative/SteamLibrary");  // never looked at, wherever the program runs
        // The second path is relative and must be skipped, although it leads to a real game once
        // the current folder is changed below.
        std::vector<std::string> paths = {usb.string(), "relative/SteamLibrary"};
        if (c.newFormat) paths.insert(paths.begin(), steam.string());  // the new format lists Steam itself too
        WriteFile(steam / c.file, c.newFormat ? NewLibraries(paths) : OldLibraries(paths));
        const fs::path cwd = fs::current_path();
        // Makes the relative library resolvable. Without this step it would be missing anyway, and
        // the test could not tell skipping from not finding.
        fs::current_path(u.temp.path());
        Detection d = u.Detect();
        // Restored before the checks, so that neither the next case nor a later test runs inside
        // this user's folder.
        fs::current_path(cwd);
        // Gathers all candidates with their places, just to make a failed comparison readable.
        std::string seen;
        for (const auto& cand : d.candidates) seen += cand.place + ": " + cand.folder.string() + "\n";
        // One folder is expected: Steam's own library holds no game, and its being listed in the
        // new format must not add a candidate.
        EXPECT_EQ(Folders(d), std::vector<fs::path>{game}) << c.name << "\n" << seen;
        EXPECT_TRUE(d.notes.empty()) << c.name;
    }
}

TEST(Detect, WinePrefixesOfTheirOwnLutrisAndBottles) {
    FakeUser u;
    const std::string gtaX86 = "drive_c/Program Files (x86)/Rockstar Games/GTAIII";
    const std::string gta = "drive_c/Program Files/Rockstar Games/GTAIII";
    fs::path own = u.temp / "prefixes/gta";
    // This prefix lies outside the home folder, so the variable is the only way to it.
    u.vars["WINEPREFIX"] = own.string();
    MakeGame(own / gtaX86);
    MakeGame(u.home / ".wine" / gta);
    fs::path lutris = u.temp / "elsewhere/lutris-gta3";
    // The Lutris prefix is outside the home folder as well and can be reached only through the
    // prefix line of this game file. The lines around it check that the right entry is picked out.
    WriteFile(u.home / ".config/lutris/games/grand-theft-auto-iii-1700000000.yml",
              "game:\n  exe: drive_c/x.exe\n  prefix: " + lutris.string() + "\nsystem: {}\n");
    MakeGame(lutris / gta);
    fs::create_directories(u.home / "Games/gta-iii/drive_c");
    // No game file names this prefix, so it has to be found by looking through the Games folder
    // itself.
    MakeGame(u.home / "Games/gta-iii" / gtaX86);
    MakeGame(u.home / ".local/share/bottles/bottles/Games" / gtaX86);
    MakeGame(u.home / ".var/app/com.usebottles.bottles/data/bottles/bottles/GTA" / gta);

    Detection d = u.Detect();
    // The order is part of what is tested: the user's own prefix, the default one, the prefix from
    // the Lutris file, the Games folder, then Bottles in its normal and its Flatpak place. Both
    // Program Files spellings occur, so both must be tried.
    std::vector<fs::path> want = {own / gtaX86,
                                  u.home / ".wine" / gta,
                                  lutris / gta,
                                  u.home / "Games/gta-iii" / gtaX86,
                                  u.home / ".local/share/bottles/bottles/Games" / gtaX86,
                                  u.home / ".var/app/com.usebottles.bottles/data/bottles/bottles/GTA" / gta};
    EXPECT_EQ(Folders(d), want);
    std::vector<std::string> places;
    for (const auto& c : d.candidates) places.push_back(c.place);
    // Prefixes under the Games folder carry the Lutris label too, although no Lutris file mentions
    // this one.
    EXPECT_EQ(places, (std::vector<std::string>{"Wine prefix", "Wine prefix", "Lutris", "Lutris", "Bottles",
                                                "Bottles"}));
    EXPECT_EQ(d.Usable().size(), 6u);
}

TEST(Detect, RejectedFoldersStayListedWithTheirReason) {
    FakeUser u;
    fs::path remaster = u.home / ".local/share/Steam/steamapps/common/Grand Theft Auto 3";
    // No manifest is written, so this folder is found by its usual name alone.
    WriteFile(remaster / "Gameface/Binaries/Win64/LibertyCity.exe", "x");
    fs::path noDir = u.home / ".wine/drive_c/Program Files/Rockstar Games/GTAIII";
    MakeGame(noDir, {"gta3.exe", "models/gta3.img", "data/gta3.dat"});

    Detection d = u.Detect();
    // Both folders fail the checks but remain candidates, so a user can be told why a copy was not
    // taken. Steam comes before Wine here as well.
    ASSERT_EQ(d.candidates.size(), 2u);
    EXPECT_EQ(d.candidates[0].folder, remaster);
    EXPECT_NE(d.candidates[0].problem.find("Gameface"), std::string::npos);
    EXPECT_EQ(d.candidates[1].folder, noDir);
    // Compared in full, unlike the search above: the one missing file must be named and nothing
    // else.
    EXPECT_EQ(d.candidates[1].problem, "no models" + Sep() + "gta3.dir");
    EXPECT_TRUE(d.Usable().empty());
}

TEST(Detect, TwoUsableCopiesComeInTheOrderOfThePlacesAndLinksCountOnce) {
    FakeUser u;
    fs::path wine = u.home / ".wine/drive_c/Program Files (x86)/Rockstar Games/GTAIII";
    // Created before the Steam copy on purpose of order: the expected result has Steam first, so
    // neither creation order nor age may decide.
    MakeGame(wine);
    fs::path steamGame = MakeSteamGame(u.home / ".local/share/Steam");
    // ~/.steam/steam and ~/.steam/root are links to the same installation, and
    // the new libraryfolders.vdf lists it once more.
    // (Where links cannot be made, as often on Windows, the listing alone repeats it.)
    fs::create_directories(u.home / ".steam");
    // The overloads taking an error code do not throw, so the test goes on where links cannot be
    // made.
    std::error_code ec;
    fs::create_directory_symlink(u.home / ".local/share/Steam", u.home / ".steam/steam", ec);
    fs::create_directory_symlink(u.home / ".local/share/Steam", u.home / ".steam/root", ec);
    // The code holds the outcome of the second link alone. If that link was made, the list names
    // Steam through .steam/steam, a different spelling of the same folder; otherwise it names the
    // real path.
    WriteFile(u.home / ".local/share/Steam/steamapps/libraryfolders.vdf",
              NewLibraries({(u.home / (ec ? ".local/share/Steam" : ".steam/steam")).string()}));

    Detection d = u.Detect();
    // The copy appears once, under the path of the first place looked at, .local/share/Steam, and
    // not under the path of a link.
    EXPECT_EQ(Folders(d), (std::vector<fs::path>{steamGame, wine}));
    EXPECT_EQ(d.Usable(), (std::vector<fs::path>{steamGame, wine}));
}

TEST(Detect, SteamWithoutManifestOrWithABrokenFileStillLooksInItsOwnLibrary) {
    FakeUser u;
    fs::path steam = u.home / ".steam/debian-installation";
    fs::path game = steam / "steamapps/common/Grand Theft Auto 3";
    MakeGame(game);  // copied in by hand: no manifest
    // The text ends where the path should follow, so reading it fails. Detection must turn that
    // into a note and carry on.
    WriteFile(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" ");
    Detection d = u.Detect();
    // Without a manifest the usual folder name is tried, which is why the game must lie in "Grand
    // Theft Auto 3".
    EXPECT_EQ(Folders(d), std::vector<fs::path>{game});
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_NE(d.notes[0].find("libraryfolders.vdf"), std::string::npos) << d.notes[0];
}

TEST(Detect, NothingFoundInAnEmptyHome) {
    FakeUser u;
    // The parent folders exist but hold no game folder. That is not a rejected copy and gives no
    // candidate, and a Steam folder without a library list gives no note either.
    fs::create_directories(u.home / ".local/share/Steam/steamapps/common");
    fs::create_directories(u.home / ".wine/drive_c/Program Files");
    Detection d = u.Detect();
    EXPECT_TRUE(d.candidates.empty());
    EXPECT_TRUE(d.notes.empty());
}

TEST(Detect, WindowsPlacesFromTheRegistryAndProgramFiles) {
    FakeUser u;
    // Must be set before Detect, which copies the flag into the environment.
    u.windows = true;
    fs::path steam = u.temp / "Steam";
    fs::path lib = u.temp / "D/SteamLibrary";
    fs::path libGame = MakeSteamGame(lib);
    // Steam's own library is empty here; the game is found by following the second entry to the
    // other library.
    WriteFile(steam / "steamapps/libraryfolders.vdf", NewLibraries({steam.string(), lib.string()}));
    // Both registry values name the same Steam folder, so the library behind it is reached twice
    // and must still count once.
    u.registry["HKCU\\Software\\Valve\\Steam|SteamPath"] = steam.string();
    u.registry["HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam|InstallPath"] = steam.string();
    fs::path uninstall = u.temp / "E/Games/GTA3";
    MakeGame(uninstall);
    // This value points at the game folder itself, not at a library, so no manifest is involved.
    u.registry["HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 12100|InstallLocation"] =
        uninstall.string();
    fs::path pf = u.temp / "Program Files (x86)";
    u.vars["ProgramFiles(x86)"] = pf.string();
    // With gta3.exe alone the folder is listed but not usable, which the last check relies on.
    MakeGame(pf / "Rockstar Games/GTAIII", {"gta3.exe"});
    // Linux places are not looked at on Windows.
    MakeSteamGame(u.home / ".local/share/Steam");

    Detection d = u.Detect();
    // The order is Steam libraries, the uninstall entry, then Program Files. The Linux copy in the
    // home folder is complete, so it would show up here if it were looked at.
    EXPECT_EQ(Folders(d), (std::vector<fs::path>{libGame, uninstall, pf / "Rockstar Games/GTAIII"}));
    EXPECT_EQ(d.candidates.at(2).place, "Program Files");
    EXPECT_FALSE(d.candidates.at(2).Usable());
}

TEST(Detect, PerUserDataFolderAsQtComputesIt) {
    FakeUser u;
    EXPECT_EQ(UserDataFolder(u.Env(), "Kerbwright"), u.home / ".local/share/Kerbwright");
    // A relative value counts as unset, so the folder stays below the home folder instead of
    // depending on where the program was started.
    u.vars["XDG_DATA_HOME"] = "relative/ignored";
    EXPECT_EQ(UserDataFolder(u.Env(), "Kerbwright"), u.home / ".local/share/Kerbwright");
    u.vars["XDG_DATA_HOME"] = (u.temp / "xdg").string();
    EXPECT_EQ(UserDataFolder(u.Env(), "Kerbwright"), u.temp / "xdg/Kerbwright");
    // XDG_DATA_HOME stays set to a whole path, so this also shows that on Windows it does not
    // override APPDATA.
    u.windows = true;
    u.vars["APPDATA"] = (u.temp / "Roaming").string();
    EXPECT_EQ(UserDataFolder(u.Env(), "Kerbwright"), u.temp / "Roaming/Kerbwright");
}

// ---- files and homes made to mislead ------------------------------------------

namespace {
// Returns the message of a kerb Error, or "no error" when nothing was thrown, so a search for the
// expected words fails in both wrong cases. Exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

TEST(Vdf, TooLargeOrTooDeepIsRefusedNamingTheBound) {
    // The list is valid and is followed by blanks alone, so its size is the one reason to refuse
    // it. The blanks fill the bound by themselves and the list takes the text over it.
    const std::string large = OldLibraries({"/x"}) + std::string(kVdfMaxBytes, ' ');
    EXPECT_NE(ErrorOf([&] { ParseVdf(large, "libraryfolders.vdf"); }).find("more than the 1 MiB"), std::string::npos);
    // Every brace opened is closed again, so depth is the only thing that can be wrong. For one
    // level the text is "k" { "v" "x" }.
    const auto nested = [](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "\"k\" { ";
        t += "\"v\" \"x\" ";
        for (int i = 0; i < levels; ++i) t += "} ";
        return t;
    };
    // The bound itself is still allowed; one level more is refused. With the bound of 8 named in
    // the message, 8 levels pass and 9 fail.
    EXPECT_NO_THROW(ParseVdf(nested(kVdfMaxDepth)));
    EXPECT_NE(ErrorOf([&] { ParseVdf(nested(kVdfMaxDepth + 1)); }).find("nested more than 8 levels deep"),
              std::string::npos);
}

TEST(Detect, AHugeOrRepeatingLibraryListCostsOneLookEach) {
    FakeUser u;
    const fs::path steam = u.home / ".local/share/Steam";
    const fs::path game = MakeSteamGame(u.temp / "lib");
    // One library present and one missing, each listed thousands of times (under the bound).
    std::vector<std::string> paths;
    // Odd numbers give the present library and even ones the missing one, 3000 times each. The
    // missing path is spelled with a detour through "..", so the repeated entries are not in their
    // simplest form.
    for (int i = 0; i < 6000; ++i) paths.push_back(kerb::PathText(i % 2 ? u.temp / "lib" : u.temp / "gone" / ".." / "gone"));
    WriteFile(steam / "steamapps/libraryfolders.vdf", NewLibraries(paths));
    Detection d = u.Detect();
    ASSERT_EQ(d.candidates.size(), 1u);
    EXPECT_EQ(d.candidates[0].folder, game);
    // A listed library that does not exist, such as one on a drive not plugged in, is passed over
    // without a note.
    EXPECT_TRUE(d.notes.empty());

    // Beyond the bound: a note naming it, and Steam's own library still looked into.
    WriteFile(steam / "steamapps/libraryfolders.vdf", NewLibraries(paths) + std::string(1u << 20, '\n'));
    d = u.Detect();
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_NE(d.notes[0].find("more than the 1 MiB"), std::string::npos) << d.notes[0];
}

// Without a whole home folder nothing is searched relative to the current folder.
TEST(Detect, NoHomeBasedPlaceWithoutAUsableHome) {
    FakeUser u;
    // These two copies lie directly in the temporary folder, where an empty home or "." would lead
    // once that folder is the current one. They are the bait: any candidate means a relative place
    // was searched.
    MakeSteamGame(u.temp / ".local/share/Steam");
    MakeGame(u.temp / ".wine/drive_c/Program Files/Rockstar Games/GTAIII");
    // The current folder is the one a relative home would search; restored on every path.
    struct InFolder {
        // Set before the constructor's body runs, so it holds the folder that was current before
        // the change.
        fs::path before = fs::current_path();
        explicit InFolder(const fs::path& p) { fs::current_path(p); }
        ~InFolder() { fs::current_path(before); }
    };
    for (const char* home : {"", "home", "."}) {
        SCOPED_TRACE(std::string("HOME=") + home);
        // Declared inside the loop, so the old folder is back after each round, even when the
        // ASSERT below leaves the test early.
        const InFolder here(u.temp.path());
        UserEnvironment env = u.Env();
        // Changes this copy alone; the user's own home stays whole for the last check.
        env.home = home;
        const Detection d = DetectGameFolders(env);
        // The message is built only if the check fails, when there is a first candidate, so the
        // access cannot throw on an empty list.
        EXPECT_TRUE(d.candidates.empty()) << d.candidates.at(0).folder;
        EXPECT_TRUE(d.homeUnusable);
        ASSERT_EQ(d.notes.size(), 1u);
        EXPECT_EQ(d.notes[0], kNoHomeNote);
    }
    // The same user with its whole home folder must not raise the flag, so it does not merely mean
    // that no game was found.
    EXPECT_FALSE(u.Detect().homeUnusable);
}

// kerbwright-cli's commands over sample games in temporary folders, run in this
// process through cli::Run and, for a few, as the built executable: checked by
// the output, the exit status, the bytes left in the game's files and what the
// game would load afterwards.
#include <gtest/gtest.h>

#ifdef KERB_TEST_PROGRAMS  // starting the built program: Qt's process class, POSIX shells
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "cli/cli.h"
#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/error.h"
#include "core/faults.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textfile.h"
#include "session/setarchive.h"
#include "gameview.h"
#include "support/archives.h"
#include "models/ownmodel.h"
#include "peddata/edits.h"
#include "rwwriter.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#include "models/entrypreview.h"
#include "rw/png.h"
#include "rw/preview.h"
#include "rwwriter.h"
#include "samplegame.h"
#include "session/appstate.h"
#include "session/asinstalled.h"
#include "support/samplecopy.h"
#include "support/tempdir.h"
#ifdef KERB_TEST_PACKS
#include "packwriter.h"
#endif

namespace fs = std::filesystem;
using kerb::gameview::FileBytes;
using kerb::gameview::GameView;
using kerb::gameview::SectorPadded;

namespace {

// FailuresExitWithOneAndSayWhy compares the whole error stream with this text plus a line feed, so
// a change of wording in the program has to be made here as well, letter for letter.
const std::string kNeedPath =
    "No game folder: give the folder that holds gta3.exe with --game DIR, or --game auto to look in the usual places.";
// DataBytes takes its snapshots from this list, and the checks that a refused or failed command
// wrote nothing compare those snapshots. A text file that the commands learn to edit must be added
// here, or a stray write to it goes unseen.
const char* const kDataFiles[] = {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"};

// What one run of the commands gave back. The exit status starts at -1, so a program that never
// started or never finished cannot be taken for one of the statuses the tests expect, 0, 1 or 2;
// RunProgram sets -2 for a crash.
struct Result {
    int rc = -1;
    std::string out, err;
};

std::vector<std::string> Lines(const std::string& text) { return kerb::SplitLines(text); }

// A folder as the program prints and stores it, with a separator at the end: expected output is
// built with this, and so is the game path LoadAsWindow puts into the settings.
std::string Folder(const fs::path& p) { return kerb::WithTrailingSep(kerb::PathText(p)); }

using kerb::testing::CopyTree;

// DamageCase holds functions that take a CliTest&, so it can be defined after the class at the
// earliest; the class declares RunDamageCases with a reference to a vector of it, for which this
// declaration is enough.
struct DamageCase;

// Builds one sample game and one extracted installation for the whole suite and gives each test
// its own copies, in a folder named after the test. root_/game and root_/extracted are the
// masters: tests copy from them and must not change them. Table-driven tests call SetUp again for
// each case, which is why prepare functions may damage game_ and install_ freely. The helpers are
// layered: Run puts this test's folders in front with Words and calls RunRaw, which calls cli::Run
// in this process; RunExe and RunWithFileSizeLimit start a real process through RunProgram.
class CliTest : public testing::Test {
public:
    // Runs each case from a fresh copy of the game (see DamageCase).
    void RunDamageCases(const std::vector<DamageCase>& cases);
    // Runs once before the first test. The extraction is the costly part, so it is done here a
    // single time and SetUp copies its result; tests of the extraction itself go back to
    // root_/install, the state before it.
    static void SetUpTestSuite() {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these are static: as plain locals they would be gone when this function returns while
        // the application object still pointed at them.
        static int argc = 1;
        static char name[] = "test_cli";
        static char* argv[] = {name, nullptr};
#ifdef KERB_TEST_PROGRAMS
        // QProcess is used through a Qt application object, and a process may have just one. If
        // one exists already, app_ stays null, and the delete in TearDownTestSuite then does
        // nothing instead of destroying an object this suite does not own.
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
#else
        (void)argv;
#endif

        // The game in root/game, the installation as shipped in root/install.
        sample_ = std::make_unique<kerb::testing::SampleCopy>("kerb-cli", kerb::sample::Options{}, KERB_BIN_DIR "/data");
        root_ = sample_->root();
        fs::create_directories(root_ / "config");
        // One extraction for the suite; every test starts from a copy of its result.
        CopyTree(root_ / "install", root_ / "extracted");
        // The extraction runs against a copy that is thrown away, so whatever it may do to a game
        // folder cannot reach root_/game, from which each test's game is copied.
        CopyTree(root_ / "game", root_ / "scratch-game");
        Result r = RunRaw({"--game", kerb::PathText(root_ / "scratch-game"), "--install",
                           kerb::PathText(root_ / "extracted"), "extract"});
        // A failed extraction would leave root_/extracted half filled and make later tests fail
        // for reasons far from the cause; the error text of the command is shown here instead.
        ASSERT_EQ(r.rc, 0) << r.err;
        fs::remove_all(root_ / "scratch-game");
    }
    // The sample goes first, then root_ is emptied, which is what the check at the start of SetUp
    // looks at: no test can then work with a path that belongs to a sample already given up.
    static void TearDownTestSuite() {
        sample_.reset();
        root_.clear();
#ifdef KERB_TEST_PROGRAMS
        delete app_;
        app_ = nullptr;
#endif
    }

    // Throws away the test's folder and copies the game and the extracted installation anew.
    // Table-driven tests call it by hand before each case, so anything a case left below dir_,
    // such as tab-game or a damaged archive, is gone for the next one. Paths a test keeps in
    // variables stay valid as names, because dir_ is the same each time.
    void SetUp() override {
        // An empty root_ would turn the paths below into relative ones, and remove_all would then
        // delete a folder of the test's name in the current directory.
        ASSERT_FALSE(root_.empty());
        // The test's own name keeps two tests of the suite from sharing a folder, so what one
        // leaves behind cannot be read by another.
        dir_ = root_ / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        game_ = dir_ / "game";
        install_ = dir_ / "install";
        CopyTree(root_ / "game", game_);
        CopyTree(root_ / "extracted", install_);
    }

    // The commands in this process with the given words; the user's settings
    // store is empty, so only --game names a game, and the installation is the
    // executable's folder unless --install names one.
    // With `home`, the machine is a fake user's: the game is looked for in that
    // home folder and nowhere else.
    static Result RunRaw(const std::vector<std::string>& args, const fs::path& home = {}) {
        // A new store for each call: nothing one command might put into the settings can be found
        // by the next, so each run of a test depends on its words and on the files alone.
        kerb::MemorySettingsStore store;
        std::ostringstream out, err;
        Result r;
        // An empty path selects the overload that is given just the program's folder. Any other
        // path, even the relative one a test passes on purpose, goes through a Machine, so the
        // search for games can be steered without touching the real home folder.
        if (home.empty()) {
            r.rc = kerb::cli::Run(args, store, KERB_BIN_DIR, out, err);
        } else {
            // The environment is left empty but for the home folder set next, so the variables of
            // the machine running the tests have no part in what detect and --game auto find.
            kerb::cli::Machine machine{KERB_BIN_DIR, "beside the program", {}, {}};
            machine.env.home = home;
            r.rc = kerb::cli::Run(args, store, machine, out, err);
        }
        r.out = out.str();
        r.err = err.str();
        return r;
    }
#ifdef KERB_TEST_PROGRAMS
    // The built executable with the given words and a settings store of the
    // test's own (empty).
    static Result RunExe(const std::vector<std::string>& args) { return RunProgram(KERB_BIN_DIR "/kerbwright-cli", args); }
    // Starts a program, waits for its end and collects both streams as raw bytes. A start that
    // fails or a run longer than 60 seconds returns early with the reason in err and the status
    // still -1, so the caller's check of the status fails with a message.
    static Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The executable looks for the window's settings below this folder. Pointing it at the
        // suite's own config folder keeps the developer's real settings, and a game path stored
        // there, out of the result.
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(kerb::PathText(root_ / "config")));
        p.setProcessEnvironment(env);
        QStringList qargs;
        for (const auto& a : args) qargs << QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size()));
        p.start(QString::fromStdString(program), qargs);
        Result r;
        if (!p.waitForStarted() || !p.waitForFinished(60000)) {
            r.err = "kerbwright-cli did not run: " + p.errorString().toStdString();
            return r;
        }
        // exitCode means something just for a process that ended by itself. A crash is given -2,
        // which no test expects, so it cannot pass for a normal failure with status 1.
        r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    // The same under a 1 KiB file-size limit, as a full disk cuts writes short.
    Result RunWithFileSizeLimit(std::vector<std::string> args) const {
        // bash takes the word after the script as $0 and the rest as $@, so exec replaces the
        // shell with the executable and its words unchanged. The limit counts in units of 1024
        // bytes. A write past it would normally kill the process with SIGXFSZ; the empty trap
        // makes the shell ignore the signal, and an ignored signal stays ignored across exec, so
        // the program sees a failed write that it must report.
        args.insert(args.begin(), {"-c", "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\"", KERB_BIN_DIR "/kerbwright-cli",
                                   "--game", kerb::PathText(game_), "--install", kerb::PathText(install_)});
        return RunProgram("/bin/bash", args);
    }
#endif
    // With --game and --install pointing at this test's copies.
    std::vector<std::string> Words(std::vector<std::string> args) const {
        // The global options come before the command word. A test that adds an option of its own,
        // such as --library, also puts it in front, and this then goes before that one.
        args.insert(args.begin(), {"--game", kerb::PathText(game_), "--install", kerb::PathText(install_)});
        return args;
    }
    // Most tests go through here. For a run without a game folder use RunRaw, since this always
    // names one.
    Result Run(const std::vector<std::string>& args) const { return RunRaw(Words(args)); }

    // The files of a game may be spelled in any mix of capitals, and file systems outside Windows
    // tell them apart; ResolveCase looks up the spelling on disk, so tests can use lower-case
    // names.
    fs::path DataFile(const fs::path& game, const std::string& name) const {
        return kerb::ResolveCase(game / "data" / name);
    }
    // The four text files with their bytes, for comparing before and after. A file that does not
    // exist is left out instead of failing, so a case that removed ped.dat itself can still take a
    // snapshot, and a file a command deleted shows up as a difference between two maps.
    std::map<std::string, std::string> DataBytes(const fs::path& game) const {
        std::map<std::string, std::string> m;
        for (const char* f : kDataFiles)
            if (fs::exists(DataFile(game, f))) m[f] = kerb::ReadFileBytes(DataFile(game, f));
        return m;
    }
    // The path data/ROOT/ID/IDEXT inside this test's installation: "models", "army", ".dff" gives
    // data/models/army/army.dff. The root is "models" or "heads", and the extension carries its
    // dot.
    fs::path CatalogueFile(const std::string& root, const std::string& id, const std::string& ext) const {
        return kerb::ResolveCase(install_ / "data" / root / id / (id + ext));
    }

    // The window's state over a game folder, as its tabs see it.
    kerb::AppState LoadAsWindow(const fs::path& game) const {
        // The game folder reaches LoadAllData as it does for the window, through the settings
        // store, while the installation is the test's install_ whatever game is asked for.
        // ChangesWriteTheBytesTheTabWrites depends on that: its second game is loaded with the
        // same lists the command used.
        kerb::AppState s;
        s.install = kerb::Installation(install_);
        kerb::MemorySettingsStore store;
        store.Write(kerb::kAppName, kerb::kSection, kerb::kKeyGTA3Path, Folder(game));
        kerb::LoadAllData(s, store);
        return s;
    }

#ifdef KERB_TEST_PROGRAMS
    // Owned by the suite, and null when some other code had made the application object before.
    static QCoreApplication* app_;
#endif
    // Holds the sample's folder for the suite; root_ is a path into it and is of use just as long
    // as this is set.
    static std::unique_ptr<kerb::testing::SampleCopy> sample_;
    // Empty outside the suite's lifetime, which SetUp checks before it deletes or copies anything.
    static fs::path root_;
    fs::path dir_, game_, install_;
};

#ifdef KERB_TEST_PROGRAMS
QCoreApplication* CliTest::app_ = nullptr;
#endif
std::unique_ptr<kerb::testing::SampleCopy> CliTest::sample_;
fs::path CliTest::root_;

// ---------------------------------------------------------------- read commands

TEST_F(CliTest, InfoReportsFoldersAndFirstRunState) {
    // One state of the folders and the two answers info must give for it. The other lines of the
    // output follow from withGame and the paths, so they are built in the loop.
    struct Case {
        const char* name;
        std::function<void(CliTest&)> prepare;
        bool withGame;
        std::string extraction, txd;
    };
    // With no game folder both answers are "no": there is nothing to extract from and no archive
    // to look at. The second case puts back the installation as shipped, with its catalogue not
    // yet filled, and the third takes away txd.img alone, which must not be mistaken for a need to
    // extract.
    const std::vector<Case> cases = {
        {"extracted", [](CliTest&) {}, true, "no", "yes"},
        {"not yet extracted", [](CliTest& t) { fs::remove_all(t.install_); CopyTree(root_ / "install", t.install_); },
         true, "yes", "yes"},
        {"game never started", [](CliTest& t) { fs::remove(kerb::ResolveCase(t.game_ / "models" / "txd.img")); }, true,
         "no", "no"},
        {"no game folder", [](CliTest&) {}, false, "no", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare(*this);
        // Run would add --game, so the case without a game goes through RunRaw and names the
        // installation itself; the line "given with --install" is then the same in all four cases.
        Result r = c.withGame ? Run({"info"}) : RunRaw({"--install", kerb::PathText(install_), "info"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "game folder: " + (c.withGame ? Folder(game_) : std::string("[NOT FOUND]")) +
                             "\ndata folder: " + Folder(install_ / "data") +
                             "\ndata folder source: given with --install\nextraction needed: " + c.extraction +
                             "\ntxd.img present: " + c.txd + "\n");
    }
}

// Copies of the game in a fake home: one in Steam, one in a Wine prefix that
// lacks its models directory.
TEST_F(CliTest, DetectListsEveryCopyFoundAndGameAutoTakesTheFirstUsable) {
    // This home lies inside the test's folder, so SetUp clears it, and RunRaw searches it in place
    // of the real one.
    const fs::path home = dir_ / "home";
    const fs::path steam = home / ".local/share/Steam/steamapps/common/Grand Theft Auto 3";
    CopyTree(game_, steam);
    const fs::path wine = home / ".wine/drive_c/Program Files/Rockstar Games/GTAIII";
    CopyTree(game_, wine);
    // Without models/gta3.dir, the directory file of the archive, the Wine copy is no longer a
    // game the tool can work with. It must still be listed, marked as rejected, with the reason in
    // a fourth column.
    fs::remove(kerb::ResolveCase(wine / "models" / "gta3.dir"));

    Result r = RunRaw({"detect"}, home);
    EXPECT_EQ(r.rc, 0) << r.err;
    // The columns are verdict, folder, where it was found and, for a rejected copy, the reason,
    // with tabs between them so that scripts can split a line. The order matters too: --game auto
    // takes the first usable line.
    EXPECT_EQ(r.out, "usable\t" + Folder(steam) + "\tSteam\n" + "rejected\t" + Folder(wine) + "\tWine prefix\tno models" +
                         kerb::Sep() + "gta3.dir\n");
    EXPECT_EQ(r.err, "");

    // With auto the user has not named the folder, so the program tells on the error stream which
    // one it took; the normal output stays the same as with a named folder.
    r = RunRaw({"--game", "auto", "--install", kerb::PathText(install_), "info"}, home);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("game folder: " + Folder(steam) + "\n")) << r.out;
    EXPECT_NE(r.err.find(Folder(steam)), std::string::npos) << r.err;

    // The first usable copy is where a switch goes.
    r = RunRaw({"--game=auto", "--install", kerb::PathText(install_), "switch", "cop", "army"}, home);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Switch successfull\n");
    EXPECT_TRUE(GameView(steam).DffBytes("cop") == SectorPadded(FileBytes(CatalogueFile("models", "army", ".dff"))));
    // The Wine copy was made from game_, which no command in this test names, so equal bytes show
    // that the switch went to the Steam copy alone.
    EXPECT_EQ(DataBytes(game_), DataBytes(wine));  // the copy not chosen is untouched

    // Nothing usable: detect says so and --game auto fails before anything is loaded.
    fs::remove_all(home / ".local");
    // With the Steam copy gone a rejected one is left. It is still printed, but the exit status
    // becomes 1, so a script can tell from the status alone that there is nothing to use.
    r = RunRaw({"detect"}, home);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "rejected\t" + Folder(wine) + "\tWine prefix\tno models" + kerb::Sep() + "gta3.dir\n");
    EXPECT_NE(r.err.find("No copy of GTA3 was found"), std::string::npos) << r.err;
    // stats would normally print names; the empty output shows that the command stopped at the
    // search for a game.
    r = RunRaw({"--game", "auto", "--install", kerb::PathText(install_), "stats"}, home);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No copy of GTA3 was found"), std::string::npos) << r.err;
}

// A folder name is outside text: a line break in it cannot forge a "usable"
// line; a home that is not a whole path is not searched, and the failure says so.
TEST_F(CliTest, DetectEscapesFolderNamesAndSaysWhenHomeIsUnusable) {
#ifndef _WIN32  // no line breaks in Windows file names
    const fs::path home = dir_ / "home";
    // The folder's name holds a real line break and a tab, the two characters that separate lines
    // and columns in the output of detect.
    const fs::path library = dir_ / "lib\nusable\t";
    CopyTree(game_, library / "steamapps/common/Grand Theft Auto 3");
    // The library list names that folder in Steam's own notation: the line break is written as the
    // two characters backslash and n, which the reader has to turn back into one, while the tab
    // stands there as it is. If the escape were not undone, the folder would not be found and the
    // list would be empty.
    kerb::testing::WriteFile(home / ".local/share/Steam/steamapps/libraryfolders.vdf",
                             "\"libraryfolders\" { \"0\" { \"path\" \"" + kerb::PathText(dir_) + "/lib\\nusable\t\" } }");
    Result r = RunRaw({"detect"}, home);
    EXPECT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A raw line break would give two lines here, the second beginning with "usable" and a tab
    // like a true result. One line, with \x0A and \x09 spelled out, shows that the name stayed
    // inside its column.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_TRUE(lines[0].starts_with("usable\t" + kerb::PathText(dir_) + "/lib\\x0Ausable\\x09/")) << lines[0];
#endif

    // A relative path is not empty, so RunRaw passes it on as the home. The command must fail as
    // when nothing is found and add the note about the home folder, or the user would search for a
    // game that was never looked for.
    const Result noHome = RunRaw({"--game", "auto", "--install", kerb::PathText(install_), "stats"}, "relative/home");
    EXPECT_EQ(noHome.rc, 1);
    EXPECT_NE(noHome.err.find(std::string("No copy of GTA3 was found")), std::string::npos) << noHome.err;
    EXPECT_NE(noHome.err.find(kerb::kNoHomeNote), std::string::npos) << noHome.err;
}

// Counts the extracted files on disk itself and compares that with the number the command reports,
// then checks the progress text, the bytes of one file and a second run.
TEST_F(CliTest, ExtractFillsTheCatalogueOnceWithProgress) {
    // SetUp copied an installation that is already extracted; this test needs the one as shipped,
    // or there would be nothing to write.
    fs::remove_all(install_);
    CopyTree(root_ / "install", install_);

    Result r = Run({"extract"});
    ASSERT_EQ(r.rc, 0) << r.err;
    int files = 0;
    for (const char* root : {"models", "heads"})
        for (const auto& e : fs::recursive_directory_iterator(install_ / "data" / root)) {
            // Extracted names keep whatever capitals the archive uses, so the extension is lowered
            // before it is compared. Files such as model.des are part of the shipped catalogue and
            // are not counted.
            std::string ext = kerb::ToLower(e.path().extension().string());
            if (e.is_regular_file() && (ext == ".dff" || ext == ".txd")) ++files;
        }
    EXPECT_GT(files, 0);
    ASSERT_FALSE(Lines(r.out).empty());
    EXPECT_EQ(Lines(r.out).back(), "files written: " + std::to_string(files));
    EXPECT_NE(r.err.find("Extracting : ("), std::string::npos);
    EXPECT_NE(r.err.find("%) army.dff"), std::string::npos) << "captions show the name in lower case";
    // Not a terminal: every caption on a line of its own, as a log wants it.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    // More than two captions are asked for, so a progress that shows just its start and its end
    // does not pass.
    int captions = 0;
    for (const std::string& line : Lines(r.err))
        if (line.rfind("Extracting : (", 0) == 0) ++captions;
    EXPECT_GT(captions, 2);
    // The archive holds whole sectors, so what the game loads may be longer than the extracted
    // file. It is cut to the file's length, and the file must equal the beginning of the entry.
    EXPECT_EQ(FileBytes(CatalogueFile("models", "army", ".dff")),
              GameView(game_).DffBytes("army")->substr(0, fs::file_size(CatalogueFile("models", "army", ".dff"))));
    EXPECT_TRUE(kerb::FileExists(CatalogueFile("heads", "joeyh", ".txd")));

    // The catalogue keeps the originals: a second run writes nothing.
    Result again = Run({"extract"});
    EXPECT_EQ(again.rc, 0) << again.err;
    EXPECT_EQ(Lines(again.out).back(), "files written: 0");
}

// On a terminal the progress is one line that each caption rewrites in place.
#ifdef KERB_TEST_PROGRAMS
TEST_F(CliTest, ExtractOnATerminalRewritesOneLine) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program on a pseudo-terminal through script(1)";
#else
    fs::remove_all(install_);
    CopyTree(root_ / "install", install_);
    // Puts a word in single quotes for the shell that script(1) starts. A quote cannot stand
    // inside single quotes, so it closes them, adds an escaped one and opens them again: it's
    // becomes 'it'\''s'. Paths with spaces or dollar signs pass unchanged.
    auto quoted = [](const std::string& word) {
        std::string q = "'";
        for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    const std::string command = quoted(KERB_BIN_DIR "/kerbwright-cli") + " --game " + quoted(kerb::PathText(game_)) +
                                " --install " + quoted(kerb::PathText(install_)) + " extract";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(kerb::PathText(root_ / "config")));
    p.setProcessEnvironment(env);
    // script gives the program a pseudo-terminal, which a pipe from QProcess is not. -e hands on
    // the program's exit status, without which the check below would see the status of script
    // itself; the typescript goes to /dev/null because the output is read from the process.
    p.start("script", {"-q", "-e", "-c", QString::fromStdString(command), "/dev/null"});
    ASSERT_TRUE(p.waitForStarted()) << p.errorString().toStdString();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The terminal ends lines with CR LF; a lone CR is a rewrite.
    std::string seen = p.readAllStandardOutput().toStdString();
    // Each pass replaces one CR LF by LF and searches again until none is left. A carriage return
    // that remains was sent by the program to go back to the start of the line.
    for (std::size_t at; (at = seen.find("\r\n")) != std::string::npos;) seen.replace(at, 2, "\n");

    std::vector<std::string> captionLines;
    bool written = false;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < seen.size();) {
        // The last piece may have no line feed; find then gives npos and min turns that into the
        // end of the text, so the piece is still collected and the loop ends.
        const std::size_t end = std::min(seen.find('\n', start), seen.size());
        lines.push_back(seen.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& line : lines) {
        if (line.find("Extracting : (") != std::string::npos) captionLines.push_back(line);
        if (line.rfind("files written: ", 0) == 0 && line != "files written: 0") written = true;
    }
    // All captions must sit in one line of the text, separated by carriage returns. If the program
    // broke the line after each caption, as it does for a log, there would be many.
    ASSERT_EQ(captionLines.size(), 1u) << seen;
    const std::string& line = captionLines[0];
    EXPECT_EQ(line.rfind("\rExtracting : (", 0), 0u) << line;
    // What stays on screen is the last caption, whole.
    std::string last = line.substr(line.rfind('\r') + 1);
    // A short caption that overwrites a longer one has to blank out the rest of it, so trailing
    // spaces are allowed here and removed before the check.
    last.erase(last.find_last_not_of(' ') + 1);
    EXPECT_EQ(last.rfind("Extracting : (", 0), 0u) << line;
    EXPECT_TRUE(written) << seen;
#endif
}
#endif

// Covers a game whose texture cache does not exist yet: both txd.img and txd.dir are absent. With
// txd.dir alone removed the switch is refused, see the case "switch into a missing archive"
// further down.
TEST_F(CliTest, AGameNeverStartedIsExtractedAndSwitchedWithoutTxdImg) {
    fs::remove_all(install_);
    CopyTree(root_ / "install", install_);
    for (const char* f : {"txd.img", "txd.dir"}) fs::remove(kerb::ResolveCase(game_ / "models" / f));

    Result extract = Run({"extract"});
    ASSERT_EQ(extract.rc, 0) << extract.err;
    Result sw = Run({"switch", "cop", "army"});
    EXPECT_EQ(sw.rc, 0) << sw.err;
    EXPECT_EQ(sw.out, "Switch successfull\n");
    EXPECT_FALSE(fs::exists(game_ / "models" / "txd.img"));  // the game builds it on its first start
    // Stands in for the game's first start. The switch ran while there was no txd.img to write to,
    // so the textures found for cop after this show that they were put where the rebuild takes
    // them from.
    kerb::gameview::RebuildTxdArchive(game_);
    GameView view(game_);
    EXPECT_TRUE(view.DffBytes("cop") == SectorPadded(FileBytes(CatalogueFile("models", "army", ".dff"))));
    EXPECT_TRUE(view.TxdBytes("cop") == SectorPadded(FileBytes(CatalogueFile("models", "army", ".txd"))));
}

// Each line is the id, a tab and the text the window shows, which ends in three spaces and the id
// in brackets. The order is checked on the texts, because that is what the user sees sorted, and
// the set of ids apart from it.
TEST_F(CliTest, CatalogueListsAreSortedLikeTheWindowsLists) {
    struct Case {
        const char* command;
        std::vector<std::string> ids;
    };
    for (const Case& c : {Case{"models", kerb::sample::CatalogueModelIds()},
                          Case{"heads", kerb::sample::CatalogueHeadIds()}}) {
        SCOPED_TRACE(c.command);
        Result r = Run({c.command});
        ASSERT_EQ(r.rc, 0) << r.err;
        std::vector<std::string> ids, texts;
        for (const std::string& line : Lines(r.out)) {
            auto tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            ids.push_back(line.substr(0, tab));
            texts.push_back(line.substr(tab + 1));
            EXPECT_TRUE(texts.back().ends_with("   [" + ids.back() + "]")) << line;
        }
        // ListOrderLess is the order the window's lists use. A plain comparison of bytes could put
        // capitals and small letters elsewhere, and the two programs would then disagree.
        EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(),
                                   [](const std::string& a, const std::string& b) { return kerb::ListOrderLess(a, b); }));
        // The sample gives its ids in an order of its own. Both sides are sorted before the
        // comparison, which leaves a check that no id is lost, added or doubled.
        std::vector<std::string> want = c.ids;
        std::sort(want.begin(), want.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, want);
    }
    // The display name is model.des's first field, quotes and all rules applied.
    EXPECT_NE(Run({"models"}).out.find("army\tSoldier   [army]\n"), std::string::npos);
}

// A catalogue the archive cannot fill is a failed first run: exit 1 with the list.
TEST_F(CliTest, AnIncompleteExtractionExitsWithOneAndListsWhatIsMissing) {
    fs::remove_all(install_);
    CopyTree(root_ / "install", install_);
    // A catalogue folder for which the archive has no files. One entry stands for two files, the
    // model and the textures, which is why the message counts 2.
    kerb::testing::WriteFile(install_ / "data" / "models" / "nosuch" / "model.des", "No such ped\r\n");
    Result r = Run({"extract"});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("The catalogue is incomplete: 2 files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nosuch.dff"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nosuch.txd"), std::string::npos) << r.err;
}

// Names come from the archive: a line feed cannot forge a listing line, an
// escape sequence never reaches the terminal.
TEST_F(CliTest, NamesFromTheArchiveArePrintedWithControlCharactersEscaped) {
    // A directory record of the archive is 32 bytes: the start sector in four, the length in
    // sectors in four, both with the low byte first, and 24 for the name. Starting from zeros
    // leaves the high bytes and the rest of the name at zero.
    std::string record(32, '\0');
    record[0] = 1;  // sector 1, one sector
    record[4] = 1;
    // Thirteen bytes, so the name fits its field and is ended by the zeros after it. It holds a
    // line feed, the ESC that starts a terminal sequence, and 0x9B, which some terminals take for
    // ESC and [ in a single byte.
    const std::string name = "a\nb\x1b[2Jc\x9b.dff";
    record.replace(8, name.size(), name);
    {
        // Appending a name that is empty makes the path end in a separator, so the first
        // parent_path gives the data folder and the second the game folder. The stream lives in a
        // block of its own: it must be closed, and its bytes written out, before the command reads
        // the directory.
        std::ofstream dir(DataFile(game_, "").parent_path().parent_path() / "models" / "gta3.dir",
                          std::ios::binary | std::ios::app);
        dir << record;
    }
    Result r = Run({"img", "gta3"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The record was appended at the end of the directory, and the list follows the directory's
    // order, so it is the last line.
    const std::string last = Lines(r.out).back();
    EXPECT_NE(last.find("a\\x0Ab\\x1B[2Jc\\x9B.dff"), std::string::npos) << last;
    // This loop finds control characters below a space. The byte 0x9B lies above that range, so
    // the search for its spelled-out form is what covers it.
    for (char c : r.out) EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

// A game folder under a user's own name in another language prints as it is.
TEST(CliWords, TerminalSafeKeepsLettersOfOtherLanguages) {
    // The bytes C5 82 are one letter in UTF-8. The second lies in the same range as the lone 0x9B
    // of the test before, which is escaped, so the function has to look at whole characters and
    // not at single bytes.
    const std::string path = "/home/\xC5\x82ukasz/Gry/GTA III/";
    EXPECT_EQ(kerb::cli::TerminalSafe("Skipped " + path + "\x1B[2J"), "Skipped " + path + "\\x1B[2J");
}

// One data file far beyond what the game reads makes neither info nor a switch fail.
TEST_F(CliTest, AnOversizedDataFileDoesNotStopInfoOrASwitch) {
    // Makes the file 64 MiB long by adding zero bytes after the real records. info must name the
    // file on the error stream yet succeed, and a switch, which has no use for the statistics,
    // must work as before.
    fs::resize_file(DataFile(game_, "pedstats.dat"), 64u << 20);
    Result info = Run({"info"});
    EXPECT_EQ(info.rc, 0) << info.err;
    EXPECT_NE(info.err.find("pedstats.dat"), std::string::npos) << "the file is reported: " << info.err;
    Result sw = Run({"switch", "cop", "army"});
    EXPECT_EQ(sw.rc, 0) << sw.err;
    EXPECT_EQ(sw.out, "Switch successfull\n");
}

// The expected text is put together from the sample's layout: the index, the start sector, the
// length in sectors and the name, with tabs between them. The order of the directory has to be
// kept, unlike that of the catalogue lists.
TEST_F(CliTest, ImgListsTheDirectoryInItsOrder) {
    struct Case {
        const char* archive;
        std::vector<kerb::sample::LayoutRecord> records;
    };
    for (const Case& c : {Case{"gta3", kerb::sample::SampleGta3Layout()}, Case{"txd", kerb::sample::SampleTxdLayout()}}) {
        SCOPED_TRACE(c.archive);
        std::string want;
        for (std::size_t i = 0; i < c.records.size(); ++i)
            want += std::to_string(i) + "\t" + std::to_string(c.records[i].offset) + "\t" +
                    std::to_string(c.records[i].size) + "\t" + c.records[i].name + "\n";
        Result r = Run({"img", c.archive});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, want);
    }
}

TEST_F(CliTest, RecordCommandsPrintFieldsAsTheFileHoldsThem) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Each FIELD=value line can be given back to the same command as an argument. The second case
    // asks for the same record in small letters and must give the same text; an empty list, such
    // as the cop's Avoids, still prints its field.
    const std::vector<Case> cases = {
        {{"stats", "STAT_COP"},
         "rFleeDist=15.0\nrHeadingRate=12.0\nnFear=5\nnTemper=60\nnLawfull=100\nnSexiness=40\nrAtkStr=1.4\n"
         "rDefWeak=0.8\nnFlags=13\n"},
        {{"stats", "stat_cop"},
         "rFleeDist=15.0\nrHeadingRate=12.0\nnFear=5\nnTemper=60\nnLawfull=100\nnSexiness=40\nrAtkStr=1.4\n"
         "rDefWeak=0.8\nnFlags=13\n"},
        {{"behaviors", "civfemale"}, "Threats=GUN,EXPLOSION,DEADPEDS,FAST_CAR\nAvoids=PLAYER1,GANG1,GANG2,CRIMINAL\n"},
        {{"behaviors", "COP"}, "Threats=GUN,CRIMINAL,GANG1,GANG2,GANG3\nAvoids=\n"},
        {{"groups", "Default"}, "sPeds=male02,male03,fatmale01,fatmale02,female01,female02,female03,fatfemale01\n"},
        {{"peds", "taxi_d"}, "nId=8\nsModel=taxi_d\nsTXD=CIVMALE\nsStat=STAT_TAXIDRIVER\nsAnim=man\nnCarCanDrive=40\n"},
        {{"peds", "docker1"}, "nId=53\nsModel=docker1\nsTXD=CIVMALE\nsStat=STAT_TOUGH_GUY\nsAnim=man\nnCarCanDrive=28\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Result r = Run(c.args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // The lists give the record names in file order.
    kerb::AppState s = LoadAsWindow(game_);
    // The four collections have different record types but the same way to loop over keys, so a
    // generic lambda serves for all.
    auto names = [](const auto& collection) {
        std::string out;
        for (const auto& item : collection) out += item.key + "\n";
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"stats", names(s.colPedStats)},
        {"behaviors", names(s.colPedBehaviors)},
        {"groups", names(s.colPedGroups)},
        {"peds", names(s.colPedDefaults)},
    };
    for (const auto& [command, want] : lists) {
        SCOPED_TRACE(command);
        Result r = Run({command});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, want);
    }
    // The lists above are compared with the program's own loader, so a fault shared by both would
    // go unnoticed. These three fixed names, a first, a last and a first, tie the result to the
    // sample's files.
    EXPECT_EQ(Lines(Run({"stats"}).out).front(), "STAT_PLAYER");
    EXPECT_EQ(Lines(Run({"groups"}).out).back(), "swanksville night");
    EXPECT_EQ(Lines(Run({"behaviors"}).out).front(), "CIVMALE") << "the fixed PLAYER blocks are not editable";
}

// ---------------------------------------------------------------- changes

// Each change is made twice: by the command line on one copy of the game, and
// on a second copy by the shared Apply logic and saver the tab calls for the
// same choice. The files must agree byte for byte.
TEST_F(CliTest, ChangesWriteTheBytesTheTabWrites) {
    // The words for the command, the file they change, and the same choice made as the tab makes
    // it. Most cases need no preparation, so that member has a default that does nothing.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* file;
        std::function<void(kerb::AppState&)> tab;
        std::function<void(CliTest&)> prepare = [](CliTest&) {};
    };
    const std::vector<Case> cases = {
        {"stats: reals as typed, integers as whole numbers, flags by the boxes",
         {"stats", "stat_cop", "rFleeDist=20", "nFear=+2", "nSexiness=4", "nLawfull=0100", "nFlags=5"},
         "pedstats.dat",
         [](kerb::AppState& s) {
             kerb::clsPedStat& r = s.colPedStats.Get("STAT_COP");
             kerb::PedStatTexts t;
             // The positions are those of the tab's text boxes. From the words of this case, 0 is
             // rFleeDist, 4 nFear, 6 nLawfull and 7 nSexiness; the empty ones belong to fields the
             // command line does not name and must leave their values alone.
             t.texts = {"20", "", "", "", "+2", "", "0100", "4"};
             ASSERT_FALSE(kerb::StorePedStatValues(r, t));
             // Each box is one bit, the first the lowest: the first and third give 1 + 4 = 5, the
             // number the command was given.
             r.nFlags = kerb::FlagsFromBoxes({true, false, true, false, false, false, false, false});
             kerb::SavePedStats(s.dataGameFolder, s.colPedStats);
         }},
        {"behaviors: names as the list file spells them, in the In Use order",
         {"behaviors", "cop", "Threats=gang3,GUN,Explosion", "Avoids="},
         "ped.dat",
         [](kerb::AppState& s) {
             // The words came as gang3,GUN,Explosion and are stored as EXPLOSION, GANG3, GUN:
             // spelled as in the list file and sorted, whatever the order typed. The empty second
             // list is what "Avoids=" asks for, as opposed to not naming the field.
             kerb::StorePedBehavior(s.colPedBehaviors.Get("COP"), {"EXPLOSION", "GANG3", "GUN"}, {});
             kerb::SavePedBehaviors(s.dataGameFolder, s.colPedBehaviors);
         }},
        {"behaviors: a list not named stays as it is",
         {"behaviors", "GANG1", "Avoids=FAST_CAR,cop"},
         "ped.dat",
         [](kerb::AppState& s) {
             // The tab stores both lists at once, so the threats GANG1 already has are written out
             // here. The command names Avoids alone and has to reach the same bytes by keeping the
             // other list.
             kerb::StorePedBehavior(s.colPedBehaviors.Get("GANG1"), {"GANG2", "GANG3", "COP"}, {"COP", "FAST_CAR"});
             kerb::SavePedBehaviors(s.dataGameFolder, s.colPedBehaviors);
         }},
        {"groups: the eight names as the list spells them",
         {"groups", "DOCKS", "sPeds=docker1,DOCKER2,worker1,worker2,male01,Scum_Man,b_man1,docker1"},
         "pedgrp.dat",
         [](kerb::AppState& s) {
             // Here the order typed is kept, and docker1 may appear twice, since the eight names
             // are places in the group. For threats and avoids a repeated name is a usage error
             // instead.
             s.colPedGroups.Get("docks").sPeds = {"docker1", "docker2", "worker1", "worker2",
                                                   "male01",  "scum_man", "b_man1", "docker1"};
             kerb::SavePedGroups(s.dataGameFolder, s.colPedGroups);
         }},
        {"peds: choices as the lists spell them, the mask through the boxes",
         {"peds", "TAXI_D", "sStat=stat_suit_guy", "sAnim=OLDMAN", "nCarCanDrive=7F"},
         "default.ide",
         [](kerb::AppState& s) {
             kerb::clsPedDefault& r = s.colPedDefaults.Get("taxi_d");
             r.sAnim = "oldman";
             r.sStat = "STAT_SUIT_GUY";
             // 7F is 127, the sum of 1, 2, 4, 8, 16, 32 and 64, so all seven boxes are on. The
             // next bit, 80, has no box and is refused as a usage error.
             r.nCarCanDrive = kerb::MaskFromCarBoxes({true, true, true, true, true, true, true});
             kerb::SavePedDefaults(s.dataGameFolder, s.colPedDefaults);
         }},
        {"peds: a walk style padded in its list is stored without the padding",
         {"peds", "taxi_d", "sAnim=oldman"},
         "default.ide",
         [](kerb::AppState& s) {
             s.colPedDefaults.Get("taxi_d").sAnim = "oldman";
             kerb::SavePedDefaults(s.dataGameFolder, s.colPedDefaults);
         },
         [](CliTest& t) {
             const fs::path list = t.install_ / "data" / "WalkStyles.kwf";
             std::string text = kerb::ReadFileBytes(list);
             // The ten characters replaced are the name with the line ends on both sides: 2 + 6 +
             // 2. Searching with the line ends keeps a longer name that contains oldman from being
             // hit.
             text.replace(text.find("\r\noldman\r\n"), 10, "\r\n  oldman \r\n");
             kerb::SafeReplaceFile(list, text);
         }},
        {"peds: the locked car classes may be given as they are",
         {"peds", "prostitute", "sAnim=woman", "nCarCanDrive=0"},
         "default.ide",
         [](kerb::AppState& s) {
             // nCarCanDrive=0 is the value this ped already has, so the command accepts it though
             // the field is locked; UsageErrorsExitWithTwoAndWriteNothing shows that 1 is refused.
             // The tab's side changes the walk style alone.
             s.colPedDefaults.Get("prostitute").sAnim = "woman";
             kerb::SavePedDefaults(s.dataGameFolder, s.colPedDefaults);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare(*this);
        // The second game comes from the master copy, not from game_, and is made after SetUp,
        // which clears dir_. Both sides thus start from the same bytes.
        const fs::path tabGame = dir_ / "tab-game";
        CopyTree(root_ / "game", tabGame);
        const std::string original = kerb::ReadFileBytes(DataFile(game_, c.file));

        Result r = Run(c.args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "");

        kerb::AppState s = LoadAsWindow(tabGame);
        c.tab(s);
        const std::string byTab = kerb::ReadFileBytes(DataFile(tabGame, c.file));
        // If the tab's side changed nothing, a command that did nothing either would pass the
        // comparison below.
        ASSERT_NE(byTab, original) << "the case must change the file";
        EXPECT_EQ(kerb::ReadFileBytes(DataFile(game_, c.file)), byTab);
    }
}

TEST_F(CliTest, GroupWithMale01IsWrittenWithTheWindowsWarning) {
    // male01 is allowed but draws a warning: the exit status stays 0 and the group is written. The
    // search in the file shows that it was saved with the separators the file uses, a comma and
    // two tabs.
    Result r = Run({"groups", "default", "sPeds=male01,male02,male03,female01,female02,female03,b_man1,b_wom1"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("warning: male01"), std::string::npos) << r.err;
    EXPECT_NE(kerb::ReadFileBytes(DataFile(game_, "pedgrp.dat")).find("male01,\t\tmale02"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndWriteNothing) {
    // Status 2 is for words the command cannot accept as they stand: an unknown name, a wrong
    // number of words, a field given twice, text that is no value. Compare nFear=12345, refused
    // here as input, with nFear=300, a proper number the game cannot hold, which ends with status
    // 1 in FailuresExitWithOneAndSayWhy. Lines with one good and one bad field belong here to show
    // that the good one is not saved alone.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info", "now"},
        {"detect", "--all"},
        {"switch", "cop"},
        {"switch", "--head", "joeyh"},
        {"restore"},
        {"restore", "--all", "cop"},
        {"status", "--everything"},
        {"status", "--all", "--all"},
        {"switch", "cop", "nosuchmodel"},
        {"switch", "--head", "joeyh", "army"},
        {"img", "gta4"},
        {"stats", "STAT_NOPE"},
        {"stats", "STAT_COP", "nFear=abc"},
        {"stats", "STAT_COP", "nFear=12345"},
        {"stats", "STAT_COP", "nFear="},
        {"stats", "STAT_COP", "nFlags=256"},
        {"stats", "STAT_COP", "nFlags=-1"},
        {"stats", "STAT_COP", "rAtkStr=1 0"},
        {"stats", "STAT_COP", "rFleeDist=1,5"},
        // A real the game would misread is never written.
        {"stats", "STAT_COP", "rFleeDist=abcd"},
        {"stats", "STAT_COP", "rDefWeak=-"},
        {"stats", "STAT_COP", "nPanic=1"},
        {"stats", "STAT_COP", "nFear"},
        {"stats", "STAT_COP", "nFear=1", "nFear=2"},
        {"stats", "STAT_COP", "nFear=1", "nTemper=x"},
        {"behaviors", "COP", "Threats=GUN,NOSUCH"},
        {"behaviors", "COP", "Threats=GUN,,COP"},
        {"behaviors", "COP", "Threats=GUN,gun"},
        {"behaviors", "COP", "Threat=GUN"},
        {"behaviors", "PLAYER1", "Threats="},
        {"groups", "default", "sPeds=male01,male02"},
        {"groups", "default", "sPeds=army,male02,male03,female01,female02,female03,b_man1,b_wom1"},
        {"groups", "nowhere", "sPeds=male01,male02,male03,female01,female02,female03,b_man1,b_wom1"},
        {"peds", "taxi_d", "sStat=STAT_NOPE"},
        {"peds", "taxi_d", "sAnim=moonwalk"},
        {"peds", "taxi_d", "nCarCanDrive=80"},
        {"peds", "taxi_d", "nCarCanDrive=zz"},
        {"peds", "taxi_d", "nId=9"},
        {"peds", "taxi_d", "sAnim=woman", "nCarCanDrive=80"},
        {"peds", "prostitute", "nCarCanDrive=1"},
        {"preview", "cop"},
        {"preview", "--head", "joeyh"},
        {"preview", "cop", "a.png", "b.png"},
        {"preview", "nosuchmodel", "a.png"},
        {"preview", "--head", "cop", "a.png"},
    };
    // One snapshot for the whole list and no SetUp between the cases: the comparison after the
    // loop covers all of them, so a write by any one is found, though not which one made it.
    const auto before = DataBytes(game_);
    for (const auto& args : cases) {
        std::string words;
        for (const auto& a : args) words += a + " ";
        SCOPED_TRACE(words);
        Result r = Run(args);
        EXPECT_EQ(r.rc, 2) << r.err;
        EXPECT_NE(r.err.find("usage: kerbwright-cli"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(DataBytes(game_), before);
    EXPECT_TRUE(fs::exists(game_ / "skins")) << "no switch ran";
    // --game as the last word lacks its value. Run would put folders in front and hide nothing of
    // that, but RunRaw gives the words exactly as a user would type them.
    EXPECT_EQ(RunRaw({"--game"}).rc, 2);

    Result help = RunRaw({"--help"});
    EXPECT_EQ(help.rc, 0);
    EXPECT_TRUE(help.out.starts_with("usage: kerbwright-cli [--game DIR|auto] [--install DIR] [--library DIR] COMMAND [ARGS...]\n"));
}

// Help, the version and usage errors speak of the command at hand only.
TEST_F(CliTest, HelpVersionAndUsageErrorsAnswerForOneCommand) {
    const Result version = RunRaw({"--version"});
    EXPECT_EQ(version.rc, 0);
    EXPECT_TRUE(version.out.starts_with("kerbwright-cli ")) << version.out;
    EXPECT_EQ(version.err, "");

    struct Case {
        std::vector<std::string> args;
        std::string outHas;
    };
    // These go through RunRaw with no usable game folder, one even with a folder that does not
    // exist: help has to be answered before any folder is looked at.
    const std::vector<Case> helps = {
        {{"stats", "--help"}, "stats [NAME [FIELD=VALUE...]]"},
        {{"stats", "STAT_COP", "-h"}, "fields: rFleeDist"},
        {{"help", "switch"}, "switch [--head] TARGET WITH\n  install WITH's files under TARGET's name\n"},
        {{"--help", "restore"}, "restore --all\n"},
        {{"heads", "--help"}, "models | heads"},
        {{"--game", "/nowhere", "switch", "--help"}, "usage: kerbwright-cli"},
    };
    for (const Case& c : helps) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const Result r = RunRaw(c.args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("commands:"), std::string::npos) << "one command's help, not the list";
        EXPECT_EQ(r.err, "");
    }

    // A usage error: the problem, then the command's own forms; never the whole list.
    const Result bad = Run({"stats", "STAT_NOPE"});
    EXPECT_EQ(bad.rc, 2);
    // The whole text is compared, so both the wording and the absence of anything more are fixed:
    // one line for the problem and one for each form of the command.
    EXPECT_EQ(bad.err,
              "kerbwright-cli: No ped statistics type named STAT_NOPE.\n"
              "usage: kerbwright-cli [--game DIR|auto] [--install DIR] [--library DIR] stats [NAME [FIELD=VALUE...]]\n");
    const Result restore = Run({"restore"});
    // restore has two forms, one for a single entry and one with --all, so its usage takes two
    // lines after the problem.
    EXPECT_EQ(Lines(restore.err).size(), 3u) << restore.err;  // the problem and both forms
    const Result unknown = RunRaw({"frobnicate"});
    EXPECT_EQ(unknown.rc, 2);
    EXPECT_NE(unknown.err.find("kerbwright-cli --help lists the commands."), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.err.find("commands:"), std::string::npos) << unknown.err;
}

TEST_F(CliTest, FailuresExitWithOneAndSayWhy) {
    // A case may ask for part of the error text or, with errIsExactly, for all of it; the exact
    // form also shows that no warning was printed beside the reason. withGame false leaves out
    // --game.
    struct Case {
        const char* name;
        std::function<void(CliTest&)> prepare;
        std::vector<std::string> args;
        std::string errHas;
        bool withGame = true;
        bool errIsExactly = false;  // the window's text and nothing else
    };
    // Status 1 is for a command that was understood but could not be carried out. Where two fields
    // are given and one is out of range, the other is not saved either, which the snapshot below
    // shows for nSexiness=-129 with nTemper=7.
    const std::vector<Case> cases = {
        {"switch without a game folder", [](CliTest&) {}, {"switch", "cop", "army"}, kNeedPath + "\n", false, true},
        {"restore without a game folder", [](CliTest&) {}, {"restore", "--head", "joeyh"}, kNeedPath + "\n", false,
         true},
        {"data without a game folder", [](CliTest&) {}, {"stats"}, kNeedPath + "\n", false, true},
        {"a folder without gta3.exe is no game folder",
         [](CliTest& t) { fs::remove(kerb::ResolveCase(t.game_ / "gta3.exe")); },
         {"switch", "cop", "army"},
         kNeedPath},
        {"switch before the first-run extraction",
         [](CliTest& t) { fs::remove_all(t.install_); CopyTree(root_ / "install", t.install_); },
         {"switch", "cop", "army"},
         "extract"},
        {"switch into a missing archive", [](CliTest& t) { fs::remove(kerb::ResolveCase(t.game_ / "models" / "txd.dir")); },
         {"switch", "cop", "army"}, "txd.dir"},
        {"a data file that cannot be read", [](CliTest& t) { fs::remove(t.DataFile(t.game_, "ped.dat")); },
         {"behaviors"}, "ped.dat"},
        {"preview before the first-run extraction",
         [](CliTest& t) { fs::remove_all(t.install_); CopyTree(root_ / "install", t.install_); },
         {"preview", "cop", "cop.png"},
         "extract"},
        // Fear, temper, lawfulness and sexiness are one signed byte in the game.
        {"a value the game cannot hold", [](CliTest&) {}, {"stats", "STAT_COP", "nFear=300"},
         "nFear=300: \"300\" lies outside -128 to 127, the values the game can hold for fear. Nothing was written.\n",
         true, true},
        {"below the signed byte", [](CliTest&) {}, {"stats", "STAT_COP", "nSexiness=-129", "nTemper=7"},
         "nSexiness=-129: \"-129\" lies outside -128 to 127"},
        {"a fraction in an integer field", [](CliTest&) {}, {"stats", "STAT_COP", "nLawfull=2.5"},
         "nLawfull=2.5: \"2.5\" is not a whole number; lawfulness takes a whole number from -128 to 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare(*this);
        // Taken after prepare, so a file the case itself removed does not count as a change made
        // by the command.
        const auto before = DataBytes(game_);
        std::vector<std::string> args = c.args;
        if (!c.withGame) args.insert(args.begin(), {"--install", kerb::PathText(install_)});
        Result r = c.withGame ? Run(args) : RunRaw(args);
        EXPECT_EQ(r.rc, 1) << r.err;
        if (c.errIsExactly) {
            EXPECT_EQ(r.err, c.errHas);
        } else {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
        // A switch of the player moves the skins folder away, so the folder still being there is a
        // quick sign that no such switch was carried out.
        EXPECT_TRUE(fs::exists(game_ / "skins")) << "nothing was switched";
        EXPECT_EQ(DataBytes(game_), before);
    }
}

// Damage to the game or the installation, and commands run over it: each
// exits as given and warns of the damage where it reads the damaged data,
// and says nothing of it (no warning at all) where it does not.
struct DamageRun {
    // One command over the damaged copy. warns covers two checks in RunDamageCases: the damage is
    // named in the error text, and the text holds a warning at all.
    std::vector<std::string> args;
    int rc;
    bool warns;  // of the damage
};
// The runs of one case share one copy, in the order given, so a later run sees what an earlier one
// saved. damage is searched for in the error text as it stands here, so it must be a word that
// turns up there for no other reason.
struct DamageCase {
    const char* damage;  // named in the warning
    std::function<void(CliTest&)> prepare;
    std::vector<DamageRun> runs;
};

// Prepares each case once and then runs its commands on that copy. The last case's folders are
// left as they are, and LoaderProblemsAreWarningsUnlessTheCommandNeedsThatData reads its
// default.ide after the call.
void CliTest::RunDamageCases(const std::vector<DamageCase>& cases) {
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.damage);
        SetUp();
        c.prepare(*this);
        for (const DamageRun& run : c.runs) {
            SCOPED_TRACE(run.args[0] + (run.args.size() > 1 ? " " + run.args[1] : ""));
            Result r = Run(run.args);
            EXPECT_EQ(r.rc, run.rc) << r.err;
            EXPECT_EQ(r.err.find(c.damage) != std::string::npos, run.warns) << r.err;
            // The line before looks for this damage by name; this one makes sure that a command
            // which should be silent prints no other warning either.
            EXPECT_EQ(r.err.find("warning: ") != std::string::npos, run.warns) << r.err;
        }
    }
}

TEST_F(CliTest, LoaderProblemsAreWarningsUnlessTheCommandNeedsThatData) {
    // The same missing file is a warning for one command and a failure for another. Without
    // WalkStyles.kwf, sAnim cannot be checked against its list and the change is refused, while
    // sStat on the same ped needs another list and goes through.
    RunDamageCases({
        {"ped.dat", [](CliTest& t) { fs::remove(t.DataFile(t.game_, "ped.dat")); },
         {{{"stats"}, 0, true}, {{"stats", "STAT_COP", "nFear=7"}, 0, true}, {{"models"}, 0, true},
          {{"behaviors"}, 1, true}, {{"behaviors", "COP"}, 1, true}}},
        {"heads", [](CliTest& t) { fs::remove_all(t.install_ / "data" / "heads"); },
         {{{"heads"}, 1, true}, {{"switch", "--head", "joeyh", "tonyh"}, 1, true}, {{"models"}, 0, true},
          {{"peds"}, 0, true}}},
        {"WalkStyles.kwf", [](CliTest& t) { fs::remove(t.install_ / "data" / "WalkStyles.kwf"); },
         {{{"peds", "taxi_d", "sAnim=man"}, 1, true}, {{"peds", "taxi_d", "sStat=STAT_COP"}, 0, true}}},
    });
    // The last case's change that did not need the missing list was saved.
    const std::string ide = kerb::ReadFileBytes(DataFile(game_, "default.ide"));
    // STAT_COP is the value the second run of the last case set, and man is the walk style the ped
    // had before. The rest of the line must come out in the file's own format.
    EXPECT_NE(ide.find("8, taxi_d, taxi_d, CIVMALE, STAT_COP, man, 40\r\n"), std::string::npos);
}

// A command reads only what it works with: a fault of the catalogue does not
// reach the text-file commands, nor a fault of a text file the catalogue's;
// the command that reads the damaged data still warns of it.
TEST_F(CliTest, ACommandReadsOnlyWhatItWorksWith) {
    // The two cases mirror each other: a catalogue entry without its description must stay unseen
    // by the text-file commands, and bad lines in two text files unseen by the catalogue commands.
    // The last run of each reads the damaged data, which proves that the damage was there to be
    // found.
    RunDamageCases({
        {"b_man1", [](CliTest& t) { fs::remove(t.install_ / "data" / "models" / "b_man1" / "model.des"); },
         {{{"stats"}, 0, false},
          {{"stats", "STAT_COP", "nFear=7"}, 0, false},
          {{"behaviors", "COP"}, 0, false},
          {{"groups"}, 0, false},
          {{"peds", "taxi_d", "sStat=STAT_COP"}, 0, false},
          {{"models"}, 0, true}}},
        {"\"zz\"",
         [](CliTest& t) {
             std::ofstream(t.DataFile(t.game_, "default.ide"), std::ios::binary | std::ios::app)
                 << "88, lost, lost, CIVMALE, STAT_COP, man, zz\r\n";
             std::ofstream(t.DataFile(t.game_, "pedstats.dat"), std::ios::binary | std::ios::app) << "STAT_BROKEN 1\r\n";
         },
         {{{"switch", "cop", "army"}, 0, false},
          {{"status"}, 0, false},
          {{"restore", "cop"}, 0, false},
          {{"models"}, 0, false},
          {{"peds"}, 0, true}}},
    });
}

// A save that cannot create its work file fails, names the file and leaves it as it was.
#ifdef KERB_TEST_PROGRAMS
TEST_F(CliTest, FailedSaveExitsWithOneAndKeepsTheFile) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
    };
    // One change for each of the four files, since each has a saver of its own. All of them are
    // valid and would be saved without the limit.
    const std::vector<Case> cases = {
        {"pedstats.dat", {"stats", "STAT_COP", "nFear=9"}},
        {"ped.dat", {"behaviors", "COP", "Threats=GUN"}},
        {"pedgrp.dat", {"groups", "default", "sPeds=male01,male02,male03,female01,female02,female03,b_man1,b_wom1"}},
        {"default.ide", {"peds", "taxi_d", "sAnim=oldman"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        const fs::path data = DataFile(game_, c.file);
        const std::string before = kerb::ReadFileBytes(data);
        // No file may grow past 1 KiB (every data file is larger): the work
        // file cannot be written whole, even by root.
        Result r = RunWithFileSizeLimit(c.args);
        EXPECT_EQ(r.rc, 1) << r.err;
        // The message has to give the full path, so the user knows which file was not saved.
        EXPECT_NE(r.err.find(kerb::PathText(data)), std::string::npos) << r.err;
        EXPECT_EQ(kerb::ReadFileBytes(data), before);
    }
}
#endif

// ---------------------------------------------------------------- switching

// Every file below a folder, by its path there, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    // Keys are relative and use forward slashes, so the same folder under two names, such as skins
    // and skins.old, gives equal maps. A folder that does not exist gives an empty map; tests that
    // compare two trees therefore also check that the first is not empty.
    std::map<std::string, std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = FileBytes(e.path());
    return out;
}

// reset: the game byte for byte as the first run recorded it; records another
// program appended need --force; an archive another program changed refuses it.
TEST_F(CliTest, ResetPutsEveryFileBackAndRefusesAnArchiveAnotherProgramChanged) {
    // The game's files; the text files' .old copies a save keeps are the tool's backups, not the game's.
    auto GameFiles = [&] {
        auto files = Tree(game_);
        std::erase_if(files, [](const auto& f) { return f.first.starts_with("data/") && f.first.ends_with(".old"); });
        return files;
    };
    // Whatever record the copied installation brought along is dropped and a new one is made from
    // this test's game before the first change. The map taken right after it is then the state
    // that reset must reach.
    fs::remove_all(install_ / "data" / kerb::kRecordFolderName);
    ASSERT_TRUE(kerb::RecordGameAsInstalled(kerb::Installation(install_), *kerb::GameFolder::Open(game_.string())).recorded);
    const auto recorded = GameFiles();
    // These touch the different things a reset has to undo: the archives, the player's skin set
    // aside, an entry that was already restored, and a text file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"switch", "cop", "army"}, {"switch", "player", "swat"}, {"restore", "cop"}, {"stats", "STAT_COP", "nFear=7"}})
        ASSERT_EQ(Run(args).rc, 0) << args[0];
    // Makes sure that the four commands left something to undo; otherwise the reset below would
    // prove nothing.
    ASSERT_NE(GameFiles(), recorded);
    Result reset = Run({"reset"});
    ASSERT_EQ(reset.rc, 0) << reset.err;
    EXPECT_NE(reset.out.find("Every file of the game matches the record."), std::string::npos) << reset.out;
    EXPECT_EQ(GameFiles(), recorded);

    ASSERT_EQ(Run({"switch", "cop", "army"}).rc, 0);
    const fs::path img = kerb::ResolveCase(game_ / "models" / "gta3.img");
    // One sector of 2048 bytes at the end of the image, which no directory record names. The game
    // does not miss it, but it may be another program's work, so reset asks before it cuts it off.
    std::ofstream(img, std::ios::binary | std::ios::app) << std::string(2048, 'F');
    const auto foreign = GameFiles();
    // Refused with status 1 and nothing undone, not even the tool's own switch: the files equal
    // the state just before the command.
    Result asked = Run({"reset"});
    EXPECT_EQ(asked.rc, 1);
    EXPECT_NE(asked.err.find("were not written by this tool"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("give --force"), std::string::npos) << asked.err;
    EXPECT_EQ(GameFiles(), foreign);
    ASSERT_EQ(Run({"reset", "--force"}).rc, 0);
    EXPECT_EQ(GameFiles(), recorded);

    ASSERT_EQ(Run({"switch", "cop", "army"}).rc, 0);
    {
        // Opening for reading and writing keeps the rest of the file; an output stream alone would
        // empty it. One byte inside the part that was there at the first run is changed.
        std::fstream f(img, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(10);
        f.put('\x42');
    }
    const auto changed = GameFiles();
    // --force answers for added data, which can be cut off. A byte changed inside the recorded
    // part cannot be worked out again from the file, so the option does not help and the game
    // stays as it is.
    Result refused = Run({"reset", "--force"});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_NE(refused.err.find("has been changed by another program"), std::string::npos) << refused.err;
    EXPECT_EQ(GameFiles(), changed);
    EXPECT_EQ(Run({"reset", "--gently"}).rc, 2);
}

TEST_F(CliTest, SwitchAndRestoreChangeWhatTheGameLoads) {
    // What the game should load for an entry is the catalogue file filled up to a whole sector,
    // since the archive stores nothing smaller; the two lambdas build that for textures and for
    // models.
    auto txd = [&](const char* root, const char* id) { return SectorPadded(FileBytes(CatalogueFile(root, id, ".txd"))); };
    auto dff = [&](const char* root, const char* id) { return SectorPadded(FileBytes(CatalogueFile(root, id, ".dff"))); };
    const fs::path playerBmp = kerb::ResolveCase(game_ / "models" / "generic" / "player.bmp");

    // Heads leave the player's skin alone.
    Result head = Run({"switch", "--head", "joeyh", "TONYH"});
    ASSERT_EQ(head.rc, 0) << head.err;
    EXPECT_EQ(head.out, "Switch successfull\n");
    EXPECT_EQ(GameView(game_).TxdBytes("joeyh"), txd("heads", "tonyh"));
    EXPECT_EQ(GameView(game_).DffBytes("joeyh"), dff("heads", "tonyh"));
    EXPECT_TRUE(fs::exists(game_ / "skins"));
    EXPECT_TRUE(fs::exists(playerBmp));

    Result model = Run({"switch", "cop", "army"});
    ASSERT_EQ(model.rc, 0) << model.err;
    EXPECT_EQ(model.out, "Switch successfull\n");
    {
        GameView g(game_);
        EXPECT_EQ(g.TxdBytes("cop"), txd("models", "army"));
        EXPECT_EQ(g.DffBytes("cop"), dff("models", "army"));
        EXPECT_EQ(g.DffBytes("army"), dff("models", "army")) << "the replacement itself is unchanged";
        // none
        EXPECT_TRUE(g.Crashers().empty());
    }
    // The skin covers the player alone: a switch of the cop leaves it.
    const auto skins = Tree(game_ / "skins");
    EXPECT_FALSE(skins.empty());
    EXPECT_FALSE(fs::exists(game_ / "skins.old"));
    EXPECT_TRUE(fs::exists(playerBmp));

    const fs::path skinsOld = game_ / "skins.old", bmpOld = playerBmp.string() + ".old";
    Result player = Run({"switch", "player", "army"});
    ASSERT_EQ(player.rc, 0) << player.err;
    // The message names both places the skin went to, so a user can find the files without the
    // tool.
    EXPECT_EQ(player.out, "Switch successfull\nThe player's skin was set aside: the files of " +
                              kerb::PathText(game_ / "skins") + " to " + kerb::PathText(skinsOld) + " and " +
                              kerb::PathText(playerBmp) + " to " + kerb::PathText(bmpOld) + ".\n");
    EXPECT_FALSE(fs::exists(game_ / "skins"));
    EXPECT_EQ(Tree(skinsOld), skins);
    EXPECT_FALSE(fs::exists(playerBmp));
    EXPECT_TRUE(fs::exists(bmpOld));

    // The cop and a head are restored while the player is still switched. Neither may bring the
    // skins back, because they would then cover the player's replacement.
    for (const auto& args : {std::vector<std::string>{"restore", "COP"},
                             std::vector<std::string>{"restore", "--head", "joeyh"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "Switch successfull\n");
    }
    EXPECT_FALSE(fs::exists(game_ / "skins")) << "only the player's restore puts the skin back";
    Result back = Run({"restore", "player"});
    EXPECT_EQ(back.rc, 0) << back.err;
    EXPECT_EQ(back.out, "Switch successfull\nThe player's skin set aside by a switch was put back: " +
                            kerb::PathText(skinsOld) + " to " + kerb::PathText(game_ / "skins") + " and " +
                            kerb::PathText(bmpOld) + " to " + kerb::PathText(playerBmp) + ".\n");
    // The comparison of whole trees shows that the folder came back with its files and their
    // bytes, not just under its name.
    EXPECT_EQ(Tree(game_ / "skins"), skins);
    EXPECT_FALSE(fs::exists(skinsOld));
    EXPECT_TRUE(fs::exists(playerBmp));
    GameView g(game_);
    EXPECT_EQ(g.TxdBytes("cop"), txd("models", "cop"));
    EXPECT_EQ(g.DffBytes("cop"), dff("models", "cop"));
    EXPECT_EQ(g.TxdBytes("joeyh"), txd("heads", "joeyh"));
    EXPECT_EQ(g.DffBytes("joeyh"), dff("heads", "joeyh"));
    EXPECT_EQ(g.DffBytes("player"), dff("models", "player"));
}

// player.bmp covers the player and its head: it comes back only once neither
// is switched.
TEST_F(CliTest, PlayerBmpComesBackOnlyWhenNeitherThePlayerNorItsHeadIsSwitched) {
    // Resolved while the file exists. Later the variable is used to ask whether it is there, when
    // a search by spelling could no longer find it.
    const fs::path playerBmp = kerb::ResolveCase(game_ / "models" / "generic" / "player.bmp");
    const std::string bmpOld = kerb::PathText(playerBmp) + ".old";
    // The skins folder belongs to the player's model alone and the bitmap to model and head, so
    // this switch moves one and leaves the other.
    ASSERT_EQ(Run({"switch", "--head", "playerh", "tonyh"}).rc, 0);
    EXPECT_TRUE(fs::exists(game_ / "skins")) << "the head's switch sets the bitmap aside, not the skins";
    EXPECT_FALSE(fs::exists(playerBmp));
    ASSERT_EQ(Run({"switch", "player", "army"}).rc, 0);
    EXPECT_FALSE(fs::exists(game_ / "skins"));

    // The player is back, its head is not. The skins may return, but the bitmap would still be
    // drawn on the switched head, so it stays aside and the output says why.
    Result player = Run({"restore", "player"});
    EXPECT_EQ(player.rc, 0) << player.err;
    EXPECT_NE(player.out.find(bmpOld + " stays aside: the game does not load "), std::string::npos) << player.out;
    EXPECT_TRUE(fs::exists(game_ / "skins"));
    EXPECT_FALSE(fs::exists(playerBmp));

    // With the head restored nothing stands in the way of the bitmap. The message names the bitmap
    // alone, as the skins were put back by the command before.
    Result head = Run({"restore", "--head", "playerh"});
    EXPECT_EQ(head.rc, 0) << head.err;
    EXPECT_EQ(head.out, "Switch successfull\nThe player's skin set aside by a switch was put back: " + bmpOld +
                            " to " + kerb::PathText(playerBmp) + ".\n");
    EXPECT_TRUE(fs::exists(playerBmp));
}

// A skins folder made while the player's was set aside is kept: the restore
// says where the set-aside one stays. Restore all then puts back what it can.
TEST_F(CliTest, ASkinsFolderMadeMeanwhileIsKeptAndRestoreAllPutsTheRestBack) {
    const fs::path playerBmp = kerb::ResolveCase(game_ / "models" / "generic" / "player.bmp");
    const auto skins = Tree(game_ / "skins");
    ASSERT_EQ(Run({"switch", "player", "army"}).rc, 0);
    ASSERT_EQ(Run({"switch", "--head", "joeyh", "tonyh"}).rc, 0);
    // The folder of this name was moved away by the player's switch; a new one with one file takes
    // its place, as when the user adds a skin in the meantime.
    fs::create_directories(game_ / "skins");
    kerb::WriteWholeOrNothing(game_ / "skins" / "mine.bmp", "a skin made since");

    Result r = Run({"restore", "player"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("A skins folder " + kerb::PathText(game_ / "skins") +
                         " was made after it was set aside: it is kept, and the one set aside stays in " +
                         kerb::PathText(game_ / "skins.old") + "."),
              std::string::npos)
        << r.out;
    // The one file is mine.bmp. Merging the two folders would give more, and replacing the new one
    // would lose the user's file.
    EXPECT_EQ(Tree(game_ / "skins").size(), 1u);
    EXPECT_EQ(Tree(game_ / "skins.old"), skins);
    EXPECT_TRUE(fs::exists(playerBmp)) << "the player's restore puts player.bmp back";

    // With the newer folder out of the way the set-aside one has its place again. The player's
    // model was restored above, so restore --all has the head to restore and picks up the skins as
    // well.
    fs::remove_all(game_ / "skins");
    Result all = Run({"restore", "--all"});
    EXPECT_EQ(all.rc, 0) << all.err;
    EXPECT_NE(all.out.find("restored\theads\t"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("was put back: " + kerb::PathText(game_ / "skins.old")), std::string::npos) << all.out;
    EXPECT_EQ(Tree(game_ / "skins"), skins);
    EXPECT_FALSE(fs::exists(game_ / "skins.old"));

    // Set aside by an earlier version of the tool, with nothing else to restore.
    fs::rename(game_ / "skins", game_ / "skins.old");
    // There is nothing switched, yet the command still has to look for a skin left aside: it
    // reports both, and the folder is moved back.
    Result nothing = Run({"restore", "--all"});
    EXPECT_EQ(nothing.rc, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "Nothing to restore: the game loads the own files of every model and head.\n"
                           "The player's skin set aside by a switch was put back: " +
                               kerb::PathText(game_ / "skins.old") + " to " + kerb::PathText(game_ / "skins") + ".\n");
    EXPECT_EQ(Tree(game_ / "skins"), skins);
}

TEST_F(CliTest, PreviewWritesTheDrawnPictureOrSaysWhyItCannot) {
    // The sample's own catalogue files are no models; these two are.
    const kerb::rw::Material skin{{255, 255, 255, 255}, "skin", ""};
    kerb::rwtest::ClumpSpec clump;
    clump.geometries = {kerb::rwtest::Quad(skin)};
    // Four by four pixels of four bytes each, all 90: a flat grey picture is enough, since the
    // test compares two drawings and does not judge the image.
    std::vector<std::uint8_t> px(16 * 4, 90);
    const std::string txd =
        kerb::rwtest::WriteTextureDictionary({kerb::rwtest::EncodeTexture("skin", kerb::rw::kFormat8888, 4, 4, px)});
    for (auto [root, id] : {std::pair{"models", "cop"}, std::pair{"heads", "joeyh"}}) {
        kerb::WriteWholeOrNothing(CatalogueFile(root, id, ".dff"), kerb::rwtest::WriteModel({clump}));
        kerb::WriteWholeOrNothing(CatalogueFile(root, id, ".txd"), txd);
    }
    // The bindings are copies of the tuple's members, so the words can be extended in the loop:
    // the picture's path goes to the end, and the installation to the front.
    for (auto [args, root, id] : {std::tuple{std::vector<std::string>{"preview", "COP"}, "models", "cop"},
                                  std::tuple{std::vector<std::string>{"preview", "--head", "joeyh"}, "heads", "joeyh"}}) {
        const fs::path png = dir_ / (std::string(id) + ".png");
        args.push_back(kerb::PathText(png));
        // No game folder is needed: the files are the catalogue's.
        args.insert(args.begin(), {"--install", kerb::PathText(install_)});
        Result r = RunRaw(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string bytes = kerb::ReadFileBytes(png);
        // The expected bytes come from the drawing function and the PNG encoder called directly on
        // the same catalogue folder, so the command may add nothing of its own to the picture.
        EXPECT_EQ(bytes, kerb::rw::EncodePng(kerb::DrawEntryPreview(
                             kerb::clsModel{CatalogueFile(root, id, ".dff").parent_path().string(), "", "", id})));
        ASSERT_GT(bytes.size(), 24u);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // A PNG starts with an 8-byte signature, then 4 bytes of length and 4 of type for the
        // first block, so the width and height begin at byte 16. They are stored high byte first:
        // 4B is 75 and 96 is 150. The length 8 is given because the text holds zero bytes.
        EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x4b\0\0\0\x96", 8));  // 75 x 150
    }
    // Files that cannot be read: exit 1 with the file and the reason, and no picture.
    Result bad = Run({"preview", "medic", kerb::PathText(dir_ / "medic.png")});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_NE(bad.err.find("Cannot read"), std::string::npos) << bad.err;
    EXPECT_NE(kerb::ToLower(bad.err).find("medic.dff"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir_ / "medic.png"));
    fs::remove(CatalogueFile("models", "cop", ".txd"));
    Result noTxd = Run({"preview", "cop", kerb::PathText(dir_ / "cop2.png")});
    EXPECT_EQ(noTxd.rc, 1);
    EXPECT_NE(kerb::ToLower(noTxd.err).find("cop.txd"), std::string::npos) << noTxd.err;
    // A folder where the picture should go.
    fs::create_directories(dir_ / "taken.png");
    Result taken = Run({"preview", "--head", "joeyh", kerb::PathText(dir_ / "taken.png")});
    EXPECT_EQ(taken.rc, 1);
    EXPECT_NE(taken.err.find("taken.png"), std::string::npos) << taken.err;
}

// A preview reads its entry's own catalogue only: with the other catalogue's
// folder gone it warns of that folder as a load of the whole catalogue does,
// and draws (a head's preview without the model catalogue is refused as
// before: the extraction's marker is in it).
TEST_F(CliTest, PreviewReadsItsOwnCatalogueAndTellsOfTheOtherFolderMissing) {
    const kerb::rw::Material skin{{255, 255, 255, 255}, "skin", ""};
    kerb::rwtest::ClumpSpec clump;
    clump.geometries = {kerb::rwtest::Quad(skin)};
    std::vector<std::uint8_t> px(16 * 4, 90);
    const std::string txd =
        kerb::rwtest::WriteTextureDictionary({kerb::rwtest::EncodeTexture("skin", kerb::rw::kFormat8888, 4, 4, px)});
    kerb::WriteWholeOrNothing(CatalogueFile("models", "cop", ".dff"), kerb::rwtest::WriteModel({clump}));
    kerb::WriteWholeOrNothing(CatalogueFile("models", "cop", ".txd"), txd);
    // lister supplies the expected warning: a command that loads the whole catalogue is run over
    // the same damage, and the preview must print the same line. after is what follows it on the
    // error stream, nothing when the preview is drawn.
    const struct {
        const char* gone;  // the other catalogue's folder, set aside
        std::vector<std::string> words;
        const char* lister;  // a command that loads the whole catalogue
        int rc;
        std::string after;  // what follows the warning
    } cases[] = {
        {"heads", {"preview", "cop"}, "models", 0, ""},
        {"models", {"preview", "--head", "joeyh"}, "heads", 1,
         "The model files of the catalogue have not been extracted yet: run the extract command first.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gone);
        // Moving the folder aside, and not deleting it, lets the second case use the files written
        // above. It goes to a name outside data, where the catalogue is not looked for.
        const fs::path folder = kerb::ResolveCase(install_ / "data" / c.gone), aside = install_ / "aside";
        fs::rename(folder, aside);
        const Result whole = Run({c.lister});
        std::vector<std::string> words = c.words;
        words.push_back(kerb::PathText(dir_ / "p.png"));
        const Result r = Run(words);
        // Put back before the checks, so a failed one cannot leave the folder aside for the next
        // case.
        fs::rename(aside, folder);
        // The first line of the lister's error text with its line feed. If there were no line,
        // npos + 1 is 0 and the text is empty, which the next check turns into a failure.
        const std::string warning = whole.err.substr(0, whole.err.find('\n') + 1);
        EXPECT_NE(warning.find("catalogue folder is missing"), std::string::npos) << whole.err;
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_EQ(r.err, warning + c.after);
        EXPECT_EQ(fs::exists(dir_ / "p.png"), c.rc == 0);
        // Removed so that a picture from the first case cannot answer for the second, which must
        // not write one.
        fs::remove(dir_ / "p.png");
    }
}

// A model of one textured quad and a dictionary holding `texture`.
std::string OwnDff(const std::string& texture = "body") {
    kerb::rw::Material m;
    m.texture = texture;
    kerb::rwtest::ClumpSpec clump;
    clump.geometries.push_back(kerb::rwtest::Quad(m));
    return kerb::rwtest::WriteModel({clump});
}
// A dictionary with one texture named body, the name OwnDff uses unless told otherwise, so the two
// fit together without a warning. The platform can be set to another number to get a file that
// install refuses; 64 is 4 x 4 pixels of 4 bytes.
std::string OwnTxd(std::uint32_t platform = 8) {
    auto t = kerb::rwtest::EncodeTexture("body", kerb::rw::kFormat8888, 4, 4, std::vector<std::uint8_t>(64, 120));
    t.platform = platform;
    return kerb::rwtest::WriteTextureDictionary({t});
}

TEST_F(CliTest, InstallPutsOwnFilesUnderSeveralTargetsAndRestoreTakesThemBack) {
    // The folder's name has a space, and neither it nor its parent exists yet: the first install
    // has to create the library.
    const fs::path lib = dir_ / "user" / "own models";
    kerb::testing::WriteFile(dir_ / "dl" / "Tall Cop.dff", OwnDff());
    kerb::testing::WriteFile(dir_ / "dl" / "Tall Cop.txd", OwnTxd());
    const std::string dff = kerb::PathText(dir_ / "dl" / "Tall Cop.dff"), txd = kerb::PathText(dir_ / "dl" / "Tall Cop.txd");
    auto install = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--library", kerb::PathText(lib), "install"});
        return Run(args);
    };
    // cop is given twice and SWAT in capitals. The entry is made once and put on both targets, and
    // the output has one line for the entry and one for the switch. The folder name tall-cop is
    // made from the file name Tall Cop, which is kept as the display name.
    Result r = install({"cop", "SWAT", "cop", dff, txd});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Own model Tall Cop   [tall-cop] in " + kerb::PathText(lib / "tall-cop") +
                         std::string(1, fs::path::preferred_separator) + "\nSwitch successfull\n");
    for (const char* id : {"cop", "swat"}) {
        GameView g(game_);
        EXPECT_EQ(g.DffBytes(id), SectorPadded(OwnDff())) << id;
        EXPECT_EQ(g.TxdBytes(id), SectorPadded(OwnTxd())) << id;
    }
    EXPECT_EQ(FileBytes(lib / "tall-cop" / "model.des"), "\"Tall Cop\"\r\n");

    // The window's state names the own model (the library loads with the catalogue).
    kerb::AppState s = LoadAsWindow(game_);
    // LoadAsWindow loads without a library, so the folder is set afterwards and the collections
    // and the game's state are read again, in that order: an own model can be named just when it
    // is among the loaded entries.
    s.ownLibrary = lib;
    kerb::LoadCollections(s);
    kerb::ReadState(s);
    ASSERT_TRUE(s.game.read) << s.gameStateError;
    EXPECT_EQ(kerb::StateSource(*s.game.Find(false, "Cop   [cop]")), "Tall Cop (own model)");

    // Restoring one target must not touch the other, though both were installed by a single
    // command from the same files.
    Result restore = Run({"restore", "cop"});
    ASSERT_EQ(restore.rc, 0) << restore.err;
    GameView g(game_);
    EXPECT_EQ(g.DffBytes("cop"), SectorPadded(FileBytes(CatalogueFile("models", "cop", ".dff"))));
    EXPECT_EQ(g.DffBytes("swat"), SectorPadded(OwnDff()));

    // Heads take the same files; --name gives the name.
    Result head = install({"--head", "--name", "My Head", "joeyh", dff, txd});
    ASSERT_EQ(head.rc, 0) << head.err;
    EXPECT_EQ(GameView(game_).DffBytes("joeyh"), SectorPadded(OwnDff()));
    EXPECT_EQ(FileBytes(lib / "tall-cop" / "model.des"), "\"My Head\"\r\n") << "the same files: the same entry";
}

// Names inside a downloaded file, and its file name, reach the terminal escaped:
// none forges a line, retitles or clears the terminal.
TEST_F(CliTest, InstallQuotesNamesFromTheFilesEscaped) {
    const fs::path lib = dir_ / "lib";
    // The name holds a terminal sequence that would change the window's title: ESC, ], 0; and the
    // text, closed by the byte 07.
    auto t = kerb::rwtest::EncodeTexture("\x1B]0;owned\x07", kerb::rw::kFormat8888, 4, 4, std::vector<std::uint8_t>(64, 1));
    // A texture without levels is refused, and the message has to quote its name, which brings the
    // sequence to the output.
    t.levels.clear();
    struct Case {
        const char* name;
        std::string dffName, dff, txd;
        const char* says;
    } cases[] = {
        {"a material's texture name", "m.dff", OwnDff("x\nSwitch successfull\n"), OwnTxd(),
         "\"x\\x0ASwitch successfull\\x0A\""},
        {"a texture's name", "m.dff", OwnDff(), kerb::rwtest::WriteTextureDictionary({t}),
         "texture \"\\x1B]0;owned\\x07\" has no levels"},
#ifndef _WIN32  // no control characters in Windows file names
        {"the file's name", "m\x1B[2J\x9B.dff", "", OwnTxd(), "m\\x1B[2J\\x9B.dff is empty"},
#endif
    };
    // All three files are bad, so each run ends with status 1 and quotes a name from outside in
    // its message. The first name holds the very line a successful switch prints, which must not
    // appear as a line of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kerb::testing::WriteFile(dir_ / c.dffName, c.dff);
        kerb::testing::WriteFile(dir_ / "m.txd", c.txd);
        Result r = Run({"--library", kerb::PathText(lib), "install", "cop", kerb::PathText(dir_ / c.dffName),
                        kerb::PathText(dir_ / "m.txd")});
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        for (const std::string& line : Lines(r.out + r.err)) EXPECT_NE(line, "Switch successfull");
        // Both streams are searched, and 7F is left out too: it is a control character though it
        // lies above the space.
        for (char ch : r.out + r.err)
            EXPECT_TRUE(ch == '\n' || ch == '\t' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) ) << int(ch);
    }
}

// The library on the command line: listed, put on by `switch TARGET own:NAME`,
// refused removal while in use, renamed, removed.
TEST_F(CliTest, OwnListsTheLibraryAndSwitchPutsAnOwnModelOn) {
    const fs::path lib = dir_ / "user" / "own models";
    kerb::testing::WriteFile(dir_ / "dl" / "a.dff", OwnDff());
    kerb::testing::WriteFile(dir_ / "dl" / "a.txd", OwnTxd());
    auto own = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--library", kerb::PathText(lib)});
        return Run(args);
    };
    // The display name holds a terminal sequence. The folder's id keeps letters and digits in
    // small letters and puts hyphens for the rest, giving tall-2j-cop, which the commands below
    // use.
    ASSERT_EQ(own({"install", "--name", "Tall\x1b[2J Cop", "cop", kerb::PathText(dir_ / "dl" / "a.dff"),
                   kerb::PathText(dir_ / "dl" / "a.txd")}).rc, 0);
    Result list = own({"own"});
    ASSERT_EQ(list.rc, 0) << list.err;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << "a name is printed terminal-safe";
    EXPECT_NE(list.out.find("\ttall-2j-cop\t"), std::string::npos) << list.out;

    // The id after own: is found in any mix of capitals. The second round switches army to what it
    // already loads and must succeed as well.
    for (const char* word : {"own:tall-2j-cop", "own:TALL-2J-COP"}) {
        Result r = own({"switch", "army", word});
        ASSERT_EQ(r.rc, 0) << word << r.err;
    }
    ASSERT_EQ(own({"switch", "--head", "joeyh", "own:tall-2j-cop"}).rc, 0);
    GameView g(game_);
    for (const char* id : {"cop", "army", "joeyh"}) EXPECT_EQ(g.DffBytes(id), SectorPadded(OwnDff())) << id;

    // An own model that is not there ends with status 1, whereas an unknown catalogue name is a
    // usage error with status 2.
    Result unknown = own({"switch", "cop", "own:nobody"});
    EXPECT_EQ(unknown.rc, 1);
    EXPECT_NE(unknown.err.find("No own model is named \"nobody\""), std::string::npos) << unknown.err;

    const std::string dirBefore = FileBytes(kerb::ResolveCase(game_ / "models" / "gta3.dir"));
    // Removing an entry the game still loads would leave nothing to tell what those targets hold.
    // The refusal names all three, models and head, and neither the library nor the archive's
    // directory may change.
    Result inUse = own({"own", "--remove", "tall-2j-cop"});
    EXPECT_EQ(inUse.rc, 1);
    for (const char* entry : {"-Cop   [cop]-", "-Soldier   [army]-", "[joeyh]", "Restore those first"})
        EXPECT_NE(inUse.err.find(entry), std::string::npos) << entry << "\n" << inUse.err;
    EXPECT_TRUE(fs::exists(lib / "tall-2j-cop"));
    EXPECT_EQ(FileBytes(kerb::ResolveCase(game_ / "models" / "gta3.dir")), dirBefore);

    // A rename rewrites the description alone. The folder keeps its id, so whatever refers to the
    // entry by id still finds it.
    Result renamed = own({"own", "--rename", "tall-2j-cop", "Short Cop"});
    ASSERT_EQ(renamed.rc, 0) << renamed.err;
    EXPECT_EQ(FileBytes(lib / "tall-2j-cop" / "model.des"), "\"Short Cop\"\r\n");
    EXPECT_EQ(own({"own", "--rename", "Short Cop"}).rc, 2);

    // All three targets have to be restored first; after that the removal goes through, this time
    // with the display name in place of the id.
    for (const std::vector<std::string>& r : {std::vector<std::string>{"restore", "cop"}, {"restore", "army"},
                                             {"restore", "--head", "joeyh"}})
        ASSERT_EQ(Run(r).rc, 0);
    Result removed = own({"own", "--remove", "Short Cop"});
    ASSERT_EQ(removed.rc, 0) << removed.err;
    EXPECT_FALSE(fs::exists(lib / "tall-2j-cop"));
    EXPECT_EQ(own({"own"}).out, "");
}

// Sets on the command line: saved from the game, its entries restored, applied
// again, exported and imported into a second game, which then loads the same.
TEST_F(CliTest, SetSaveRestoreApplyExportAndImportIntoAnotherGame) {
    // The second game and installation are copied before anything is switched, so they are equal
    // to the first at its start. What they load at the end can come from the imported set alone.
    const fs::path game2 = dir_ / "game2", install2 = dir_ / "install2";
    CopyTree(game_, game2);
    CopyTree(install_, install2);
    const fs::path lib = dir_ / "lib";
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--library", kerb::PathText(lib)});
        return Run(args);
    };
    kerb::testing::WriteFile(dir_ / "dl" / "a.dff", OwnDff());
    kerb::testing::WriteFile(dir_ / "dl" / "a.txd", OwnTxd());
    ASSERT_EQ(run({"install", "--name", "Tall Cop", "cop", kerb::PathText(dir_ / "dl" / "a.dff"),
                   kerb::PathText(dir_ / "dl" / "a.txd")}).rc, 0);
    // army and medic take each other's files, so the set must refer to the catalogue and not to
    // what the game loads at the moment: applied one after the other from the game, the first
    // switch would spoil the source of the second. With cop's install above these make five
    // switches.
    for (const std::vector<std::string>& sw : {std::vector<std::string>{"switch", "army", "medic"},
                                              {"switch", "medic", "army"}, {"switch", "swat", "own:Tall Cop"},
                                              {"switch", "--head", "joeyh", "kenjih"}})
        ASSERT_EQ(run(sw).rc, 0) << sw[1];
    // Twelve values, model and textures for six entries. They are optional, so an entry the
    // archive lacks compares as different from one it holds.
    auto loads = [](const fs::path& game) {
        GameView g(game);
        std::vector<std::optional<std::string>> all;
        for (const char* id : {"cop", "army", "medic", "swat", "joeyh", "kenjih"})
            all.push_back(g.DffBytes(id)), all.push_back(g.TxdBytes(id));
        return all;
    };
    const auto switched = loads(game_);

    Result saved = run({"set", "save", "Five"});
    ASSERT_EQ(saved.rc, 0) << saved.err;
    EXPECT_NE(saved.out.find("saved with 5 switches"), std::string::npos) << saved.out;
    EXPECT_NE(saved.out.find("model\tswat\town:Tall Cop\n"), std::string::npos) << saved.out;
    EXPECT_EQ(run({"set", "list"}).out, "Five\t5 switches\n");
    // The name is matched without regard to capitals, so this replaces the set and does not add
    // another; the count in the list stays at one.
    EXPECT_NE(run({"set", "save", "five"}).out.find("Set five replaced, now with 5 switches"), std::string::npos);
    EXPECT_EQ(run({"set", "list"}).out, "five\t5 switches\n") << "one set of the name, under its new spelling";
    // Takes back the set's five entries. The check after it makes sure that the game really
    // changed, so that the apply has work to do.
    ASSERT_EQ(run({"set", "restore", "five"}).rc, 0);
    EXPECT_NE(loads(game_), switched);
    Result applied = run({"set", "apply", "Five"});
    ASSERT_EQ(applied.rc, 0) << applied.err;
    EXPECT_EQ(loads(game_), switched);

    const std::string zip = kerb::PathText(dir_ / "five.zip");
    Result exported = run({"set", "export", "Five", zip});
    // Set files need libarchive at build time. Without it the export must say so with status 1,
    // and the rest of the test, which needs the file, is left out.
    if (!kerb::SetArchivesInBuild()) {
        EXPECT_EQ(exported.rc, 1);
        EXPECT_NE(exported.err.find("not in this build"), std::string::npos) << exported.err;
        return;
    }
    ASSERT_EQ(exported.rc, 0) << exported.err;
    // The second game has a library of its own that is still empty. For swat and cop to load Tall
    // Cop there, the zip has to carry the own model's files.
    const std::vector<std::string> second = {"--game", kerb::PathText(game2), "--install", kerb::PathText(install2),
                                             "--library", kerb::PathText(dir_ / "lib2")};
    auto there = [&](std::vector<std::string> args) {
        args.insert(args.begin(), second.begin(), second.end());
        return RunRaw(args);
    };
    Result imported = there({"set", "import", zip});
    ASSERT_EQ(imported.rc, 0) << imported.err;
    // none
    EXPECT_EQ(there({"set", "import", zip}).rc, 1) << "the set is there already";
    Result applied2 = there({"set", "apply", "Five"});
    ASSERT_EQ(applied2.rc, 0) << applied2.err;
    EXPECT_EQ(loads(game2), switched);
    EXPECT_EQ(there({"own"}).out.substr(0, 9), "Tall Cop\t");

    // As with own models, a name that is not there gives status 1, and a wrong form of the command
    // gives 2.
    EXPECT_EQ(run({"set", "apply", "Nobody"}).rc, 1);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"set"}, {"set", "save"}, {"set", "export", "Five"},
                                               {"set", "list", "x"}, {"set", "dance", "x"}})
        EXPECT_EQ(run(bad).rc, 2) << bad.size();
}

TEST_F(CliTest, InstallRefusesBadFilesAndWantsForceForWarnings) {
    const fs::path lib = dir_ / "lib";
    // The four archive files as they are on disk. Comparing bytes is stricter than asking what the
    // game loads: an entry appended and then not used would show as well.
    auto game = [&] {
        std::map<std::string, std::string> m;
        for (const char* f : {"gta3.dir", "gta3.img", "txd.dir", "txd.img"})
            m[f] = FileBytes(kerb::ResolveCase(game_ / "models" / f));
        return m;
    };
    const auto before = game();
    struct Case {
        const char* name;
        std::string dff, txd;
        std::vector<std::string> extra;
        int rc;
        const char* says;
    };
    const std::string good = OwnDff();
    // The model loses its last 30 bytes in the first case. In the fourth both files are sound but
    // do not match: the model asks for the texture face and the dictionary holds body, which is a
    // warning and needs --force.
    const std::vector<Case> cases = {
        {"damaged model", good.substr(0, good.size() - 30), OwnTxd(), {}, 1, "cannot be installed"},
        {"texture dictionary of another platform", good, OwnTxd(6), {}, 1, "platform 6"},
        {"empty file", "", OwnTxd(), {}, 1, "is empty"},
        {"missing texture name, not forced", OwnDff("face"), OwnTxd(), {}, 1, "--force"},
        {"unknown option", good, OwnTxd(), {"--gently"}, 2, "Unknown option --gently"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kerb::testing::WriteFile(dir_ / "m.dff", c.dff);
        kerb::testing::WriteFile(dir_ / "m.txd", c.txd);
        std::vector<std::string> args = {"--library", kerb::PathText(lib), "install"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        for (const std::string& w : {std::string("cop"), kerb::PathText(dir_ / "m.dff"), kerb::PathText(dir_ / "m.txd")})
            args.push_back(w);
        Result r = Run(args);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(game(), before) << "the archives changed";
        // The library folder must not even be created: the files are checked before anything is
        // written, to the library or to the game.
        EXPECT_FALSE(fs::exists(lib));
    }
    // A model without its texture file is an incomplete command, found before the file is opened:
    // m.dff is not given with its folder here.
    EXPECT_EQ(Run({"install", "cop", "m.dff"}).rc, 2);

    // The warning stands, and --force installs anyway.
    kerb::testing::WriteFile(dir_ / "m.dff", OwnDff("face"));
    // The same pair that was refused above. With --force the warning is still printed, and the
    // model goes in as it is.
    kerb::testing::WriteFile(dir_ / "m.txd", OwnTxd());
    Result forced = Run({"--library", kerb::PathText(lib), "install", "--force", "cop", kerb::PathText(dir_ / "m.dff"),
                         kerb::PathText(dir_ / "m.txd")});
    ASSERT_EQ(forced.rc, 0) << forced.err;
    EXPECT_NE(forced.err.find("warning: The texture dictionary lacks the texture \"face\""), std::string::npos)
        << forced.err;
    EXPECT_EQ(GameView(game_).DffBytes("cop"), SectorPadded(OwnDff("face")));
}

#ifdef KERB_TEST_PACKS
// A download as it came: the models of a pack listed (exit 2) until --pick
// names one, its read-me listed, a hostile pack refused.
TEST_F(CliTest, InstallTakesAPackAndPickChoosesAmongItsModels) {
    const fs::path lib = dir_ / "lib", pack = dir_ / "dl" / "peds.7z";
    fs::create_directories(pack.parent_path());
    // Two models in folders of their own, each with its textures, and a text file whose name has a
    // letter beyond ASCII, to see that it is printed whole.
    packtest::WriteArchive(pack, "7zip",
                           {{"one/first.dff", OwnDff(), false}, {"one/first.txd", OwnTxd(), false},
                            {"two/second.dff", OwnDff(), false}, {"two/second.txd", OwnTxd(), false},
                            {"Read Me \xC3\xB1.txt", "hello", false}});
    const std::string before = FileBytes(kerb::ResolveCase(game_ / "models" / "gta3.img"));
    // The choice is left to the user, so this is a usage error and writes nothing. The models to
    // pick from go to the error stream, the read-me to the normal output.
    Result listing = Run({"--library", kerb::PathText(lib), "install", "cop", kerb::PathText(pack)});
    EXPECT_EQ(listing.rc, 2) << listing.err;
    EXPECT_NE(listing.err.find("The pack holds 2 models; choose one with --pick NAME:\n  one/first.dff\n  two/second.dff\n"),
              std::string::npos)
        << listing.err;
    EXPECT_EQ(listing.out, "Read-me: Read Me \xC3\xB1.txt (5 bytes)\n");
    EXPECT_EQ(FileBytes(kerb::ResolveCase(game_ / "models" / "gta3.img")), before);
    EXPECT_FALSE(fs::exists(lib));

    // A name that fits none of the models is a usage error like the missing choice. The next
    // command finds two/second.dff by the word SECOND: neither the folder, the extension nor the
    // capitals are needed.
    EXPECT_EQ(Run({"--library", kerb::PathText(lib), "install", "--pick", "third", "cop", kerb::PathText(pack)}).rc, 2);
    Result picked = Run({"--library", kerb::PathText(lib), "install", "--pick", "SECOND", "cop", "swat", kerb::PathText(pack)});
    ASSERT_EQ(picked.rc, 0) << picked.err;
    EXPECT_NE(picked.out.find("Own model second   [second]"), std::string::npos) << picked.out;
    EXPECT_EQ(GameView(game_).DffBytes("swat"), SectorPadded(OwnDff()));

    // The entry's path climbs two folders up from where a pack would be unpacked. The command must
    // refuse the pack as a whole, and the file must not turn up outside.
    packtest::WriteArchive(dir_ / "dl" / "bad.zip", "zip", {{"../../x.dff", OwnDff(), false}});
    Result bad = Run({"--library", kerb::PathText(lib), "install", "cop", kerb::PathText(dir_ / "dl" / "bad.zip")});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_NE(bad.err.find("names a folder above its own"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.dff"));
}

// libarchive is loaded at the first pack or set file: where it cannot be, a pack
// install, a set export and a set import each say which library and what could
// not be done, and write nothing; once it can be, the same commands work.
TEST_F(CliTest, WithoutTheArchiveLibraryPacksAndSetFilesAreRefusedAndNothingIsWritten) {
    const fs::path lib = dir_ / "lib", pack = dir_ / "dl" / "peds.zip", zip = dir_ / "one.zip";
    fs::create_directories(pack.parent_path());
    packtest::WriteArchive(pack, "zip", {{"tall.dff", OwnDff(), false}, {"tall.txd", OwnTxd(), false}});
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--library", kerb::PathText(lib)});
        return Run(args);
    };
    // These run while the library can be loaded: they make the set and the zip that the refused
    // commands need, and the restore leaves cop with its own files.
    ASSERT_EQ(run({"install", "--name", "Tall Cop", "cop", kerb::PathText(pack)}).rc, 0);
    ASSERT_EQ(run({"set", "save", "One"}).rc, 0);
    ASSERT_EQ(run({"set", "export", "One", kerb::PathText(zip)}).rc, 0);
    ASSERT_EQ(run({"restore", "cop"}).rc, 0);

    std::vector<std::string> loads;
    // The hook is called at named points in the program. It lets the others pass and throws where
    // the library is about to be loaded, after noting which file was asked for.
    const kerb::faults::ScopedHook missing([&](std::string_view point, const fs::path& file) {
        if (point != "load-library") return;
        loads.push_back(kerb::PathText(file));
        throw kerb::Error("no such file here");
    });
    // The whole of the test's folder: the game, the installation, the own library and the zip
    // files. A half-written export would be found here as an extra file.
    const auto before = Tree(dir_);
    const struct {
        std::vector<std::string> words;
        std::string says;
    } cases[] = {
        {{"install", "swat", kerb::PathText(pack)},
         "Cannot open the archive " + kerb::PathText(pack) + ": the library "},
        {{"set", "export", "One", kerb::PathText(dir_ / "two.zip")}, "The set \"One\" cannot be exported: the library "},
        {{"set", "import", kerb::PathText(zip)}, "The set file " + kerb::PathText(zip) + " cannot be imported: the library "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        loads.clear();
        const Result r = run(c.words);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" could not be loaded (no such file here). Is libarchive installed?"), std::string::npos)
            << r.err;
        // One attempt for each command, although the commands before the hook had used the library
        // with success. The file noted by the hook must also be the one named in the message.
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_NE(r.err.find("the library " + loads[0] + " "), std::string::npos) << r.err;
        EXPECT_EQ(Tree(dir_), before) << "nothing written";
    }
    EXPECT_NE(run({"install", "swat", kerb::PathText(pack)}).err.find("Or unpack it and choose its model file (.dff)"),
              std::string::npos);

    // Takes the hook away within the same process. The install that follows shows that an earlier
    // failure is not remembered.
    kerb::faults::SetHook(nullptr);
    const Result installed = run({"install", "swat", kerb::PathText(pack)});
    EXPECT_EQ(installed.rc, 0) << installed.err;
    EXPECT_EQ(GameView(game_).DffBytes("swat"), SectorPadded(OwnDff()));
}
#endif

TEST_F(CliTest, StatusTellsWhatTheGameLoadsAndRestoreAllBringsEveryOwnFileBack) {
    // On the untouched sample status prints one sentence in place of an empty list, and restore
    // --all says that it has nothing to do; both succeed.
    Result stock = Run({"status"});
    EXPECT_EQ(stock.rc, 0) << stock.err;
    EXPECT_EQ(stock.out, "The game loads the own files of every model and head.\n");
    EXPECT_EQ(stock.err, "");
    Result nothing = Run({"restore", "--all"});
    EXPECT_EQ(nothing.rc, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "Nothing to restore: the game loads the own files of every model and head.\n");

    ASSERT_EQ(Run({"switch", "cop", "army"}).rc, 0);
    ASSERT_EQ(Run({"switch", "--head", "joeyh", "tonyh"}).rc, 0);
    Result r = Run({"status"});
    EXPECT_EQ(r.rc, 0) << r.err;
    const auto state = LoadAsWindow(game_);
    // Looks up the display name by id, since the sentences status prints use the names. An id that
    // is not found gives an empty text, and the comparison below then fails.
    auto name = [&](const kerb::ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value.sName;
        return std::string();
    };
    const std::string soldier = name(state.colModels, "army"), tony = name(state.colHeads, "tonyh");
    // The columns are the catalogue, the id, the source and a sentence, with tabs between them;
    // models come before heads. Entries that load their own files are left out unless --all is
    // given.
    EXPECT_EQ(r.out, "models\tcop\t" + soldier + "\tThe game loads " + soldier + "'s model and textures for " +
                         name(state.colModels, "cop") + ".\n" + "heads\tjoeyh\t" + tony + "\tThe game loads " +
                         tony + "'s model and textures for " + name(state.colHeads, "joeyh") + ".\n");
    Result all = Run({"status", "--all"});
    EXPECT_EQ(Lines(all.out).size(), state.colModels.Count() + state.colHeads.Count());
    EXPECT_NE(all.out.find("models\tarmy\town\t"), std::string::npos);

    // The start, two pieces from the middle and the end are checked, which fixes the layout a
    // script would read without tying the test to each digest or offset.
    Result json = Run({"status", "--json"});
    EXPECT_EQ(json.rc, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with("{\"txdArchive\": true, \"entries\": [\n  {\"tab\": \"models\", \"id\": \"cop\""))
        << json.out;
    EXPECT_NE(json.out.find("\"model\": {\"origin\": \"entry\", \"entry\": \"army\""), std::string::npos);
    EXPECT_NE(json.out.find("\"own\": false, \"drift\": false"), std::string::npos);
    EXPECT_TRUE(json.out.ends_with("}\n]}\n"));

    Result restored = Run({"restore", "--all"});
    EXPECT_EQ(restored.rc, 0) << restored.err;
    EXPECT_EQ(Lines(restored.out).size(), 2u);
    EXPECT_TRUE(restored.out.starts_with("restored\tmodels\t"));
    EXPECT_EQ(Run({"status"}).out, "The game loads the own files of every model and head.\n");
    // The cache is built anew before the last look, so the restored textures have to hold beyond
    // the game's next rebuild and not just in the present txd.img.
    kerb::gameview::RebuildTxdArchive(game_);
    GameView g(game_);
    EXPECT_EQ(g.DffBytes("cop"), SectorPadded(FileBytes(CatalogueFile("models", "cop", ".dff"))));
    EXPECT_EQ(g.TxdBytes("joeyh"), SectorPadded(FileBytes(CatalogueFile("heads", "joeyh", ".txd"))));
}

TEST_F(CliTest, StatusOnACacheTheGameWroteAnewTellsEveryEntryAsItsOwnAndASwitchAfterTheNextRebuild) {
    using kerb::gameview::Rebuild;
    // In this mode the cache's textures are not the catalogue's bytes any more, so a plain
    // comparison of bytes would report each entry as changed. status has to recognise them all the
    // same.
    kerb::gameview::RebuildTxdArchive(game_, Rebuild::WrittenAnewWithoutDxt);  // the game's first start
    Result stock = Run({"status"});
    EXPECT_EQ(stock.rc, 0) << stock.err;
    EXPECT_EQ(stock.out, "The game loads the own files of every model and head.\n");
    EXPECT_EQ(stock.err, "");
    const auto state = LoadAsWindow(game_);
    const std::vector<std::string> all = Lines(Run({"status", "--all"}).out);
    EXPECT_EQ(all.size(), state.colModels.Count() + state.colHeads.Count());
    for (const std::string& line : all) EXPECT_NE(line.find("\town\t"), std::string::npos) << line;

    ASSERT_EQ(Run({"switch", "cop", "army"}).rc, 0);
    // The switch is followed by another rebuild, so the cop's textures in txd.img are again not
    // the bytes that were written. One line is expected, with model and textures both traced to
    // the replacement.
    kerb::gameview::RebuildTxdArchive(game_, Rebuild::WrittenAnewWithoutDxt);
    Result r = Run({"status"});
    EXPECT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(r.out.starts_with("models\tcop\t")) << r.out;
    EXPECT_NE(r.out.find("'s model and textures for "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rebuild"), std::string::npos) << r.out;

    // Without CAPS.DAT the next start builds txd.img anew: status says so, and
    // where txd.img holds other textures until then, what they are.
    {
        // Makes txd.img hold the medic's textures for fireman: they are appended under that name
        // and the name's entry is renamed to .old. gta3.img is left alone, so this difference
        // lasts until the cache is built again.
        kerb::modArchive txd;
        txd.ReadDirectory(kerb::GameFolder::Open(kerb::PathText(game_))->Archive(kerb::GameArchive::Textures));
        kerb::testing::AppendFile(txd, CatalogueFile("models", "medic", ".txd"), "fireman.txd");
        txd.RenameEntry("fireman.txd", "fireman.txd.old");
    }
    fs::remove(kerb::ResolveCase(game_ / "data" / "caps.dat"));
    Result pending = Run({"status"});
    EXPECT_EQ(pending.rc, 0) << pending.err;
    EXPECT_EQ(pending.err, "The game builds txd.img anew at its next start (data\\CAPS.DAT is missing): the "
                           "textures are told as it will load them then.\n");
    // The same text as before caps.dat was removed: fireman is not listed, because after the
    // rebuild it loads its own textures. The message about the coming rebuild is on the error
    // stream.
    EXPECT_EQ(pending.out, r.out);
    // What txd.img holds until the rebuild is told with --all, in the JSON as untilRebuild and in
    // the plain list as a sentence, so a reader can tell the present state from the coming one.
    Result json = Run({"status", "--json", "--all"});
    EXPECT_TRUE(json.out.starts_with(
        "{\"txdArchive\": true, \"rebuildAtNextStart\": \"data\\\\CAPS.DAT is missing\", \"entries\": ["))
        << json.out;
    EXPECT_NE(json.out.find("\"untilRebuild\": {\"origin\": \"entry\", \"entry\": \"medic\""), std::string::npos);
    EXPECT_NE(Run({"status", "--all"}).out.find("txd.img holds "), std::string::npos);
}

// The kept digests are checked before they are trusted, and a restore looks
// at the bytes before it writes: a flipped digit misleads neither status nor
// restore, and a restore of what the game already loads writes nothing.
TEST_F(CliTest, AFlippedDigitInTheKeptDigestsMisleadsNeitherStatusNorRestore) {
    // A catalogue extracted a while ago: its digests are kept.
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(install_))
        if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);
    ASSERT_EQ(Run({"status"}).rc, 0);
    const fs::path kept = kerb::Installation(install_).DataFolder() / "catalogue.digests";
    const std::string written = kerb::ReadFileBytes(kept);
    auto archives = [&] {
        std::map<std::string, std::string> m;
        for (const char* f : {"gta3.img", "gta3.dir", "txd.img", "txd.dir"})
            m[f] = kerb::ReadFileBytes(game_ / "models" / f);
        return m;
    };
    const auto stock = archives();
    const std::string ownFiles = "The game loads the own files of every model and head.\n";
    // One digit of the digest of each of a few files (its first, and one in the middle).
    for (const char* file : {"cop.dff", "cop.txd", "army.dff", "joeyh.txd"}) {
        // A digit at the start and one further in, in case a check looked at a part of the digest
        // alone.
        for (std::size_t digit : {0u, 7u}) {
            SCOPED_TRACE(std::string(file) + " digit " + std::to_string(digit));
            // The sample spells some names in capitals; a path ends with either separator.
            const std::string lower = kerb::ToLower(written);
            // The search includes the separator before the name and the line feed after it, so
            // that cop.dff is not found inside a longer name.
            std::size_t at = lower.find("/" + std::string(file) + "\n");
            if (at == std::string::npos) at = lower.find("\\" + std::string(file) + "\n");
            ASSERT_NE(at, std::string::npos);
            std::string bytes = written;
            // A line starts with the digest. From the path, rfind goes back to the line feed
            // before this line and the next character is the digest's first digit; on the first
            // line rfind gives npos, and npos + 1 is 0, the start of the file.
            char& c = bytes[bytes.rfind('\n', at) + 1 + digit];
            c = c == '0' ? '1' : '0';
            // Each round starts from the text as it was written, so exactly one digit is wrong at
            // a time.
            kerb::WriteWholeOrNothing(kept, bytes);
            Result status = Run({"status"});
            EXPECT_EQ(status.out, ownFiles);
            EXPECT_EQ(status.err, "");
            // Run twice, because the first run may put the digests in order or leave something
            // behind; the second has to give the same answer from that state.
            for (int run = 0; run < 2; ++run) {
                Result r = Run({"restore", "--all"});
                EXPECT_EQ(r.rc, 0) << r.err;
                EXPECT_EQ(r.out, "Nothing to restore: the game loads the own files of every model and head.\n") << "run " << run;
            }
            // Comparing the four files byte by byte shows that nothing was written, which the
            // message alone would not prove.
            EXPECT_TRUE(archives() == stock);
        }
    }
    // The game already loads cop's own bytes: a restore succeeds and writes nothing.
    for (const auto& args : {std::vector<std::string>{"restore", "cop"}, {"restore", "--head", "joeyh"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "Switch successfull\n");
    }
    EXPECT_TRUE(archives() == stock);
    // After a switch the restore writes once, then never again.
    ASSERT_EQ(Run({"switch", "cop", "army"}).rc, 0);
    ASSERT_EQ(Run({"restore", "cop"}).rc, 0);
    const auto restored = archives();
    // A restore makes the game load the own files again but does not bring the archives back to
    // their first bytes; that is what reset is for. The later commands are therefore compared with
    // this state and not with the stock one.
    EXPECT_FALSE(restored == stock);
    ASSERT_EQ(Run({"restore", "cop"}).rc, 0);
    ASSERT_EQ(Run({"restore", "--all"}).rc, 0);
    EXPECT_TRUE(archives() == restored);
}

TEST_F(CliTest, RestoreAllThatCannotFinishExitsWithOneAndSaysWhatWasNotRestored) {
    ASSERT_EQ(Run({"switch", "cop", "army"}).rc, 0);
    ASSERT_EQ(Run({"switch", "medic", "army"}).rc, 0);
    // One of the two switched entries can no longer be restored. The command must go on with the
    // other, medic, and still end with status 1.
    fs::remove(CatalogueFile("models", "cop", ".dff"));  // cop's own model is gone from the catalogue

    Result r = Run({"restore", "--all"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("restored\tmodels\t"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("not restored: "), std::string::npos) << r.err;
    // The failure is tied to the entry by its id in brackets, so the user knows which one is left
    // switched.
    EXPECT_NE(r.err.find("[cop]: "), std::string::npos) << r.err;
    EXPECT_EQ(GameView(game_).DffBytes("medic"), SectorPadded(FileBytes(CatalogueFile("models", "medic", ".dff"))));
}

TEST_F(CliTest, SwitchWithAMissingCatalogueFileIsIncomplete) {
    // Read before the switch, to show afterwards that the cop's textures are the very bytes they
    // were.
    const std::string copTxd = *GameView(game_).TxdBytes("cop");
    const fs::path missing = CatalogueFile("models", "fbi", ".txd");
    fs::remove(missing);

    // The two halves of a switch are independent: the textures cannot be found and are left out,
    // the model is still put in. Status 1 and the absence of the success line tell the user that
    // the result is not whole.
    Result r = Run({"switch", "cop", "fbi"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Could not find "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(".txd\nTry deleting the Kerbwright folder and reinstall it.\n"), std::string::npos) << r.err;
    GameView g(game_);
    EXPECT_EQ(g.TxdBytes("cop"), copTxd) << "the texture half is skipped";
    EXPECT_EQ(g.DffBytes("cop"), SectorPadded(FileBytes(CatalogueFile("models", "fbi", ".dff"))));
}

}  // namespace

// ---------------------------------------------------------------- the program itself

// The built program answers as cli::Run does: the same exit status and the
// same text on both streams, for a read, a change and each kind of failure.
TEST_F(CliTest, CheckPrintsTheGamesRulesBrokenAndExitsWithOneForThem) {
    // The stock-shaped sample breaks none.
    Result clean = Run({"check"});
    EXPECT_EQ(clean.rc, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.out, "No problems were found.\n");
    EXPECT_EQ(clean.err, "");

    const fs::path ide = DataFile(game_, "default.ide");
    std::string bytes = kerb::ReadFileBytes(ide);
    const std::string from = "STAT_COP,";
    ASSERT_NE(bytes.find(from), std::string::npos);
    // Changes the capitals of one reference. The tool itself finds records in any spelling, as
    // stats stat_cop shows, so this is a mistake that the check alone brings to light.
    bytes.replace(bytes.find(from), from.size(), "STAT_Cop,");
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete when the command reads it.
    std::ofstream(ide, std::ios::binary) << bytes;
    const auto before = DataBytes(game_);
    Result broken = Run({"check"});
    EXPECT_EQ(broken.rc, 1);
    EXPECT_NE(broken.out.find("default.ide, line "), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("STAT_Cop, which pedstats.dat does not hold"), std::string::npos) << broken.out;
    EXPECT_EQ(DataBytes(game_), before) << "the check writes nothing";
    EXPECT_EQ(Run({"check", "now"}).rc, 2);

    // A line the game misreads, though the tool reads it.
    const fs::path stats = DataFile(game_, "pedstats.dat");
    std::string statBytes = kerb::ReadFileBytes(stats);
    // The line feed before the name keeps the search to the start of a line; cop is the position
    // of that line feed, and the row begins one further on.
    const auto cop = statBytes.find("\nSTAT_COP");
    ASSERT_NE(cop, std::string::npos);
    const auto copEnd = statBytes.find('\r', cop + 1);
    // The row is replaced up to its carriage return, so the line end stays. The third number,
    // 10.5, stands where the game reads a whole number for fear; the reading stops at the point,
    // and .5 is taken for the next value.
    statBytes.replace(cop + 1, copEnd - cop - 1, "STAT_COP 20.0 7.5 10.5 30 100 50 1.0 1.0 2");
    std::ofstream(stats, std::ios::binary) << statBytes;
    const int line = 2 + static_cast<int>(std::count(statBytes.begin(), statBytes.begin() + static_cast<long>(cop), '\n'));
    Result misread = Run({"check"});
    EXPECT_EQ(misread.rc, 1);
    EXPECT_NE(misread.out.find("pedstats.dat, line " + std::to_string(line) +
                               ": the fear value 10.5 is not a whole number; the game reads 10 and misreads the rest "
                               "of the line"),
              std::string::npos)
        << misread.out;
}

TEST_F(CliTest, EachWarningIsPrintedOnceAndAChangeSaysWhatItBroke) {
    // A load warning, and a change that breaks a rule of the game.
    const fs::path ide = DataFile(game_, "default.ide");
    // The same bad car mask as in ACommandReadsOnlyWhatItWorksWith: the peds load with a warning,
    // and the change to another ped goes through.
    std::ofstream(ide, std::ios::binary | std::ios::app) << "88, lost, lost, CIVMALE, STAT_COP, man, zz\r\n";
    Result r = Run({"peds", "taxi_d", "sStat=STAT_COP"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string warning = "the car mask \"zz\" is not a hexadecimal number";
    ASSERT_NE(r.err.find(warning), std::string::npos) << r.err;
    // The first and the last place of the text are the same, so it appears once. A change loads
    // the data and then checks the result against the game's rules, and either step could report
    // the mask.
    EXPECT_EQ(r.err.find(warning), r.err.rfind(warning)) << r.err;

    // A model folder the game knows no ped of, put into a group.
    fs::create_directories(install_ / "data" / "models" / "ghost");
    Result g = Run({"groups", "default", "sPeds=ghost,male02,male03,female01,female02,female03,b_man1,b_wom1"});
    ASSERT_EQ(g.rc, 0) << g.err;
    EXPECT_EQ(g.err.find(warning), g.err.rfind(warning)) << g.err;
    EXPECT_NE(g.err.find("warning: the change breaks a rule of the game: "), std::string::npos) << g.err;
    EXPECT_NE(g.err.find("names ghost, which is not a ped of default.ide"), std::string::npos) << g.err;
}

#ifdef KERB_TEST_PROGRAMS
TEST_F(CliTest, TheProgramAnswersAsTheCommandsDo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool withFolders;
        int rc;
    };
    // One case for each kind of answer. Those without folders depend on the suite's config folder
    // holding no stored game path, which is why TheProgramReadsTheGameFolderTheWindowStored
    // removes its file again.
    const std::vector<Case> cases = {
        {"help", {"--help"}, false, 0},
        {"usage error", {"--game"}, false, 2},
        {"unknown command", {"bogus"}, true, 2},
        {"read", {"info"}, true, 0},
        {"no game folder", {"stats"}, false, 1},
        {"change", {"stats", "STAT_COP", "nFear=9"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<std::string> args = c.withFolders ? Words(c.args) : c.args;
        const Result exe = RunExe(args);
        const std::map<std::string, std::string> afterExe = DataBytes(game_);
        // The second run starts from the same bytes under the same paths. Running on a copy
        // elsewhere would make the texts differ by the folder names they contain.
        SetUp();
        const Result in = RunRaw(args);
        EXPECT_EQ(exe.rc, c.rc) << exe.err;
        EXPECT_EQ(in.rc, exe.rc);
        EXPECT_EQ(in.out, exe.out);
        EXPECT_EQ(in.err, exe.err);
        EXPECT_EQ(DataBytes(game_), afterExe);
    }
}
#endif

#ifdef KERB_TEST_PROGRAMS
// The built program, which loads no Qt, finds the game folder the window's
// QSettings stored, and leaves the window's file as it was.
TEST_F(CliTest, TheProgramReadsTheGameFolderTheWindowStored) {
    // Sends the window's kind of settings to the folder that RunProgram gives the executable as
    // XDG_CONFIG_HOME, so both look at the same file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(kerb::PathText(root_ / "config")));
    const fs::path file = root_ / "config" / "prjKRBG" / "prjKRBG.conf";
    {
        // The block ends the life of the QSettings object, which writes the file then; the bytes
        // read afterwards would otherwise be incomplete.
        QSettings window(QSettings::NativeFormat, QSettings::UserScope, "prjKRBG", "prjKRBG");
        window.setValue("Settings/GTA3Path", QString::fromStdString(Folder(game_)));
        // These two values are none that info needs: a path with a backslash and a binary value,
        // both stored in escaped form. They would show if the program rewrote the file in its own
        // way.
        window.setValue("Settings/SavePath", "C:\\");
        window.setValue("Window/geometry", QByteArray("\x01\x02", 2));
    }
    const std::string before = kerb::ReadFileBytes(file);
    // No --game is given, so the folder in the answer can come from the stored setting alone.
    const Result r = RunExe({"--install", kerb::PathText(install_), "info"});
    const std::string after = kerb::ReadFileBytes(file);
    // Comes before the checks so that it happens whatever their result. The config folder is
    // shared by the suite, and a path left in it would give a game to tests that expect none.
    fs::remove_all(root_ / "config" / "prjKRBG");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("game folder: " + Folder(game_) + "\n")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(after, before);
}
#endif

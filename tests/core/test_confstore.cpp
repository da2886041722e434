// The command line's settings store against Qt's own QSettings: both must find,
// read, write and lock the one file the window keeps.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "core/confformat.h"
#include "core/confstore.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/textfile.h"
#include "qtsettings/qtsettingsstore.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace kerb;
using kerb::testing::TempDir;
using kerb::testing::WriteFile;

namespace {

// The text passes as UTF-8, so non-ASCII folder names survive.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// One configuration folder that both stores use: ours through XDG_CONFIG_HOME,
// Qt's through setPath (Qt reads the variable only once per process).
struct Config {
    TempDir dir{"kerb-conf"};
    // The path is a setting of the whole process, not of this object: the Config made last decides
    // where Qt looks. A test with two of them must call setPath again before each use of Qt.
    Config() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(dir.path())); }
    fs::path File() const { return dir / "prjKRBG" / "prjKRBG.conf"; }
    ConfFileSettingsStore Ours() const { return ConfFileSettingsStore(Env({{"XDG_CONFIG_HOME", dir.path().string()}}), {}); }
    static UserEnvironment Env(std::map<std::string, std::string> vars) {
        UserEnvironment env;
        // Without this the standard default, /etc/xdg, could apply, and a settings file on the
        // machine could change what a read returns.
        if (!vars.count("XDG_CONFIG_DIRS")) vars["XDG_CONFIG_DIRS"] = "/nonexistent-kerb-xdg";
        // The map is captured by value because the function lives on in the returned environment
        // after vars is gone.
        env.variable = [vars](const std::string& name) -> std::optional<std::string> {
            const auto it = vars.find(name);
            // An unset variable gives nullopt, which stays distinct from one set to an empty text.
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        return env;
    }
    std::string Bytes() const { return ReadFileBytes(File()); }
};


struct ValueCase {
    const char* name;
    std::string value;
};
// Most of these texts hold characters that mean something in the file format: a bare comma makes a
// list, a semicolon starts a comment, a backslash starts an escape, and a leading @ marks a typed
// value. In the hex digit case the byte 01 is followed by the letter f, which must not be read
// back as the single byte 1F.
const ValueCase kValues[] = {
    {"plain path", "/home/ann/games/gta3/"},
    {"spaces", "/home/ann/My Games/GTA 3/"},
    {"leading and trailing space", "  /x/ "},
    {"comma", "/games/a,b/"},
    {"semicolon", "/games/a;b/"},
    {"equals", "/games/a=b/"},
    {"quote", "/games/\"q\"/"},
    {"backslash", "C:\\Games\\GTA3\\"},
    {"leading @", "@home/x/"},
    {"leading @@", "@@x"},
    {"@Invalid() as a text", "@Invalid()"},
    {"@ByteArray( as a text", "@ByteArray(x)"},
    {"non-ASCII UTF-8", "/home/zoë/игры/ゲーム/🎮/"},
    {"C:\\", "C:\\"},
    {"the sentinel", "[NOT FOUND]"},
    {"empty", ""},
    {"tab, newline and control", "a\tb\nc\x01" "d"},
    {"hex digit after an escape", std::string("a\x01") + "f"},
    {"percent and brackets", "/x/%41[General]/"},
    {"hash and colon", "/x/#y:z/"},
};

}  // namespace

// Each value makes the trip in both directions, with fresh folders for each, so nothing is left
// over from the case before.
TEST(ConfStore, AValueWrittenByEitherSideIsReadBackExactlyByTheOther) {
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.name);
        // Qt writes, we read.
        {
            Config cfg;
            QtSettingsStore qt;
            qt.Write("prjKRBG", kSection, "GTA3Path", c.value);
            // A second key whose value ends in a backslash: badly escaped, it would run into the
            // line end.
            qt.Write("prjKRBG", kSection, "SavePath", "C:\\");
            ConfFileSettingsStore ours = cfg.Ours();
            EXPECT_EQ(ours.Read("prjKRBG", kSection, "GTA3Path", "def"), c.value);
            EXPECT_EQ(ours.Read("prjKRBG", kSection, "SavePath", "def"), "C:\\");
            // A key that is absent gives the default, while the empty value in the table must come
            // back as empty and not as "def".
            EXPECT_EQ(ours.Read("prjKRBG", kSection, "Missing", "def"), "def");
        }
        // We write, Qt reads; and the file is the one Qt writes.
        {
            Config qtSide, ourSide;
            ConfFileSettingsStore ours = ourSide.Ours();
            ours.Write("prjKRBG", kSection, "GTA3Path", c.value);
            ours.Write("prjKRBG", kSection, "SavePath", "C:\\");
            // Copied before Qt opens the file, so the comparison below sees our bytes alone.
            const std::string written = ourSide.Bytes();
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(ourSide.dir.path()));
            QtSettingsStore qt;
            EXPECT_EQ(qt.Read("prjKRBG", kSection, "GTA3Path", "def"), c.value);
            EXPECT_EQ(qt.Read("prjKRBG", kSection, "SavePath", "def"), "C:\\");
            // Moves Qt to the other folder for its own write. The same qt object goes on being
            // used, so it has to look up its file on each call and not hold on to the first one.
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(qtSide.dir.path()));
            qt.Write("prjKRBG", kSection, "GTA3Path", c.value);
            qt.Write("prjKRBG", kSection, "SavePath", "C:\\");
            // Compares bytes, which is stricter than equal values: order, quoting, escapes and
            // line ends have to match too.
            EXPECT_EQ(written, qtSide.Bytes());
        }
    }
}

TEST(ConfStore, FilesWrittenByHandAreReadAsQtReadsThem) {
    struct FileCase {
        const char* name;
        std::string file;
        std::string expected;  // what Qt gives for Settings/GTA3Path ("def": nothing)
    };
    // Some results worth knowing: in the escapes case \x41 is A and \102 is octal for 66, B. A
    // continued line joins with nothing in between, so /long/ and /path/ give /long//path/. A list
    // or a rectangle gives an empty text because the key exists but is no text, whereas @Invalid()
    // counts as no value and gives the default. Bytes that are not UTF-8 turn into EF BF BD, the
    // replacement character.
    const FileCase cases[] = {
        {"LF", "[Settings]\nGTA3Path=/a/b/\n", "/a/b/"},
        {"CR LF", "[Settings]\r\nGTA3Path=/a/b/\r\nSavePath=C:\\\\\r\n", "/a/b/"},
        {"no line end at the end", "[Settings]\nGTA3Path=/a/b/", "/a/b/"},
        {"a byte order mark", "\xEF\xBB\xBF[Settings]\nGTA3Path=/bom/\n", "/bom/"},
        {"comments and blank lines", "; made by hand\n\n[Settings]\n; the game\nGTA3Path = /c/ \n\n", "/c/"},
        {"spaces around", "  [ Settings ]  \n   GTA3Path   =   /sp/   \n", "/sp/"},
        {"quoted with spaces", "[Settings]\nGTA3Path=\" /q/ \"\n", " /q/ "},
        {"quoted with a comma", "[Settings]\nGTA3Path=\"/a,b/\"\n", "/a,b/"},
        {"a list is no text", "[Settings]\nGTA3Path=/a/, /b/\n", ""},
        {"a list with @ items", "[Settings]\nGTA3Path=@Rect(1 2 3 4), x\n", ""},
        {"escapes", "[Settings]\nGTA3Path=\\x41\\102\\t\\\"\\\\\\?\\'\n", "AB\t\"\\?'"},
        {"a continued line", "[Settings]\nGTA3Path=/long/\\\n/path/\n", "/long//path/"},
        {"a continued line, CR LF", "[Settings]\r\nGTA3Path=/long/\\\r\n/path/\r\n", "/long//path/"},
        {"a semicolon ends the value", "[Settings]\nGTA3Path=/a/;comment\n", "/a/"},
        {"a quoted semicolon", "[Settings]\nGTA3Path=\"/a;b/\"\n", "/a;b/"},
        {"a doubled @", "[Settings]\nGTA3Path=@@home\n", "@home"},
        {"a single @", "[Settings]\nGTA3Path=@home\n", "@home"},
        {"@Invalid()", "[Settings]\nGTA3Path=@Invalid()\n", "def"},
        {"@String()", "[Settings]\nGTA3Path=@String(/s/)\n", "/s/"},
        {"@ByteArray()", "[Settings]\nGTA3Path=@ByteArray(/b/\xC3\xA9)\n", "/b/\xEF\xBF\xBD"},
        {"@Rect() is no text", "[Settings]\nGTA3Path=@Rect(1 2 3 4)\n", ""},
        {"@Rect() of too few", "[Settings]\nGTA3Path=@Rect(1 2)\n", "@Rect(1 2)"},
        {"@Size() and @Point()", "[Settings]\nGTA3Path=@Size(1 2)\nSavePath=@Point(3 4)\n", ""},
        {"an empty value", "[Settings]\nGTA3Path=\n", ""},
        {"the later of two", "[Settings]\nGTA3Path=/one/\nGTA3Path=/two/\n", "/two/"},
        {"a section twice", "[Settings]\nGTA3Path=/one/\n[Other]\nx=1\n[Settings]\nGTA3Path=/two/\n", "/two/"},
        {"names are case-sensitive", "[settings]\nGTA3Path=/lower/\n[Settings]\ngta3path=/x/\n", "def"},
        {"an escaped key", "[Settings]\nGTA%33Path=/esc/\n", "/esc/"},
        {"an escaped section", "[%53ettings]\nGTA3Path=/esc/\n", "/esc/"},
        {"a %U key", "[Settings]\n%U0047TA3Path=/u/\n", "/u/"},
        {"in another section only", "[Other]\nGTA3Path=/no/\n", "def"},
        {"in a subsection", "[Settings]\nSub\\GTA3Path=/no/\nGTA3Path=/yes/\n", "/yes/"},
        {"a line without =", "[Settings]\njunk\nGTA3Path=/j/\n", "/j/"},
        {"non-ASCII", "[Settings]\nGTA3Path=/zo\xC3\xAB/\xE3\x82\xB2/\n", "/zo\xC3\xAB/\xE3\x82\xB2/"},
        {"invalid UTF-8", "[Settings]\nGTA3Path=/a\xFF" "b/\n", "/a\xEF\xBF\xBD" "b/"},
        {"a \\x escape beyond Latin-1", "[Settings]\nGTA3Path=\\x263a\n", "\xE2\x98\xBA"},
        {"@Variant() of a text", "[Settings]\nGTA3Path=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0/\\0x)\n", "/x"},
        {"@Variant() of a number", "[Settings]\nGTA3Path=@Variant(\\0\\0\\0\\x2\\0\\0\\0*)\n", "42"},
        {"@Variant() of nothing Qt knows", "[Settings]\nGTA3Path=@Variant(junk)\n", "def"},
        {"an empty file", "", "def"},
        {"an unclosed section", "[Settings\nGTA3Path=/u/\n", "/u/"},
        {"an unclosed quote", "[Settings]\nGTA3Path=\"/a/\nSavePath=x\n", "/a/\nSavePath=x\n"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        WriteFile(cfg.File(), c.file);
        QtSettingsStore qt;
        // Qt is asked at run time as well as through the table, so a failure shows whether our
        // reader strayed from Qt or Qt strayed from the table.
        const std::string qtValue = qt.Read("prjKRBG", kSection, "GTA3Path", "def");
        ConfFileSettingsStore ours = cfg.Ours();
        EXPECT_EQ(ours.Read("prjKRBG", kSection, "GTA3Path", "def"), qtValue);
        EXPECT_EQ(qtValue, c.expected);
        // Covers the line after the one under test. With the unclosed quote, for example, the
        // SavePath line has become part of the GTA3Path value, and both readers must agree on what
        // is left.
        EXPECT_EQ(ours.Read("prjKRBG", kSection, "SavePath", "def"), qt.Read("prjKRBG", kSection, "SavePath", "def"));
    }
}

TEST(ConfStore, AWriteKeepsEveryOtherGroupKeyAndValueAsQtWouldWriteThem) {
    // A file Qt wrote with values of many kinds, and one written by hand.
    Config made;
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, "prjKRBG", "prjKRBG");
        s.setValue("Settings/GTA3Path", "/old/");
        s.setValue("Settings/SavePath", "D:\\saves\\");
        s.setValue("Settings/Sub/Deeper", "x");
        // The length is given because the bytes include a zero, at which the plain constructor
        // would stop: 01 02 FF 00 z is five bytes.
        s.setValue("Window/geometry", QByteArray("\x01\x02\xff\x00z", 5));
        s.setValue("Window/rect", QRect(1, 2, 3, 4));
        s.setValue("Window/point", QPoint(-5, 6));
        s.setValue("Window/number", 42);
        s.setValue("Window/flag", true);
        s.setValue("Window/when", QDate(2027, 1, 5));
        s.setValue("Window/map", QVariantMap{{"a", 1}, {"b", "two"}});
        s.setValue("Lists/strings", QStringList{"a", "b, c", "@d", ""});
        s.setValue("Lists/variants", QVariantList{1, QRect(0, 0, 1, 1), "x"});
        s.setValue("Lists/empty", QStringList{});
        s.setValue("TopLevel", "top");
        // Keys without a group, such as TopLevel, are kept by Qt under [General]. A real group of
        // nearly that name has to stay apart from them after a rewrite.
        s.setValue("general/x", "y");
        s.setValue(QString::fromUtf8("Ünï cödé/kéy wíth spaces"), QString::fromUtf8("välüe"));
        // The percent sign is itself the escape character in keys. Written unescaped, this one
        // would be read back as Odd/A.
        s.setValue("Odd/%41", "pct");
        // Forces the file out to disk, ready for the read below.
        s.sync();
    }
    const std::string qtMade = made.Bytes();
    // Holds what a rewrite has to deal with: CR LF ends, comments, a continued line, spaces around
    // the equals sign, and groups and keys out of order.
    const std::string byHand =
        "; a comment Qt drops\r\n[Other]\r\nb = 2\r\na=1 ; trailing\r\n\r\n[Settings]\r\nGTA3Path=/old/\r\n"
        "Continued=one\\\r\ntwo\r\n[General]\r\nz=\"quoted, text\"\r\n";
    for (const std::string& original : {qtMade, byHand}) {
        // Both sides start from the same bytes and make the same single change, so any difference
        // comes from the rewriting.
        Config qtSide, ourSide;
        WriteFile(qtSide.File(), original);
        WriteFile(ourSide.File(), original);
        ConfFileSettingsStore ours = ourSide.Ours();
        ours.Write("prjKRBG", kSection, "GTA3Path", "/new path/");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(qtSide.dir.path()));
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, "prjKRBG", "prjKRBG");
            // The surrounding block matters: QSettings saves pending changes when it is destroyed,
            // which must happen before the bytes are compared.
            s.setValue("Settings/GTA3Path", "/new path/");
        }
        EXPECT_EQ(ourSide.Bytes(), qtSide.Bytes());
        // Every key as Qt reads it from each.
        auto all = [](const fs::path& dir) {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(dir));
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, "prjKRBG", "prjKRBG");
            std::map<std::string, QVariant> values;
            // The values stay QVariants, so a rectangle that had turned into plain text would show
            // up as a difference.
            for (const QString& k : s.allKeys()) values[k.toStdString()] = s.value(k);
            return values;
        };
        const auto ourValues = all(ourSide.dir.path()), qtValues = all(qtSide.dir.path());
        EXPECT_EQ(ourValues, qtValues);
        EXPECT_EQ(ourValues.at("Settings/GTA3Path").toString().toStdString(), "/new path/");
        // Guards against an empty success: two folders in which Qt found nothing would also
        // compare equal.
        EXPECT_GT(ourValues.size(), 3u);
    }
}

// Changes the real environment and the current folder, since QStandardPaths works from those, and
// gives our store the same facts through its arguments.
TEST(ConfStore, TheFileIsWhereQtLooksForIt) {
    TempDir dir;
    fs::create_directories(dir / "cwd");
    struct LocationCase {
        const char* name;
        // nullopt leaves the variable unset, while an empty text sets it to nothing; the cases
        // cover both.
        std::optional<std::string> xdg, home;
    };
    const std::string d = dir.path().string();
    const LocationCase cases[] = {
        {"XDG_CONFIG_HOME", d + "/xdg", d + "/home"},
        {"XDG_CONFIG_HOME with a trailing slash", d + "/xdg/", d + "/home"},
        {"XDG_CONFIG_HOME relative (6.4 takes it from the current folder)", std::string("rel/conf"), d + "/home"},
        {"XDG_CONFIG_HOME empty", std::string(""), d + "/home"},
        {"no XDG_CONFIG_HOME", std::nullopt, d + "/home"},
        {"HOME with dots and doubled slashes", std::nullopt, d + "//home/./x/../"},
        {"no HOME either", std::nullopt, std::nullopt},
    };
    const std::string oldCwd = fs::current_path().string();
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointers from getenv may no longer be good after setenv or
    // unsetenv.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    // A relative XDG_CONFIG_HOME is resolved from here: rel/conf becomes cwd/rel/conf inside the
    // test's folder.
    fs::current_path(dir / "cwd");
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> vars;
        c.xdg ? (void)::setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
        c.home ? (void)::setenv("HOME", c.home->c_str(), 1) : (void)::unsetenv("HOME");
        if (c.xdg) vars["XDG_CONFIG_HOME"] = *c.xdg;
        if (c.home) vars["HOME"] = *c.home;
        // As QSettings makes its file name: the folder, the file, made whole.
        const QString qt = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     "/prjKRBG/prjKRBG.conf").absoluteFilePath();
        const ConfFileSettingsStore ours(Config::Env(vars), dir / "cwd");
        // The first entry of Files is the user's own file; any others are fallbacks.
        EXPECT_EQ(ours.Files("prjKRBG").front().string(), qt.toStdString());
    }
    // Put back before dir is destroyed, as the process would otherwise be left in a deleted
    // folder, and later tests need the old variables.
    fs::current_path(oldCwd);
    oldXdg ? (void)::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    oldHome ? (void)::setenv("HOME", savedHome.c_str(), 1) : (void)::unsetenv("HOME");
}

TEST(ConfStore, AValueMissingFromTheUserFileIsReadFromTheFallbacksAsQtDoes) {
    TempDir dir;
    // The four files overlap on purpose, from the highest rank to the lowest. A is in the second
    // and third and must come from the second, B is in the third and fourth and must come from the
    // third, C is only in the last, and D is in none.
    WriteFile(dir / "user" / "prjKRBG" / "prjKRBG.conf", "[Settings]\nSavePath=/user/\n");
    WriteFile(dir / "user" / "prjKRBG.conf", "[Settings]\nGTA3Path=/organisation/\nA=org\n");
    WriteFile(dir / "sys1" / "prjKRBG" / "prjKRBG.conf", "[Settings]\nA=sys1\nB=sys1\n");
    WriteFile(dir / "sys2" / "prjKRBG.conf", "[Settings]\nB=sys2\nC=sys2\n");
    const ConfFileSettingsStore ours(
        Config::Env({{"XDG_CONFIG_HOME", (dir / "user").string()},
                     {"XDG_CONFIG_DIRS", (dir / "sys1").string() + ":" + (dir / "sys2").string()}}),
        {});
    ConfFileSettingsStore store = ours;
    EXPECT_EQ(store.Read("prjKRBG", kSection, "SavePath", "def"), "/user/");
    EXPECT_EQ(store.Read("prjKRBG", kSection, "GTA3Path", "def"), "/organisation/");
    EXPECT_EQ(store.Read("prjKRBG", kSection, "A", "def"), "org");
    EXPECT_EQ(store.Read("prjKRBG", kSection, "B", "def"), "sys1");
    EXPECT_EQ(store.Read("prjKRBG", kSection, "C", "def"), "sys2");
    EXPECT_EQ(store.Read("prjKRBG", kSection, "D", "def"), "def");
    // Qt reads the same, and only the user's own file is written.
    ::setenv("XDG_CONFIG_DIRS", ((dir / "sys1").string() + ":" + (dir / "sys2").string()).c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(dir / "user"));
    {
        QtSettingsStore qt;
        for (const char* key : {"SavePath", "GTA3Path", "A", "B", "C", "D"})
            EXPECT_EQ(qt.Read("prjKRBG", kSection, key, "def"), store.Read("prjKRBG", kSection, key, "def")) << key;
    }
    ::unsetenv("XDG_CONFIG_DIRS");
    // Until now C came from sys2, so this write has to create the key in the user's file and not
    // change it where it was found.
    store.Write("prjKRBG", kSection, "C", "mine");
    // Only C was added: the values seen through the fallbacks, GTA3Path, A and B, are not copied
    // in. C stands before SavePath because the keys are written sorted.
    EXPECT_EQ(ReadFileBytes(dir / "user" / "prjKRBG" / "prjKRBG.conf"), "[Settings]\nC=mine\nSavePath=/user/\n");
    EXPECT_EQ(ReadFileBytes(dir / "sys2" / "prjKRBG.conf"), "[Settings]\nB=sys2\nC=sys2\n");
}

// ---------------------------------------------------------------- the lock

TEST(ConfStoreLock, AWriteWaitsForALockQtHoldsAndQtWaitsForOurs) {
    Config cfg;
    // The lock file goes next to the settings file, so the folder has to exist before Qt can take
    // the lock.
    fs::create_directories(cfg.File().parent_path());
    const QString lockName = Q(cfg.File()) + ".lock";
    QLockFile held(lockName);
    // A wait of 0 makes the attempt succeed or fail at once.
    ASSERT_TRUE(held.tryLock(0));
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Set before the unlock. The other way round, the write could finish between the two steps
        // and the check would fail although it had waited.
        released = true;
        held.unlock();
    });
    ConfFileSettingsStore ours = cfg.Ours();
    // Blocks this thread until the releaser lets go, about 300 ms later.
    ours.Write("prjKRBG", kSection, "GTA3Path", "/after/");
    EXPECT_TRUE(released) << "the write did not wait for the lock";
    releaser.join();
    EXPECT_EQ(ours.Read("prjKRBG", kSection, "GTA3Path", "def"), "/after/");
    EXPECT_FALSE(fs::exists(cfg.File().string() + ".lock"));

    // Ours is a lock Qt recognises as live, with our number, name and host.
    std::error_code ec;
    auto lock = platform::TakeLockFile(cfg.File().string() + ".lock", platform::kQtStaleLockTime, ec);
    ASSERT_TRUE(lock) << ec.message();
    QLockFile qt(lockName);
    EXPECT_FALSE(qt.tryLock(0));
    // LockFailedError means that someone else holds the lock, as opposed to a missing permission
    // or another fault.
    EXPECT_EQ(qt.error(), QLockFile::LockFailedError);
    qint64 pid = 0;
    QString host, app;
    ASSERT_TRUE(qt.getLockInfo(&pid, &host, &app));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    EXPECT_EQ(app.toStdString(), fs::read_symlink("/proc/self/exe").filename().string());
    EXPECT_EQ(host, QSysInfo::machineHostName());
    // Destroying the lock object gives the lock up, after which Qt gets it without waiting.
    lock.reset();
    EXPECT_TRUE(qt.tryLock(0));
}

TEST(ConfStoreLock, AStaleLockIsTakenOverAndALiveOneIsNot) {
    // These five texts are the lines of a lock file in their order: process number, program name,
    // host, machine id and boot id.
    const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    const std::string host = QSysInfo::machineHostName().toStdString();
    const std::string machine = QSysInfo::machineUniqueId().toStdString();
    const std::string boot = QSysInfo::bootUniqueId().toStdString();
    const std::string pid = std::to_string(::getpid());
    struct LockCase {
        const char* name;
        std::string contents;
        bool old;  // written a minute ago
        bool stale;
    };
    // The number alone does not settle it. This process is running, yet a lock with its number is
    // stale if the program name or the boot id differs. For another host the process cannot be
    // looked up, so only age decides, and age also overrules a lock of this very process. Contents
    // that cannot be read count as live while they are fresh.
    const LockCase cases[] = {
        {"of this process, fresh", pid + "\n" + self + "\n" + host + "\n" + machine + "\n" + boot + "\n", false, false},
        {"of a program that took the number since", pid + "\n" + "another-program\n" + host + "\n" + machine + "\n" + boot + "\n", false, true},
        {"of an earlier boot", pid + "\n" + self + "\n" + host + "\n" + machine + "\n" + "00000000-0000-0000-0000-000000000000\n", false, true},
        {"of another host, fresh", pid + "\n" + self + "\nelsewhere\nffffffffffffffffffffffffffffffff\n\n", false, false},
        {"of another host, old", pid + "\n" + self + "\nelsewhere\nffffffffffffffffffffffffffffffff\n\n", true, true},
        {"of this process, old", pid + "\n" + self + "\n" + host + "\n" + machine + "\n" + boot + "\n", true, true},
        {"of Qt before 5.10 (three lines), gone", "999999999\nkerbwright\n" + host + "\n", false, true},
        {"unreadable contents, fresh", "garbage", false, false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "prjKRBG.conf.lock";
        WriteFile(file, c.contents);
        if (c.old) fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        // Qt judges it the same way.
        QLockFile qt(Q(file));
        // In milliseconds, so a file dated a minute back is past the limit of 30 seconds and one
        // just written is not.
        qt.setStaleLockTime(30000);
        const bool qtTook = qt.tryLock(0);
        if (qtTook) qt.unlock();
        // Qt's attempt may have replaced and removed the file, so contents and age are both
        // restored for our turn. Writing makes the file new again, hence the second change of its
        // time.
        WriteFile(file, c.contents);
        if (c.old) fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        EXPECT_EQ(qtTook, c.stale);
        if (!c.stale) {
            // Released a moment later: the writer waits for it.
            std::atomic<bool> released{false};
            std::thread releaser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                released = true;
                // No lock object stands behind this file, so deleting it is what releases it.
                fs::remove(file);
            });
            std::error_code ec;
            auto lock = platform::TakeLockFile(file, platform::kQtStaleLockTime, ec);
            // EXPECT and not ASSERT: an early return here would destroy a thread that has not been
            // joined, which ends the program.
            EXPECT_TRUE(lock);
            EXPECT_TRUE(released) << "a live lock was taken over";
            releaser.join();
        } else {
            std::error_code ec;
            auto lock = platform::TakeLockFile(file, platform::kQtStaleLockTime, ec);
            ASSERT_TRUE(lock) << ec.message();
            // The new line is included so that a longer number starting with the same digits does
            // not match.
            EXPECT_EQ(ReadFileBytes(file).substr(0, pid.size() + 1), pid + "\n");
        }
        // The helper lock used while a stale one is removed must not stay behind in either
        // outcome.
        EXPECT_FALSE(fs::exists(dir / "prjKRBG.conf.lock.rmlock"));
    }
}

// ---------------------------------------------------------------- failures

// As another user (root ignores permissions): a settings file that user cannot
// read, and a folder that user cannot write. Both stores give the default and
// leave the file as it was; ours says so when writing.
TEST(ConfStore, AnUnreadableFileOrAnUnwritableFolderIsLeftAsItWas) {
    // Only root can switch to another user below.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    struct FailCase {
        const char* name;
        bool fileReadable;
    };
    for (const FailCase c : {FailCase{"an unreadable file", false}, FailCase{"an unwritable folder", true}}) {
        SCOPED_TRACE(c.name);
        Config cfg;
        const std::string original = "[Settings]\nGTA3Path=/kept/\n";
        WriteFile(cfg.File(), original);
        fs::permissions(cfg.File(), c.fileReadable ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                                   : fs::perms::owner_read | fs::perms::owner_write);
        // Opens the outer folder so that the other user can get to the file at all.
        fs::permissions(cfg.dir.path(), fs::perms::all);
        // The folder writable for the unreadable file, so that only the file is in the way.
        fs::permissions(cfg.File().parent_path(),
                        c.fileReadable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec
                                       : fs::perms::all);
        // Giving up root cannot be undone, so it happens in a child, which reports through its
        // exit code. It leaves by _exit, which skips destructors; otherwise cfg would delete the
        // folder the parent has yet to check.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
            ConfFileSettingsStore ours = cfg.Ours();
            // An unwritable folder does not hinder reading, so there the stored value is expected
            // and not the default.
            const std::string expect = c.fileReadable ? "/kept/" : "def";
            if (ours.Read("prjKRBG", kSection, "GTA3Path", "def") != expect) ::_exit(11);
            QtSettingsStore qt;
            if (qt.Read("prjKRBG", kSection, "GTA3Path", "def") != expect) ::_exit(12);
            // Its outcome is not looked at here; the parent's byte comparison shows that the file
            // did not change.
            qt.Write("prjKRBG", kSection, "GTA3Path", "/qt/");
            try {
                ours.Write("prjKRBG", kSection, "GTA3Path", "/new/");
                ::_exit(13);
            } catch (const Error& e) {
                // The message has to name the file, so that the user can tell which one could not
                // be written.
                if (std::string(e.what()).find("prjKRBG.conf") == std::string::npos) ::_exit(14);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False if a signal ended the child, in which case there is no exit code to read.
        ASSERT_TRUE(WIFEXITED(status));
        // The number tells the step that failed: 10 switching user, 11 our read, 12 Qt's read, 13
        // a write that did not throw, 14 a message without the file name.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(cfg.Bytes(), original);
        EXPECT_FALSE(fs::exists(cfg.File().string() + ".lock"));
    }
}

TEST(ConfStore, SomethingOtherThanAFileIsReadAsNothingAndNotReplaced) {
    Config cfg;
    // Makes a folder that bears the settings file's own name.
    fs::create_directories(cfg.File());
    ConfFileSettingsStore ours = cfg.Ours();
    EXPECT_EQ(ours.Read("prjKRBG", kSection, "GTA3Path", "def"), "def");
    EXPECT_THROW(ours.Write("prjKRBG", kSection, "GTA3Path", "/x/"), Error);
    EXPECT_TRUE(fs::is_directory(cfg.File()));
    // The failed write must not leave its lock behind, or later writers would have to wait for it.
    EXPECT_FALSE(fs::exists(cfg.File().string() + ".lock"));
}

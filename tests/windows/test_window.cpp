// The window as a Windows user meets it, run under Wine on the Windows platform
// plugin: its layout in Wine's Tahoma, a switch through its own controls and
// message boxes, and the settings it shares with the command line in the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "core/registrystore.h"
#include "core/settings.h"
#include "gameview.h"
#include "layoutcheck.h"
#include "qtsettings/qtsettingsstore.h"
#include "ui/frmmain.h"
#include "ui/qtprompter.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// The face every layout here is measured in: fonts-wine's Tahoma, which Wine
// gives its dialogs, so the result does not hang on the host's fonts.
constexpr const char* kPinnedFace = "Tahoma";

// QFontInfo reports the font Qt really matched, not the one asked for, so a substitute for a
// missing Tahoma shows up here as another family name.
TEST(WindowsWindow, RunsOnTheWindowsPlatformWithWinesTahoma) {
    App();
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "windows");
    const QFontInfo desktop(QApplication::font());
    EXPECT_EQ(desktop.family().toStdString(), kPinnedFace) << "Wine's dialog font is not Tahoma: is fonts-wine installed?";
    EXPECT_EQ(desktop.pointSize(), 8);
}

// The parameter is a point size. The font belongs to the whole application, so each case swaps it
// in SetUp and puts the previous one back in TearDown, or later tests would be measured in the
// wrong font.
struct InTahoma : ::testing::TestWithParam<int> {
    void SetUp() override {
        App();
        // Saved before the check that can fail: TearDown runs even after a fatal failure in SetUp
        // and would otherwise set an empty QFont.
        saved = QApplication::font();
        QFont f(QString::fromLatin1(kPinnedFace));
        f.setPointSize(GetParam());
        // Qt silently replaces a missing face. Failing here skips the test body, so no layout is
        // judged in a font it was not meant for.
        if (QFontInfo(f).family() != f.family())
            GTEST_FAIL() << "Tahoma is not installed (Debian package fonts-wine, which scripts/setup installs); found "
                         << QFontInfo(f).family().toStdString();
        QApplication::setFont(f);
    }
    void TearDown() override { QApplication::setFont(saved); }
    QFont saved;
};

TEST_P(InTahoma, NoCaptionIsClippedOnAnyTabOrDialog) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    auto w = s.MakeMain();
    ASSERT_TRUE(w->Load());
    w->show();
    // Lets the pending show and layout events run, so that the widgets have their real sizes
    // before they are measured.
    QApplication::processEvents();
    ExpectEveryTabAndDialogFits(s, *w);
}

// Runs the check once at 8 and once at 11 points; the generator makes the names end in "8pt" and
// "11pt".
INSTANTIATE_TEST_SUITE_P(Points, InTahoma, ::testing::Values(8, 11),
                         [](const auto& info) { return std::to_string(info.param) + "pt"; });

// Answers the next `left` message boxes with their default button, keeping each one's title and text.
void AnswerBoxes(std::vector<std::string>* seen, int left) {
    if (left == 0) return;
    WhenModal([seen, left](QWidget* box) {
        // Another kind of dialog is noted and closed without arming a further answer, so the chain
        // ends there and the caller's checks on `seen` fail.
        auto* m = qobject_cast<QMessageBox*>(box);
        if (!m) {
            seen->push_back("not a message box: " + box->objectName().toStdString());
            box->close();
            return;
        }
        seen->push_back(m->windowTitle().toStdString() + ": " + m->text().toStdString());
        // Armed before the click below closes this box, so the next answer is ready when the
        // following box opens. With `left` 2 the calls go 2, 1, 0 and the last does nothing.
        AnswerBoxes(seen, left - 1);
        m->defaultButton() ? m->defaultButton()->click() : m->accept();
    });
}

TEST(WindowsWindow, ASwitchAndItsRestoreThroughTheControlsAndMessageBoxes) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    ui::QtPrompter prompter;
    // The window takes the prompter in its constructor, so the prompter exists first and learns
    // its owner afterwards.
    ui::frmMain w(s.state, s.store, prompter, s.Chooser());
    prompter.SetOwner(&w);
    ASSERT_TRUE(w.Load());
    w.show();
    // Turns a catalogue id such as "cop" into the full name given to the combo boxes; an unknown
    // id throws and fails the test.
    const auto entry = [&](const ModelCollection& c, const std::string& id) {
        for (const auto& item : c)
            if (item.value.sId == id) return item.value.sFullName;
        throw std::runtime_error("no catalogue entry " + id);
    };
    const auto switchTo = [&](const char* with) {
        Choose(Find<QComboBox>(&w, "cmbToReplace"), entry(s.state.colModels, "cop"));
        Choose(Find<QComboBox>(&w, "cmbReplaceWith"), entry(s.state.colModels, with));
        std::vector<std::string> seen;
        // Must come before the click: click() runs the button's handler before it returns, and the
        // message boxes open inside it.
        AnswerBoxes(&seen, 2);
        Find<QPushButton>(&w, "cmdKerbmix")->click();
        return seen;
    };

    const std::vector<std::string> replaced = switchTo("army");
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0].rfind("Restore: You have chosed to replace", 0), 0u) << replaced[0];
    EXPECT_EQ(replaced[1], "Success!: Switch successfull");
    gameview::GameView game(s.game);
    // Archive entries fill whole sectors, so the catalogue file is padded the same way before the
    // bytes are compared.
    EXPECT_EQ(game.DffBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "army", ".dff"))));
    EXPECT_EQ(game.TxdBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "army", ".txd"))));
    EXPECT_TRUE(game.Crashers().empty());

    // Choosing the same model on both sides is how the window is asked for a restore.
    const std::vector<std::string> restored = switchTo("cop");
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].rfind("Restore: You have chosed to restore the original model", 0), 0u) << restored[0];
    gameview::GameView after(s.game);
    EXPECT_EQ(after.DffBytes("cop"), gameview::SectorPadded(ReadBytes(CatalogueFile(s, "models", "cop", ".dff"))));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

std::string Ansi(const std::wstring& w) {
    // The first call only measures. The length is passed explicitly, so no terminating null is
    // counted and the string gets exactly n bytes.
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The window's store is Qt's, the command line's the core's own: one key, each reads what the other wrote.
TEST(WindowsWindow, TheWindowAndTheCommandLineShareTheirSettingsInTheRegistry) {
    App();
    // Both stores write below this key; clearing it keeps values of an earlier run from satisfying
    // the reads.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\prjKRBG");
    QtSettingsStore window;
    RegistrySettingsStore commandLine;
    const std::string game = Ansi(L"D:\\Spiele\\GTA III \u00e9dition\\");
    const std::string saves = Ansi(L"C:\\Users\\Me\\Documents\\GTA3 User Files\\");

    window.Write(kAppName, kSection, kKeyGTA3Path, game);
    // With kNotFound as the default, a value the other store cannot see comes back as a mismatch.
    EXPECT_EQ(commandLine.Read(kAppName, kSection, kKeyGTA3Path, kNotFound), game);
    commandLine.Write(kAppName, kSection, kKeySavePath, saves);
    EXPECT_EQ(window.Read(kAppName, kSection, kKeySavePath, kNotFound), saves);

    // A game folder set by the command line is the one the window opens.
    GameSetup s;
    // Replaces the made-up path from above with the sample game's folder, which the window must
    // then find through its own store.
    commandLine.Write(kAppName, kSection, kKeyGTA3Path, s.GameFolder());
    RecordingPrompter prompter;
    ui::frmMain w(s.state, window, prompter, s.Chooser());
    ASSERT_TRUE(w.Load());
    ASSERT_TRUE(s.state.gameFolder);
    // Compares the folders themselves, not their spelling.
    EXPECT_TRUE(fs::equivalent(s.state.gameFolder->Root(), s.game));
    EXPECT_GT(Find<QComboBox>(&w, "cmbToReplace")->count(), 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\prjKRBG");
}

// What Explorer shows of the program: its icon and its version.
TEST(WindowsWindow, TheProgramCarriesItsIconAndVersion) {
    const fs::path exe = fs::path(KERB_BIN_DIR) / "kerbwright.exe";
    // Mapped as data only: the resources can be read without running any of the program's code.
    HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m, nullptr) << exe;
    EXPECT_NE(FindResourceW(m, L"IDI_ICON1", RT_GROUP_ICON), nullptr);
    FreeLibrary(m);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block is the fixed version record. VerQueryValueW returns pointers into `info`, so
    // that buffer has to outlive `fixed` and `product`.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The major number sits in the high 16 bits and the minor in the low: 2.5 would be 0x00020005.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), KERB_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), KERB_VERSION_MINOR);
    wchar_t* product = nullptr;
    // The string table is looked up by language and code page, here US English and Unicode; a
    // table stored under another pair would not be found.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&product), &length));
    EXPECT_EQ(std::wstring(product), L"Kerbwright");
}

}  // namespace
}  // namespace kerb::uitest

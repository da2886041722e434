// The window follows the game on disk: a change another program makes while
// it is open shows without a restart, each list keeping its choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "core/paths.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

// Every test starts with a loaded window and an empty prompt list, so any prompt found later was
// caused by the test's own change on disk. A start-up that ends early throws in the constructor,
// which fails the test before its body runs.
struct Follow : ::testing::Test {
    Follow() {
        s.StoreGamePath(s.GameFolder());
        w = s.MakeMain();
        if (!w->Load()) throw std::runtime_error("start-up ended");
        s.prompter.prompts.clear();
    }
    // Looks for the id in brackets, as that part stays the same when an arrow is added to the
    // text. Gives an empty string when no item matches.
    QString ItemOf(const char* list, const std::string& id) {
        auto* box = Find<QComboBox>(w.get(), list);
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).contains(QString::fromStdString("[" + id + "]"))) return box->itemText(i);
        return {};
    }
    // Declared before the window, so it is destroyed after it; the window works on the state and
    // prompter held here.
    GameSetup s;
    std::unique_ptr<ui::frmMain> w;
};

TEST_F(Follow, ASwitchByTheCommandLineShowsInTheListsWithinTwoSeconds) {
    auto* replace = Find<QComboBox>(w.get(), "cmbToReplace");
    const QString chosen = replace->currentText();
    // The arrow must be absent beforehand, or the wait below would succeed without any change.
    ASSERT_FALSE(ItemOf("cmbToReplace", "cop").contains(QStringLiteral("\u2192")));

    QProcess cli;
    cli.start(QStringLiteral(KERB_BIN_DIR "/kerbwright-cli"),
              QStringList{"--game", ui::PathQ(s.game.string()), "--install", ui::PathQ(s.install.string()), "switch", "cop", "army"});
    // This wait does not run the window's event loop, so the window can take up the change only in
    // the qWaitFor below.
    ASSERT_TRUE(cli.waitForFinished(20000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return ItemOf("cmbToReplace", "cop").contains(QStringLiteral("\u2192")); }, 2000))
        << ItemOf("cmbToReplace", "cop").toStdString();
    // Only the part before the arrow is compared, as the mark may change while the choice stays.
    // For a text without an arrow indexOf gives -1, and left(-1) keeps the whole string.
    EXPECT_EQ(replace->currentText().left(chosen.indexOf(QStringLiteral("   \u2192"))), chosen.left(chosen.indexOf(QStringLiteral("   \u2192"))));
    EXPECT_TRUE(s.prompter.prompts.empty());
}

TEST_F(Follow, ATextFileChangedOnDiskIsShownOnItsTabKeepingTheChosenRecord) {
    Choose(Find<QComboBox>(w.get(), "cmbPedStat"), "STAT_COP");
    const std::string before = ui::S(Find<QLineEdit>(w.get(), "txtFear")->text());
    const fs::path file = ResolveCase(s.game / "data" / "pedstats.dat");
    std::string bytes = ReadBytes(file);
    const std::size_t at = bytes.find("STAT_COP");
    ASSERT_NE(at, std::string::npos);
    // Another editor sets the cop's fear to 77 (the fifth field of its line).
    const std::size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end - at);
    std::vector<std::string> fields;
    // Splits at spaces, tabs and the carriage return. Separators in a row give q == p and add no
    // field, so "A  5" becomes "A" and "5". The last field has no separator after it, and substr
    // stops at the end of the line.
    for (std::size_t p = 0; p < line.size();) {
        const std::size_t q = line.find_first_of(" \t\r", p);
        if (q != p) fields.push_back(line.substr(p, q - p));
        if (q == std::string::npos) break;
        p = q + 1;
    }
    ASSERT_GE(fields.size(), 10u);
    // The new value must differ from the one on screen, or the wait below would end at once: 77,
    // or 78 when it is 77 already.
    fields[3] = before == "77" ? "78" : "77";
    std::string edited;
    for (const std::string& f : fields) edited += (edited.empty() ? "" : " ") + f;
    // The line was cut before its '\n' but may still end in '\r'. Leaving that one character out
    // of the replaced range keeps the file's line ending.
    bytes.replace(at, line.size() - (line.ends_with('\r') ? 1 : 0), edited);
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }

    // The field is read anew on each try, since the text arrives only after the window has noticed
    // the file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui::S(Find<QLineEdit>(w.get(), "txtFear")->text()) == fields[3]; }, 2000));
    EXPECT_EQ(ui::S(Find<QComboBox>(w.get(), "cmbPedStat")->currentText()), "STAT_COP");
}

}  // namespace
}  // namespace kerb::uitest

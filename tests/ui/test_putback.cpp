// Settings > Put the game back as it was: asked first, then every file of the
// game as the first run recorded it, said in the message.
#include <gtest/gtest.h>

#include <QAction>
#include <fstream>
#include <map>

#include "core/textfile.h"
#include "session/asinstalled.h"
#include "session/operations.h"
#include "uifixture.h"

namespace kerb::uitest {
namespace {

std::map<std::string, std::string> GameFiles(const fs::path& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.path().filename().string().ends_with(".dat.old"))
            all[e.path().lexically_relative(root).generic_string()] = ReadFileBytes(e.path());
    return all;
}

TEST(PutGameBack, TheMenuAsksThenPutsEveryFileBackAndSaysSo) {
    GameSetup s;
    s.StoreGamePath(s.GameFolder());
    auto w = s.MakeMain();
    if (!w->Load()) FAIL() << "start-up ended";
    // The installation comes extracted: its record is made as the first run makes it.
    const RecordOutcome record = RecordGameAsInstalled(s.state.install, *s.state.gameFolder);
    ASSERT_TRUE(record.recorded) << record.text;
    const auto recorded = GameFiles(s.game);
    const clsModel* cop = nullptr;
    const clsModel* army = nullptr;
    for (const auto& item : s.state.colModels) {
        if (item.value.sId == "cop") cop = &item.value;
        if (item.value.sId == "army") army = &item.value;
    }
    ASSERT_TRUE(cop && army);
    ASSERT_TRUE(SwitchEntry(s.state, *cop, *army, false, s.prompter).Complete());
    ASSERT_NE(GameFiles(s.game), recorded);

    s.prompter.prompts.clear();
    s.prompter.answers = {false};
    Find<QAction>(w.get(), "mnuPutGameBack")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 1u);  // No: nothing done
    EXPECT_NE(GameFiles(s.game), recorded);

    s.prompter.prompts.clear();
    s.prompter.answers = {true};
    Find<QAction>(w.get(), "mnuPutGameBack")->trigger();
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    EXPECT_EQ(s.prompter.prompts[1].title, "Put the game back as it was");
    EXPECT_NE(s.prompter.prompts[1].text.find("Every file of the game matches the record."), std::string::npos)
        << s.prompter.prompts[1].text;
    EXPECT_EQ(GameFiles(s.game), recorded);
}

}  // namespace
}  // namespace kerb::uitest

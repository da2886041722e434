#include "ui/checkgame.h"

#include "ui/busy.h"

namespace kerb::ui {

void ShowGameCheck(const AppState& state, IPrompter& prompter) {
    Problems problems;
    {
        BusyCursor busy;
        problems = CheckGame(state);
    }
    if (problems.empty()) {
        prompter.Message(kCheckTitle, "No problems were found: the game files keep the rules of the game.");
        return;
    }
    prompter.Message(kCheckTitle, "The game files break rules of the game (" + std::to_string(problems.size()) +
                                      (problems.size() == 1 ? " problem" : " problems") + "):\r\n\r\n" +
                                      FormatProblems(problems));
}

}  // namespace kerb::ui

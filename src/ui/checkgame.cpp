/*
 * Shows rule problems as one message through the prompter, either from a full check run here or
 * from a list the caller got from a save.
 */
#include "ui/checkgame.h"

#include "ui/busy.h"

namespace kerb::ui {

void ShowGameCheck(const AppState& state, IPrompter& prompter) {
    Problems problems;
    {
        // The inner block ends the hourglass before the message opens; otherwise it would stay
        // while the user reads.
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

void ShowBrokenRules(IPrompter& prompter, const Problems& fresh) {
    // A save that broke nothing stays silent, unlike the check asked for.
    if (fresh.empty()) return;
    prompter.Message(kCheckTitle, "The change was saved, but the game's files now break a rule of the game:\r\n\r\n" +
                                      FormatProblems(fresh));
}

}  // namespace kerb::ui

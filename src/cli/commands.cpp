// The table of commands. A new command is a file under commands/ with a
// function returning its Command, declared in command.h, listed here and in
// CMakeLists.txt.
#include "cli/command.h"

namespace kerb::cli {

const std::vector<const Command*>& Commands() {
    static const std::vector<const Command*> commands = {
        &InfoCommand(),    &DetectCommand(),  &ExtractCommand(),  &ModelsCommand(), &HeadsCommand(),
        &SwitchCommand(),  &RestoreCommand(), &PreviewCommand(), &InstallCommand(),  &ImgCommand(),
        &StatsCommand(),   &BehaviorsCommand(), &GroupsCommand(), &PedsCommand(),
        &CheckCommand(),    &StatusCommand(),  &OwnCommand(), &SetCommand(), &ResetCommand(),
    };
    return commands;
}

const Command* FindCommand(std::string_view name) {
    for (const Command* c : Commands())
        if (c->name == name) return c;
    return nullptr;
}

}  // namespace kerb::cli

#pragma once
#include <string>

#include "core/gamefolder.h"
#include "core/prompter.h"
#include "models/catalogue.h"

namespace kerb {

enum class HalfResult { Switched, SkippedMissingFile, Failed };

struct SwitchResult {
    HalfResult txd = HalfResult::Failed;
    HalfResult dff = HalfResult::Failed;
    std::string failure;  // the error text of a failed step, empty when none
    bool Complete() const { return txd == HalfResult::Switched && dff == HalfResult::Switched; }
    // A plain account of what was and was not switched, for the incomplete case.
    std::string Describe() const;
};

// Makes the game use replacement's catalogue files under target's name.
// Missing catalogue files are reported through the prompter (title "Error");
// other failures end the switch and are returned in `failure`.
SwitchResult SwitchModel(const GameFolder& game, const clsModel& target, const clsModel& replacement,
                         bool headMode, IPrompter& prompter);

}  // namespace kerb

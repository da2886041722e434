// heads: the head catalogue (its usage line is the models command's).
#include "cli/commands/catalogue.h"

namespace kerb::cli {

namespace {
int Run(Context& cx) {
    cx.NeedData(std::string(Installation::kHeadsName), cx.state.colHeads.Empty());
    ListCatalogue(cx.out, cx.state.colHeads);
    return kExitDone;
}
}  // namespace

const Command& HeadsCommand() {
    static const Command c{"heads", "", NoArguments, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli

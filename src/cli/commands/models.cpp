// models: the model catalogue.
#include "cli/commands/catalogue.h"

namespace kerb::cli {

namespace {
// An empty catalogue is reported by NeedData instead of printing an empty list.
int Run(Context& cx) {
    cx.NeedData(std::string(Installation::kModelsName), cx.state.colModels.Empty());
    ListCatalogue(cx.out, cx.state.colModels);
    return kExitDone;
}
}  // namespace

// This usage text also covers heads, whose own usage line is empty.
const Command& ModelsCommand() {
    static const Command c{"models", "  models | heads                the catalogue: id, tab, list text\n", NoArguments,
                           Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli

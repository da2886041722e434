// kerb-fault-step: one user operation on a game folder, for the fault tests to
// run as another user.
//   kerb-fault-step save <game> <install> <file>
//   kerb-fault-step switch <game> <install> <target> <replacement>
// Exit 0 when it worked, 1 with the user's message on standard error when not.
#include <cstdio>
#include <exception>
#include <string>

#include "steps.h"

int main(int argc, char** argv) {
    using namespace kerb::faulttest;
    const std::string what = argc > 1 ? argv[1] : "";
    try {
        if (what == "save" && argc == 5) {
            EditAndSave(FoldersFor(argv[2], argv[3]), argv[4], [] {});
            return 0;
        }
        if (what == "switch" && argc == 6) {
            const auto r = Switch(FoldersFor(argv[2], argv[3]), argv[4], argv[5]);
            if (r.Complete()) return 0;
            std::fprintf(stderr, "%s\n%s\n", r.Describe().c_str(), r.failure.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kerb-fault-step save <game> <install> <file> | switch <game> <install> <target> <replacement>\n");
    return 2;
}

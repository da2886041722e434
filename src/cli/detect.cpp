#include "cli/detect.h"

#include <ostream>

#include "core/paths.h"
#include "core/textfile.h"

namespace kerb::cli {

bool ListGameFolders(const UserEnvironment& env, std::ostream& out, std::ostream& err) {
    const Detection d = DetectGameFolders(env);
    for (const std::string& note : d.notes) err << "warning: " << note << "\n";
    bool usable = false;
    for (const GameCandidate& c : d.candidates) {
        const std::string folder = WithTrailingSep(PathText(c.folder));
        if (c.Usable()) {
            usable = true;
            out << "usable\t" << folder << "\t" << c.place << "\n";
        } else {
            out << "rejected\t" << folder << "\t" << c.place << "\t" << c.problem << "\n";
        }
    }
    if (!usable) err << kNoGameFound << "\n";
    return usable;
}

FoundGame FirstGameFolder(const UserEnvironment& env) {
    for (const GameCandidate& c : DetectGameFolders(env).candidates)
        if (c.Usable()) return {WithTrailingSep(PathText(c.folder)), c.place};
    return {};
}

}  // namespace kerb::cli

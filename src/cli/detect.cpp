/*
 * Runs the detection of game folders and gives its result as a listing or as one folder to use.
 * Both functions detect afresh and keep the order of the candidates, so the first usable row of
 * the listing is the folder FirstGameFolder picks, as long as nothing changed in between.
 */
#include "cli/detect.h"

#include <ostream>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"

namespace kerb::cli {

bool ListGameFolders(const UserEnvironment& env, std::ostream& out, std::ostream& err) {
    const Detection d = DetectGameFolders(env);
    for (const std::string& note : d.notes) err << "warning: " << EscapedControls(note) << "\n";
    bool usable = false;
    // A folder's name is outside text: a line break in it must not make a line of its own.
    for (const GameCandidate& c : d.candidates) {
        const std::string folder = EscapedControls(WithTrailingSep(PathText(c.folder)));
        if (c.Usable()) {
            usable = true;
            out << "usable\t" << folder << "\t" << c.place << "\n";
        } else {
            out << "rejected\t" << folder << "\t" << c.place << "\t" << EscapedControls(c.problem) << "\n";
        }
    }
    // The rejected rows stay on `out`; only this closing message goes to `err`.
    if (!usable) err << kNoGameFound << "\n";
    return usable;
}

FoundGame FirstGameFolder(const UserEnvironment& env) {
    const Detection d = DetectGameFolders(env);
    for (const GameCandidate& c : d.candidates)
        if (c.Usable()) return {WithTrailingSep(PathText(c.folder)), c.place, {}};
    // The note about the home folder is given only when nothing usable was found.
    return {{}, {}, d.homeUnusable ? kNoHomeNote : ""};
}

}  // namespace kerb::cli

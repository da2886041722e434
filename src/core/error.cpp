/*
 * Builds message text from problems; the list form calls the single form for each entry, and an
 * empty list gives an empty text.
 */
#include "error.h"

namespace kerb {

std::string FormatProblem(const Problem& p) {
    std::string s = p.file;
    if (p.line > 0) s += ", line " + std::to_string(p.line);
    s += ": " + p.what;
    return s;
}

std::string FormatProblems(const Problems& problems) {
    std::string s;
    for (const auto& p : problems) {
        if (!s.empty()) s += "\r\n";
        s += FormatProblem(p);
    }
    return s;
}

}  // namespace kerb

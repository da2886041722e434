#pragma once
// The one error type of the core: its message is meant for the user and names
// the file and what went wrong.
#include <stdexcept>
#include <string>
#include <vector>

namespace kerb {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Something a loader noticed and kept going past (a bad line, a missing list file).
struct Problem {
    std::string file;  // path as the user would recognise it
    int line = 0;      // 1-based; 0 when the problem is about the whole file
    std::string what;
};
using Problems = std::vector<Problem>;

// "file, line 3: what" / "file: what"
std::string FormatProblem(const Problem& p);
// One text listing every problem, one per line (CR LF between lines).
std::string FormatProblems(const Problems& problems);

}  // namespace kerb

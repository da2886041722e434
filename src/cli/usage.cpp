#include "cli/usage.h"

#include <algorithm>
#include <string_view>

#include "cli/command.h"

namespace kerb::cli {

namespace {

constexpr std::string_view kProgramLine =
    "kerbwright-cli [--game DIR|auto] [--install DIR] [--library DIR] ";

// The usage block that describes `c`: its own, or for a command whose lines
// another covers ("models | heads"), that one's.
std::string_view BlockOf(const Command& c) {
    if (!c.usage.empty()) return c.usage;
    for (const Command* other : Commands()) {
        const std::string_view first = other->usage.substr(0, other->usage.find('\n'));
        const std::string word = "| " + std::string(c.name);
        if (first.find(word) != std::string_view::npos) return other->usage;
    }
    return {};
}

// The forms of a command: each line of its block that starts with its name,
// without the description beside it.
std::vector<std::string> Synopses(const Command& c) {
    std::vector<std::string> forms;
    std::string_view block = BlockOf(c);
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
        if (line.size() > 2 && line[2] != ' ') {
            line.remove_prefix(2);
            const std::size_t gap = line.find("  ");
            forms.emplace_back(line.substr(0, gap));
        }
    }
    return forms;
}

}  // namespace

std::string UsageText() {
    std::string text = "usage: " + std::string(kProgramLine) + "COMMAND [ARGS...]\n"
                       "       kerbwright-cli --version | COMMAND --help\n"
                       "commands:\n";
    for (const Command* c : Commands()) text += c->usage;
    return text;
}

std::string UsageLines(const Command* c) {
    if (!c) return "usage: " + std::string(kProgramLine) + "COMMAND [ARGS...]\n" +
                   "kerbwright-cli --help lists the commands.\n";
    std::string text;
    for (const std::string& form : Synopses(*c)) text += "usage: " + std::string(kProgramLine) + form + "\n";
    return text;
}

// The description lines of a usage block: the column beside each form and the lines below it.
std::string Descriptions(std::string_view block) {
    std::string text;
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
        // A form's line: the description is what stands after the gap beside it.
        const std::size_t gap = line.size() > 2 ? line.find("  ", 2) : std::string_view::npos;
        if (gap == std::string_view::npos) continue;
        const std::size_t from = line.find_first_not_of(' ', gap);
        if (from != std::string_view::npos) text += "  " + std::string(line.substr(from)) + "\n";
    }
    return text;
}

std::string HelpText(const Command& c) {
    std::string text = UsageLines(&c);
    std::string about = Descriptions(BlockOf(c));
    // Forms listed together share the description under the last of them.
    const auto& all = Commands();
    for (auto it = std::find(all.begin(), all.end(), &c); about.empty() && it != all.end(); ++it)
        about = Descriptions((*it)->usage);
    text += about;
    if (!c.fields.empty()) {
        text += "fields:";
        for (const std::string& f : c.fields) text += " " + f;
        text += "\n";
    }
    return text;
}

}  // namespace kerb::cli

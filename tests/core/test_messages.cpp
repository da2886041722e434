// The builders of messages that quote outside text (names from files and
// archives, folder names, file names) pass it through the one escaping
// function, so no byte of it reaches a terminal or a message box raw.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Builder {
    const char* file;     // under src/
    const char* outside;  // what in it holds outside text
};

// Each file's own names for outside text; paths of every kind count in those
// that quote downloaded files or folders found on the disk.
const Builder kBuilders[] = {
    {"models/ownmodel.cpp", R"(PathText\(|\.string\(\)|missing\[|\bid\b|\.texture\b|\.name\b)"},
    {"rw/preview.cpp", R"(PathText\(|\.string\(\)|\bp\b)"},
    {"rw/texture.cpp", R"(\bt\.name\b|\.mask\b)"},
    {"core/vdf.cpp", R"(\bfile_\b|\bfileName\b|\.key\b)"},
    {"cli/detect.cpp", R"(PathText\(|\bnote\b(?!\s*:)|\.problem\b|\.folder\b)"},
    {"cli/commands/install.cpp", R"(\.sFullName\b|\.sPath\b|PathText\()"},
    {"archive/archive.cpp", R"(\bname\b\)|\bfileName\b|EntryFileName\(|\bshownName\b)"},
    {"ui/frminstall.cpp", R"(PathText\(check)"},
};

// Inside an escaping call: one opened before `at` on the line and not closed yet.
bool Escaped(const std::string& line, std::size_t at) {
    for (const char* call : {"EscapedControls(", "ShownPath("}) {
        std::size_t from = line.rfind(call, at);
        while (from != std::string::npos) {
            int depth = 0;
            for (std::size_t i = from; i < at; ++i) depth += line[i] == '(' ? 1 : line[i] == ')' ? -1 : 0;
            if (depth > 0) return true;
            if (from == 0) break;
            from = line.rfind(call, from - 1);
        }
    }
    return false;
}

}  // namespace

TEST(Messages, OutsideTextIsQuotedThroughTheEscapingFunction) {
    for (const Builder& b : kBuilders) {
        std::ifstream in(std::string(KERB_SOURCE_DIR) + "/src/" + b.file);
        ASSERT_TRUE(in) << b.file;
        const std::regex outside(b.outside);
        std::string line, statement;
        int number = 0, first = 0, messages = 0;
        while (std::getline(in, line)) {
            ++number;
            if (statement.empty()) first = number;
            statement += line.substr(0, line.find("//")) + "\n";
            const std::size_t end = line.find_last_not_of(" \t");
            if (end != std::string::npos && line[end] != ';' && line[end] != '{' && line[end] != '}') continue;
            const std::string code = std::move(statement);
            statement.clear();
            if (code.find('"') == std::string::npos) continue;
            // A statement that makes a message: an error, a refusal, a warning, a line printed.
            static const std::regex maker(R"(Error\(|Fail\(|push_back\(|Problem\{|<<|Failure\{|Warn\(|Message\(|\+=)");
            std::smatch made;
            if (!std::regex_search(code, made, maker)) continue;
            ++messages;
            // From the message on: a condition before it may name anything.
            const auto from = code.begin() + made.position();
            for (auto it = std::sregex_iterator(from, code.end(), outside); it != std::sregex_iterator(); ++it)
                EXPECT_TRUE(Escaped(code, static_cast<std::size_t>(made.position() + it->position())))
                    << b.file << ":" << first << " quotes " << it->str() << " unescaped:\n" << code;
        }
        EXPECT_GT(messages, 0) << b.file << " builds no message: the list is out of date";
    }
}

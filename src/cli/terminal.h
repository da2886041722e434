#pragma once
// What the commands print and how: text for a terminal, the lists and names
// they show, the switch's prompter and the extraction's captions.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/keyed_collection.h"
#include "core/prompter.h"
#include "session/operations.h"  // the extraction's captions, paced

namespace kerb::cli {

inline constexpr const char* kNeedGamePath =
    "No game folder: give the folder that holds gta3.exe with --game DIR, or --game auto to look in the usual places.";

// Message texts use CR LF between lines; a terminal wants LF.
std::string ForTerminal(std::string text);
// Text that came from a game file (an archive's names) as a terminal may show
// it: control characters, C1 ones included, as \xNN, so a name can neither
// forge a line of a listing nor send the terminal an escape sequence.
std::string TerminalSafe(std::string_view text);

std::string Yes(bool b);
std::string Join(const std::vector<std::string>& items, std::string_view sep);
std::vector<std::string> Texts(const TextCollection& c);

// The names of a collection, one a line.
template <class T>
void ListNames(std::ostream& out, const KeyedCollection<T>& c) {
    for (const auto& item : c) out << item.key << "\n";
}

// The switch's message boxes become lines on standard error.
class StderrPrompter : public IPrompter {
public:
    explicit StderrPrompter(std::ostream& err) : err_(err) {}
    void Message(const std::string& title, const std::string& text) override;
    bool Ask(const std::string& title, const std::string& text) override;

private:
    std::ostream& err_;
};

// The extraction's captions on standard error. A terminal shows one line that
// each caption overwrites; anything else (a log, a pipe) gets every caption on
// a line of its own.
class CaptionLine {
public:
    CaptionLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
    CaptionLine(const CaptionLine&) = delete;
    CaptionLine& operator=(const CaptionLine&) = delete;
    // The line is ended on every way out, so a message after it starts on a line of its own.
    ~CaptionLine();
    void Show(const std::string& caption);

private:
    void Overwrite(const std::string& caption);

    std::ostream& err_;
    bool terminal_;
    std::size_t shown_ = 0;
    PacedProgress paced_{[this](const std::string& caption) { Overwrite(caption); }};
    CaptionLog log_{err_};
};

}  // namespace kerb::cli

#pragma once
// What several commands do with words and lines: lists, numbers, choices,
// messages for a terminal, the switch's prompter and the extraction's captions.
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/extraction.h"
#include "cli/command.h"
#include "core/keyed_collection.h"
#include "core/prompter.h"

namespace kerb::cli {

// Message texts use CR LF between lines; a terminal wants LF.
std::string ForTerminal(std::string text);
// Text that came from a game file (an archive's names) as a terminal may show
// it: control characters, C1 ones included, as \xNN, so a name can neither
// forge a line of a listing nor send the terminal an escape sequence.
std::string TerminalSafe(std::string_view text);

std::string Yes(bool b);
std::string Join(const std::vector<std::string>& items, std::string_view sep);
std::vector<std::string> Texts(const TextCollection& c);

// A comma-separated list; an empty value is an empty list, an empty item is refused.
std::vector<std::string> SplitList(const std::string& field, const std::string& value);

// FIELD=VALUE arguments from `from` on, each field at most once, only the allowed ones.
std::map<std::string, std::string> ParseAssignments(const std::vector<std::string>& args, std::size_t from,
                                                    const std::vector<std::string>& allowed,
                                                    const std::vector<std::string>& fixed = {});

// The entry of a list of choices that `value` names, as the list spells it.
// An exact key match (case ignored) first; then an entry equal once the spaces
// at its ends are removed, as the window matches walk styles.
std::optional<std::string> Choose(const TextCollection& choices, const std::string& value);

bool HasBlankOrControl(const std::string& s);
// Strict whole decimal number (no sign) within [0, max].
std::optional<int> WholeNumber(const std::string& s, int max);
// Strict hexadecimal number within [0, max].
std::optional<int> HexNumber(const std::string& s, int max);

// The names of a collection, one a line.
template <class T>
void ListNames(std::ostream& out, const KeyedCollection<T>& c) {
    for (const auto& item : c) out << item.key << "\n";
}

// The record a command names; UsageError when there is none.
template <class T>
T& Record(KeyedCollection<T>& c, const std::string& name, const std::string& what) {
    T* r = c.Find(name);
    if (!r) throw UsageError{"No " + what + " named " + name + "."};
    return *r;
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


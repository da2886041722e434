/*
 * Turns texts into what a terminal or a log should show. ForTerminal mends line ends only and
 * leaves other control characters as they are; TerminalSafe is the one that escapes them.
 * CaptionLine sends captions to a paced line on a terminal and to a log elsewhere.
 */
#include "cli/terminal.h"

#include <algorithm>
#include <ostream>

#include "core/text.h"

namespace kerb::cli {

std::string ForTerminal(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string TerminalSafe(std::string_view text) { return EscapedControls(text); }

std::string Yes(bool b) { return b ? "yes" : "no"; }

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

std::vector<std::string> Texts(const TextCollection& c) {
    std::vector<std::string> out;
    for (const auto& item : c) out.push_back(item.value);
    return out;
}

void StderrPrompter::Message(const std::string&, const std::string& text) { err_ << ForTerminal(text) << "\n"; }

bool StderrPrompter::Ask(const std::string&, const std::string& text) {
    // The command line is the confirmation; nothing else is asked.
    err_ << ForTerminal(text) << "\n";
    // The answer is false to every question, so a caller must treat false as the way to go on
    // unattended.
    return false;
}

CaptionLine::~CaptionLine() {
    if (!terminal_) return;
    // Comes before the test of shown_, since a caption written at this point raises it and then
    // needs its line ended too.
    paced_.Finish();
    if (shown_ > 0) err_ << "\n" << std::flush;
}

void CaptionLine::Show(const std::string& caption) {
    if (terminal_)
        paced_(caption);
    else
        log_(caption);  // every caption, written in batches
}

void CaptionLine::Overwrite(const std::string& caption) {
    const std::string text = ForTerminal(caption);
    // Blanks over what a longer caption before left behind.
    err_ << '\r' << text << std::string(shown_ > text.size() ? shown_ - text.size() : 0, ' ') << std::flush;
    // Keeps the longest length so far, not the last: after 10 characters and then 4, six blanks
    // are written and the count stays 10.
    shown_ = std::max(shown_, text.size());
}

}  // namespace kerb::cli

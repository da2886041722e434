#pragma once
// Every message box goes through this seam: the window shows them, tests script them.
// Texts use CR LF between lines.
#include <cstddef>
#include <string>
#include <vector>

namespace kerb {

class IPrompter {
public:
    virtual ~IPrompter() = default;
    // A box with one OK button.
    virtual void Message(const std::string& title, const std::string& text) = 0;
    // Yes and No; true only for Yes.
    virtual bool Ask(const std::string& title, const std::string& text) = 0;
    // One of several buttons (captions given, the first the default, the last
    // what closing the box answers); the index of the one clicked.
    virtual std::size_t Choose(const std::string& title, const std::string& text,
                               const std::vector<std::string>& buttons) {
        // A prompter of two answers: Yes is the first, No the last.
        return Ask(title, text) ? 0 : buttons.size() - 1;
    }
};

// Records every prompt; answers questions from a script (default: Yes).
class RecordingPrompter : public IPrompter {
public:
    struct Prompt {
        std::string title, text;
        bool question = false;
    };
    void Message(const std::string& title, const std::string& text) override {
        prompts.push_back({title, text, false});
    }
    bool Ask(const std::string& title, const std::string& text) override {
        prompts.push_back({title, text, true});
        if (answers.empty()) return defaultAnswer;
        bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::size_t Choose(const std::string& title, const std::string& text,
                       const std::vector<std::string>& buttons) override {
        prompts.push_back({title, text, true});
        if (choices.empty()) return 0;
        const std::size_t c = choices.front() < buttons.size() ? choices.front() : buttons.size() - 1;
        choices.erase(choices.begin());
        return c;
    }
    std::vector<Prompt> prompts;
    std::vector<std::size_t> choices;  // Choose's answers in turn (default: the first button)
    std::vector<bool> answers;
    bool defaultAnswer = true;
};

}  // namespace kerb

#pragma once
// Every message box goes through this seam: the window shows them, tests script them.
// Texts use CR LF between lines.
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
    std::vector<Prompt> prompts;
    std::vector<bool> answers;
    bool defaultAnswer = true;
};

}  // namespace kerb

#pragma once
// "Install from files…" on the Models and Heads tabs: the user's own model file
// and texture dictionary, checked, drawn beside the entry they replace, and
// installed under the names of the entries chosen.
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "session/operations.h"
#include "ui/browsedir.h"

class QLineEdit;
class QListWidget;

namespace kerb::ui {

// The confirmation: both pictures, the name, the entries to replace (the
// tab's choice ticked, any others may be added), what the check warns of and
// what `aside` says the install of the ticked entries will set aside.
class frmInstall : public QDialog {
    Q_OBJECT
public:
    using AsideNote = std::function<std::string(const std::vector<clsModel>& targets)>;
    // The own model as drawn, or why it could not be; made on any thread.
    struct OwnPicture {
        QImage picture;  // null when it could not be drawn
        std::string why;
    };
    static OwnPicture DrawOwn(const OwnFileCheck& check);

    frmInstall(const OwnFileCheck& check, const ModelCollection& catalogue, const std::string& targetKey,
               const QPixmap& targetPicture, bool headMode, QWidget* parent = nullptr, AsideNote aside = {});
    frmInstall(const OwnFileCheck& check, const OwnPicture& own, const ModelCollection& catalogue,
               const std::string& targetKey, const QPixmap& targetPicture, bool headMode, QWidget* parent = nullptr,
               AsideNote aside = {});

    std::string Name() const;
    // The ticked entries, in list order.
    std::vector<clsModel> Targets() const;

private:
    const ModelCollection& catalogue_;
    QLineEdit* name_;
    QListWidget* targets_;
};

struct InstallTabKind {
    const char* kind;         // "model" or "head"
    const char* button;       // the button's name
    const char* targetList;   // the tab's list of entries to replace
    const char* targetPicture;
    bool headMode;
};

// Puts the button on the tab and runs the install when it is clicked.
void AddInstallButton(QWidget* tab, AppState& state, IPrompter& prompter, FileChooser chooser,
                      const InstallTabKind& kind);

// The click: choose the two files, check them, confirm, install. Every failure
// ends in a message.
void RunInstallClick(QWidget* tab, AppState& state, IPrompter& prompter, const FileChooser& chooser,
                     const InstallTabKind& kind);

}  // namespace kerb::ui

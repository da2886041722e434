#pragma once
// "Install from files…" on the Models and Heads tabs: the user's own model file
// and texture dictionary, checked, drawn beside the entry they replace, and
// installed under the names of the entries chosen.
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "session/operations.h"
#include "ui/browsedir.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kerb::ui {

struct InstallOffer;

// The confirmation: both pictures, the name, the entries to replace (the
// tab's choice ticked, any others may be added), what the check warns of and
// what `aside` says the install of the ticked entries will set aside. A pack
// with several models lists them, each drawn when chosen; its read-mes are
// shown below.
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
    frmInstall(std::vector<InstallOffer> offers, const std::vector<PackFile>& readmes,
               const ModelCollection& catalogue, const std::string& targetKey, const QPixmap& targetPicture,
               bool headMode, QWidget* parent = nullptr, AsideNote aside = {});

    std::string Name() const;
    // The ticked entries, in list order.
    std::vector<clsModel> Targets() const;
    // The chosen model's check.
    const OwnFileCheck& Check() const;

private:
    void Show(int offer);
    void ShowNotes();
    void UpdateOk();

    const ModelCollection& catalogue_;
    std::vector<InstallOffer> offers_;
    std::size_t chosen_ = 0;
    bool nameEdited_ = false;
    std::string notes_;
    AsideNote aside_;
    QLabel *files_ = nullptr, *own_ = nullptr, *warnings_ = nullptr;
    QLineEdit* name_;
    QListWidget* targets_;
    QPushButton* ok_ = nullptr;
};

// One model a pack offers: how the list names it, its check and its picture.
struct InstallOffer {
    std::string label;
    OwnFileCheck check;
    frmInstall::OwnPicture own;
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

// Files or packs (dropped on the window, or a pack chosen): read, every model
// checked, the dialog, the install. Every failure ends in a message.
void RunInstallFiles(QWidget* tab, AppState& state, IPrompter& prompter,
                     const std::vector<std::filesystem::path>& files, const InstallTabKind& kind);

// The click: choose the two files (or a pack), check them, confirm, install.
// Every failure ends in a message.
void RunInstallClick(QWidget* tab, AppState& state, IPrompter& prompter, const FileChooser& chooser,
                     const InstallTabKind& kind);

}  // namespace kerb::ui

#pragma once
// The options dialog: where the user tells the tool where GTA3 is installed.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "core/settings.h"
#include "ui/browsedir.h"

class QLabel;
class QPushButton;

namespace kerb::ui {

// The folder of a path with its trailing separator; empty when it has none.
std::string FolderPart(const std::string& path);

class frmOption : public QDialog {
    Q_OBJECT
public:
    // Changes `game` (and saves it) only when OK accepts a different folder.
    frmOption(std::optional<GameFolder>& game, ISettingsStore& store, IPrompter& prompter, FileChooser chooser,
              QWidget* parent = nullptr);

    // Copies of the game found at start-up: `showFirst` shows the first as the
    // folder OK would accept; Browse opens in the first and lists the ones not
    // shown in its sidebar.
    void SetFound(const std::vector<std::string>& found, bool showFirst);
    // A line under the buttons saying why the dialog opened.
    void SetNote(const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Browse();
    void Done();

    std::optional<GameFolder>& game_;
    ISettingsStore& store_;
    IPrompter& prompter_;
    FileChooser chooser_;
    QLabel* lblGTA3Path_;
    BrowsePlaces places_;
};

}  // namespace kerb::ui

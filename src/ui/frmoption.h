#pragma once
// The options dialog: where the user tells the tool where GTA3 is installed.
#include <QDialog>
#include <optional>
#include <string>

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
};

}  // namespace kerb::ui

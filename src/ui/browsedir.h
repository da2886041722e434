#pragma once
// The file chooser of the options dialog. A seam: the window gets a function,
// tests hand in one that returns a scripted path.
#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace kerb::ui {

// Where the file dialog opens and what its sidebar offers besides the usual places.
struct BrowsePlaces {
    std::string startFolder;           // empty: the tool's installation folder
    std::vector<std::string> sidebar;  // folders, in this order
};

// (title, fileName, owner, places) -> full path of the chosen file, or empty text.
using FileChooser = std::function<std::string(const std::string& title, const std::string& fileName, QWidget* owner,
                                              const BrowsePlaces& places)>;

// A name filter matching `fileName` in any letter case, also on a case-sensitive
// file system: "Gta3.exe" -> "[Gg][Tt][Aa]3.[Ee][Xx][Ee]".
std::string AnyCasePattern(const std::string& fileName);

// The dialog BrowseForFile shows, built apart so its settings can be checked:
// Qt's own (non-native) dialog, one filter "(fileName)", opening in `initialFolder`,
// with `sidebar` added to the usual places of its sidebar.
QFileDialog* MakeBrowseDialog(const std::string& title, const std::string& fileName, QWidget* owner,
                              const std::string& initialFolder, const std::vector<std::string>& sidebar = {});

// Modal to `owner`. The result is trimmed of spaces and stripped of NUL and
// code-16 characters; empty when the user cancels.
std::string BrowseForFile(const std::string& title, const std::string& fileName, QWidget* owner,
                          const std::string& initialFolder, const std::vector<std::string>& sidebar = {});

// The real chooser, opening in the places' start folder or else in the tool's
// installation folder.
FileChooser QtFileChooser(const std::string& installFolder);

}  // namespace kerb::ui

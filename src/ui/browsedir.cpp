/*
 * Lets the user pick one named file in Qt's file dialog and hands back its path as text.
 * QtFileChooser wraps BrowseForFile in a function for the window to hold; each call has
 * MakeBrowseDialog build a new dialog, runs it and returns empty text when nothing was chosen.
 * Only the installation folder is kept between calls.
 */
#include "ui/browsedir.h"

#include <QFileDialog>
#include <QUrl>
#include <memory>

#include "core/text.h"
#include "ui/qtext.h"

namespace kerb::ui {

std::string AnyCasePattern(const std::string& fileName) {
    std::string out;
    for (char c : fileName) {
        char lo = AsciiLower(c), up = AsciiUpper(c);
        // A digit or dot has no second case and goes in bare: "a3." becomes "[Aa]3.".
        if (lo != up) {
            out += '[';
            out += up;
            out += lo;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

QFileDialog* MakeBrowseDialog(const std::string& title, const std::string& fileName, QWidget* owner,
                              const std::string& initialFolder, const std::vector<std::string>& sidebar) {
    auto* dlg = new QFileDialog(owner, Q(title), PathQ(initialFolder));
    dlg->setObjectName(QStringLiteral("browseDialog"));
    // Qt's own dialog: the same on every desktop, and it works without one.
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    // The user sees "(Gta3.exe)"; the pattern behind it ignores case.
    dlg->setOption(QFileDialog::HideNameFilterDetails, true);
    // Qt takes the patterns from the last parentheses; the first pair is only the caption, which
    // stays visible with the details hidden.
    dlg->setNameFilter(Q("(" + fileName + ") (" + AnyCasePattern(fileName) + ")"));
    // AnyFile also accepts a typed name that does not exist, so a returned path is no proof of a
    // file.
    dlg->setFileMode(QFileDialog::AnyFile);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setWindowModality(Qt::WindowModal);
    if (!sidebar.empty()) {
        QList<QUrl> urls = dlg->sidebarUrls();
        for (const std::string& folder : sidebar) {
            QUrl url = QUrl::fromLocalFile(PathQ(folder));
            if (!urls.contains(url)) urls.append(url);
        }
        dlg->setSidebarUrls(urls);
    }
    return dlg;
}

std::string BrowseForFile(const std::string& title, const std::string& fileName, QWidget* owner,
                          const std::string& initialFolder, const std::vector<std::string>& sidebar) {
    // The owner is the dialog's parent, but without this pointer every browse would leave a dialog
    // behind until the owner dies.
    std::unique_ptr<QFileDialog> dlg(MakeBrowseDialog(title, fileName, owner, initialFolder, sidebar));
    if (dlg->exec() != QDialog::Accepted) return {};
    const QStringList files = dlg->selectedFiles();
    if (files.isEmpty()) return {};
    return StripNulls(TrimSpaces(PathS(QDir::toNativeSeparators(files.first()))));
}

FileChooser QtFileChooser(const std::string& installFolder) {
    // The folder is captured by copy, so the chooser may outlive the argument.
    return [installFolder](const std::string& title, const std::string& fileName, QWidget* owner,
                           const BrowsePlaces& places) {
        return BrowseForFile(title, fileName, owner, places.startFolder.empty() ? installFolder : places.startFolder,
                             places.sidebar);
    };
}

}  // namespace kerb::ui

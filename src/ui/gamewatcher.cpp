#include "ui/gamewatcher.h"

#include <QApplication>
#include <system_error>

#include "core/textfile.h"
#include "ui/qtext.h"

namespace kerb::ui {

namespace {
constexpr GameFile kArchiveFiles[] = {GameFile::ModelsDir, GameFile::ModelsImg, GameFile::TexturesDir,
                                      GameFile::TexturesImg};
constexpr GameFile kDataFiles[] = {GameFile::PedStats, GameFile::PedBehaviors, GameFile::PedGroups,
                                   GameFile::PedDefaults};
// Writers replace files by renaming a new one over them, which ends a file's
// watch; changes come in bursts (a switch writes four files). Gathered this long.
constexpr int kSettleMs = 300;
}  // namespace

GameWatcher::GameWatcher(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    connect(&settle_, &QTimer::timeout, this, [this] { Compare(); });
}

GameWatcher::Stamp GameWatcher::StampOf(const std::filesystem::path& p) {
    std::error_code ec;
    Stamp s;
    if (!std::filesystem::is_regular_file(p, ec)) return s;
    s.exists = true;
    s.size = std::filesystem::file_size(p, ec);
    s.time = std::filesystem::last_write_time(p, ec);
    return s;
}

void GameWatcher::Watch(const std::optional<GameFolder>& game) {
    game_ = game;
    seen_.clear();
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    settle_.stop();
    Arm();
}

void GameWatcher::Settle() {
    if (!game_) return;
    game_->Refresh();
    for (auto& [file, stamp] : seen_) stamp = StampOf(game_->Path(file));
}

// Watches the files and the folders holding them (a file made anew is seen
// through its folder), and takes their stamps.
void GameWatcher::Arm() {
    if (!game_) return;
    game_->Refresh();
    QStringList paths;
    for (const auto* list : {&kArchiveFiles, &kDataFiles}) {
        for (GameFile f : *list) {
            const std::filesystem::path p = game_->Path(f);
            if (!seen_.count(f)) seen_[f] = StampOf(p);
            if (seen_[f].exists) paths << PathQ(PathText(p));
            const QString folder = PathQ(PathText(p.parent_path()));
            if (!paths.contains(folder)) paths << folder;
        }
    }
    QStringList missing;
    for (const QString& p : paths)
        if (!watcher_.files().contains(p) && !watcher_.directories().contains(p)) missing << p;
    if (!missing.isEmpty()) watcher_.addPaths(missing);
}

void GameWatcher::Compare() {
    if (!game_) return;
    // Not under a box the user answers: what it asks about must not change beneath it.
    if (QApplication::activeModalWidget()) {
        settle_.start();
        return;
    }
    game_->Refresh();
    bool archives = false, data = false;
    for (const auto* list : {&kArchiveFiles, &kDataFiles}) {
        for (GameFile f : *list) {
            const Stamp now = StampOf(game_->Path(f));
            if (now == seen_[f]) continue;
            seen_[f] = now;
            (list == &kArchiveFiles ? archives : data) = true;
        }
    }
    // A file replaced by a rename is a new file: watched again.
    Arm();
    if (archives) emit archivesChanged();
    if (data) emit dataFilesChanged();
}

}  // namespace kerb::ui

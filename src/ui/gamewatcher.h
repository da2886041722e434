#pragma once
// Watches the game's archives and text files on disk, so the window follows
// changes made by another program (the command line, a modding tool, the game).
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <map>
#include <optional>

#include "core/gamefolder.h"

namespace kerb::ui {

class GameWatcher : public QObject {
    Q_OBJECT
public:
    explicit GameWatcher(QObject* parent = nullptr);

    // Watches `game`'s files from now on (none: stops watching).
    void Watch(const std::optional<GameFolder>& game);
    // Takes what is on disk now as seen: the window's own writes need no news.
    void Settle();
    // How long changes are gathered before they are told, in milliseconds.
    void SetSettleDelay(int ms) { settle_.setInterval(ms); }

signals:
    // One of the four archive files changed since it was last seen.
    void archivesChanged();
    // One of the game's text files changed.
    void dataFilesChanged();

private:
    struct Stamp {
        bool exists = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::filesystem::path& p);
    void Arm();
    void Compare();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::optional<GameFolder> game_;
    std::map<GameFile, Stamp> seen_;
};

}  // namespace kerb::ui

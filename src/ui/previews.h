#pragma once
// Previews drawn from the catalogue entries' own model and texture files, on a
// worker thread so the window never waits: the entry asked for last goes
// first, then the rest in the background; every picture is kept while the
// program runs (never written into the catalogue).
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/workers.h"
#include "session/operations.h"

class QComboBox;
class QLabel;
class QWidget;

namespace kerb::ui {

// The painter's picture as a Qt image (24-bit).
QImage ToQImage(const rw::RgbImage& picture);

class PreviewCache : public QObject {
    Q_OBJECT
public:
    explicit PreviewCache(QObject* parent = nullptr);
    ~PreviewCache() override;

    struct Drawn {
        bool done = false;    // false: still to be drawn
        QImage picture;       // null when the files could not be read
        std::string reason;   // why not
    };
    // The entry's picture as far as it is drawn; when it is not, it is drawn next.
    Drawn Get(const clsModel& entry);
    // Draws every entry not drawn yet, after those asked for.
    void DrawAll(const std::vector<clsModel>& entries);
    // Forgets every picture, as after the files changed; work under way is dropped.
    void Clear();
    // The data folder's picture (`file`, as the installation resolves it), null
    // when there is none; decoded once and kept while the file keeps its size
    // and time. Window thread only.
    QPixmap Fallback(const std::filesystem::path& file);

signals:
    // A picture of the entry of this catalogue folder (sPath) is ready.
    void EntryDrawn(const QString& folder);
    void Cleared();

private:
    struct Job {
        std::string folder;
        clsModel entry;
    };
    // Under the lock.
    void Enqueue(const clsModel& entry, bool first);
    // One task of the worker: draws the first entry waiting (the asked for
    // first), if any is left.
    void DrawNext();

    std::mutex mutex_;
    std::deque<Job> asked_, rest_;        // under mutex_
    std::map<std::string, Drawn> drawn_;  // under mutex_; by folder
    unsigned generation_ = 0;             // under mutex_
    // The last member: stopped and joined before the queues go. One task per
    // job queued, so every job meets a task.
    workers::Worker worker_;

    struct KeptPicture {
        bool kept = false;
        std::filesystem::path file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        QPixmap picture;
    };
    KeptPicture fallback_;  // window thread only
};

// The Heads tab's pictures sit below its note (which ends at 3075 twips), placed
// across as on the Models tab; the tab pages grow by what that takes.
constexpr int kHeadPicturesTop = 3120;
constexpr int kPageGrowth = kHeadPicturesTop + 2310 + 60 - 5235;

// A picture box of the Models and Heads tabs: white, sunken, sized to its
// picture, the built-in one at first. `pictureLater`: sized for it, empty
// until a picture is set (a list's box, shown once the list is filled).
QLabel* PreviewBox(QWidget* parent, const char* name, int left, int top, bool pictureLater = false);
// Loads a picture into a self-sizing picture box (its 2-pixel border included).
void SetPicture(QLabel* box, const QPixmap& picture);
// The preview of the list's entry: its own preview.bmp, else its drawn picture,
// else the data folder's preview.bmp, else the built-in one.
// `own`: the library of own models, for a list that holds them too.
void ShowEntryPreview(const Installation& install, const ModelCollection& col, PreviewCache& previews, QComboBox* list,
                      QLabel* picture, const ModelCollection* own = nullptr);

}  // namespace kerb::ui

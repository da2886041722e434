/*
 * Draws previews of entries on a worker thread, keeps them by folder, and picks the picture a
 * preview box shows. Get and DrawAll queue jobs and post one task for each; DrawNext takes a job,
 * draws it without the lock, stores the result and announces it on the cache's own thread. The
 * queues, the results and the generation number are shared under mutex_. ShowEntryPreview asks the
 * cache only when the entry has no readable picture file.
 */
#include "ui/previews.h"

#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>

#include "core/paths.h"
#include "core/platform.h"
#include "core/textfile.h"
#include "ui/gamestateview.h"
#include "ui/ownentries.h"
#include "session/operations.h"
#include "ui/controls.h"
#include "ui/qtext.h"

namespace kerb::ui {

QImage ToQImage(const rw::RgbImage& picture) {
    QImage img(picture.width, picture.height, QImage::Format_RGB888);
    // Row by row, as QImage pads its rows to 4 bytes: 75 pixels are 225 bytes of colour in a row
    // of 228.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.At(0, y), static_cast<std::size_t>(picture.width) * 3, img.scanLine(y));
    return img;
}

PreviewCache::PreviewCache(QObject* parent) : QObject(parent) {}

PreviewCache::~PreviewCache() { worker_.Stop(); }

void PreviewCache::Enqueue(const clsModel& entry, bool first) {
    Job job{PathText(entry.sPath), entry};
    if (first) asked_.push_front(std::move(job));
    else rest_.push_back(std::move(job));
}

// The lock is released before Post, which may run DrawNext on this very thread, and that takes the
// same mutex.
PreviewCache::Drawn PreviewCache::Get(const clsModel& entry) {
    {
        std::lock_guard lock(mutex_);
        auto it = drawn_.find(PathText(entry.sPath));
        // A failed drawing is kept too, with its reason and a null picture, so it is not tried
        // again until Clear.
        if (it != drawn_.end()) return it->second;
        // An entry asked for twice is queued twice; the later task finds it drawn and stops.
        Enqueue(entry, true);
    }
    // Where no thread can be had, drawn here and now (and told as ever).
    worker_.Post([this] { DrawNext(); });
    return {};
}

void PreviewCache::DrawAll(const std::vector<clsModel>& entries) {
    std::size_t queued = 0;
    {
        std::lock_guard lock(mutex_);
        for (const clsModel& e : entries)
            if (!drawn_.count(PathText(e.sPath))) Enqueue(e, false), ++queued;
    }
    for (std::size_t i = 0; i < queued; ++i) worker_.Post([this] { DrawNext(); });
}

void PreviewCache::Clear() {
    {
        std::lock_guard lock(mutex_);
        drawn_.clear();
        asked_.clear();
        rest_.clear();
        // A drawing under way began with the old number, so DrawNext sees the difference and drops
        // its result.
        ++generation_;
    }
    fallback_ = {};
    emit Cleared();
}

void PreviewCache::DrawNext() {
    std::unique_lock lock(mutex_);
    // The queue is chosen when the task runs, not when it was posted: with three background tasks
    // waiting, a new Get is served by the next of them.
    std::deque<Job>& queue = asked_.empty() ? rest_ : asked_;
    if (queue.empty()) return;  // cleared meanwhile
    const Job job = queue.front();
    queue.pop_front();
    if (drawn_.count(job.folder)) return;
    const unsigned generation = generation_;
    // Reading and drawing may take long; Get must not wait for the lock meanwhile.
    lock.unlock();
    Drawn d;
    d.done = true;
    try {
        d.picture = ToQImage(DrawEntry(job.entry));
    } catch (const std::exception& e) {
        d.reason = e.what();
    }
    lock.lock();
    // Files that changed meanwhile are drawn again when asked.
    if (generation != generation_) return;
    drawn_[job.folder] = std::move(d);
    const QString folder = Q(job.folder);
    // Queued even on the same thread, so listeners run after the lock is gone and after a Get that
    // drew in place has returned.
    QMetaObject::invokeMethod(this, [this, folder] { emit EntryDrawn(folder); }, Qt::QueuedConnection);
}

QLabel* PreviewBox(QWidget* parent, const char* name, int left, int top, bool pictureLater) {
    auto* box = MakePictureBox(parent, QString::fromLatin1(name), left, top, 1185, 2310);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(2);
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, Qt::white);
    box->setPalette(pal);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (pictureLater) {
        // The frame takes 2 pixels on each side, so the empty box is 79 by 154 for a picture of 75
        // by 150.
        const int border = 2 * box->frameWidth();
        box->resize(75 + border, 150 + border);
    } else {
        SetPicture(box, NoPreviewPicture());
    }
    box->setAccessibleName(QStringLiteral("Preview"));
    return box;
}

void SetPicture(QLabel* box, const QPixmap& picture) {
    box->setPixmap(picture);
    const int border = 2 * box->frameWidth();
    box->resize(picture.width() + border, picture.height() + border);
}

namespace {
// The file found, or empty when there is none or it is no picture.
QPixmap LoadPicture(const FolderListings::File& found) {
    if (!found.ordinary) return {};
    const QString name = QString::fromStdString(found.path.string());
    // Read as BMP first, whatever the file's name says; only when that fails does QPixmap work out
    // the format.
    QImageReader bmp(name, "bmp");
    bmp.setAutoDetectImageFormat(false);
    QImage image = bmp.read();
    if (!image.isNull()) return QPixmap::fromImage(std::move(image));
    QPixmap pm;
    pm.load(name);
    return pm;
}
}  // namespace

QPixmap PreviewCache::Fallback(const std::filesystem::path& file) {
    if (!IsOrdinaryFile(file)) return {};
    const platform::FileStamp st = platform::StampOf(file);
    // Without its size and time the file cannot be told from the kept one.
    if (st.status != platform::FileStamp::Ok) return LoadPicture({file, true});
    // A file that cannot be decoded is kept as a null picture, so it is not read again until its
    // size or time changes.
    if (!fallback_.kept || fallback_.file != file || fallback_.size != st.size || fallback_.time != st.time)
        fallback_ = {true, file, st.size, st.time, LoadPicture({file, true})};
    return fallback_.picture;
}

void ShowEntryPreview(const Installation& install, const ModelCollection& col, PreviewCache& previews, QComboBox* list,
                      QLabel* picture, const ModelCollection* own) {
    QPixmap pm;
    const ModelCollection none;
    const clsModel* m = ChosenEntry(col, own ? *own : none, list);
    if (m) {
        pm = LoadPicture(install.EntryFile(m->sPath, Installation::FileName(ToolFile::FallbackPicture)));
        if (pm.isNull()) {
            // Not drawn yet means a null picture here: the fallback shows for now, and the call
            // has put the entry first in line.
            const PreviewCache::Drawn d = previews.Get(*m);
            if (!d.picture.isNull()) pm = QPixmap::fromImage(d.picture);
        }
    }
    picture->setAccessibleName(m ? QStringLiteral("Preview of ") + Q(m->sName) : QStringLiteral("Preview"));
    // With nothing chosen the data folder's picture is passed over and the built-in one shows.
    if (pm.isNull() && list->currentIndex() >= 0) pm = previews.Fallback(install.Path(ToolFile::FallbackPicture));
    // Without the data folder's picture the built-in one stands in.
    if (pm.isNull()) pm = NoPreviewPicture();
    SetPicture(picture, pm);
}

}  // namespace kerb::ui

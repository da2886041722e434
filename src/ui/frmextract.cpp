#include "ui/frmextract.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>

#include "ui/busy.h"
#include "ui/controls.h"
#include "ui/qtext.h"

namespace kerb::ui {

namespace {
// The client area in twips: the form's, with a row below its labels for the progress bar.
constexpr int kWidth = 4680, kHeight = 915;
}  // namespace

std::optional<int> CaptionPercent(const QString& caption) {
    static const QLatin1String kStart("Extracting : (");
    if (!caption.startsWith(kStart)) return std::nullopt;
    const qsizetype end = caption.indexOf(QLatin1String("%) "), kStart.size());
    if (end < 0) return std::nullopt;
    bool ok = false;
    const int percent = caption.mid(kStart.size(), end - kStart.size()).toInt(&ok);
    if (!ok || percent < 0 || percent > 100) return std::nullopt;
    return percent;
}

frmExtract::frmExtract(const Installation& install, const GameFolder& game, IPrompter& prompter, QWidget* parent)
    : QDialog(parent), install_(install), game_(game), prompter_(prompter) {
    setObjectName(QStringLiteral("frmExtract"));
    setWindowTitle(QStringLiteral("Extracting :"));
    // A title bar without close, minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(AppIcon());
    setModal(true);

    MakeLabel(this, "Label1", QStringLiteral("Extracting model files."), 60, 60, 4575, 255);
    MakeLabel(this, "Label2", QStringLiteral("This is only done once."), 60, 300, 4575, 255);
    // The caption's percentage, drawn: the title bar alone is easy to miss.
    prgExtract_ = Place(new QProgressBar(this), "prgExtract", 60, 600, 4575, 255);
    prgExtract_->setRange(0, 100);
    prgExtract_->setValue(0);
    SetTwipsArea(this, kWidth, kHeight);
    const Scale scale = FitLayout(this);
    setFixedSize(scale.X(kWidth), scale.Y(kHeight));

    // The first lets the window be painted before the long work starts, the
    // second closes it once the last caption has been seen.
    timStart_ = new QTimer(this);
    timStart_->setObjectName(QStringLiteral("timStart"));
    timStart_->setInterval(50);
    timStart_->setSingleShot(true);
    connect(timStart_, &QTimer::timeout, this, [this] { StartTick(); });
    timTimer_ = new QTimer(this);
    timTimer_->setObjectName(QStringLiteral("timTimer"));
    timTimer_->setInterval(50);
    timTimer_->setSingleShot(true);
    connect(timTimer_, &QTimer::timeout, this, [this] { TimerTick(); });
}

void frmExtract::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!started_) {
        started_ = true;
        timStart_->start();
    }
}

void frmExtract::reject() {
    if (done_) QDialog::reject();
}

void frmExtract::closeEvent(QCloseEvent* e) {
    if (done_) {
        QDialog::closeEvent(e);
    } else {
        e->ignore();
    }
}

void frmExtract::ShowCaption(const QString& caption) {
    setWindowTitle(caption);
    if (const std::optional<int> percent = CaptionPercent(caption)) prgExtract_->setValue(*percent);
    ++captionsShown_;
    repaint();
    // Paint and let the window system see the title; the main window is blocked anyway.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.restart();
}

void frmExtract::StartTick() {
    timStart_->stop();
    QString pending;
    bool havePending = false;
    try {
        BusyCursor busy;
        sinceRepaint_.start();
        const ExtractOutcome outcome = ExtractCatalogue(install_, game_, nullptr, nullptr, [&](const std::string& caption) {
            ++captionsSet_;
            pending = Q(caption);
            havePending = true;
            // Thousands of captions: the screen gets them at its own pace.
            if (sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
                ShowCaption(pending);
                havePending = false;
            }
        });
        result_ = outcome.extraction;
        if (!outcome.recorded && !outcome.alreadyExtracted) notRecorded_ = outcome.record;
        // The last caption set is the one left on screen.
        if (havePending) ShowCaption(pending);
    } catch (const std::exception& e) {
        if (havePending) {
            setWindowTitle(pending);
            if (const std::optional<int> percent = CaptionPercent(pending)) prgExtract_->setValue(*percent);
        }
        result_.reset();
        prompter_.Message("Error", e.what());
        done_ = true;
        accept();
        return;
    }
    timTimer_->start();
}

void frmExtract::TimerTick() {
    timTimer_->stop();
    done_ = true;
    accept();
}

}  // namespace kerb::ui

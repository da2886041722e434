#pragma once
// The first-run extraction window: copies the catalogue's model files out of
// the game archive, shows its progress in the caption and in a progress bar,
// and closes itself.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <optional>

#include "core/prompter.h"
#include "core/settings.h"
#include "session/operations.h"

class QProgressBar;
class QTimer;

namespace kerb::ui {

// The percentage of an extraction caption ("Extracting : (50%) army.dff").
std::optional<int> CaptionPercent(const QString& caption);

class frmExtract : public QDialog {
    Q_OBJECT
public:
    frmExtract(const Installation& install, const GameFolder& game, IPrompter& prompter,
               QWidget* parent = nullptr);

    // After the window closed: the extraction's outcome (empty after an error),
    // how many captions the work produced and how many reached the screen.
    const std::optional<ExtractionResult>& Result() const { return result_; }
    // Why the game was not recorded as installed at this first run; empty when it was.
    const std::string& NotRecorded() const { return notRecorded_; }
    int CaptionsSet() const { return captionsSet_; }
    int CaptionsShown() const { return captionsShown_; }

    // The screen is brought up to date at most this often during the work.
    static constexpr int kRepaintIntervalMs = 20;

public slots:
    void reject() override;  // Escape: the user cannot close this window

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void StartTick();
    void TimerTick();
    void ShowCaption(const QString& caption);

    const Installation& install_;
    const GameFolder& game_;
    IPrompter& prompter_;
    QProgressBar* prgExtract_;
    QTimer* timStart_;
    QTimer* timTimer_;
    bool started_ = false;
    bool done_ = false;
    std::optional<ExtractionResult> result_;
    std::string notRecorded_;
    QElapsedTimer sinceRepaint_;
    int captionsSet_ = 0;
    int captionsShown_ = 0;
};

}  // namespace kerb::ui

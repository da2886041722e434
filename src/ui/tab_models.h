#pragma once
// The "Models" tab: pick a ped model to replace and one to install, with previews.
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "core/prompter.h"
#include "session/appstate.h"
#include "ui/previews.h"

class QComboBox;
class QLabel;

namespace kerb::ui {

class TabModels : public QWidget {
    Q_OBJECT
public:
    TabModels(AppState& state, IPrompter& prompter, PreviewCache& previews, QWidget* parent = nullptr);
    // Puts the loaded collections into this page's lists and selects as start-up does.
    void Fill();

private:
    void ShowPreview(QComboBox* list, QLabel* picture);

    AppState& state_;
    IPrompter& prompter_;
    PreviewCache& previews_;
    QComboBox* cmbToReplace_;
    QComboBox* cmbReplaceWith_;
    QLabel* picToReplace_;
    QLabel* picReplaceWith_;
};

// Shows each list's preview again when its entry's picture is drawn or the pictures were forgotten.
void FollowPreviews(QWidget* tab, PreviewCache& previews, const ModelCollection& col, const ModelCollection& own,
                    std::vector<std::pair<QComboBox*, std::function<void()>>> lists);

}  // namespace kerb::ui

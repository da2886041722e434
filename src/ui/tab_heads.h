#pragma once
// The "Heads" tab: the cut-scene heads, switched like the models, with previews.
#include <QWidget>

#include "core/prompter.h"
#include "session/appstate.h"
#include "ui/previews.h"

class QComboBox;
class QLabel;

namespace kerb::ui {

class TabHeads : public QWidget {
    Q_OBJECT
public:
    TabHeads(AppState& state, IPrompter& prompter, PreviewCache& previews, QWidget* parent = nullptr);
    // Puts the loaded collections into this page's lists and selects as start-up does.
    void Fill();

private:
    void ShowPreview(QComboBox* list, QLabel* picture);

    AppState& state_;
    IPrompter& prompter_;
    PreviewCache& previews_;
};

}  // namespace kerb::ui

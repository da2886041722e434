#pragma once
// The "Models" tab: pick a ped model to replace and one to install, with previews.
#include <QWidget>

#include "core/prompter.h"
#include "session/appstate.h"

class QComboBox;
class QLabel;

namespace kerb::ui {

class TabModels : public QWidget {
    Q_OBJECT
public:
    TabModels(AppState& state, IPrompter& prompter, QWidget* parent = nullptr);

private:
    void ShowPreview(QComboBox* list, QLabel* picture);

    AppState& state_;
    IPrompter& prompter_;
    QComboBox* cmbToReplace_;
    QComboBox* cmbReplaceWith_;
    QLabel* picToReplace_;
    QLabel* picReplaceWith_;
};

// Loads a picture into a self-sizing picture box (its 2-pixel border included).
void SetPicture(QLabel* box, const QPixmap& picture);

}  // namespace kerb::ui

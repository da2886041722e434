#pragma once
// The "Heads" tab: the cut-scene heads, switched like the models, without pictures.
#include <QWidget>

#include "core/prompter.h"
#include "session/appstate.h"

namespace kerb::ui {

class TabHeads : public QWidget {
    Q_OBJECT
public:
    TabHeads(AppState& state, IPrompter& prompter, QWidget* parent = nullptr);
};

}  // namespace kerb::ui

#pragma once
// The "Ped General Info" page: the statistics type, animation group and
// drivable car classes of one ped line of default.ide.
#include <QWidget>
#include <array>

#include "core/prompter.h"
#include "session/appstate.h"

class QCheckBox;
class QComboBox;

namespace kerb::ui {

class TabPedGeneral : public QWidget {
    Q_OBJECT
public:
    TabPedGeneral(kerb::AppState& state, kerb::IPrompter& prompter, QWidget* parent = nullptr);
    // Puts the loaded collections into this page's lists and selects as start-up does.
    void Fill();
    // Writes the record shown with the values in the tab; false when nothing could be written.
    bool Apply();

signals:
    // The record was written: what the status bar says.
    void applied(const QString& what);

public:

    void ShowPedDefault(const kerb::clsPedDefault& record);

private:
    void OnPedDefaultChanged(int index);

    kerb::AppState& state_;
    kerb::IPrompter& prompter_;
    QComboBox* cmbPedDefault_ = nullptr;
    QComboBox* cmbPedDefaultStat_ = nullptr;
    QComboBox* cmbPedDefaultAnim_ = nullptr;
    std::array<QCheckBox*, 7> canDrive_{};
};

}  // namespace kerb::ui

#pragma once
// The "Ped Stats" page: one statistics type of pedstats.dat, its nine values
// and fighting flags, written to the game at once with Apply.
#include <QWidget>
#include <array>

#include "core/prompter.h"
#include "session/appstate.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kerb::ui {

class TabPedStats : public QWidget {
    Q_OBJECT
public:
    TabPedStats(kerb::AppState& state, kerb::IPrompter& prompter, QWidget* parent = nullptr);
    // Puts the loaded collections into this page's lists and selects as start-up does.
    void Fill();
    // Writes the record shown with the values in the tab; false when nothing could be written.
    bool Apply();

signals:
    // The record was written: what the status bar says.
    void applied(const QString& what);

public:

    void ShowPedStat(const kerb::clsPedStat& record);

private:
    void OnPedStatChanged(int index);
    void ClearPedStatValues();
    void ClearPedStatFlags();

    kerb::AppState& state_;
    kerb::IPrompter& prompter_;
    QComboBox* cmbPedStat_ = nullptr;
    // In the order of the rows: FleeDist, HeadingRate, AtkStr, DefWeak, Fear, Temper, Lawfull, Sexiness.
    std::array<QLineEdit*, 8> values_{};
    std::array<QString, 8> captions_;
    std::array<QCheckBox*, 8> flags_{};
};

}  // namespace kerb::ui

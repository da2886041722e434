#pragma once
// The "Ped Groups" page: the eight ped models of one zone group of pedgrp.dat,
// with a red warning colour for "male01".
#include <QWidget>
#include <array>

#include "core/prompter.h"
#include "session/appstate.h"

class QComboBox;

namespace kerb::ui {

class TabPedGroups : public QWidget {
    Q_OBJECT
public:
    TabPedGroups(kerb::AppState& state, kerb::IPrompter& prompter, QWidget* parent = nullptr);
    // Puts the loaded collections into this page's lists and selects as start-up does.
    void Fill();
    // Writes the record shown with the values in the tab; false when nothing could be written.
    bool Apply();

signals:
    // The record was written: what the status bar says.
    void applied(const QString& what);

public:

    void ShowPedGroup(const kerb::clsPedGroup& group);

private:
    void OnPedGroupChanged(int index);
    void OnPedInGroupChanged(int k);

    kerb::AppState& state_;
    kerb::IPrompter& prompter_;
    QComboBox* cmbPedGroup_ = nullptr;
    std::array<QComboBox*, 8> members_{};
};

}  // namespace kerb::ui

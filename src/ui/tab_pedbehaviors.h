#pragma once
// The "Ped Behaviors" page: which listed ped types one editable type of ped.dat
// treats as threats and which it avoids, moved between In Use and Not Used.
#include <QWidget>

#include "core/prompter.h"
#include "session/appstate.h"

class QComboBox;
class QListWidget;
class QTabWidget;

namespace kerb::ui {

class TabPedBehaviors : public QWidget {
    Q_OBJECT
public:
    TabPedBehaviors(kerb::AppState& state, kerb::IPrompter& prompter, QWidget* parent = nullptr);
    // Puts the loaded collections into this page's lists and selects as start-up does.
    void Fill();
    // Writes the record shown with the values in the tab; false when nothing could be written.
    bool Apply();

signals:
    // The record was written: what the status bar says.
    void applied(const QString& what);

public:

    void ShowPedBehavior(const kerb::clsPedBehavior& record);

private:
    void OnPedBehaviorChanged(int index);
    void MoveSelected(QListWidget* from, QListWidget* to);
    void MoveAll(QListWidget* from, QListWidget* to);
    QWidget* BuildPage(const char* kind, const char* usedLabel, const char* notUsedLabel, QListWidget*& used,
                       QListWidget*& notUsed);

    kerb::AppState& state_;
    kerb::IPrompter& prompter_;
    QComboBox* cmbPedBehavior_ = nullptr;
    QTabWidget* tabPedBehavior_ = nullptr;
    QListWidget* lstThreatsUsed_ = nullptr;
    QListWidget* lstThreatsNotUsed_ = nullptr;
    QListWidget* lstAvoidsUsed_ = nullptr;
    QListWidget* lstAvoidsNotUsed_ = nullptr;
};

}  // namespace kerb::ui

#pragma once
// A small game folder of the four ped files, loaded the way start-up loads it,
// and a ped tab built over it with its lists filled as the main window fills them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/prompter.h"
#include "core/settings.h"
#include "session/appstate.h"
#include "support/tempdir.h"

namespace kerb::uitest {

// The application object every widget test needs (offscreen unless told otherwise).
QApplication& App();

// The files of a fixture game and installation. Every line ends with CR LF.
struct GameFiles {
    std::vector<std::string> pedstats;
    std::vector<std::string> peddat;
    std::vector<std::string> pedgrp;
    std::vector<std::string> defaultide;
    std::vector<std::string> threatavoid;
    std::vector<std::string> walkstyles;
    std::vector<std::string> catalogue;  // model folders offered as group members
};
GameFiles DefaultFiles();

std::string CrLf(const std::vector<std::string>& lines);

class Game {
public:
    explicit Game(const GameFiles& files = DefaultFiles());

    // The bytes of a file in the game's data folder.
    std::string Read(const std::string& name) const;
    std::filesystem::path DataFile(const std::string& name) const;

    kerb::AppState state;
    kerb::MemorySettingsStore store;
    kerb::RecordingPrompter prompter;

private:
    kerb::testing::TempDir dir_{"kerb-uitabs"};
};

// What the main window's list filling does to the lists found under `root`.
void FillLists(QWidget* root, const kerb::AppState& state);

template <class T>
T* Get(QWidget* root, const QString& name) {
    T* w = root->findChild<T*>(name);
    if (!w) ADD_FAILURE() << "no control named " << name.toStdString();
    return w;
}
inline QString Arr(const char* name, int i) { return QString("%1(%2)").arg(QLatin1String(name)).arg(i); }

// Selects the entry as a user would; fails when the list does not offer it.
void Pick(QComboBox* box, const QString& text);
// The texts of a list box, top to bottom.
std::vector<std::string> Items(const QListWidget* list);
// The selected text of a list box, or "" when nothing is selected.
std::string Selected(const QListWidget* list);
// How many clearly red pixels the widget shows.
int RedPixels(QWidget* w);

}  // namespace kerb::uitest

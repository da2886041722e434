#pragma once
// The user's operations the fault tests break: an edit saved from a ped tab,
// and a model switch. Shared by the tests and by the helper program that runs
// them as an unprivileged user.
#include <string>

#include "core/prompter.h"
#include "core/settings.h"
#include "models/switch.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#include "support/folders.h"

using kerb::testing::Folders;

namespace kerb::faulttest {

// Folder values over a game folder and an installation folder.
inline Folders FoldersFor(const std::string& gameFolder, const std::string& installFolder) {
    return Folders::For(installFolder, gameFolder);
}

// Loads one of the four files as start-up does; returns how many records it holds.
inline std::size_t LoadFile(const Folders& folders, const std::string& file, Problems& problems) {
    TextCollection names;
    if (file == "pedstats.dat") {
        PedStatCollection c;
        LoadPedStats(folders.game, c, problems);
        return c.Count();
    }
    if (file == "ped.dat") {
        PedBehaviorCollection c;
        LoadPedBehaviors(folders.install, folders.game, names, c, problems);
        return c.Count();
    }
    if (file == "pedgrp.dat") {
        PedGroupCollection c;
        LoadPedGroups(folders.install, folders.game, names, c, problems);
        return c.Count();
    }
    PedDefaultCollection c;
    LoadPedDefaults(folders.install, folders.game, names, c, problems);
    return c.Count();
}

// Loads one of the four files, changes one record as its tab's Apply would,
// and saves it. `armSave` runs between the load and the save (tests arm their
// fault there, so the first-run backup of the load is not counted).
template <class Arm>
void EditAndSave(const Folders& folders, const std::string& file, Arm armSave) {
    Problems problems;
    if (file == "pedstats.dat") {
        PedStatCollection c;
        LoadPedStats(folders.game, c, problems);
        c.At(1).nFear = 99;
        c.At(1).rAtkStr = "3.5";
        armSave();
        SavePedStats(folders.game, c);
    } else if (file == "ped.dat") {
        TextCollection names;
        PedBehaviorCollection c;
        LoadPedBehaviors(folders.install, folders.game, names, c, problems);
        c.At(0).Threats.Clear();
        c.At(0).Threats.Add("GUN", "GUN");
        armSave();
        SavePedBehaviors(folders.game, c);
    } else if (file == "pedgrp.dat") {
        TextCollection names;
        PedGroupCollection c;
        LoadPedGroups(folders.install, folders.game, names, c, problems);
        c.At(0).sPeds[0] = "stud_wom";
        armSave();
        SavePedGroups(folders.game, c);
    } else if (file == "default.ide") {
        TextCollection styles;
        PedDefaultCollection c;
        LoadPedDefaults(folders.install, folders.game, styles, c, problems);
        c.At(0).sAnim = "oldman";
        c.At(0).nCarCanDrive = 0x7f;
        armSave();
        SavePedDefaults(folders.game, c);
    } else {
        throw Error("unknown file " + file);
    }
}

inline clsModel CatalogueEntry(const Folders& folders, const std::string& id, bool head = false) {
    clsModel m;
    m.sId = id;
    m.sName = id;
    m.sFullName = id + "   [" + id + "]";
    m.sPath = (head ? folders.install.HeadsText() : folders.install.ModelsText()) + "/" + id + "/";
    return m;
}

// Replaces `target` with `replacement` as the Models tab does (the Heads tab with `headMode`).
inline SwitchResult Switch(const Folders& folders, const std::string& target, const std::string& replacement,
                           bool headMode = false) {
    RecordingPrompter prompter;
    return SwitchModel(*folders.game, CatalogueEntry(folders, target, headMode),
                       CatalogueEntry(folders, replacement, headMode), headMode, prompter);
}

}  // namespace kerb::faulttest

// peds: list, show or change the ped lines of default.ide.
#include <cstdint>
#include <ostream>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/text.h"
#include "peddata/edits.h"

namespace kerb::cli {

namespace {
// Lists, shows or changes by the number of words. Each given field is checked on its own, and one
// bad value throws before anything is saved.
int Run(Context& cx) {
    AppState& s = cx.state;
    cx.Game();
    cx.NeedData(GameFileName(GameFile::PedDefaults), s.colPedDefaults.Empty());
    if (cx.args.empty()) {
        ListNames(cx.out, s.colPedDefaults);
        return kExitDone;
    }
    clsPedDefault& rec = Record(s.colPedDefaults, cx.args[0], "ped");
    if (cx.args.size() == 1) {
        // All fields are shown, though only sStat, sAnim and nCarCanDrive can be changed; the mask
        // is in hexadecimal, as the assignment expects it.
        cx.out << "nId=" << rec.nId << "\n"
               << "sModel=" << rec.sModel << "\n"
               << "sTXD=" << rec.sTXD << "\n"
               << "sStat=" << rec.sStat << "\n"
               << "sAnim=" << rec.sAnim << "\n"
               << "nCarCanDrive=" << IntegerToLowerHex(rec.nCarCanDrive) << "\n";
        return kExitDone;
    }
    auto values = cx.Assignments();
    // Fields that are not assigned keep the record's values through this copy.
    clsPedDefault changed = rec;
    if (auto it = values.find("sAnim"); it != values.end()) {
        // The walk style list is needed only when sAnim is given, so its absence does not stop
        // other edits.
        cx.NeedData(Installation::FileName(ToolFile::WalkStyleList), s.colWalkStyles.Empty());
        auto chosen = Choose(s.colWalkStyles, it->second);
        if (!chosen)
            throw UsageError{"sAnim: " + it->second + " is not in " + Installation::FileName(ToolFile::WalkStyleList) +
                             "."};
        // Stored as the tab stores it: without the list's padding, so the
        // line reads back as the record.
        changed.sAnim = TrimSpaces(*chosen);
    }
    if (auto it = values.find("sStat"); it != values.end()) {
        // The types come from another game file, which is why the command also loads the ped
        // stats.
        cx.NeedData(GameFileName(GameFile::PedStats), s.colPedStats.Empty());
        const clsPedStat* stat = s.colPedStats.Find(it->second);
        if (!stat)
            throw UsageError{"sStat: " + it->second + " is not a type of " + GameFileName(GameFile::PedStats) + "."};
        // Stores the id as the stats spell it, not as typed, without surrounding spaces.
        changed.sStat = TrimSpaces(stat->sId);
    }
    if (auto it = values.find("nCarCanDrive"); it != values.end()) {
        // Read as hexadecimal with 7f as the upper limit: seven classes, one bit each, give
        // 1111111 in binary, or 127. So 10 means 16, a single class.
        auto v = HexNumber(it->second, 0x7f);
        if (!v) throw UsageError{"nCarCanDrive=" + it->second + ": the seven car classes make a mask from 0 to 7f."};
        // Going through the boxes and back gives the mask the same form as the one compared below,
        // so a locked ped may still be given the classes it already has.
        std::int16_t mask = MaskFromCarBoxes(CarBoxesFromMask(static_cast<std::int16_t>(*v)));
        // The tab shows these two peds' car classes but does not let them change.
        if (CarClassesLocked(rec.sId) &&
            mask != MaskFromCarBoxes(CarBoxesFromMask(rec.nCarCanDrive)))
            throw UsageError{"The car classes of " + rec.sId + " cannot be changed."};
        changed.nCarCanDrive = mask;
    }
    // Copied because rec refers into the state that SaveEdit receives.
    const std::string name = rec.sId;
    cx.WarnOfBrokenRules(SaveEdit(s, name, changed));
    return kExitDone;
}
}  // namespace

// The first list holds the fields that can be set; the second holds others of the record that the
// usage line does not offer.
const Command& PedsCommand() {
    static const Command c{"peds",
                           "  peds [NAME [sStat=S] [sAnim=A] [nCarCanDrive=HEX]]\n"
                           "                                list, show or change the game's ped data\n",
                           nullptr,
                           Run,
                           {"sStat", "sAnim", "nCarCanDrive"},
                           {"nId", "sModel", "sTXD", "sId"},
                           true,
                           kPedDefaultsData | kPedStatsData};  // sStat names a type of pedstats.dat
    return c;
}

}  // namespace kerb::cli

// stats: list, show or change the statistics types of pedstats.dat.
#include <cstdint>
#include <optional>
#include <ostream>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "peddata/edits.h"

namespace kerb::cli {

namespace {

int Run(Context& cx) {
    AppState& s = cx.state;
    cx.Game();
    cx.NeedData(GameFileName(GameFile::PedStats), s.colPedStats.Empty());
    if (cx.args.empty()) {
        ListNames(cx.out, s.colPedStats);
        return kExitDone;
    }
    clsPedStat& rec = Record(s.colPedStats, cx.args[0], "ped statistics type");
    if (cx.args.size() == 1) {
        cx.out << "rFleeDist=" << rec.rFleeDist << "\n"
               << "rHeadingRate=" << rec.rHeadingRate << "\n"
               << "nFear=" << rec.nFear << "\n"
               << "nTemper=" << rec.nTemper << "\n"
               << "nLawfull=" << rec.nLawfull << "\n"
               << "nSexiness=" << rec.nSexiness << "\n"
               << "rAtkStr=" << rec.rAtkStr << "\n"
               << "rDefWeak=" << rec.rDefWeak << "\n"
               << "nFlags=" << rec.nFlags << "\n";
        return kExitDone;
    }
    // The tab's text boxes, in the order of its rows; an empty box leaves its field.
    static const std::vector<std::string> boxes = {"rFleeDist", "rHeadingRate", "rAtkStr", "rDefWeak",
                                                   "nFear",     "nTemper",      "nLawfull", "nSexiness"};
    auto values = cx.Assignments();

    PedStatTexts texts;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto it = values.find(boxes[i]);
        if (it == values.end()) continue;
        const std::string& v = it->second;
        if (v.empty()) throw UsageError{boxes[i] + " needs a value."};
        if (v.size() > kStatBoxMaxLength)
            throw UsageError{boxes[i] + "=" + v + ": the tab's box takes at most " +
                             std::to_string(kStatBoxMaxLength) + " characters."};
        // Reals are kept as typed, but must be numbers the game reads; a blank
        // or a comma would split the field in the file.
        const StatTextFault fault = HasBlankOrControl(v) ? StatTextFault::HoldsSeparator : CheckPedStatText(i, v);
        // A number the game cannot hold is a refused change, not a mistyped command.
        if (fault == StatTextFault::NotWhole || fault == StatTextFault::OutOfRange)
            throw Failure{boxes[i] + "=" + v + ": " + PedStatTextRefusal(i, v, fault) + " Nothing was written."};
        if (fault != StatTextFault::None)
            throw UsageError{boxes[i] + "=" + v + ": " + PedStatTextRefusal(i, v, fault)};
        texts.texts[i] = v;
    }
    std::optional<std::int16_t> flags;
    if (auto it = values.find("nFlags"); it != values.end()) {
        auto v = WholeNumber(it->second, 255);
        if (!v) throw UsageError{"nFlags=" + it->second + ": the eight flags make a number from 0 to 255."};
        flags = FlagsFromBoxes(FlagBoxesFromValue(static_cast<std::int16_t>(*v)));
    }

    clsPedStat changed = rec;
    if (auto bad = StorePedStatValues(changed, texts)) throw UsageError{*bad + ": not a number."};
    if (flags) changed.nFlags = *flags;
    const std::string name = rec.sId;
    cx.WarnOfBrokenRules(SaveEdit(s, name, changed));
    return kExitDone;
}
}  // namespace

const Command& StatsCommand() {
    static const Command c{
        "stats", "  stats [NAME [FIELD=VALUE...]]\n", nullptr, Run,
        {"rFleeDist", "rHeadingRate", "rAtkStr", "rDefWeak", "nFear", "nTemper", "nLawfull", "nSexiness", "nFlags"},
        {},
        true,
        kPedStatsData};
    return c;
}

}  // namespace kerb::cli

// Times the extraction window against the core's extraction on the full-size
// archive (the stock layout, ~163 MiB), each on a fresh catalogue copy.
//   kerb-ui-bench-extract [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>

#include "ui/frmextract.h"
#include "uifixture.h"
#include "support/folders.h"

using kerb::testing::Folders;

using namespace kerb;
using Clock = std::chrono::steady_clock;

// Each round times the core's extraction and then the window's, each on its own new installation
// copy, while one game folder with one archive serves them all. The lowest time of each kind is
// kept, so a round slowed by other load on the machine does not spoil the result.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    uitest::TempFolder temp;
    const auto game = temp.path() / "GTA3";
    std::filesystem::create_directories(game / "models");
    const auto layout = sample::SharedDataFolder() / "gta3-img-layout.tsv";
    if (!std::filesystem::exists(layout)) {
        std::fprintf(stderr, "layout table not found: %s\n", layout.string().c_str());
        return 1;
    }
    sample::WriteFullSizeArchive(game / "models" / "gta3", layout);

    auto freshFolders = [&](int n) {
        const auto install = temp.path() / ("install" + std::to_string(n));
        sample::CopyInstallation(uitest::SourceData(), install);
        return Folders::For(install.string(), WithTrailingSep(game.string()));
    };

    // The times start at 1e9 seconds, above what a run can take, so the first round replaces them.
    double coreBest = 1e9, windowBest = 1e9, windowWorkBest = 1e9;
    int captions = 0, shown = 0;
    for (int r = 0; r < rounds; ++r) {
        // Round 0 uses install0 and install1, round 1 install2 and install3, so no run starts in a
        // folder that another has already filled.
        Folders a = freshFolders(2 * r);
        int count = 0;
        auto t0 = Clock::now();
        RunExtraction(a.install, *a.game, [&](const std::string&) { ++count; });
        coreBest = std::min(coreBest, std::chrono::duration<double>(Clock::now() - t0).count());

        Folders b = freshFolders(2 * r + 1);
        RecordingPrompter prompter;
        ui::frmExtract dlg(b.install, *b.game, prompter);
        // The clock starts after the copying and the building of the dialog, so the total covers
        // exec() alone, which returns once the dialog has closed.
        t0 = Clock::now();
        dlg.exec();
        const double total = std::chrono::duration<double>(Clock::now() - t0).count();
        windowBest = std::min(windowBest, total);
        // The two 50 ms timers are waiting, not work.
        windowWorkBest = std::min(windowWorkBest, total - 0.100);
        // Overwritten in each round: the counts printed at the end are the last round's.
        captions = dlg.CaptionsSet();
        shown = dlg.CaptionsShown();
        if (!prompter.prompts.empty()) std::fprintf(stderr, "prompt: %s\n", prompter.prompts[0].text.c_str());
    }
    std::printf("captions set %d, brought to screen %d\n", captions, shown);
    std::printf("core RunExtraction          %.3f s\n", coreBest);
    std::printf("window (whole, with timers) %.3f s\n", windowBest);
    std::printf("window (without the 100 ms of timers) %.3f s, ratio to core %.2f\n", windowWorkBest,
                windowWorkBest / coreBest);
    return 0;
}

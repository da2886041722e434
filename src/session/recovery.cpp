/*
 * Ties the settling of a cut-short write to the taking of the game's lock, so that
 * SettleBeforeReading only has to take and drop it, once SettleCutShortWrites has set the hook.
 */
#include "session/recovery.h"

#include "archive/intent.h"
#include "core/error.h"
#include "core/gamelock.h"

namespace kerb {

namespace {
std::function<void(const std::string&)>& Tell() {
    static std::function<void(const std::string&)> tell;
    return tell;
}
}  // namespace

void SettleCutShortWrites(std::function<void(const std::string&)> tell) {
    // Copied first, because the next line moves it away.
    Tell() = tell;
    WriterLock::SetReportNotice(std::move(tell));
    WriterLock::SetOnTaken([](const std::filesystem::path& folder) { return FinishUnfinishedWrite(folder); });
}

void SettleBeforeReading(const std::optional<GameFolder>& game) {
    if (!game || !HasUnfinishedWrite(game->Root())) return;
    try {
        const WriterLock lock(game->Root());
    } catch (const Error& e) {
        if (Tell()) Tell()(e.what());
    }
}

}  // namespace kerb

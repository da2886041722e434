#include "peddata/conventions.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/paths.h"
#include "core/textfile.h"
#include "peddata/linefields.h"

namespace fs = std::filesystem;

namespace kerb {

fs::path DataFile(const GameFolder& game, GameFile file) { return game.Path(file); }

std::string DataFileNotFound(const fs::path& file) { return "The game file " + PathText(file) + " was not found."; }

namespace {
thread_local ReplaceBatch* backupBatch = nullptr;

const char* const kBackupFailed = "the first-run backup could not be made: ";
const char* const kLeftAsItWas = "\r\nThe file was left as it was.";  // as SafeReplaceFile says it

fs::path ExistingDataFile(const GameFolder& game, GameFile name) {
    fs::path file = DataFile(game, name);
    if (!FileExists(file)) throw Error(DataFileNotFound(file));
    return file;
}
}  // namespace

std::string LoadDataFileBytes(const GameFolder& game, GameFile name, Problems& problems) {
    const fs::path file = ExistingDataFile(game, name);
    std::string bytes = ReadFileBytes(file, kMaxTextFileBytes);
    // The backup takes the real file's spelling; an existing one in any case is kept.
    const fs::path backup = file.parent_path() / (file.filename().string() + ".old");
    // Looked up through the game's listing of the folder, which the load of
    // the file itself has just taken.
    std::error_code ec;
    const bool there = fs::exists(fs::symlink_status(game.Resolve(GameFileText(name) + ".old"), ec));
    if (!there) {  // a hidden or read-only backup is still the backup
        try {
            // Through a work file: a copy cut short (a full disk, a kill) must not
            // become the backup, since an existing backup is never made again.
            if (backupBatch)
                backupBatch->Add(backup, bytes);
            else
                SafeReplaceFile(backup, bytes);
        } catch (const Error& e) {
            std::string why = e.what();
            if (backupBatch) why += kLeftAsItWas;
            problems.push_back({PathText(file), 0, kBackupFailed + why});
        }
    }
    return bytes;
}

BackupsInto::BackupsInto(ReplaceBatch& batch) : previous_(backupBatch) { backupBatch = &batch; }
BackupsInto::~BackupsInto() { backupBatch = previous_; }

void AddBackupProblems(const std::vector<ReplaceBatch::Failure>& failed, Problems& problems) {
    for (const ReplaceBatch::Failure& f : failed) {
        // The backup is the data file's name + ".old".
        std::string file = PathText(f.target);
        if (file.size() > 4) file.resize(file.size() - 4);
        problems.push_back({file, 0, kBackupFailed + f.message + (f.replaced ? "" : kLeftAsItWas)});
    }
}

void LoadListFile(const Installation& install, ToolFile name, TextCollection& into, Problems& problems,
                  const std::string& consequence) {
    const fs::path listPath = install.Path(name);
    const std::string listFile = PathText(listPath);
    try {
        if (!FileExists(listPath)) throw Error("The list file " + listFile + " was not found.");
        const std::string bytes = ReadFileBytes(listPath, kMaxTextFileBytes);
        std::vector<LineSpan> lines;
        SplitLineSpans(bytes, lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // An empty name would match every empty field or line.
            if (lines[i].begin == lines[i].end) continue;
            std::string name = bytes.substr(lines[i].begin, lines[i].end - lines[i].begin);
            if (!into.TryAdd(name, name))
                problems.push_back({listFile, static_cast<int>(i + 1), "the name " + name + " is listed twice."});
        }
    } catch (const Error& e) {
        problems.push_back({listFile, 0, std::string(e.what()) + " " + consequence});
    }
}

std::optional<std::int32_t> DecimalToInteger(std::string_view text, Rounding rounding) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kCap = 1'000'000'000;  // far outside 16 bits; keeps the sum from overflowing
    std::int64_t whole = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        whole = std::min<std::int64_t>(kCap, whole * 10 + (text[i] - '0'));
    // A whole number, the common case, has nothing to round.
    if (i == text.size() && digits > 0) return static_cast<std::int32_t>(negative ? -whole : whole);
    // The fraction only matters as: zero, below a half, exactly a half, above a half.
    int firstFraction = -1;
    bool restNonZero = false;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            if (firstFraction < 0)
                firstFraction = text[i] - '0';
            else if (text[i] != '0')
                restNonZero = true;
        }
    }
    if (digits == 0 || i != text.size()) return std::nullopt;
    const bool fractionNonZero = firstFraction > 0 || restNonZero;
    std::int64_t magnitude = whole;
    if (rounding == Rounding::Down) {
        if (negative && fractionNonZero) ++magnitude;
    } else {
        const bool aboveHalf = firstFraction > 5 || (firstFraction == 5 && restNonZero);
        const bool exactlyHalf = firstFraction == 5 && !restNonZero;
        if (aboveHalf || (exactlyHalf && whole % 2 == 1)) ++magnitude;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// A saturated 1'000'000'000 from DecimalToInteger fails here too, so huge input is refused rather
// than wrapped by a cast.
bool FitsInt16(std::int32_t value) {
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace kerb

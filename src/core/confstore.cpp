#include "confstore.h"

#include "confformat.h"
#include "error.h"
#include "platform.h"
#include "textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// Qt reads the whole file whatever its size; this bound only keeps a stray
// huge file from being read into memory.
constexpr std::uint64_t kMaxSettingsBytes = 64u << 20;

conf::Text FullKey(const std::string& section, const std::string& key) {
    return conf::FromUtf8(section) + u"/" + conf::FromUtf8(key);
}

}  // namespace

ConfFileSettingsStore::ConfFileSettingsStore() : ConfFileSettingsStore(UserEnvironment::OfThisProcess(), {}) {}

ConfFileSettingsStore::ConfFileSettingsStore(UserEnvironment env, fs::path currentFolder)
    : env_(std::move(env)), current_(std::move(currentFolder)) {}

std::vector<fs::path> ConfFileSettingsStore::Files(const std::string& app) const {
    // QStandardPaths' GenericConfigLocation: XDG_CONFIG_HOME as it is when set
    // (Qt 6.4 takes a relative one too, from the current folder), else
    // ~/.config, where an unset home is "/".
    fs::path user;
    if (const auto xdg = env_.Variable("XDG_CONFIG_HOME")) {
        user = *xdg;
    } else {
        const auto home = env_.Variable("HOME");
        user = fs::path(home ? *home : "/").lexically_normal() / ".config";
    }
    const std::string appFile = app + "/" + app + ".conf", orgFile = app + ".conf";
    auto whole = [&](const fs::path& p) {
        if (p.is_absolute()) return p.lexically_normal();
        std::error_code ec;
        const fs::path here = current_.empty() ? fs::current_path(ec) : current_;
        return (here / p).lexically_normal();  // a current folder that is gone: as given
    };
    std::vector<fs::path> files{whole(user / appFile), whole(user / orgFile)};
    std::vector<std::string> dirs;
    const std::string list = env_.Variable("XDG_CONFIG_DIRS").value_or("/etc/xdg");
    for (std::size_t start = 0;;) {
        const std::size_t colon = list.find(':', start);
        dirs.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (const std::string& d : dirs) files.push_back(whole(d + "/" + appFile));
    for (const std::string& d : dirs) files.push_back(whole(d + "/" + orgFile));
    return files;
}

std::string ConfFileSettingsStore::Read(const std::string& app, const std::string& section, const std::string& key,
                                        const std::string& def) {
    const conf::Text full = FullKey(section, key);
    for (const fs::path& file : Files(app)) {
        std::string data;
        if (platform::ReadRegularFile(file, kMaxSettingsBytes, data).status != platform::ReadResult::Ok) continue;
        const conf::Map map = conf::Parse(data);
        const auto it = map.find(full);
        if (it == map.end()) continue;  // the next file is the fallback
        return conf::ToString(it->second).value_or(def);
    }
    return def;
}

void ConfFileSettingsStore::Write(const std::string& app, const std::string& section, const std::string& key,
                                  const std::string& value) {
    const fs::path file = Files(app).front();
    const std::string failed = "Could not save the setting " + key + " in " + PathText(file) + ": ";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) throw Error(failed + platform::Reason(ec) + ".");
    // The lock a window writing at the same moment takes too: each write sees
    // the other's.
    const auto lock = platform::TakeLockFile(fs::path(file.string() + ".lock"), platform::kQtStaleLockTime, ec);
    if (!lock) throw Error(failed + "its lock file could not be made (" + platform::Reason(ec) + ").");
    std::string data;
    const platform::ReadResult read = platform::ReadRegularFile(file, kMaxSettingsBytes, data);
    if (read.status != platform::ReadResult::Ok && read.status != platform::ReadResult::Missing)
        throw Error(failed + "it cannot be read" + (read.ec ? " (" + platform::Reason(read.ec) + ")" : "") + ".");
    conf::Map map = conf::Parse(data);
    map[FullKey(section, key)] = conf::FromString(value);
    WriteWholeOrNothing(file, conf::Serialize(map));
}

}  // namespace kerb

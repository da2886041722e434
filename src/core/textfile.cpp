#include "textfile.h"

#include <fstream>
#include <system_error>

#include "error.h"
#include "faults.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace kerb {

std::string PathText(const fs::path& p) { return fs::path(p).make_preferred().string(); }

std::vector<std::string> SplitLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0, i = 0;
    while (i < content.size()) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(content.substr(start, i - start));
            if (c == '\r') {
                // CR CR LF (a file converted twice) is one line end, as the game,
                // which ends lines at LF, reads it: a blank line written in its
                // place could be taken for a record.
                std::size_t j = i;
                while (j < content.size() && content[j] == '\r') ++j;
                if (j < content.size() && content[j] == '\n') i = j;
            }
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < content.size()) lines.emplace_back(content.substr(start));
    return lines;
}

std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("Could not open " + PathText(file) + " for reading.");
    std::string data;
    in.seekg(0, std::ios::end);
    auto len = in.tellg();
    if (len < 0) throw Error("Could not read " + PathText(file) + ".");
    data.resize(static_cast<std::size_t>(len));
    in.seekg(0, std::ios::beg);
    if (!data.empty() && !in.read(data.data(), static_cast<std::streamsize>(data.size())))
        throw Error("Could not read " + PathText(file) + ".");
    return data;
}

std::vector<std::string> ReadTextLines(const fs::path& file) { return SplitLines(ReadFileBytes(file)); }

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.size() + 2;
    std::string out;
    out.reserve(n);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void WriteWholeOrNothing(const fs::path& target, std::string_view content, const std::string& workName) {
    const fs::path work =
        target.parent_path() / (workName.empty() ? "TEMP" + target.filename().string() : workName);
    const std::string name = PathText(target);
    auto removeWork = [&] {
        std::error_code ec;
        fs::remove(work, ec);
    };
    try {
        RequireNotHeldOpen(target, "file");
        faults::Check("replace.open", work);
        {
            std::ofstream out(work, std::ios::binary | std::ios::trunc);
            if (!out) throw Error("Could not write " + name + ": the work file " + PathText(work) +
                                  " could not be created.");
            faults::Check("replace.write", work);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            out.flush();
            if (!out) throw Error("Could not write " + name + ": writing the work file failed (is the disk full?).");
            out.close();
            if (!out) throw Error("Could not write " + name + ": closing the work file failed.");
        }
        // A short write the stream did not notice still must not replace the target.
        std::error_code ec;
        if (fs::file_size(work, ec) != content.size() || ec)
            throw Error("Could not write " + name + ": the work file is incomplete (is the disk full?).");
        platform::SyncFile(work);
        faults::Check("replace.rename", target);
        platform::ReplaceByRename(work, target);
    } catch (const Error& e) {
        removeWork();
        std::string msg = e.what();
        if (msg.find(name) == std::string::npos) msg = "Could not write " + name + ": " + msg;
        throw Error(msg);
    }
}

void SafeReplaceFile(const fs::path& target, std::string_view content, const std::string& workName) {
    try {
        WriteWholeOrNothing(target, content, workName);
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + "\r\nThe file was left as it was.");
    }
}

void RequireNotHeldOpen(const fs::path& file, const std::string& what) {
    if (platform::HeldByAnotherProgram(file))
        throw Error("The " + what + " " + PathText(file) +
                    " is in use by another program (is the game running?). Close the game first, then try again.");
}

void CopyFileOrThrow(const fs::path& from, const fs::path& to) {
    faults::Check("copy", to);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw Error("Could not copy " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
}

}  // namespace kerb

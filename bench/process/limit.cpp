// The limit programs: for each timed command, only the work it must do (the
// same reads, the same bytes written, the same flushes), as a process of its
// own, with nothing else: no catalogue objects, no checks, no messages.
//   bench_process_limit status GAME INSTALL
//   bench_process_limit swap GAME TARGET SOURCE [INSTALL]
//                                                 (switch or restore under an intent record: SOURCE's records;
//                                                  restore: SOURCE "-" = TARGET's first .old records;
//                                                  INSTALL: the journal of the appends kept there too)
//   bench_process_limit stats FILE                (read, one durable rewrite)
//   bench_process_limit preview DFF TXD OUT BYTES  (OUT a path with a folder; one durable write)
//   bench_process_limit extract GAME INSTALL
//   bench_process_limit none                      (a process start and exit)
// Linux only, as the rest of this folder: the calls are the ones the product's
// own platform layer makes there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Read(const std::string& file) {
    std::string out;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    fstat(fd, &st);
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    close(fd);
    return out;
}

std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

void SyncPath(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Through a work file and a rename; `flush` flushes the file and the folder.
void WriteReplacing(const std::string& folder, const std::string& name, const std::string& bytes, bool flush) {
    const std::string work = folder + "/TEMP" + name + "." + std::to_string(getpid());
    const int fd = open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
    if (flush) fsync(fd);
    close(fd);
    rename(work.c_str(), (folder + "/" + name).c_str());
    if (flush) SyncPath(folder);
}

std::uint32_t U32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

struct Record {
    std::size_t index;
    std::uint32_t offset, sectors;
    std::string name;  // lower case
};

std::vector<Record> Records(const std::string& dir) {
    std::vector<Record> out;
    for (std::size_t i = 0; i + 32 <= dir.size(); i += 32) {
        std::string name(dir.data() + i + 8, 24);
        out.push_back({i / 32, U32(dir.data() + i), U32(dir.data() + i + 4), Lower(name.substr(0, name.find('\0')))});
    }
    return out;
}

// The first live record named `name`, or null.
const Record* Live(const std::vector<Record>& records, const std::string& name) {
    for (const Record& r : records)
        if (r.name == name && r.sectors != 0) return &r;
    return nullptr;
}

// The catalogue: the entries' folders and their descriptions.
std::vector<std::string> Catalogue(const std::string& install) {
    std::vector<std::string> ids;
    for (const char* kind : {"models", "heads"}) {
        const std::string folder = install + "/data/" + kind;
        for (const std::string& id : List(folder)) {
            if (Read(folder + "/" + id + "/model.des").empty()) continue;
            ids.push_back(Lower(id));
        }
    }
    return ids;
}

int Status(const std::string& game, const std::string& install) {
    const std::vector<std::string> ids = Catalogue(install);
    std::size_t bytes = 0;
    std::string buffer;
    for (const char* base : {"txd", "gta3"}) {
        const std::vector<Record> records = Records(Read(game + "/models/" + base + ".dir"));
        const int img = open((game + "/models/" + base + ".img").c_str(), O_RDONLY | O_CLOEXEC);
        for (const std::string& id : ids)
            for (const char* ext : {".dff", ".txd"})
                if (const Record* r = Live(records, id + ext)) {
                    buffer.resize(std::size_t(r->sectors) * 2048);
                    bytes += static_cast<std::size_t>(pread(img, buffer.data(), buffer.size(), off_t(r->offset) * 2048));
                }
        close(img);
    }
    std::printf("%zu\n", bytes);
    return 0;
}

// One entry switched: the record appended to the archive, its new directory
// entry appended, the old one renamed; each step flushed before the next.
void SwapOne(const std::string& game, const char* base, const std::string& target, const std::string& source,
             const char* ext) {
    const std::string dirFile = game + "/models/" + base + ".dir", imgFile = game + "/models/" + base + ".img";
    const std::vector<Record> records = Records(Read(dirFile));
    const Record* old = Live(records, target + ext);
    const Record* from = nullptr;
    if (source == "-") {
        for (const Record& r : records)
            if (r.name == target + ext + ".old" && r.sectors != 0) {
                from = &r;
                break;
            }
    } else {
        from = Live(records, source + ext);
    }
    if (!old || !from) return;
    const int img = open(imgFile.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    fstat(img, &st);
    loff_t in = loff_t(from->offset) * 2048, out = st.st_size;
    const std::uint32_t at = static_cast<std::uint32_t>(out / 2048);
    std::size_t left = std::size_t(from->sectors) * 2048;
    while (left > 0) {
        const ssize_t n = copy_file_range(img, &in, img, &out, left, 0);
        if (n <= 0) break;
        left -= static_cast<std::size_t>(n);
    }
    fsync(img);
    close(img);
    const int dir = open(dirFile.c_str(), O_RDWR | O_CLOEXEC);
    char entry[32] = {};
    std::memcpy(entry, &at, 4);
    std::memcpy(entry + 4, &from->sectors, 4);
    std::memcpy(entry + 8, (target + ext).c_str(), (target + ext).size());
    fstat(dir, &st);
    if (pwrite(dir, entry, 32, st.st_size) != 32) std::perror("pwrite");
    fsync(dir);
    char name[24] = {};
    std::memcpy(name, (target + ext + ".old").c_str(), std::min<std::size_t>(23, (target + ext).size() + 4));
    if (pwrite(dir, name, 24, off_t(old->index) * 32 + 8) != 24) std::perror("pwrite");
    fsync(dir);
    close(dir);
}

off_t SizeOf(const std::string& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

// The journal of what the tool appended, which the command keeps for a game
// recorded as installed (the product's game in the benchmark is): what was
// appended to each archive read back (for its digest), a line for each, the
// journal rewritten through a work file, flushed with its folder.
void Journal(const std::string& install, const std::string& game, const off_t (&before)[2]) {
    const std::string data = install + "/data";
    std::string lines = Read(data + "/appended to the archives.txt");
    const char* const imgs[2] = {"/models/gta3.img", "/models/txd.img"};
    std::string buffer;
    for (int i = 0; i < 2; ++i) {
        const off_t now = SizeOf(game + imgs[i]);
        if (before[i] < 0 || now <= before[i]) continue;
        buffer.resize(static_cast<std::size_t>(now - before[i]));
        const int fd = open((game + imgs[i]).c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), before[i]);
        close(fd);
        lines += (i == 0 ? "models\t" : "textures\t") + std::to_string(before[i]) + "\t" + std::to_string(now) + "\t" +
                 std::string(16, got > 0 ? 'f' : '0') + "\n";
    }
    WriteReplacing(data, "appended to the archives.txt", lines, true);
}

// The three records under an intent record (the steps, through a work file,
// flushed with its folder), removed and its folder flushed when they are done;
// with INSTALL, the journal of the appends after it, as the command keeps it.
int Swap(const std::string& game, const std::string& target, const std::string& source, const std::string& install) {
    const off_t before[2] = {SizeOf(game + "/models/gta3.img"), SizeOf(game + "/models/txd.img")};
    WriteReplacing(game, "kerbwright.intent", std::string(642, 'x'), true);
    SwapOne(game, "txd", target, source, ".txd");
    SwapOne(game, "gta3", target, source, ".txd");
    SwapOne(game, "gta3", target, source, ".dff");
    unlink((game + "/kerbwright.intent").c_str());
    SyncPath(game);
    if (!install.empty()) Journal(install, game, before);
    return 0;
}

int Stats(const std::string& file) {
    std::string bytes = Read(file);
    const std::size_t slash = file.rfind('/');
    WriteReplacing(file.substr(0, slash), file.substr(slash + 1), bytes, true);
    return 0;
}

int Preview(const std::string& dff, const std::string& txd, const std::string& out, std::size_t size) {
    const std::size_t n = Read(dff).size() + Read(txd).size();
    // The picture is written whole or not at all, as the command writes it:
    // through a work file, flushed with its folder.
    const std::size_t slash = out.rfind('/');
    WriteReplacing(out.substr(0, slash), out.substr(slash + 1), std::string(size, '\0'), true);
    return n > 0 ? 0 : 1;
}

// The game as installed, recorded after the first run: both archives read
// whole (for their digests), copies of both directories and the four text
// files and a record of ~550 bytes, each through a work file flushed before
// the renames, their folder flushed once after them, in a new folder renamed
// into place.
void RecordAsInstalled(const std::string& game, const std::string& install) {
    std::size_t n = 0;
    std::string buffer(1 << 20, '\0');
    for (const char* img : {"/models/gta3.img", "/models/txd.img"}) {
        const int fd = open((game + img).c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) n += static_cast<std::size_t>(got);
        close(fd);
    }
    const std::string folder = install + "/data/.game as installed.new";
    mkdir(folder.c_str(), 0777);
    const char* const files[] = {"models/gta3.dir", "models/txd.dir", "data/pedstats.dat",
                                 "data/ped.dat",    "data/pedgrp.dat", "data/default.ide"};
    std::vector<std::pair<std::string, std::string>> work;  // work file, name
    auto put = [&](const std::string& name, const std::string& bytes) {
        const std::string w = folder + "/TEMP" + name + "." + std::to_string(getpid());
        const int fd = open(w.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
        fsync(fd);
        close(fd);
        work.emplace_back(w, folder + "/" + name);
    };
    for (int i = 0; i < 6; ++i) put("copy-" + std::to_string(i), Read(game + "/" + files[i]));
    put("record.txt", std::string(550, n ? 'x' : 'y'));
    for (const auto& [w, name] : work) rename(w.c_str(), name.c_str());
    SyncPath(folder);
    rename(folder.c_str(), (install + "/data/game as installed").c_str());
}

// The copy of every catalogue entry's two files, the four backups through work
// files, one syncfs for all of them (the game and the installation share a
// file system here), the backups' renames and one flush of their folder, and
// the first file held back as the marker: through a work file, flushed and
// renamed last; then the game as installed recorded.
int Extract(const std::string& game, const std::string& install) {
    // The backups' work files first, renamed once the syncfs has their bytes
    // on disk, so a crash leaves no backup or a whole one.
    const char* const texts[] = {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"};
    for (const char* name : texts) {
        const std::string bytes = Read(game + "/data/" + name);
        const int fd = open((game + "/data/TEMP" + name + ".old").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
        close(fd);
    }
    struct Pending {
        std::string folder, name;
        int from;
        const Record* r;
    };
    const std::vector<Record> txd = Records(Read(game + "/models/txd.dir"));
    const std::vector<Record> gta3 = Records(Read(game + "/models/gta3.dir"));
    const int txdImg = open((game + "/models/txd.img").c_str(), O_RDONLY | O_CLOEXEC);
    const int gta3Img = open((game + "/models/gta3.img").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<Pending> files;
    for (const char* kind : {"models", "heads"})
        for (const std::string& id : List(install + "/data/" + kind)) {
            const std::string folder = install + "/data/" + kind + "/" + id;
            if (Read(folder + "/model.des").empty()) continue;
            if (const Record* r = Live(txd, Lower(id) + ".txd")) files.push_back({folder, id + ".txd", txdImg, r});
            if (const Record* r = Live(gta3, Lower(id) + ".dff")) files.push_back({folder, id + ".dff", gta3Img, r});
        }
    auto copy = [](const Pending& p, const std::string& as) {
        const int out = open((p.folder + "/" + as).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        loff_t in = loff_t(p.r->offset) * 2048;
        std::size_t left = std::size_t(p.r->sectors) * 2048;
        while (left > 0) {
            const ssize_t n = copy_file_range(p.from, &in, out, nullptr, left, 0);
            if (n <= 0) break;
            left -= static_cast<std::size_t>(n);
        }
        return out;
    };
    for (std::size_t i = 1; i < files.size(); ++i) close(copy(files[i], files[i].name));
    const int fs = open(install.c_str(), O_RDONLY | O_CLOEXEC);
    syncfs(fs);
    close(fs);
    for (const char* name : texts)
        rename((game + "/data/TEMP" + name + ".old").c_str(), (game + "/data/" + name + ".old").c_str());
    SyncPath(game + "/data");
    if (!files.empty()) {
        const std::string work = "TEMP" + files[0].name + "." + std::to_string(getpid());
        const int out = copy(files[0], work);
        fsync(out);
        close(out);
        rename((files[0].folder + "/" + work).c_str(), (files[0].folder + "/" + files[0].name).c_str());
        SyncPath(files[0].folder);
    }
    close(txdImg);
    close(gta3Img);
    RecordAsInstalled(game, install);
    std::printf("%zu\n", files.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 1 && a[0] == "none") return 0;
    if (a.size() == 3 && a[0] == "status") return Status(a[1], a[2]);
    if ((a.size() == 4 || a.size() == 5) && a[0] == "swap") return Swap(a[1], a[2], a[3], a.size() == 5 ? a[4] : "");
    if (a.size() == 2 && a[0] == "stats") return Stats(a[1]);
    if (a.size() == 5 && a[0] == "preview") return Preview(a[1], a[2], a[3], std::stoul(a[4]));
    if (a.size() == 3 && a[0] == "extract") return Extract(a[1], a[2]);
    std::fprintf(stderr, "usage: see the head of limit.cpp\n");
    return 2;
}

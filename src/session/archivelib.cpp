/*
 * Gives callers one table of libarchive functions, filled once and then shared. Load fills it by
 * looking each name up in the shared library, or by taking the addresses of the linked functions
 * where no library name is set. What went wrong is kept as text beside the table, and Archives
 * turns that text into an Error on each call, with the caller's own words in front.
 */
#include "session/archivelib.h"

#ifdef KERB_HAVE_LIBARCHIVE

#include "core/error.h"
#include "core/faults.h"

#ifdef KERB_LIBARCHIVE_SONAME
#include "core/platform.h"
#endif

namespace kerb {

namespace {

std::string NotLoaded(const std::string& why) {
    return "the library " + std::string(ArchiveLibName()) + " could not be loaded (" + why +
           "). Is libarchive installed?";
}

struct Loaded {
    ArchiveLib lib;
    std::string problem;  // why it cannot be used; empty when it can
};

// Reports failure through `problem`, since an exception here would leave the static in Archives
// unset and the load would be tried again at the next call.
Loaded Load() {
    Loaded out;
#ifdef KERB_LIBARCHIVE_SONAME
    std::string why;
    void* library = platform::LoadSharedLibrary(KERB_LIBARCHIVE_SONAME, why);
    if (!library) {
        out.problem = NotLoaded(why);
        return out;
    }
    // The first function missing is named.
#define KERB_ARCHIVE_RESOLVE(f)                                                                                 \
    out.lib.f = reinterpret_cast<decltype(&::f)>(platform::SharedLibraryFunction(library, #f));                 \
    if (!out.lib.f && out.problem.empty())                                                                      \
        out.problem = "the library " + std::string(ArchiveLibName()) + " lacks the function " #f                \
                      " (is it an older libarchive?).";
    // The lookup goes on past a missing function, so the table may hold nulls; only an empty
    // `problem` lets it out.
    KERB_ARCHIVE_FUNCTIONS(KERB_ARCHIVE_RESOLVE)
#undef KERB_ARCHIVE_RESOLVE
#else
#define KERB_ARCHIVE_LINKED(f) out.lib.f = &::f;
    KERB_ARCHIVE_FUNCTIONS(KERB_ARCHIVE_LINKED)
#undef KERB_ARCHIVE_LINKED
#endif
    return out;
}

}  // namespace

std::string ArchiveReason(const ArchiveLib& la, archive* a) {
    // The null test matters: building a std::string from a null pointer is undefined.
    const char* s = la.archive_error_string(a);
    return s ? s : "unknown error";
}

const char* ArchiveLibName() {
#ifdef KERB_LIBARCHIVE_SONAME
    return KERB_LIBARCHIVE_SONAME;
#else
    return "libarchive";
#endif
}

const ArchiveLib& Archives(const std::string& cannot) {
    std::string problem;
    // Checked outside the static, so a simulated failure is not remembered.
    if (faults::Active()) {
        try {
            faults::Check("load-library", ArchiveLibName());
        } catch (const Error& e) {
            problem = NotLoaded(e.what());
        }
    }
    if (problem.empty()) {
        static const Loaded loaded = Load();  // once; a second thread waits for the first
        if (loaded.problem.empty()) return loaded.lib;
        problem = loaded.problem;
    }
    throw Error(cannot + ": " + problem);
}

}  // namespace kerb

#endif

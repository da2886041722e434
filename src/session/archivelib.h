#pragma once
// The libarchive functions packs and set files are read and written with, in
// one table. Where the build has libarchive as a shared library it is loaded
// at the first pack or set file, not at every start (it brings a handful of
// compression and XML libraries with it); a static libarchive (Windows) fills
// the table with its own functions.
#ifdef KERB_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace kerb {

#define KERB_ARCHIVE_FUNCTIONS(X)                                                                               \
    X(archive_error_string)                                                                                     \
    X(archive_read_new) X(archive_read_free) X(archive_read_support_format_zip)                                  \
    X(archive_read_support_format_7zip) X(archive_read_support_format_rar) X(archive_read_support_format_rar5)    \
    X(archive_read_support_format_tar) X(archive_read_support_format_gnutar) X(archive_read_support_filter_gzip)  \
    X(archive_read_support_filter_bzip2) X(archive_read_support_filter_xz) X(archive_read_support_filter_lzma)    \
    X(archive_read_support_filter_zstd) X(archive_read_open_filename) X(archive_read_open_memory)                 \
    X(archive_read_next_header) X(archive_read_data)                                                             \
    X(archive_write_new) X(archive_write_free) X(archive_write_set_bytes_in_last_block)                          \
    X(archive_write_set_format_zip) X(archive_write_open) X(archive_write_header) X(archive_write_data)           \
    X(archive_write_close)                                                                                       \
    X(archive_entry_new) X(archive_entry_free) X(archive_entry_pathname) X(archive_entry_pathname_utf8)          \
    X(archive_entry_pathname_w) X(archive_entry_symlink) X(archive_entry_hardlink) X(archive_entry_filetype)     \
    X(archive_entry_is_encrypted) X(archive_entry_size_is_set) X(archive_entry_size)                             \
    X(archive_entry_set_pathname) X(archive_entry_set_filetype) X(archive_entry_set_perm)                        \
    X(archive_entry_set_size) X(archive_entry_set_mtime)

// Each member is named as the function it holds: la.archive_read_new().
struct ArchiveLib {
#define KERB_ARCHIVE_MEMBER(f) decltype(&::f) f = nullptr;
    KERB_ARCHIVE_FUNCTIONS(KERB_ARCHIVE_MEMBER)
#undef KERB_ARCHIVE_MEMBER
};

// The library's reason for the last failure of `a`; it may have none to give.
std::string ArchiveReason(const ArchiveLib& la, archive* a);

// The library's name as messages give it (its file name where it is loaded).
const char* ArchiveLibName();

// The table, the library loaded on the first call (once, whichever thread
// asks). Throws kerb::Error "<cannot>: <why>" when the library cannot be
// loaded or lacks a function, `cannot` saying what could not be done. The
// fault point "load-library" (file: the library's name) makes it fail as a
// missing library would.
const ArchiveLib& Archives(const std::string& cannot);

}  // namespace kerb
#endif

// Paged storage file: named sections in one file of 8192-byte pages.
//
// All numbers in the file are big-endian.
//
//   page n at n * 8192:
//     +0  class      1 main, 2 registry chain, 4 free-list chain, else the
//                    class of the section that owns the page
//     +4  length     data bytes used (0..8176)
//     +8  next       next page of a chain, 0 ends it
//     +12 previous   previous page of a chain, 0 for the first
//     +16 data       8176 bytes, zero past the length
//
//   page 0 (main): header {1, 0, 0, 0}; "STRG", version 1, first page of the
//     registry chain, a reserved word kept as read.
//   registry chain (class 2): section count, then per section: name (byte
//     count, UTF-8 bytes), class, first page, reserved word, spec length
//     (< 0xFFFF), spec bytes.
//   free-list chain (class 4, first page of the section "freelist"): bit
//     count N, then ceil(N / 8) bytes; bit i (bit i mod 8 of byte i / 8) set
//     marks page i free. Every file has the sections "remap" and "freelist".
//
// Crash safety: the main page, the registry and the free list are written
// only when the last holder closes the file. Before the first write of a
// session a rollback journal (<path>-journal) is started holding the file's
// page count; every page that existed at the last close is copied into it
// before it is first overwritten. A close that completes deletes the journal
// (the commit); opening a file with a journal puts the saved pages back and
// cuts the file to its old length. So a file holds the state of its last
// completed close, whatever write failed or was cut off after it.
//
// Reading: the pages the file had when opened are read from a read-only
// shared mapping of it, those written since and new ones from the file.
//
// Threads: the table of open files and every storage object are guarded by
// locks; the object is shared by reference count under its path text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr std::uint32_t PAGE_SIZE = 8192;
constexpr std::uint32_t PAGE_BUFLEN = 8176;

class storage;

struct section_t {
    std::u16string name;
    std::uint32_t class_ = 0;
    std::uint32_t first_page = 0;
    storage* owner = nullptr;
    std::uint32_t reserved = 0;
    std::vector<std::uint8_t> spec;  // speclen_ = spec.size()
};

// The open file of that exact path text (one more reference), or the file
// opened or created now. Null on failure; storage_last_error tells why.
storage* storage_open(const WCHAR* path);
// Drops one reference; the last one writes the registry, the free list and
// the main page and commits. Clears *s. 0 on success; -1 when *s is not the
// object open under its path, or when the final write failed (the file then
// keeps the state of its previous close).
int storage_close(storage** s);
// The text of the last opening failure on this thread ("" when none).
const char* storage_last_error();

// The section of that name; with a null name, the only section other than
// "remap" and "freelist" when the file has exactly three, else null.
section_t* storage_find_section(storage* s, const WCHAR* name);
// Allocates a page, writes an empty section page there and enters a new
// section under the name (replacing one of the same name). Null on failure.
section_t* storage_create_section(storage* s, std::uint32_t class_, const WCHAR* name);
// True when the file could not be opened usably (wrong magic, length not a
// multiple of the page size) or a page operation has failed since opening.
bool storage_failed(const storage* s);
// Number of pages in the file.
std::uint32_t storage_page_count(const storage* s);

// Reads the page's data (PAGE_BUFLEN bytes of room) and its length word.
// -1 when the read fails (length 0) or the length exceeds PAGE_BUFLEN.
int section_read_page(section_t* section, std::uint32_t page, std::uint8_t* buffer, std::uint32_t* length);
// Reads n bytes of the page's data from byte `from` on (within PAGE_BUFLEN),
// without its header: the caller knows the page's length. -1 on failure.
int section_read_span(section_t* section, std::uint32_t page, std::uint32_t from, std::uint32_t n,
                      std::uint8_t* buffer);
// The page's data as the file holds it and its length word, read in place
// from a mapping of the file, for a page that the file had when opened and
// that was not written since; valid while the file is open. Null otherwise
// (and for a length above PAGE_BUFLEN): read the page.
const std::uint8_t* section_view_page(section_t* section, std::uint32_t page, std::uint32_t* length);
// Writes {class_, length, 0, 0}, the data and zeros. -1 for a length above
// PAGE_BUFLEN or a failed write.
int section_write_page(section_t* section, std::uint32_t page, const std::uint8_t* data, std::uint32_t length);
// A free page, or a new one at the end; 0 on failure.
std::uint32_t section_alloc_page(section_t* section);
std::uint32_t section_first_page(const section_t* section);
int section_set_first_page(section_t* section, std::uint32_t page);

// UTF-8 of the registry names: each UTF-16 unit on its own (1-3 bytes,
// surrogate halves as 3-byte forms).
std::string storage_utf16_to_utf8(const std::u16string& text);
// Accepts lead bytes of 2- to 6-byte forms, keeps the low 16 bits; false for
// a malformed or cut-off sequence. Stops at a zero unit.
bool storage_utf8_to_utf16(const std::uint8_t* bytes, std::size_t n, std::u16string* out);

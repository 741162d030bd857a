// Code-page conversions: u16 selects the page, u8 the room of the
// destination, the rest is the text.
#include <vector>

#include "engine/i18n/CodePages.h"
#include "fuzz/FuzzTarget.h"

using namespace kvodb_utils;

// Runs one input through the conversions in both directions, with and without the table variants,
// and drops the results. The page comes from a fixed list by remainder, so any selector lands on
// an entry, and the destination room of 0 to 255 makes short buffers common.
QUILLON_FUZZ_TARGET(codepage) {
    static const std::uint32_t kPages[] = {437,  850,  866,  874,  932,   936,   949,   950,  1250, 1251, 1252, 1253,
                                           1254, 1255, 1256, 1257, 1258,  20127, 28591, 28595, kCodePageUtf7,
                                           kCodePageUtf8, kCodePageUtf16LE, kCodePageUtf16BE, kCodePageUtf32LE,
                                           kCodePageUtf16, kCodePageUtf32, 0x04E40000u | 1252, 12345};
    fuzz::Input in{data, size};
    const std::uint32_t page = kPages[in.U16() % (sizeof kPages / sizeof kPages[0])];
    const int room = static_cast<int>(in.U8());
    const int bytes = static_cast<int>(in.size);
    std::vector<WCHAR> wide(static_cast<std::size_t>(room) + 1);
    CodePageToWide(in.data, page, wide.data(), bytes, room);
    CodePageWideLength(in.data, page, bytes);
    CodePageTextBytes(in.data, page, bytes);
    // Here the room counts bytes, made even to hold whole characters: a room of 7 allocates 4
    // characters and offers 6 bytes.
    std::vector<WCHAR> table(static_cast<std::size_t>(room) / 2 + 1);
    CodePageTableToWide(in.data, page, bytes, table.data(), room & ~1);
    CodePageTableLength(in.data, page, bytes);
    // A fresh reader over the whole input, so the text also takes in the selector bytes.
    std::u16string text = fuzz::Input{data, size}.Text();
    std::vector<std::uint8_t> narrow(static_cast<std::size_t>(room) + 1);
    CodePageFromWide(text.c_str(), page, narrow.data(), room);
    CodePageTableFromWide(text.c_str(), page, narrow.data(), room);
    return 0;
}

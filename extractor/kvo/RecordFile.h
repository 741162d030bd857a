// A table's records as plain values, one after another in an unnamed file,
// with where each one starts: the rows are read back in any order, and
// regrouped, without decoding the table's blocks again.
//
// A record is its physical fields' values in order, each a kind byte and
// its payload: none; a 32-bit or 64-bit integer or a double, little-endian;
// a text, a 32-bit count then that many UTF-16 characters (none zero), or
// as a narrow text that many bytes when every character is below 0x100; a
// shape, a 32-bit size then the shape's bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/runtime/UnsetAllocator.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/table/Formatters.h"
#include "extractor/kvo/CodingCrew.h"
#include "extractor/kvo/RecordPlaces.h"

namespace dda {

// One decoded column of a block: the decoder's values and, for a geometry
// column, the formatter's shapes.
struct DecodedColumn {
    kvodb_utils::CDecodedBlock values;
    kvodb_utils::CDecodedBlock shapes;
    const kvodb_utils::CDecodedShapes* decoded = nullptr;  // the shapes' store, for a geometry column
    bool geometry = false;
};

struct DecodedRows {
    std::vector<DecodedColumn> columns;
    int rows = 0;
};

// One column of a coded block as the table holds it.
struct CodedColumn {
    GUID coding{};
    std::vector<BYTE> bytes;  // the mini-block, then kCodedPadding zero bytes
    int size = 0;             // the mini-block's bytes
    // A geometry column's formatter, set up as the table's; null for the
    // other columns, whose decoded values are recorded as they are.
    kvodb_utils::ICdfFormatter9x0* formatter = nullptr;
};

// Zero bytes after a mini-block: decoders may read a little past its end.
constexpr std::size_t kCodedPadding = 20;

// Decodes a block of `rows` rows (the 0x900 coding when v9 is set), its
// columns side by side on the caller and the crew's helpers, or on the
// caller alone without a crew. A column without a decoder, or shapes its
// formatter refuses, raise std::runtime_error.
std::shared_ptr<DecodedRows> DecodeColumns(std::vector<CodedColumn>& columns, int rows, bool v9, CodingCrew* crew);

// A record's bytes, grown without being set: values are written over them.
using RecordBytes = std::vector<BYTE, decore::UnsetAllocator<BYTE>>;

// Kinds of a record's values.
enum RecordValueKind : BYTE {
    kRecordNone,
    kRecordInt32,
    kRecordInt64,
    kRecordDouble,
    kRecordText,
    kRecordShape,
    kRecordNarrowText
};

// Bytes the value at p takes, its kind byte included.
std::size_t RecordValueSize(const BYTE* p);
// The value at v of a record ending at end (null at or past end).
decore::gis_variant_t RecordValueAt(const BYTE* v, const BYTE* end);

// Records are appended, then sealed, then read. While records are appended
// their places wait in a second file, not in memory (a table is kept while
// it is written, when memory is at its highest); sealing reads them in.
class RecordFile {
public:
    // Empty files in folder, else in the system's temporary folder; they are
    // gone once closed. Raises when neither can hold them.
    explicit RecordFile(const std::string& folder);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Appends the block's rows as records, in order; charBytes is the size
    // of the table's text atoms. With a crew the rows are laid out in runs
    // side by side on the caller and its helpers; without, on the caller in
    // pieces of a few pages. A failure to write raises.
    void Append(const DecodedRows& block, int charBytes, CodingCrew* crew);
    // Ends the appending: the places are read in. A failure raises.
    void Seal();
    bool Sealed() const { return m_placesFd < 0; }
    std::size_t Records() const { return m_count; }
    // Once sealed, record r's bytes [first, second) of the file.
    std::pair<std::uint64_t, std::uint64_t> Extent(std::size_t r) const { return m_places.Pair(r); }
    // Appends record r's bytes to out; a failure to read raises.
    void Read(std::size_t r, std::vector<BYTE>& out) const;
    // Reads the file's n bytes at `at` into out; a failure to read raises.
    void ReadAt(std::uint64_t at, BYTE* out, std::size_t n) const { ReadFully(m_fd, at, out, n); }

    // A writer that could not append marks the file as not whole: its
    // reader does the work again from the table.
    void SetBroken() { m_broken = true; }
    bool Broken() const { return m_broken; }

private:
    // Rows are laid out in this many runs, each in bytes of its own.
    static constexpr std::size_t kRuns = 3;
    static constexpr std::size_t kPiece = 64 * 1024;
    // Each run's vectors on lines of their own: every value written changes them.
    struct alignas(64) Run {
        RecordBytes bytes;
        std::vector<std::size_t> ends;  // where each of its records ends
    };

    // Notes where the next record starts.
    void PushPlace(std::uint64_t at);
    static void ReadFully(int fd, std::uint64_t at, BYTE* out, std::size_t n);

    int m_fd = -1;
    int m_placesFd = -1;  // until sealed
    std::vector<BYTE> m_pending;  // places not yet in their file
    std::uint64_t m_placesEnd = 0;
    std::size_t m_count = 0;
    RecordPlaces m_places;
    std::uint64_t m_end = 0;
    Run m_runs[kRuns];
    std::atomic<bool> m_broken{false};
};

}  // namespace dda

/*
 * Decodes coded columns back into values and keeps them in an unnamed file, one record per row.
 * DecodeColumns builds the block; Append lays each row's values end to end, a tag byte and then
 * the payload, and notes where each record ends in a second file. Seal loads those places into
 * memory and closes the second file, after which Read fetches a record's bytes. RecordValueSize
 * and RecordValueAt interpret those bytes, so they must change together with AppendValue. File
 * access names its offset, so runs can be written side by side on one descriptor.
 */
#include "extractor/kvo/RecordFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/core/io/Coding.h"
#include "engine/core/io/TempFiles.h"
#include "engine/core/text/str_t.h"
#include "extractor/kvo/Released.h"
#include "extractor/kvo/ValueAccessors.h"

namespace dda {

using namespace kvodb_utils;
using decore::gis_variant_t;
namespace fs = std::filesystem;

namespace {

// The null flags, one byte a row, follow the values: with 100 rows of 4 bytes, the flag of row 3
// is byte 403. Shapes pass a width of 0, as their flags start the buffer. A flag beyond the buffer
// counts as not null.
bool NullAt(const CDecodedBlock& b, int rows, int row, std::size_t valueBytes) {
    if (b.flags & kBlockAllNull) return true;
    if (!(b.flags & kBlockHasNulls)) return false;
    const std::size_t at = valueBytes * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row);
    return at < b.values.GetSize() && b.values.GetData()[at] != 0;
}

// Room for n more bytes at the end of out, returned; the caller writes
// over it and cuts out back to what it wrote (RecordBytes grows unset).
BYTE* Room(RecordBytes& out, std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

// Appends row `row` of the column, of a block of `rows` rows, as a value.
void AppendValue(const DecodedColumn& c, int rows, int row, int charBytes, RecordBytes& out) {
    // Writes exactly one value, kRecordNone when there is nothing to store, because a reader finds
    // the next column only by stepping over this one.
    if (c.geometry) {
        const CDecodedShapes* shapes = c.decoded;
        if (!shapes || static_cast<std::size_t>(row) >= shapes->shapes.size() || NullAt(c.shapes, rows, row, 0)) {
            out.push_back(kRecordNone);
            return;
        }
        const decore::shp_t& decoded = shapes->shapes[static_cast<std::size_t>(row)];
        const std::size_t size = decoded.GetSize();
        BYTE* p = Room(out, 5 + size);
        p[0] = kRecordShape;
        decore::StoreUInt32(p + 1, static_cast<std::uint32_t>(size));
        if (size) std::memcpy(p + 5, decoded.GetData(), size);
        return;
    }
    const CDecodedBlock& v = c.values;
    const BYTE* data = v.values.GetData();
    // Tests that the buffer reaches the end of this row's value: row 3 of 4-byte values needs 16
    // bytes.
    auto fits = [&](std::size_t bytes) { return v.values.GetSize() >= bytes * static_cast<std::size_t>(row + 1); };
    switch (v.valueKind) {
        case 2: {
            // Leaving the switch here, as in the other cases, ends at the kRecordNone below;
            // nothing has been added to out yet.
            if (!fits(4) || NullAt(v, rows, row, 4)) break;
            BYTE* p = Room(out, 5);
            p[0] = kRecordInt32;
            std::memcpy(p + 1, data + 4 * static_cast<std::size_t>(row), 4);
            return;
        }
        case 3:
        case 6: {
            if (!fits(8) || NullAt(v, rows, row, 8)) break;
            BYTE* p = Room(out, 9);
            p[0] = v.valueKind == 3 ? kRecordInt64 : kRecordDouble;
            std::memcpy(p + 1, data + 8 * static_cast<std::size_t>(row), 8);
            return;
        }
        case 7: {
            if (!fits(sizeof(CDecodedBytesRecord))) break;
            CDecodedBytesRecord r;
            std::memcpy(&r, data + sizeof r * static_cast<std::size_t>(row), sizeof r);
            // length counts the closing zero atom; the text ends at its
            // first zero character.
            if (r.length <= 0 || !r.data) break;
            // Bytes per character as stored. With atom 2, a length of 12 is 6 atoms, so n is 5
            // without the closing zero.
            const int atom = charBytes;
            // (Atoms of one and two bytes without a division.)
            const int n = std::max((atom == 2 ? r.length >> 1 : atom == 1 ? r.length : r.length / atom) - 1, 0);
            // Takes room for the widest outcome, two bytes a character; the surplus is cut off
            // once the real length and form are known.
            BYTE* p = Room(out, 5 + 2 * static_cast<std::size_t>(n));
            BYTE* text = p + 5;
            int chars = 0;
            // A text of characters below 0x100 is kept a byte a character.
            bool narrow = false;
            if (atom == 1) {
                const void* zero = std::memchr(r.data, 0, static_cast<std::size_t>(n));
                chars = zero ? static_cast<int>(static_cast<const BYTE*>(zero) - r.data) : n;
                std::memcpy(text, r.data, static_cast<std::size_t>(chars));
                narrow = true;
            } else if (atom == 2) {
                // The narrow form is written while the end is looked for;
                // a character of 0x100 or more has the atoms copied over it.
                // Four atoms at a time while none of them is zero.
                constexpr std::uint64_t kLow = 0x0001000100010001u, kTop = 0x8000800080008000u;
                // Gathers the bits of the atoms passed four at a time, so one test after the loop
                // tells whether any had a high byte.
                std::uint64_t tops = 0;
                for (; chars + 4 <= n; chars += 4) {
                    const std::uint64_t x = decore::LoadUInt64(r.data + 2 * chars);
                    // Subtracting 1 from each 16-bit lane sets a top bit that ~x keeps only if a
                    // lane was zero. The loop below then finds which atom it is.
                    if ((x - kLow) & ~x & kTop) break;  // a zero atom among them
                    tops |= x;
                    // Packs the low byte of each of the four atoms into four adjacent bytes.
                    decore::StoreUInt32(text + chars, static_cast<std::uint32_t>((x & 0xFF) | (x >> 8 & 0xFF00) |
                                                                                  (x >> 16 & 0xFF0000) | (x >> 24 & 0xFF000000)));
                }
                // Takes up the result of the fast loop; the loop below adds the high bytes of the
                // atoms left over, at most three unless a zero atom stopped the fast loop.
                BYTE high = (tops & 0xFF00FF00FF00FF00u) != 0;
                for (; chars < n; ++chars) {
                    const BYTE low = r.data[2 * chars], top = r.data[2 * chars + 1];
                    if ((low | top) == 0) break;
                    high |= top;
                    text[chars] = low;
                }
                narrow = high == 0;
                // One character of 0x100 or more makes the whole text wide, so the low bytes
                // written so far are replaced by the full atoms.
                if (!narrow) std::memcpy(text, r.data, 2 * static_cast<std::size_t>(chars));
            } else {
                // A wider atom's first two bytes are its character.
                for (; chars < n; ++chars) {
                    const BYTE* a = r.data + static_cast<std::ptrdiff_t>(chars) * atom;
                    if ((a[0] | a[1]) == 0) break;
                    text[2 * chars] = a[0];
                    text[2 * chars + 1] = a[1];
                }
            }
            p[0] = narrow ? kRecordNarrowText : kRecordText;
            decore::StoreUInt32(p + 1, static_cast<std::uint32_t>(chars));
            // Trims the room to the text kept. With n 5, 15 bytes were taken; 3 narrow characters
            // leave 15 - 10 + 3 = 8, the tag and count plus 3.
            out.resize(out.size() - 2 * static_cast<std::size_t>(n) + (narrow ? 1 : 2) * static_cast<std::size_t>(chars));
            return;
        }
        default: break;
    }
    out.push_back(kRecordNone);
}

// pwrite may take only part of the bytes, so the rest is offered again at the advanced offset. A
// result of zero or less raises instead of looping forever.
template <class Bytes>
void WriteAll(int fd, const Bytes& bytes, std::uint64_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n <= 0) throw std::runtime_error("the record file cannot be written");
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Each call of decode touches only columns[p] and the block's column p, and the block's columns
// are sized beforehand, so the crew can run the calls side by side. A column that cannot be
// decoded raises, and no block is returned.
std::shared_ptr<DecodedRows> DecodeColumns(std::vector<CodedColumn>& columns, int rows, bool v9, CodingCrew* crew) {
    auto block = std::make_shared<DecodedRows>();
    block->rows = rows;
    block->columns.resize(columns.size());
    auto decode = [&](std::size_t p) {
        CodedColumn& w = columns[p];
        DecodedColumn& c = block->columns[p];
        Ref<CDecompressor> decoder(CreateDecompressor(&w.coding, v9));
        if (!decoder) throw std::runtime_error("a column's coding has no decoder");
        c.geometry = w.formatter != nullptr;
        c.values.rowCount = rows;
        if (c.geometry) {
            CShapeSettings s;
            w.formatter->GetShapeSettings(&s);
            // Set before decoding, because the decoder is handed c.values with the shape type
            // already in it.
            c.values.valueKind = static_cast<int>(s.shapeType);
        }
        decoder->SetSourceAndDecode(w.bytes.data(), w.size, &c.values);
        if (c.geometry && !w.formatter->Format(&c.values, &c.shapes)) throw std::runtime_error("a block's shapes cannot be read");
        // A plain pointer into the store that c.shapes holds, so it is good only as long as the
        // block's column. It is null when the store is of another type, and AppendValue then
        // writes kRecordNone for every row.
        if (c.geometry) c.decoded = dynamic_cast<const CDecodedShapes*>(c.shapes.extraStore.get());
    };
    if (crew) crew->ForEach(columns.size(), decode);
    else
        for (std::size_t p = 0; p < columns.size(); ++p) decode(p);
    return block;
}

// Size of the whole value including its tag, the step to the next column. A text of 3 characters
// takes 8 bytes narrow and 11 wide; kRecordNone and unknown tags take 1.
std::size_t RecordValueSize(const BYTE* p) {
    switch (p[0]) {
        case kRecordInt32: return 5;
        case kRecordInt64:
        case kRecordDouble: return 9;
        case kRecordText: return 5 + 2 * decore::LoadUIntN(p + 1, 4);
        case kRecordNarrowText: return 5 + decore::LoadUIntN(p + 1, 4);
        case kRecordShape: return 5 + decore::LoadUIntN(p + 1, 4);
        default: return 1;
    }
}

// Only the start of the value is compared with end; its payload must lie within the record. A
// start at or past end gives the empty value, as kRecordNone does.
gis_variant_t RecordValueAt(const BYTE* v, const BYTE* end) {
    if (v >= end) return {};
    switch (v[0]) {
        case kRecordInt32: return gis_variant_t::FromInt32(decore::LoadInt32(v + 1));
        case kRecordInt64: return gis_variant_t::FromInt64(static_cast<std::int64_t>(decore::LoadUInt64(v + 1)));
        case kRecordDouble: return gis_variant_t::FromDouble(decore::LoadDouble(v + 1));
        case kRecordText:
        case kRecordNarrowText: {
            const std::size_t n = decore::LoadUIntN(v + 1, 4);
            if (n == 0) return gis_variant_t::FromString(decore::str_t(u""));
            decore::str_t text;
            text.Reserve(static_cast<int>(n));
            char16_t* out = text.GetBuffer();
            // Narrow text holds one byte a character and is widened here; the wide form is read
            // two bytes at a time.
            if (v[0] == kRecordNarrowText)
                for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(v[5 + i]);
            else
                for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(decore::LoadUInt16(v + 5 + 2 * i));
            out[n] = 0;
            text.ReleaseBuffer();
            return gis_variant_t::FromString(text);
        }
        case kRecordShape: {
            decore::shp_t shape;
            shape.SetBytes(v + 5, static_cast<std::uint32_t>(decore::LoadUIntN(v + 1, 4)));
            return ShapeValue(shape);
        }
        default: return {};
    }
}

namespace {

// An unnamed file in folder, else in the temporary folder; -1 when neither can hold it.
int UnnamedFile(const std::string& folder) {
    // The first attempt uses the given folder, the second the temporary one; a system_error from
    // creating the file leads on to the next attempt.
    std::string at = folder;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            std::error_code ec;
            at = fs::temp_directory_path(ec).string();
        }
        try {
            const decore::TempFile file = decore::CreateTempFile(at, ".kvo_records_");
            ::unlink(file.path.c_str());  // gone with the descriptor
            return file.fd;
        } catch (const std::system_error&) {
        }
    }
    return -1;
}

// Places held in memory before they are written out: 4096 of 8 bytes, 32768 bytes at a time.
constexpr std::size_t kPendingPlaces = 4096;

}  // namespace

RecordFile::RecordFile(const std::string& folder) : m_fd(UnnamedFile(folder)), m_placesFd(m_fd >= 0 ? UnnamedFile(folder) : -1) {
    // The destructor does not run when a constructor throws, so a first file already open is
    // closed here.
    if (m_fd < 0 || m_placesFd < 0) {
        if (m_fd >= 0) ::close(m_fd);
        throw std::runtime_error("the record file cannot be created");
    }
    decore::AppendUIntN(m_pending, 0, 8);  // where the first record starts
}

RecordFile::~RecordFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_placesFd >= 0) ::close(m_placesFd);
}

// Notes the end of a record, which is also the start of the next. Records of 10 and 7 bytes give
// the places 0, 10 and 17: always one place more than records, thanks to the 0 the constructor
// puts first.
void RecordFile::PushPlace(std::uint64_t at) {
    decore::AppendUIntN(m_pending, at, 8);
    ++m_count;
    if (m_pending.size() >= 8 * kPendingPlaces) {
        WriteAll(m_placesFd, m_pending, m_placesEnd);
        m_placesEnd += m_pending.size();
        m_pending.clear();
    }
}

void RecordFile::Seal() {
    if (Sealed()) return;
    WriteAll(m_placesFd, m_pending, m_placesEnd);
    m_placesEnd += m_pending.size();
    // Assigning an empty buffer, where PushPlace clears it, as no more places are to come.
    m_pending = {};
    m_places.Clear();
    // A multiple of 8 bytes, so no place is split between two pieces.
    std::vector<BYTE> piece(8 * kPendingPlaces);
    for (std::uint64_t at = 0; at < m_placesEnd;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), m_placesEnd - at));
        ReadFully(m_placesFd, at, piece.data(), n);
        for (std::size_t k = 0; k + 8 <= n; k += 8) m_places.Push(decore::LoadUInt64(piece.data() + k));
        at += n;
    }
    ::close(m_placesFd);
    // Keeps the destructor from closing the descriptor a second time.
    m_placesFd = -1;
}

// Adds the block's rows as records in row order, starting at m_end. Without a crew one run is
// filled and written piece by piece; with one, several runs are filled in memory, then written
// together.
void RecordFile::Append(const DecodedRows& block, int charBytes, CodingCrew* crew) {
    if (Sealed()) throw std::runtime_error("the record file is sealed");
    if (!crew) {
        // One run, written out whenever it holds kPiece bytes: the block's
        // records never all wait in memory at once.
        Run& run = m_runs[0];
        run.bytes.clear();
        std::uint64_t at = m_end;
        for (int row = 0; row < block.rows; ++row) {
            for (const DecodedColumn& c : block.columns) AppendValue(c, block.rows, row, charBytes, run.bytes);
            // The place is the record's final position in the file, though its bytes may still
            // wait in the run: with at 1000 and 40 bytes waiting it is 1040.
            PushPlace(at + run.bytes.size());
            // The last row forces a write, so nothing is left in the run when the loop ends.
            if (run.bytes.size() >= kPiece || row + 1 == block.rows) {
                WriteAll(m_fd, run.bytes, at);
                at += run.bytes.size();
                run.bytes.clear();
            }
        }
        m_end = at;
        return;
    }
    // Rows of a few records are not worth a hand-over.
    const std::size_t count = block.rows >= 256 ? kRuns : 1;
    crew->ForEach(count, [&](std::size_t k) {
        Run& run = m_runs[k];
        run.bytes.clear();
        run.ends.clear();
        // Splits the rows into adjoining ranges without gap or overlap: 1002 rows over a count of
        // 4 would give 0-250, 250-501, 501-751 and 751-1002, each end excluded. The product is
        // taken in std::size_t, before the division, to keep the split even.
        const int from = static_cast<int>(static_cast<std::size_t>(block.rows) * k / count);
        const int to = static_cast<int>(static_cast<std::size_t>(block.rows) * (k + 1) / count);
        for (int row = from; row < to; ++row) {
            for (const DecodedColumn& c : block.columns) AppendValue(c, block.rows, row, charBytes, run.bytes);
            // Counted from the start of the run, since its position in the file depends on the
            // sizes of the runs before it.
            run.ends.push_back(run.bytes.size());
        }
    });
    std::uint64_t at[kRuns];
    std::uint64_t end = m_end;
    for (std::size_t k = 0; k < count; ++k) {
        // Runs lie one after another: with m_end 1000 and runs of 300 and 200 bytes, they start at
        // 1000 and 1300, and end becomes 1500.
        at[k] = end;
        end += m_runs[k].bytes.size();
    }
    // The runs go to the file side by side as well; the places only once
    // every run is written.
    crew->ForEach(count, [&](std::size_t k) { WriteAll(m_fd, m_runs[k].bytes, at[k]); });
    // Done by the caller alone and in run order, because PushPlace changes shared state and the
    // places must follow the rows.
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t e : m_runs[k].ends) PushPlace(at[k] + e);
    m_end = end;
}

// Appends record r to out and keeps what out already holds, so several records can be gathered in
// one buffer.
void RecordFile::Read(std::size_t r, std::vector<BYTE>& out) const {
    const auto [at, end] = Extent(r);
    const std::size_t from = out.size();
    out.resize(from + static_cast<std::size_t>(end - at));
    ReadAt(at, out.data() + from, static_cast<std::size_t>(end - at));
}

// pread may return fewer bytes than asked, so it is repeated until n are there. Reaching the end
// of the file early gives 0 and raises, as an error does.
void RecordFile::ReadFully(int fd, std::uint64_t at, BYTE* out, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
        if (got <= 0) throw std::runtime_error("the record file cannot be read");
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace dda

// The decompressor frame: decodes one mini-block (the coded column of one
// block of rows) with the decoder of the column's compression kind.
//
//   mini-block: | V9: 2 x 16-bit byte sums | column header | rows |
//
// SetSource runs the decoder's set-up over the column header (V9: skipping
// the sums, then aligning to a byte); Decode runs the row decoder, checks
// that the given bytes were used exactly (to the byte), and runs the
// post-step. Faults raise decore::Exception.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/Decompressor/BitReader.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/block.h"
#include "engine/core/runtime/RefCounted.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

// Backing store owned by a decoded block (texts, shapes).
class CDecodedStore {
public:
    virtual ~CDecodedStore() = default;
};

// Decoded shapes of a kind-8 block, one per row.
class CDecodedShapes : public CDecodedStore {
public:
    std::vector<decore::shp_t> shapes;
    // Empty, or one per shape: its layout as the decoder laid it out, so that
    // the block's readers need not work it out again. Whoever changes a
    // shape's type or counts clears it.
    std::vector<decore::ShapeSections> sections;
};

// Output of a column decoder, input of a field formatter.
struct CDecodedBlock {
    // Value kinds: field type codes (2 int32, 3 int64, ...), 12 rows of two
    // int32 (zip), 13 rows of four int32 (range).
    std::int32_t valueKind = 0;
    // Set by the caller to the block's row count before decoding.
    std::int32_t rowCount = 0;
    std::int32_t stride = 0;
    // bit 0: at least one row null (numeric kinds: null bytes follow the
    // values); bit 1: every row null; bit 31: decoded from a V9 column.
    std::uint32_t flags = 0;
    std::int32_t textSize = 0;
    std::unique_ptr<CDecodedStore> textStore;
    decore::block_t values;
    std::unique_ptr<CDecodedStore> extraStore;
};

constexpr std::uint32_t kBlockHasNulls = 1u;
constexpr std::uint32_t kBlockAllNull = 2u;
constexpr std::uint32_t kBlockV9 = 0x80000000u;

// The most bytes a block's decoded output may take. An all-null column holds
// no row, so only this bounds what its stored row count makes a decoder
// allocate; blocks that claim more rows than fit are refused ("bad row
// count").
constexpr std::uint64_t kMaxBlockOutputBytes = std::uint64_t{1} << 30;

class CDecompressor;

// The routines of one coding. One object per decompressor, kept between
// blocks so that its tables are reused.
class CColumnDecoder {
public:
    virtual ~CColumnDecoder() = default;
    // Reads the column header (the reader stands after the V9 sums).
    virtual void Setup(CDecompressor& d) = 0;
    // Decodes the rows.
    virtual void Decode(CDecompressor& d) = 0;
    // Turns decoded numbers into the final values.
    virtual void PostStep(CDecompressor&) {}
    // True when the column's end may lie one bit past its last byte.
    virtual bool LenientEnd() const { return false; }
};

class ICdfDecompressor {
public:
    virtual ~ICdfDecompressor() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual bool Init(const GUID* kind, bool newFormat) = 0;
    virtual void SetSource(const BYTE* data, int size, CDecodedBlock* out) = 0;
    // Bytes used.
    virtual int Decode() = 0;
    virtual int SetSourceAndDecode(const BYTE* data, int size, CDecodedBlock* out) = 0;
    virtual int SetSourceAndDecodeMarked(const BYTE* data, int size, CDecodedBlock* out) = 0;
};

class CDecompressor final : public decore::CRefCounted<ICdfDecompressor> {
public:
    // Binds the decoder of the kind; false for a GUID outside the kind table
    // or a kind without a decoder in this build.
    bool Init(const GUID* kind, bool newFormat) override;
    // The data is copied; the caller's buffer is neither written nor kept.
    void SetSource(const BYTE* data, int size, CDecodedBlock* out) override;
    int Decode() override;
    int SetSourceAndDecode(const BYTE* data, int size, CDecodedBlock* out) override;
    int SetSourceAndDecodeMarked(const BYTE* data, int size, CDecodedBlock* out) override;

    // For the decoders.
    CBitReader& Reader() { return m_reader; }
    bool IsV9() const { return m_v9; }
    bool IsWide() const { return m_wide; }
    bool IsMarked() const { return m_marked; }
    CDecodedBlock* Output() { return m_out; }
    void SetNothingToDecode() { m_nothing = true; }
    CdfKind Kind() const { return m_kind; }
    // Row count of the output, checked: 0 <= rows and rows * bytesPerRow
    // at most kMaxBlockOutputBytes ("bad row count").
    std::int32_t Rows(std::uint32_t bytesPerRow) const;
    // Sizes the output's value block for rows values of stride bytes and
    // nullBytesPerRow null bytes each (cleared; at most kMaxBlockOutputBytes
    // in all, else "bad row count"), sets kind, stride and clears the
    // flags; returns the writable bytes.
    BYTE* PrepareValues(std::int32_t kind, std::int32_t stride, std::int32_t rows, std::uint32_t nullBytesPerRow);
    // The output's value bytes for writing (null when the block is empty).
    BYTE* OutputBytes() {
        if (m_out->values.GetSize() == 0) return nullptr;
        BYTE* p = m_out->values.GetWritableData();
        m_out->values.EndWrite();
        return p;
    }

private:
    CdfKind m_kind = CdfKind::NL32;
    bool m_v9 = false;
    bool m_wide = false;
    bool m_marked = false;
    bool m_nothing = false;
    bool m_ready = false;
    std::unique_ptr<CColumnDecoder> m_decoder;
    CBitReader m_reader;
    std::vector<std::uint64_t> m_copy;  // the column and its zero padding
    std::uint32_t m_size = 0;
    CDecodedBlock* m_out = nullptr;
    std::uint64_t m_setupEnd = 0;
};

// A new decompressor with one reference for the kind; null when Init refuses it.
CDecompressor* CreateDecompressor(const GUID* kind, bool newFormat);

// Decoders of the codings, by kind (null for kinds without one in this build).
std::unique_ptr<CColumnDecoder> CreateColumnDecoder(CdfKind kind, bool wide);

}  // namespace kvodb_utils

// Packed columns: one field of a sequence of records as bits of a
// CBitStream, in two passes over the same records.
//
//   BeginScan, Scan per record, EndScan (1 = ok, -1 = failed),
//   BeginWrite (writes the column head), Write per record, EndWrite (nonzero
//   = ok).
//
// The head is the kind's parameter record, then its code tree and symbol
// tables; several columns may share one stream, their heads and codes then
// interleave in call order. The integer parameter record is the readers'
// CIntCoderParams (settled: S5, see design/geocoding.md): the writer's
// parameter, divisor and dense are its Null, Scale and TreeOnly.
//
// Type codes: 1 integer, 2 text, 3 dictionary, 4 fixed point, 5 words, 11
// run of integers, 12 run of texts, 13 and 23 run of dictionary values, 15
// run of words, 21 range pair, 22 integer pair, 202 indexed text.
// CreatePackedColumn
// re-creates a kind from the parameter record at a template stream's
// position.
//
// Failures: the archive exception (cause 5) for code-tree limits and a
// write pass that does not match its scan pass; CNotSupportedException for
// an unknown type code and for a value longer than its column's maximum
// bytes; CMemoryException for a fixed-point value out of range.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/packed/SymbolCoding.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/coders/FieldCoders.h"

namespace packed {

// One value: its bit length and bytes (bits low first in each byte).
struct SBitValue {
    std::uint32_t bits = 0;
    const void* data = nullptr;
};

using CIntParams = netcoders::CIntCoderParams;

class CPackedColumn {
public:
    virtual ~CPackedColumn() = default;
    virtual void BeginScan() = 0;
    virtual int Scan(const SBitValue& value) = 0;
    virtual int EndScan() = 0;
    virtual void BeginWrite() = 0;
    virtual void Write(const SBitValue& value) = 0;
    virtual int EndWrite() = 0;

    void SetOutput(CBitStream* out) { m_out = out; }
    CBitStream* Output() const { return m_out; }

    // Integer conveniences.
    int ScanInt(std::int32_t v) { return Scan({32, &v}); }
    void WriteInt(std::int32_t v) { Write({32, &v}); }

protected:
    CBitStream* m_out = nullptr;
};

// Kind 1: a signed 32-bit integer by class code and raw bits.
class CPackedIntColumn final : public CPackedColumn {
public:
    void Attach(const CIntParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);
    const CIntParams& Params() const { return m_params; }

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override;
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override;

    // After EndScan: the alphabet of class codes and their counts.
    const CSymbolArray& Alphabet() const { return m_alphabet; }
    const kvcodec::CWidthArray& Counts() const { return m_counts; }

private:
    std::int32_t Difference(std::int32_t v, std::int32_t* previous) const;

    CIntParams m_params;
    kvcodec::CWidthArray m_counts;
    CSymbolArray m_alphabet{CSymbolArray::kFixed};
    std::int32_t m_previous = 0;
    std::int32_t m_previousRaw = 0;
    bool m_scanned = false;
    std::unique_ptr<CCodeBook> m_book;
    CSymbolCoder m_coder;
    // The book's index of each class symbol, found on its first write: a
    // list of a few values then searches the book once a symbol, not once
    // a value. kUnseen until found, kAbsent when the book lacks it.
    static constexpr std::int16_t kUnseen = -1, kAbsent = -2;
    std::array<std::int16_t, kClassSymbols> m_keyIndex{};
};

// Writes exactly what a kind-1 column with default parameters writes for
// the values through its scan and write passes (parameter record, code
// tree, alphabet, codes), without the column's book or heap objects: the
// form of the short integer lists of the lookup files.
void WriteIntColumn(const std::int32_t* values, std::size_t count, CBitStream& out);

// Text parameters (kinds 2, inside 12): bit repeat, bit dense, V5 maximum.
struct STextParams {
    bool repeat = false;
    bool dense = false;
    std::uint32_t maxBytes = 0;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};
// Dictionary parameters (kinds 3, inside 13 / 23): bit repeat, V5 maximum.
struct SDictParams {
    bool repeat = false;
    std::uint32_t maxBytes = 0;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};

// What a value writer codes with: the repeat flag and size fields of its
// column's parameter record, and the column's symbol coder (not owned).
// The network readers bind their value objects the same way.
struct SValueWriter {
    bool repeat = false;
    bool dense = false;
    bool split = false;
    std::uint32_t maxBytes = 0;
    std::uint32_t threshold = 0;
    const CSymbolCoder* coder = nullptr;
};
void BindWriter(SValueWriter& writer, const SDictParams& params, const CSymbolCoder* coder);
void BindWriterEx(SValueWriter& writer, const STextParams& params, const CSymbolCoder* coder);

// Symbols gathered with counts: the alphabet in value order, the counts in
// step with it.
class CSymbolStatistics {
public:
    void Clear(CSymbolArray::Mode mode);
    void Add(const void* bytes, std::uint32_t bits, std::uint32_t weight);
    const CSortedSymbolArray& Alphabet() const { return m_alphabet; }
    kvcodec::CWidthArray Counts() const;
    std::size_t GetCount() const { return m_alphabet.GetCount(); }

private:
    CSortedSymbolArray m_alphabet{CSymbolArray::kVariable};
    std::vector<std::uint32_t> m_counts;
};

// Kind 2: a text byte by byte, each followed by the byte 0.
class CPackedTextColumn final : public CPackedColumn {
public:
    void Attach(const STextParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);
    const STextParams& Params() const { return m_params; }

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override;
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override;

private:
    void WriteByte(BYTE b);

    STextParams m_params;
    SValueWriter m_writer;
    CSymbolStatistics m_stats;
    std::vector<BYTE> m_previous;
    bool m_hasPrevious = false;
    bool m_scanned = false;
    std::unique_ptr<CCodeBook> m_book;
    CSymbolCoder m_coder;
};

// Kind 3: each distinct bit string one symbol.
class CPackedDictColumn final : public CPackedColumn {
public:
    void Attach(const SDictParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);
    const SDictParams& Params() const { return m_params; }

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override;
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override;

private:
    bool SameAsPrevious(const SBitValue& value) const;
    void Remember(const SBitValue& value);

    SDictParams m_params;
    SValueWriter m_writer;
    CSymbolStatistics m_stats;
    std::vector<BYTE> m_previous;
    std::uint32_t m_previousBits = 0;
    bool m_scanned = false;
    std::unique_ptr<CCodeBook> m_book;
    CSymbolCoder m_coder;
};

// Refuses a value of more than maxBytes bytes (CNotSupportedException).
void CheckMaxBytes(const SBitValue& value, std::uint32_t maxBytes);

// The column of a type code over the parameter record at the template
// stream's position, attached to out.
std::unique_ptr<CPackedColumn> CreatePackedColumn(int typeCode, CBitStream& source, CBitStream* out);

}  // namespace packed

// The columns of CKviWriter: one per field, holding a block's values and
// coding them at the block's end with the field's column coder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"

namespace kvcodec {

// The block summary of a shape field: item kind (2: with a box, 0: no
// values, settled: S15) and the box of the block's values.
struct SBlockSummary {
    std::int32_t kind = 0;
    coordsys::SShapeExtent extent{};
};

class CKviColumn {
public:
    explicit CKviColumn(const SKviFieldDesc& desc) : m_desc(desc) {}
    virtual ~CKviColumn() = default;

    const SKviFieldDesc& Desc() const { return m_desc; }
    std::string NameUtf8() const;
    virtual bool IsShape() const { return false; }

    virtual void BeginBlock(int rows) = 0;
    // False with text set when the value cannot be held.
    virtual bool SetValue(int row, const KviValue& value, std::string& text) = 0;
    // The block's coded bytes; false with text (the coder's message and the
    // row when it names one) when the coder refuses the block.
    virtual bool EndBlock(std::vector<BYTE>& bytes, std::string& text) = 0;
    // The compression kind and parameter of the physical field.
    virtual const GUID& Kind() const = 0;
    virtual std::uint32_t Parameter() const = 0;
    // The logical value descriptor, made at the end of the table.
    virtual std::unique_ptr<CValueDescriptor> MakeDescriptor(std::uint32_t version, std::uint32_t encoding) = 0;
    virtual const SBlockSummary* Summary() const { return nullptr; }
    // Number columns: the decimal scale becomes at least `scale`; false for
    // the other kinds.
    virtual bool RaiseScale(std::int32_t) { return false; }

    GUID physicalId = kNoCodecId;
    GUID logicalId = kNoCodecId;

protected:
    SKviFieldDesc m_desc;
};

// The coded bits of a coder into whole bytes (the bits written, rounded up).
template <class Coder>
std::vector<BYTE> CodeBlock(Coder& coder) {
    std::vector<BYTE> buf(static_cast<std::size_t>(std::max<std::int64_t>(coder.GetBitSize(), 32) / 8 + 4), 0);
    CBitWriter w(buf.data(), buf.size());
    const std::uint64_t bits = coder.WriteBits(w);
    buf.resize(static_cast<std::size_t>((bits + 7) / 8));
    return buf;
}

std::unique_ptr<CKviColumn> CreateKviColumn(const SKviFieldDesc& desc, std::uint32_t encoding);

}  // namespace kvcodec

// The key computation of a network attribute index, rebuilt from the
// stored encoder kind and parameters as a key formula ("$Input" is the
// indexed field's value).
#pragma once

#include <cstdint>

#include "engine/core/text/WideString.h"
#include "engine/expr/expression/KeyFieldWriter.h"
#include "engine/network/model/BitStream.h"

// The fields of the indexed table.
class INetworkTableFields {
public:
    virtual bool FindFieldByGuid(const GUID& id, int* index) const = 0;
    virtual int GetFieldCount() const = 0;
    virtual CWideString GetFieldName(int index) const = 0;

protected:
    ~INetworkTableFields() = default;
};

// Texts of the index: a V7 byte count and the bytes in the index's code
// page.
class IIndexTextReader {
public:
    virtual CWideString ReadText(CBitStream& stream) = 0;

protected:
    ~IIndexTextReader() = default;
};

// The formula text of a fixed encoder kind with its parameters; empty for
// an unknown kind. Exposed for the tests.
CWideString KeyFormulaText(const GUID& encoder, std::uint32_t subtype, const std::uint64_t params[2]);

// Reads the encoder's parameters at the stream's position and compiles its
// key formula into program. False for an unknown encoder kind (nothing
// read), a key field or formula field the table lacks, a compile error or
// a stream that ends early.
bool CreateKeyProgram(std::uint32_t subtype, IIndexTextReader& texts, const GUID& encoder, CBitStream& stream,
                      const INetworkTableFields& fields, CMyUnkPtr<expr::CKeyFieldWriter>& program);

namespace keyprograms {
extern const GUID kUintEncoder, kStrSimpleEncoder, kStrSoundexEncoder, kSlvEncoder, kSlEncoder, kPostCodeEncoder,
    kCharCodeEncoder, kFormulaEncoder;
}

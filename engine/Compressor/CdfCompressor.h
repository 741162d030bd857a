// The compressor family: interface, base class with its parameter set, value
// accessors and the factory. Each coding lives in its own file pair; the
// kinds and their GUIDs are in CompressionKinds.h.
#pragma once

#include <cstdint>

#include "engine/Compressor/kvotypes.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/block.h"
#include "engine/core/runtime/RefCounted.h"
#include "engine/core/text/str_t.h"
#include "platform/win32/types.h"

class genMemManager;

namespace decore {
// Binary column values reach the compressors as byte blocks.
using blob_t = block_t;
}  // namespace decore

namespace kvodb_utils {

// Kinds of the generic value records (GetValue) that the codings read: the
// numbers of the engine's typed value kinds. Doubles travel as their bit
// pattern in i64, date-times as milliseconds in i64.
enum class CdfValueKind : std::int32_t {
    None = 0,
    Int32 = 2,
    Double = 4,
    WideString = 5,
    Shape = 6,
    Bytes = 7,
    Guid = 8,
    DateTime = 10,
    Int64 = 11,
};

// A typed value record: the kind, then the member of that kind.
struct CdfValue {
    CdfValueKind kind = CdfValueKind::None;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    decore::str_t text;
    decore::block_t bytes;
    GUID guid{};
    decore::shp_t shape;
};

class ICdfDataAccessor {
public:
    virtual ~ICdfDataAccessor() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual int GetCount() = 0;
    virtual void Rewind() = 0;
    // Steps to the next value; false past the last one.
    virtual bool Next() = 0;
    // Copies the current value; false at the end or without generic values.
    virtual bool GetValue(CdfValue* out) = 0;
    // The current value without a copy when it is null (kind None), text
    // (WideString: its UTF-16 characters up to the first zero) or a byte
    // block (Bytes), as GetValue would give it; the bytes stay valid until
    // the accessor's values change. False when GetValue is to be asked.
    virtual bool ViewValue(CdfValueKind& kind, const std::uint8_t*& data, std::uint32_t& size) {
        (void)kind, (void)data, (void)size;
        return false;
    }
};

// Direct access to a contiguous array of T.
template <class T>
class CTypeAccessor : public ICdfDataAccessor {
public:
    // First of GetCount() values, or null when they are not held as an array.
    virtual T* GetArray() = 0;
    // True when GetCount() flag bytes follow the values in the same block; a
    // non-zero flag marks the value at that index as null.
    virtual bool HasNullFlags() = 0;
};

// Non-owning view over a caller's array; no null flags, no generic values.
template <class T>
class CGenTypeAccessor final : public decore::CRefCounted<CTypeAccessor<T>> {
public:
    int GetCount() override { return m_count; }
    void Rewind() override { m_pos = 0; }
    bool Next() override { return ++m_pos < m_count; }
    bool GetValue(CdfValue*) override { return false; }
    T* GetArray() override { return m_first; }
    bool HasNullFlags() override { return false; }
    void Init(T* values, int count) {
        m_count = count;
        m_first = values;
        m_pos = 0;
        this->ResetReferences();
    }

private:
    int m_pos = 0;
    T* m_first = nullptr;
    int m_count = 0;
};

// New accessors with one reference over a caller's array; null when out of
// memory. The array must outlive the accessor's use.
CTypeAccessor<int>* CreateIntAccessor(int* values, int count);
CTypeAccessor<std::int64_t>* CreateInt64Accessor(std::int64_t* values, int count);

// Parameters of one compressor; every constructor sets the defaults.
struct CdfParamSet {
    std::int32_t atomSize = 2;
    std::int32_t separator = 32;
    std::int32_t precision = 15;
    std::int32_t nullAtom = 1;
    std::int64_t nullValue = 0x7FFFFFFFFFFFFFFFll;
    double nullDouble = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double gridSize = 1.0;
    double originZ = 0.0;
    double gridSizeZ = 1.0;
    bool flag1 = false;
    bool allowRuns = true;
    bool keepMilliseconds = false;
    bool flag4 = false;
    bool firstPrevFlag = false;
    bool firstPointBasedOnFlag = false;

    // Grid index of v on an axis of origin o and scale s (= 1 / cell size):
    // the nearest grid point, a value half-way between two taking the lower.
    std::int32_t QuantizeX(double v, double s) const;
    std::int64_t QuantizeX64(double v, double s) const;
    std::int32_t QuantizeY(double v, double s) const;
    std::int64_t QuantizeY64(double v, double s) const;
    std::int64_t QuantizeZ64(double v, double s) const;
};

// Nearest grid index of v for origin o and scale s (see CdfParamSet).
std::int32_t Quantize32(double v, double s, double o);
std::int64_t Quantize64(double v, double s, double o);

class ICdfCompressor {
public:
    virtual ~ICdfCompressor() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual CdfParamSet* GetParams() = 0;
    // Codes every value of the accessor into out. newFormat: V9 table
    // (version 0x900) rather than V2 (0x200). Errors raise decore::Exception.
    virtual void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) = 0;
};

class CBaseCdfCompressor : public decore::CRefCounted<ICdfCompressor>, public CdfParamSet {
public:
    CdfParamSet* GetParams() override { return this; }

protected:
    CBaseCdfCompressor() = default;
    CdfBitStream* m_out = nullptr;
};

// The compressor of a compression kind with one reference; null for a GUID
// outside the kind table, a kind without a compressor in this build, or when
// out of memory. pool feeds the string dictionaries (null: their own pool).
ICdfCompressor* CreateCdfCompressor(GUID kind, genMemManager* pool);

}  // namespace kvodb_utils

// Helpers of the coding tests: accessors over test columns, encoding and
// decoding one column, bit strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/CompressionKinds.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/core/runtime/Exceptions.h"

namespace codingtest {

using namespace kvodb_utils;

// A CTypeAccessor<T> owning its values with the null flag bytes behind them.
template <class T>
class ArrayAccessor final : public decore::CRefCounted<CTypeAccessor<T>> {
public:
    ArrayAccessor(const std::vector<T>& values, const std::vector<std::uint8_t>* nulls) : m_n(static_cast<int>(values.size())), m_flags(nulls != nullptr) {
        m_raw.reset(new std::uint8_t[sizeof(T) * values.size() + values.size() + 1]);
        m_arr = reinterpret_cast<T*>(m_raw.get());
        for (std::size_t i = 0; i < values.size(); ++i) new (&m_arr[i]) T(values[i]);
        auto* f = reinterpret_cast<std::uint8_t*>(m_arr + values.size());
        for (std::size_t i = 0; i < values.size(); ++i) f[i] = nulls ? (*nulls)[i] : 0;
    }
    ~ArrayAccessor() override {
        for (int i = 0; i < m_n; ++i) m_arr[i].~T();
    }
    int GetCount() override { return m_n; }
    void Rewind() override { m_pos = 0; }
    bool Next() override { return ++m_pos < m_n; }
    bool GetValue(CdfValue*) override { return false; }
    T* GetArray() override { return m_n ? m_arr : nullptr; }
    bool HasNullFlags() override { return m_flags; }

private:
    std::unique_ptr<std::uint8_t[]> m_raw;
    T* m_arr = nullptr;
    int m_n = 0;
    int m_pos = 0;
    bool m_flags = false;
};

// A walked accessor of value records (no array).
class RecordAccessor final : public decore::CRefCounted<ICdfDataAccessor> {
public:
    explicit RecordAccessor(std::vector<CdfValue> records) : m_records(std::move(records)) {}
    int GetCount() override { return static_cast<int>(m_records.size()); }
    void Rewind() override { m_pos = 0; }
    bool Next() override { return ++m_pos < static_cast<int>(m_records.size()); }
    bool GetValue(CdfValue* out) override {
        if (m_pos >= static_cast<int>(m_records.size())) return false;
        *out = m_records[static_cast<std::size_t>(m_pos)];
        return true;
    }

private:
    std::vector<CdfValue> m_records;
    int m_pos = 0;
};

struct Releaser {
    template <class T>
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

inline const GUID& KindGuid(CdfKind k) { return CompressionKindOf(k).guid; }

// Codes the accessor's column; the stream has the V9 header when newFormat.
inline std::vector<std::uint8_t> Encode(CdfKind kind, bool newFormat, ICdfDataAccessor* values,
                                        std::int64_t nullValue = 0x7FFFFFFFFFFFFFFFll) {
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
    if (!c) throw std::runtime_error("no compressor");
    c->GetParams()->nullValue = nullValue;
    Ref<CdfBufStream> s(CdfBufStream::Create(newFormat));
    c->Compress(values, newFormat, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// Decodes a column of rows rows; returns the bytes used.
inline int Decode(CdfKind kind, bool newFormat, const std::vector<std::uint8_t>& bytes, int rows, CDecodedBlock& out) {
    Ref<CDecompressor> d(CreateDecompressor(&KindGuid(kind), newFormat));
    if (!d) throw std::runtime_error("no decompressor");
    out.rowCount = rows;
    return d->SetSourceAndDecode(bytes.data(), static_cast<int>(bytes.size()), &out);
}

// The message of the decore::Exception that fn raises ("" when none).
template <class Fn>
std::string MessageOf(Fn&& fn) {
    try {
        fn();
    } catch (const decore::Exception& e) {
        return e.Message().c_str();
    }
    return "";
}

// "0110 1..." (spaces ignored) as stream bytes: characters are bits in stream order.
inline std::vector<std::uint8_t> PackBits(const std::string& bits) {
    std::vector<std::uint8_t> out;
    int n = 0;
    for (char ch : bits) {
        if (ch != '0' && ch != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (ch == '1') out.back() |= static_cast<std::uint8_t>(1u << (n % 8));
        ++n;
    }
    return out;
}

// Bits of a stream as a string in stream order.
inline std::string BitString(const std::uint8_t* p, int nbits) {
    std::string s;
    for (int i = 0; i < nbits; ++i) s += ((p[i / 8] >> (i % 8)) & 1) ? '1' : '0';
    return s;
}

}  // namespace codingtest

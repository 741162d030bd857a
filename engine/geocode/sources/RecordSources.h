// Record sources: the one interface through which the external sort, the key
// tree writer and the index writer pull records, and the sources over
// arrays, run stores, several sources in turn, two sources paired, a
// converter, and a counter.
//
// Begin (re)starts reading; Next reads the next record, false when there is
// none or on failure; AtEnd is true when nothing is left. Failures inside
// Begin and Next are reported as false, never thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/streams/ByteStreams.h"

namespace geocode {

template <class T>
class CLookupSourceI {
public:
    virtual bool Begin() = 0;
    virtual bool Next(T& record) = 0;
    virtual bool AtEnd() = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CLookupSourceI() = default;
};

// Over an array that outlives the source; records are copied.
template <class T>
class CArraySource final : public CLookupSourceI<T> {
public:
    explicit CArraySource(const std::vector<T>& array) : m_array(array) {}
    bool Begin() override {
        m_position = 0;
        return true;
    }
    bool Next(T& record) override {
        if (m_position >= m_array.size()) return false;
        record = m_array[m_position++];
        return true;
    }
    bool AtEnd() override { return m_position >= m_array.size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CArraySource> m_member{this, FALSE};
    const std::vector<T>& m_array;
    std::size_t m_position = 0;
};

// Records a codec wrote one after the other into a run store, from the
// store's position at Open to its end, at most maxCount of them (0: all).
// Codec: static void Read(CByteStreamI&, T&).
template <class T, class Codec>
class CRunStoreSource final : public CLookupSourceI<T> {
public:
    bool Open(const CMyUnkPtr<CByteStreamI>& store, std::uint64_t maxCount) {
        return Guarded(
            [&] {
                m_store = store;
                m_start = store->Seek(0, CByteStreamI::kCurrent);
                m_end = store->Seek(0, CByteStreamI::kEnd);
                store->Seek(static_cast<std::int64_t>(m_start), CByteStreamI::kBegin);
                m_max = maxCount;
                m_read = 0;
                return true;
            },
            [] { return false; });
    }
    bool Begin() override {
        if (m_store.IsEmpty()) return false;
        return Guarded(
            [&] {
                m_store->Seek(static_cast<std::int64_t>(m_start), CByteStreamI::kBegin);
                m_position = m_start;
                m_read = 0;
                return true;
            },
            [] { return false; });
    }
    bool AtEnd() override { return m_store.IsEmpty() || m_position >= m_end || (m_max != 0 && m_read >= m_max); }
    bool Next(T& record) override {
        if (AtEnd()) return false;
        return Guarded(
            [&] {
                Codec::Read(*m_store, record);
                m_position = m_store->Seek(0, CByteStreamI::kCurrent);
                ++m_read;
                return true;
            },
            [] { return false; });
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CRunStoreSource> m_member{this, FALSE};
    CMyUnkPtr<CByteStreamI> m_store;
    std::uint64_t m_start = 0, m_end = 0, m_position = 0, m_max = 0, m_read = 0;
};

// The records of several sources, one source after the other.
template <class T>
class CConcatSource final : public CLookupSourceI<T> {
public:
    bool SetSources(std::vector<CMyUnkPtr<CLookupSourceI<T>>> sources) {
        m_sources = std::move(sources);
        m_atEnd = true;
        m_ready = true;
        return true;
    }
    bool Begin() override {
        if (!m_ready) return false;
        m_index = 0;
        m_atEnd = false;
        for (; m_index < m_sources.size(); ++m_index) {
            if (!m_sources[m_index]->Begin()) return false;
            if (!m_sources[m_index]->AtEnd()) break;
        }
        m_atEnd = m_index >= m_sources.size();
        return true;
    }
    bool Next(T& record) override {
        if (!m_ready || m_atEnd) return false;
        while (m_sources[m_index]->AtEnd()) {
            if (++m_index >= m_sources.size()) {
                m_atEnd = true;
                return false;
            }
            if (!m_sources[m_index]->Begin()) return false;
        }
        return m_sources[m_index]->Next(record);
    }
    // True once reading found no source with records left.
    bool AtEnd() override { return m_atEnd; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CConcatSource> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CLookupSourceI<T>>> m_sources;
    std::size_t m_index = 0;
    bool m_atEnd = true;
    bool m_ready = false;
};

// Records {text of the first source, value of the second}; Pair is a
// record with members text and value.
template <class Pair, class Text, class Value>
class CPairSource final : public CLookupSourceI<Pair> {
public:
    CPairSource(const CMyUnkPtr<CLookupSourceI<Text>>& first, const CMyUnkPtr<CLookupSourceI<Value>>& second)
        : m_first(first), m_second(second) {}
    bool Begin() override { return m_first->Begin() && m_second->Begin(); }
    bool Next(Pair& record) override { return m_first->Next(record.text) && m_second->Next(record.value); }
    bool AtEnd() override { return m_first->AtEnd() || m_second->AtEnd(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CPairSource> m_member{this, FALSE};
    CMyUnkPtr<CLookupSourceI<Text>> m_first;
    CMyUnkPtr<CLookupSourceI<Value>> m_second;
};

// The records of a source, each converted.
template <class From, class To>
class CConvertingSource final : public CLookupSourceI<To> {
public:
    CConvertingSource(const CMyUnkPtr<CLookupSourceI<From>>& wrapped, std::function<void(const From&, To&)> convert)
        : m_wrapped(wrapped), m_convert(std::move(convert)) {}
    bool Begin() override { return m_wrapped->Begin(); }
    bool Next(To& record) override {
        if (!m_wrapped->Next(m_buffer)) return false;
        m_convert(m_buffer, record);
        return true;
    }
    bool AtEnd() override { return m_wrapped->AtEnd(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CConvertingSource> m_member{this, FALSE};
    CMyUnkPtr<CLookupSourceI<From>> m_wrapped;
    std::function<void(const From&, To&)> m_convert;
    From m_buffer{};
};

// start, start + 1, ...; never at its end (the consumer bounds it).
class CCounterSource final : public CLookupSourceI<std::uint32_t> {
public:
    explicit CCounterSource(std::uint32_t start) : m_start(start), m_current(start) {}
    bool Begin() override {
        m_current = m_start;
        return true;
    }
    bool Next(std::uint32_t& record) override {
        record = m_current++;
        return true;
    }
    bool AtEnd() override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCounterSource> m_member{this, FALSE};
    std::uint32_t m_start;
    std::uint32_t m_current;
};

// Every record of a source, after Begin; false when Begin or a Next fails or
// the source is not at its end afterwards.
template <class T>
bool ReadAll(CLookupSourceI<T>& source, std::vector<T>& out) {
    if (!source.Begin()) return false;
    T record{};
    while (!source.AtEnd()) {
        if (!source.Next(record)) return source.AtEnd();
        out.push_back(record);
    }
    return true;
}

}  // namespace geocode

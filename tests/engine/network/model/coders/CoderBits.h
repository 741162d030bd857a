// Bit strings typed by hand for the column decoders' tests, turned into a
// readable memory stream, and the failure a body raises.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"

namespace coderbits {

// Bits in stream order.
class Bits {
public:
    // '0' and '1' in stream order; other characters are ignored.
    Bits& S(const std::string& text) {
        for (char c : text)
            if (c == '0' || c == '1') m_bits.push_back(c == '1');
        return *this;
    }
    // The low n bits of v, lowest first.
    Bits& N(std::uint64_t v, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) m_bits.push_back(((v >> i) & 1u) != 0);
        return *this;
    }
    Bits& B(bool b) {
        m_bits.push_back(b);
        return *this;
    }
    // Groups of k bits, lowest first, each followed by a bit: 1 = more.
    Bits& V(std::uint64_t v, std::uint32_t k = 5) {
        do {
            N(v & ((1ull << k) - 1), k);
            v >>= k;
            B(v != 0);
        } while (v != 0);
        return *this;
    }
    Bits& Append(const Bits& other) {
        m_bits.insert(m_bits.end(), other.m_bits.begin(), other.m_bits.end());
        return *this;
    }
    std::size_t Size() const { return m_bits.size(); }
    const std::vector<bool>& Raw() const { return m_bits; }
    // The first n bits only.
    Bits Prefix(std::size_t n) const {
        Bits b;
        b.m_bits.assign(m_bits.begin(), m_bits.begin() + static_cast<std::ptrdiff_t>(n));
        return b;
    }
    // Bytes, bit i at bit i % 8 of byte i / 8.
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> out((m_bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i]) out[i / 8] |= static_cast<BYTE>(1u << (i % 8));
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// A read stream over bytes (padded to whole words).
inline std::unique_ptr<CBitStream> StreamOf(const std::vector<BYTE>& bytes) {
    auto w = std::make_unique<CBitStream>(0);
    w->OpenMemory(4096, 64);
    for (BYTE b : bytes) w->WriteBits(&b, 8);
    w->Finish();
    w->RewindForRead();
    w->Seek(0);
    return w;
}
inline std::unique_ptr<CBitStream> StreamOf(const Bits& bits) { return StreamOf(bits.Bytes()); }

// What a body raised: "" nothing, "archive N", "not supported", "memory",
// "engine N", "file N" or "other".
inline std::string Failure(const std::function<void()>& body) {
    try {
        body();
    } catch (CArchiveException* e) {
        const std::string r = "archive " + std::to_string(e->m_cause);
        e->Delete();
        return r;
    } catch (CNotSupportedException* e) {
        e->Delete();
        return "not supported";
    } catch (CMemoryException* e) {
        e->Delete();
        return "memory";
    } catch (CIMExceptionEx* e) {
        const std::string r = "engine " + std::to_string(e->Code());
        e->Delete();
        return r;
    } catch (CFileException* e) {
        const std::string r = "file " + std::to_string(e->m_cause);
        e->Delete();
        return r;
    } catch (CException* e) {
        e->Delete();
        return "other";
    }
    return "";
}

// The file an archive exception names ("" when none or no exception).
inline std::u16string ArchiveFile(const std::function<void()>& body) {
    try {
        body();
    } catch (CArchiveException* e) {
        std::u16string r = e->m_strFileName;
        e->Delete();
        return r;
    } catch (CException* e) {
        e->Delete();
    }
    return u"";
}

}  // namespace coderbits

// OLE Automation strings: [uint32 byte length][text][two zero bytes].
#include "platform/win32/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A BSTR points this many bytes into its malloc block, so freeing or measuring one must first step
// back by the same amount.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// Largest byte length whose allocation size still fits in 32 bits.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull - kPrefix - sizeof(OLECHAR);

// A string of `bytes` bytes copied from src (zero-filled when src is null).
BSTR allocBytes(const void* src, std::uint64_t bytes) {
    // The check is made in 64 bits before narrowing: 0x80000000 characters ask for 0x100000000
    // bytes and are refused instead of wrapping to 0.
    if (bytes > kMaxBytes) return nullptr;
    const std::size_t n = static_cast<std::size_t>(bytes);
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + n + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const std::uint32_t len = static_cast<std::uint32_t>(n);
    std::memcpy(block, &len, kPrefix);
    if (src) std::memcpy(block + kPrefix, src, n);
    else std::memset(block + kPrefix, 0, n);
    // The terminator goes in as two single bytes because an odd n puts it at an odd address.
    block[kPrefix + n] = 0;
    block[kPrefix + n + 1] = 0;
    return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t textLength(const OLECHAR* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return allocBytes(psz, static_cast<std::uint64_t>(textLength(psz)) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    return allocBytes(strIn, static_cast<std::uint64_t>(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return allocBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    // A null psz becomes zero characters, which still allocates a prefix and a terminator, so on
    // success *pbstr is non-null.
    return SysReAllocStringLen(pbstr, psz ? psz : u"", psz ? static_cast<UINT>(textLength(psz)) : 0);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    // Copy first: psz may point into the old string.
    BSTR fresh = allocBytes(psz, static_cast<std::uint64_t>(len) * sizeof(OLECHAR));
    if (!fresh) return FALSE;
    // The old string goes only once the new one exists, so a failed allocation leaves the caller's
    // string intact.
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    std::uint32_t len;
    std::memcpy(&len, reinterpret_cast<const unsigned char*>(bstr) - kPrefix, kPrefix);
    return len;
}

// The division drops a trailing odd byte: a 5-byte string counts as 2 characters.
UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

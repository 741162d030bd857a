// The registry file "registry.dat". Little-endian, fixed-width fields:
//
//   file   := magic "QRGS" (4 bytes)  version u32 (= 1)  generation u64
//             rootCount u32  root * rootCount  crc u32
//   root   := code u32 (0x80000000 + n, one of kRegRootCodes)  key (empty name)
//   key    := name str  class str  lastWrite u64 (FILETIME ticks)
//             valueCount u32  value * valueCount
//             subkeyCount u32  key * subkeyCount    (ascending folded names)
//   value  := name str  type u32  size u32  data (size bytes)
//   str    := length u32 (UTF-16 units)  unit u16 * length
//
// crc is the CRC-32 (IEEE, reflected, as zlib's) of every byte before it.
// Volatile keys are never written. Limits enforced on reading: 512 levels,
// key names of 1..255 units (roots: 0), value names of up to 16383 units, no
// two subkeys or values of one key with the same folded name.
#include <algorithm>
#include <cstring>
#include <set>

#include <unicode/uchar.h>
#include <zlib.h>

#include "platform/win32/detail/registry_tree.h"

namespace win32::detail {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'R', 'G', 'S'};
constexpr std::uint32_t kVersion = 1;
// magic, version, generation, rootCount.
constexpr std::size_t kHeaderSize = 4 + 4 + 8 + 4;

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    return static_cast<std::uint32_t>(::crc32_z(0, p, n));
}

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Str(const std::u16string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        for (char16_t u : s) U16(static_cast<std::uint16_t>(u));
    }
    void Key(const RegKey& k) {
        Str(k.name);
        Str(k.cls);
        U64(k.lastWrite);
        U32(static_cast<std::uint32_t>(k.values.size()));
        for (const RegValue& v : k.values) {
            Str(v.name);
            U32(v.type);
            U32(static_cast<std::uint32_t>(v.data.size()));
            bytes.insert(bytes.end(), v.data.begin(), v.data.end());
        }
        std::uint32_t n = 0;
        for (const auto& s : k.subkeys) n += s->isVolatile ? 0 : 1;
        U32(n);
        for (const auto& s : k.subkeys)
            if (!s->isVolatile) Key(*s);
    }
};

// Bounded reader: every read checks the remaining bytes first.
class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}

    std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
    bool U16(std::uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
        p_ += 4;
        return true;
    }
    bool U64(std::uint64_t& v) {
        if (Left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
        p_ += 8;
        return true;
    }
    bool Str(std::u16string& s) {
        std::uint32_t n = 0;
        if (!U32(n) || Left() / 2 < n) return false;
        s.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint16_t u = 0;
            U16(u);
            s[i] = static_cast<char16_t>(u);
        }
        return true;
    }
    bool Bytes(std::vector<BYTE>& out, std::uint32_t n) {
        if (Left() < n) return false;
        out.assign(p_, p_ + n);
        p_ += n;
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

RegDecodeError ReadKey(Reader& r, RegKey& k, std::size_t depth) {
    if (depth > kRegMaxDepth) return RegDecodeError::TooDeep;
    if (!r.Str(k.name) || !r.Str(k.cls) || !r.U64(k.lastWrite)) return RegDecodeError::Truncated;
    if (depth == 0 ? !k.name.empty() : (k.name.empty() || k.name.size() > kRegMaxKeyName))
        return RegDecodeError::BadName;
    k.folded = FoldRegistryName(k.name);
    std::uint32_t nValues = 0;
    if (!r.U32(nValues)) return RegDecodeError::Truncated;
    std::set<std::u16string> seen;
    for (std::uint32_t i = 0; i < nValues; ++i) {
        RegValue v;
        std::uint32_t size = 0;
        if (!r.Str(v.name) || !r.U32(v.type) || !r.U32(size) || !r.Bytes(v.data, size))
            return RegDecodeError::Truncated;
        if (v.name.size() > kRegMaxValueName) return RegDecodeError::BadName;
        v.folded = FoldRegistryName(v.name);
        if (!seen.insert(v.folded).second) return RegDecodeError::BadOrder;
        k.values.push_back(std::move(v));
    }
    std::uint32_t nSub = 0;
    if (!r.U32(nSub)) return RegDecodeError::Truncated;
    for (std::uint32_t i = 0; i < nSub; ++i) {
        auto sub = std::make_unique<RegKey>();
        RegDecodeError e = ReadKey(r, *sub, depth + 1);
        if (e != RegDecodeError::None) return e;
        if (!k.subkeys.empty() && !(k.subkeys.back()->folded < sub->folded)) return RegDecodeError::BadOrder;
        k.subkeys.push_back(std::move(sub));
    }
    return RegDecodeError::None;
}

}  // namespace

std::u16string FoldRegistryName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& u : out) {
        UChar32 up = u_toupper(static_cast<UChar32>(u));
        if (up <= 0xFFFF) u = static_cast<char16_t>(up);
    }
    return out;
}

std::size_t RegKey::LowerBound(std::u16string_view f) const {
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<RegKey>& k, std::u16string_view x) { return k->folded < x; });
    return static_cast<std::size_t>(it - subkeys.begin());
}

RegKey* RegKey::FindSubkey(std::u16string_view f) const {
    std::size_t i = LowerBound(f);
    return i < subkeys.size() && subkeys[i]->folded == f ? subkeys[i].get() : nullptr;
}

RegKey* RegKey::InsertSubkey(std::unique_ptr<RegKey> key) {
    std::size_t i = LowerBound(key->folded);
    return subkeys.insert(subkeys.begin() + static_cast<std::ptrdiff_t>(i), std::move(key))->get();
}

RegValue* RegKey::FindValue(std::u16string_view f) {
    for (RegValue& v : values)
        if (v.folded == f) return &v;
    return nullptr;
}

RegTree::RegTree() {
    for (auto& r : roots) r = std::make_unique<RegKey>();
}

std::vector<std::uint8_t> EncodeRegistry(const RegTree& tree) {
    Writer w;
    for (std::uint8_t b : kMagic) w.bytes.push_back(b);
    w.U32(kVersion);
    w.U64(tree.generation);
    w.U32(static_cast<std::uint32_t>(kRegRootCount));
    for (std::size_t i = 0; i < kRegRootCount; ++i) {
        w.U32(kRegRootCodes[i]);
        w.Key(*tree.roots[i]);
    }
    w.U32(Crc32(w.bytes.data(), w.bytes.size()));
    return std::move(w.bytes);
}

RegDecodeError DecodeRegistry(const std::uint8_t* data, std::size_t size, RegTree& out) {
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0) return RegDecodeError::BadMagic;
    Reader r(data + 4, size - 4);
    std::uint32_t version = 0;
    if (!r.U32(version)) return RegDecodeError::Truncated;
    if (version != kVersion) return RegDecodeError::BadVersion;
    if (size < kHeaderSize + 4) return RegDecodeError::Truncated;
    std::uint32_t crc = 0;
    Reader tail(data + size - 4, 4);
    tail.U32(crc);
    if (Crc32(data, size - 4) != crc) return RegDecodeError::BadChecksum;

    Reader body(data + 8, size - 8 - 4);
    RegTree tree;
    std::uint32_t nRoots = 0;
    body.U64(tree.generation);
    body.U32(nRoots);
    std::array<bool, kRegRootCount> seen{};
    for (std::uint32_t i = 0; i < nRoots; ++i) {
        std::uint32_t code = 0;
        if (!body.U32(code)) return RegDecodeError::Truncated;
        auto it = std::find(kRegRootCodes.begin(), kRegRootCodes.end(), code);
        if (it == kRegRootCodes.end()) return RegDecodeError::BadRoot;
        std::size_t idx = static_cast<std::size_t>(it - kRegRootCodes.begin());
        if (seen[idx]) return RegDecodeError::BadRoot;
        seen[idx] = true;
        auto root = std::make_unique<RegKey>();
        RegDecodeError e = ReadKey(body, *root, 0);
        if (e != RegDecodeError::None) return e;
        tree.roots[idx] = std::move(root);
    }
    if (body.Left() != 0) return RegDecodeError::TrailingBytes;
    out = std::move(tree);
    return RegDecodeError::None;
}

}  // namespace win32::detail

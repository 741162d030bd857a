/*
 * Turns the counts of an alphabet of bit strings into Huffman codes, and stores the arrays and
 * trees involved in a bit stream. Counts pass through MergeCodeTree into a CCodeTree, whose walk
 * from the root fills a CCodeBook; a CSymbolCoder bound to that book finds a key and emits its
 * code. The book sorts its keys in value order, so a position in it is in general not the symbol
 * index that a tree leaf holds and Decode returns. Stored counts, bit lengths and child indexes
 * are checked while reading, and a failed check raises the archive exception.
 */
#include "engine/codecs/packed/SymbolCoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>

#include "platform/mfc/exceptions.h"

namespace packed {
namespace {

constexpr std::uint32_t kMaxSymbols = 65536;

[[noreturn]] void Damaged() { AfxThrowArchiveException(5); }

std::uint32_t Bytes(std::uint32_t bits) { return BytesOf(bits); }

void WriteBitString(CBitStream& stream, const BYTE* bytes, std::uint32_t bits) {
    if (bits) stream.WriteBits(bytes, bits);
}

}  // namespace

void WriteV5(CBitStream& stream, std::uint32_t v) { CVarUIntCoder(5).Write(v, stream); }

// The coder yields 64 bits, so the range is checked before narrowing; a plain cast would turn 2^32
// into 0.
std::uint32_t ReadV5(CBitStream& stream) {
    const std::uint64_t v = CVarUIntCoder(5).Read(stream);
    if (v > 0xFFFFFFFFu) Damaged();
    return static_cast<std::uint32_t>(v);
}

std::uint32_t BitLengthOf(std::uint32_t v) noexcept { return static_cast<std::uint32_t>(std::bit_width(v)); }

// Inverse of ClassOf, in unsigned arithmetic so that wrapping is defined. For 5 the symbol is 9
// and raw 0: l = 2, m = 2, low = 1, giving 2 * 2 + 1. For -6 the symbol is 10 and raw 0: m = 2,
// low = 0, giving -4 - 2. The symbol must lie below kClassSymbols, which keeps the shift by l - 1
// under 32.
std::int32_t DifferenceOf(std::uint32_t symbol, std::uint32_t raw) noexcept {
    const std::uint32_t l = symbol >> 2;
    const std::uint32_t m = l == 0 ? 0 : (1u << (l - 1)) | raw;
    const std::uint32_t low = symbol & 1u;
    const std::uint32_t d = (symbol & 2u) ? 0u - 2u * m - 2u + low : 2u * m + low;
    return static_cast<std::int32_t>(d);
}

// ---- CSymbolArray

void CSymbolArray::Init(Mode mode) {
    m_mode = mode;
    m_bits.clear();
    m_values.clear();
    m_offsets.clear();
    m_data.clear();
    // A fixed array reports 32 bits even while empty; a variable one grows the maximum as entries
    // arrive.
    m_maxBits = mode == kFixed ? 32 : 0;
}

// The pointer goes into the array's own storage, so a later Insert or Init can invalidate it.
const BYTE* CSymbolArray::GetData(std::size_t i) const {
    if (m_mode == kFixed) return reinterpret_cast<const BYTE*>(&m_values[i]);
    return m_data.data() + m_offsets[i];
}

void CSymbolArray::Insert(std::size_t i, const void* bytes, std::uint32_t bits) {
    if (m_mode == kFixed) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes, Bytes(std::min(bits, 32u)));
        // Bits above the given length are cleared: with 5 bits, 0xFF is kept as 0x1F. A length of
        // 32 skips the mask because shifting a 32-bit value by 32 is undefined.
        if (bits < 32) v &= bits ? (1u << bits) - 1 : 0;
        m_values.insert(m_values.begin() + static_cast<std::ptrdiff_t>(i), v);
        m_bits.insert(m_bits.begin() + static_cast<std::ptrdiff_t>(i), 32u);
        m_maxBits = 32;
        return;
    }
    // New bytes go to the end of m_data whatever i is; the offset and length alone are inserted at
    // i, so earlier offsets stay valid. The source must not point into this array's m_data, which
    // may be reallocated here.
    const std::uint32_t offset = static_cast<std::uint32_t>(m_data.size());
    const BYTE* p = static_cast<const BYTE*>(bytes);
    if (bits) m_data.insert(m_data.end(), p, p + Bytes(bits));
    m_offsets.insert(m_offsets.begin() + static_cast<std::ptrdiff_t>(i), offset);
    m_bits.insert(m_bits.begin() + static_cast<std::ptrdiff_t>(i), bits);
    m_maxBits = std::max(m_maxBits, bits);
}

void CSymbolArray::Write(CBitStream& stream) const {
    WriteV5(stream, static_cast<std::uint32_t>(GetCount()));
    stream.WriteBit(m_mode == kFixed ? 1 : 0);
    if (m_mode == kFixed) {
        for (std::uint32_t v : m_values) WriteV5(stream, v);
        return;
    }
    // Each entry is rounded up to whole bytes on its own, the same sum that Read keeps in used.
    std::uint32_t total = 0;
    for (std::uint32_t b : m_bits) total += Bytes(b);
    WriteV5(stream, total);
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < GetCount(); ++i) {
        const std::uint32_t bits = m_bits[i];
        // Lengths 3, 5, 4 are stored as sign 0 step 3, sign 0 step 2, sign 1 step 1. The sign lets
        // the step stay an unsigned number.
        if (bits < previous) {
            stream.WriteBit(1);
            WriteV5(stream, previous - bits);
        } else {
            stream.WriteBit(0);
            WriteV5(stream, bits - previous);
        }
        WriteBitString(stream, GetData(i), bits);
        previous = bits;
    }
}

void CSymbolArray::Read(CBitStream& stream) {
    const std::uint32_t n = ReadV5(stream);
    const Mode mode = stream.ReadBitValue() ? kFixed : kVariable;
    Init(mode);
    if (n > kMaxSymbols * 16u) Damaged();
    if (mode == kFixed) {
        for (std::uint32_t i = 0; i < n; ++i) AppendValue(ReadV5(stream));
        return;
    }
    const std::uint32_t total = ReadV5(stream);
    std::uint32_t previous = 0, used = 0;
    std::vector<BYTE> buffer;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t sign = stream.ReadBitValue();
        const std::uint32_t step = ReadV5(stream);
        // A downward step larger than the previous length would wrap to a huge unsigned length.
        if (sign && step > previous) Damaged();
        const std::uint64_t bits = sign ? previous - step : std::uint64_t(previous) + step;
        // Tested before the buffer is sized, so a damaged length cannot ask for more memory than
        // the stated total. The sum is 64 bits wide and does not wrap.
        if (used + (bits + 7) / 8 > total) Damaged();
        buffer.assign(Bytes(static_cast<std::uint32_t>(bits)), 0);
        if (bits) stream.ReadBits(buffer.data(), static_cast<std::uint32_t>(bits));
        Append(buffer.data(), static_cast<std::uint32_t>(bits));
        used += Bytes(static_cast<std::uint32_t>(bits));
        previous = static_cast<std::uint32_t>(bits);
    }
}

// ---- orders

int CompareValueOrder(const void* a, std::uint32_t aBits, const void* b, std::uint32_t bBits) noexcept {
    const BYTE* pa = static_cast<const BYTE*>(a);
    const BYTE* pb = static_cast<const BYTE*>(b);
    const std::uint32_t common = std::min(aBits, bBits);
    const std::uint32_t whole = common / 8;
    for (std::uint32_t i = 0; i < whole; ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    // Insert leaves the unused high bits of a variable entry's last byte as they came, so they are
    // masked out here. With 11 and 16 bits, one whole byte and 3 bits are compared: 0x05 and 0x0D
    // both give 5 under mask 0x07, and the 11-bit string then sorts first.
    if (const std::uint32_t rest = common % 8) {
        const BYTE mask = static_cast<BYTE>((1u << rest) - 1);
        const BYTE x = pa[whole] & mask, y = pb[whole] & mask;
        if (x != y) return x < y ? -1 : 1;
    }
    return aBits == bBits ? 0 : aBits < bBits ? -1 : 1;
}

int CompareLengthOrder(const void* a, std::uint32_t aBits, const void* b, std::uint32_t bBits) noexcept {
    if (aBits != bBits) return aBits < bBits ? -1 : 1;
    return CompareValueOrder(a, aBits, b, bBits);
}

int CSortedSymbolArray::Compare(std::size_t i, const void* bytes, std::uint32_t bits) const {
    return m_lengthOrder ? CompareLengthOrder(GetData(i), GetBits(i), bytes, bits)
                         : CompareValueOrder(GetData(i), GetBits(i), bytes, bits);
}

// Binary search over the half-open range lo to hi. It needs entries already sorted in the order
// chosen at construction; Append and Insert do not check that. On a miss, lo is the first entry
// greater than the key, or the count if there is none.
bool CSortedSymbolArray::Find(const void* bytes, std::uint32_t bits, std::size_t* index) const {
    std::size_t lo = 0, hi = GetCount();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const int c = Compare(mid, bytes, bits);
        if (c == 0) {
            *index = mid;
            return true;
        }
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    *index = lo;
    return false;
}

// A new entry moves later ones up by one, so a caller with a parallel array must insert there at
// the returned index too.
std::size_t CSortedSymbolArray::InsertSorted(const void* bytes, std::uint32_t bits, bool* added) {
    std::size_t i = 0;
    const bool found = Find(bytes, bits, &i);
    if (!found) Insert(i, bytes, bits);
    if (added) *added = !found;
    return i;
}

// ---- CCodeTree

void CCodeTree::Shape(std::uint32_t n, std::uint32_t w) {
    // The test against 8192 comes first because Bytes adds 7 and can wrap: a width of 0xFFFFFFFF
    // would come out as 0 bytes and pass. Together the width tests admit at most 32 bits, and n is
    // bounded before it sizes the vectors.
    if (n < 1 || n > kMaxSymbols || w > 8192 || Bytes(w) > 4) Damaged();
    m_n = n;
    m_w = w;
    // The largest node index is 2n - 2, so n = 5 needs 4 bits for 8. With n = 1 that index is 0,
    // and the width is raised to 1.
    m_k = std::max(1u, BitLengthOf(2 * n - 2));
    if (Bytes(m_k) > 4) Damaged();
    m_children.assign(2 * std::size_t(n - 1), 0);
    m_leaves.assign(n, 0);
}

// Children must have higher indexes than their parent. Each step down the tree then raises the
// index, so Decode cannot loop and ends at a leaf within the array.
void CCodeTree::Check() const {
    const std::uint32_t nodes = 2 * m_n - 1;
    for (std::uint32_t j = 0; j + 1 < m_n; ++j)
        for (int c = 0; c < 2; ++c) {
            const std::uint32_t child = m_children[2 * j + c];
            if (!(j < child && child < nodes)) Damaged();
        }
}

// Joins the two lightest nodes until one is left. Counts 3, 1, 1 occupy nodes 2, 3, 4; the list
// becomes 2, 4, 3, so node 1 gets children 3 and 4, and node 0 gets 1 and 2. The codes are then 1,
// 00 and 01. Weights are 32-bit sums, so the total of the counts must fit in 32 bits.
void MergeCodeTree(std::uint32_t n, std::uint32_t* weight, std::uint32_t* children, std::uint32_t* list) {
    std::size_t size = 0;  // list: node indices, descending weight
    auto insert = [&](std::uint32_t node) {
        const std::uint32_t w = weight[node];
        if (size == 0) {
            list[size++] = node;
            return;
        }
        std::size_t lo = 0, hi = size - 1;
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint32_t m = weight[list[mid]];
            // On an equal weight the search stops at once and the new node goes before the match,
            // or before its left neighbour if that is equal too. Nodes nearer the front are merged
            // later, so changing this changes the codes.
            if (m == w) {
                lo = mid - 1;
                hi = mid;
                break;
            }
            if (m < w) hi = mid;
            else lo = mid;
        }
        const std::uint32_t wl = weight[list[lo]], wh = weight[list[hi]];
        std::size_t at;
        if (w >= wl) at = lo;
        else if (w < wh) at = hi + 1;
        else at = hi;
        std::memmove(list + at + 1, list + at, (size - at) * sizeof(std::uint32_t));
        list[at] = node;
        ++size;
    };
    for (std::uint32_t i = 0; i < n; ++i) insert(n - 1 + i);
    std::uint32_t j = n - 1;
    while (size >= 2) {
        // Inner nodes are numbered from n - 2 down, which makes node 0 the root and gives parents
        // lower indexes than their children, as Check demands.
        --j;
        const std::uint32_t x = list[--size];
        const std::uint32_t y = list[--size];
        weight[j] = weight[x] + weight[y];
        children[2 * j] = x;
        children[2 * j + 1] = y;
        insert(j);
    }
}

CCodeTree CCodeTree::Build(const kvcodec::CWidthArray& counts) {
    const std::size_t count = counts.GetCount();
    if (count < 1 || count > kMaxSymbols) Damaged();
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    CCodeTree tree;
    tree.Shape(n, std::max(1u, BitLengthOf(n)));
    std::vector<std::uint32_t> weight(2 * std::size_t(n) - 1, 0);
    std::vector<std::uint32_t> list(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        weight[n - 1 + i] = counts.Get(i);
        tree.m_leaves[i] = i;
    }
    MergeCodeTree(n, weight.data(), tree.m_children.data(), list.data());
    tree.Check();
    return tree;
}

void CCodeTree::Write(CBitStream& stream) const {
    stream.WriteUInt32(m_n);
    stream.WriteUInt32(m_w);
    for (std::uint32_t c : m_children) stream.WriteBits(&c, m_k);
    for (std::uint32_t v : m_leaves) stream.WriteBits(&v, m_w);
}

void CCodeTree::Read(CBitStream& stream) {
    const std::uint32_t n = stream.ReadUInt32();
    const std::uint32_t w = stream.ReadUInt32();
    // Emptied first and again on failure, so a tree that could not be read has no symbols and
    // Decode rejects it.
    m_n = 0;
    m_children.clear();
    m_leaves.clear();
    try {
        Shape(n, w);
        const std::uint32_t mask = m_k == 32 ? 0xFFFFFFFFu : (1u << m_k) - 1;
        for (auto& c : m_children) {
            std::uint32_t v = 0;
            stream.ReadBits(&v, m_k);
            c = v & mask;
        }
        for (auto& leaf : m_leaves) {
            std::uint32_t v = 0;
            stream.ReadBits(&v, m_w);
            leaf = v;
        }
        Check();
    } catch (...) {
        m_n = 0;
        m_children.clear();
        m_leaves.clear();
        throw;
    }
}

std::uint32_t CCodeTree::Decode(CBitStream& stream) const {
    if (m_n == 0) Damaged();
    std::uint32_t node = 0;
    // A tree of one symbol has no inner node, so no bit is read. Otherwise a one-bit takes the
    // second child: with three symbols and the tree of the merge example, bits 0, 1 go from node 0
    // to 1 to 4, which is leaf 2.
    if (m_n > 1)
        while (node < m_n - 1) node = stream.ReadBitValue() ? SecondChild(node) : FirstChild(node);
    return m_leaves[m_n > 1 ? node - (m_n - 1) : 0];
}

// ---- CCodeBook

void CCodeBook::Build(const CSymbolArray& alphabet, const kvcodec::CWidthArray& counts) {
    if (alphabet.GetCount() == 1) {
        m_keys.Init(CSymbolArray::kVariable);
        m_codes.Init(CSymbolArray::kVariable);
        m_keys.Append(alphabet.GetData(0), alphabet.GetBits(0));
        m_codes.Append(nullptr, 0);
        return;
    }
    Build(alphabet, CCodeTree::Build(counts));
}

// The alphabet must not be this book's own Keys, which are cleared at the start. Leaf values index
// the alphabet unchecked, so they must be below its count.
void CCodeBook::Build(const CSymbolArray& alphabet, const CCodeTree& tree) {
    m_keys.Init(CSymbolArray::kVariable);
    m_codes.Init(CSymbolArray::kVariable);
    const std::uint32_t n = tree.GetSymbolCount();
    if (n == 1) {
        m_keys.Append(alphabet.GetData(0), alphabet.GetBits(0));
        m_codes.Append(nullptr, 0);
        return;
    }
    struct Path {
        std::vector<BYTE> bits;
        std::uint32_t length;
        std::uint32_t node;
    };
    std::deque<Path> queue;
    queue.push_back({{}, 0, 0});
    while (!queue.empty()) {
        Path path = std::move(queue.front());
        queue.pop_front();
        if (path.node >= n - 1) {
            const std::uint32_t leaf = tree.Leaf(path.node - (n - 1));
            bool added = false;
            const std::size_t at = m_keys.InsertSorted(alphabet.GetData(leaf), alphabet.GetBits(leaf), &added);
            // Two leaves leading to the same bit string would give one key two codes.
            if (!added) Damaged();
            // Inserted at the key's index so that keys and codes keep matching positions.
            m_codes.Insert(at, path.bits.data(), path.length);
            continue;
        }
        for (std::uint32_t branch = 0; branch < 2; ++branch) {
            Path next{path.bits, path.length + 1, branch ? tree.SecondChild(path.node) : tree.FirstChild(path.node)};
            // A zero byte is added when the length passes a multiple of 8, for instance from 8 to
            // 9 bits. The first branch then needs no write, as its bit is already 0.
            if (next.bits.size() < Bytes(next.length)) next.bits.push_back(0);
            if (branch) next.bits[path.length / 8] |= static_cast<BYTE>(1u << (path.length % 8));
            queue.push_back(std::move(next));
        }
    }
}

// ---- CSymbolCoder

void CSymbolCoder::WriteIndex(std::size_t index, CBitStream& stream) const {
    const CSymbolArray& codes = m_book->Codes();
    if (index >= codes.GetCount()) Damaged();
    WriteBitString(stream, codes.GetData(index), codes.GetBits(index));
}

bool CSymbolCoder::WriteKey(const void* bytes, std::uint32_t bits, CBitStream& stream) const {
    // The key is not looked up in this case, so a string outside the book also returns true.
    if (m_book->GetMaxCodeBits() == 0) return true;  // one symbol: empty codes
    std::size_t i = 0;
    if (!m_book->Keys().Find(bytes, bits, &i)) return false;
    WriteIndex(i, stream);
    return true;
}

}  // namespace packed

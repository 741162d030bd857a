/*
 * Codes record fields into a CBitStream with a code tree built from symbol counts. The scan pass
 * gathers counts, EndScan makes sure there is at least one symbol, BeginWrite turns the counts
 * into a tree and writes the head, and Write then emits one code after another. Integers are coded
 * as a class of their difference plus raw bits, texts byte by byte, dictionary values as whole
 * symbols. Both passes start from the same reset previous value, so they must see the same values
 * in the same order. WriteIntColumn puts both integer passes into one call with fixed-size arrays.
 */
#include "engine/codecs/packed/PackedColumn.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/mfc/exceptions.h"

namespace packed {
namespace {

// Reads four bytes whatever value.bits says, so the caller must supply a full 32-bit integer. The
// copy makes no demand on the alignment of data, which may point into the middle of a record.
std::int32_t IntOf(const SBitValue& value) {
    std::int32_t v = 0;
    std::memcpy(&v, value.data, 4);
    return v;
}

}  // namespace

void CheckMaxBytes(const SBitValue& value, std::uint32_t maxBytes) {
    if (BytesOf(value.bits) > maxBytes) AfxThrowNotSupportedException();
}

// ---- parameter records

void STextParams::Write(CBitStream& s) const {
    // The record carries no field tags: Read must take the fields in exactly this order, and a
    // change to one needs the same change in the other.
    s.WriteBit(repeat);
    s.WriteBit(dense);
    WriteV5(s, maxBytes);
}
void STextParams::Read(CBitStream& s) {
    repeat = s.ReadBitValue();
    dense = s.ReadBitValue();
    maxBytes = ReadV5(s);
}
void SDictParams::Write(CBitStream& s) const {
    s.WriteBit(repeat);
    WriteV5(s, maxBytes);
}
void SDictParams::Read(CBitStream& s) {
    repeat = s.ReadBitValue();
    maxBytes = ReadV5(s);
}

void BindWriter(SValueWriter& writer, const SDictParams& params, const CSymbolCoder* coder) {
    // Resetting first returns the fields this record lacks (dense, split, threshold) to their
    // defaults, so nothing is left from an earlier binding.
    writer = SValueWriter{};
    writer.repeat = params.repeat;
    writer.maxBytes = params.maxBytes;
    writer.coder = coder;
}

void BindWriterEx(SValueWriter& writer, const STextParams& params, const CSymbolCoder* coder) {
    writer = SValueWriter{};
    writer.repeat = params.repeat;
    writer.dense = params.dense;
    writer.maxBytes = params.maxBytes;
    writer.coder = coder;
}

// ---- CSymbolStatistics

void CSymbolStatistics::Clear(CSymbolArray::Mode mode) {
    m_alphabet.Init(mode);
    m_counts.clear();
}

// Keeps m_counts parallel to the sorted alphabet: a new symbol's weight goes in at the index where
// the symbol went. With symbols A, C counted 2, 5, adding B with weight 1 gives A, B, C and 2, 1,
// 5. A weight of 0 enters a symbol without counting an occurrence.
void CSymbolStatistics::Add(const void* bytes, std::uint32_t bits, std::uint32_t weight) {
    bool added = false;
    const std::size_t i = m_alphabet.InsertSorted(bytes, bits, &added);
    if (added) m_counts.insert(m_counts.begin() + static_cast<std::ptrdiff_t>(i), weight);
    else m_counts[i] += weight;
}

kvcodec::CWidthArray CSymbolStatistics::Counts() const {
    kvcodec::CWidthArray counts;
    counts.Resize(m_counts.size(), false);
    for (std::size_t i = 0; i < m_counts.size(); ++i) counts.Set(i, m_counts[i]);
    return counts;
}

// ---- kind 1

void CPackedIntColumn::Attach(const CIntParams& params, CBitStream* out) {
    m_params = params;
    m_out = out;
}

// Takes only the parameter record from source, which moves past it; the tree and alphabet come
// from this column's own scan pass.
void CPackedIntColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    CIntParams params;
    params.Read(source);
    Attach(params, out);
}

// Yields what is coded for v: the scaled value less the fixed base, or less the previous scaled
// value when there is no base. With Scale 10 and a previous result of 4, v = 57 becomes u = 5 and
// the answer is 1. *previous receives the scaled value, not v.
std::int32_t CPackedIntColumn::Difference(std::int32_t v, std::int32_t* previous) const {
    const std::int32_t u = m_params.HasScale && m_params.Scale
                               ? static_cast<std::int32_t>(static_cast<std::int64_t>(v) / std::int64_t(m_params.Scale))
                               : v;
    const std::uint32_t r = m_params.HasBase ? m_params.Base : static_cast<std::uint32_t>(*previous);
    *previous = u;
    // Subtracting as unsigned lets an extreme difference wrap instead of overflowing: -2147483648
    // less 1 becomes 2147483647, and adding the 1 back modulo 2^32 restores the value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u) - r);
}

void CPackedIntColumn::BeginScan() {
    m_counts.Clear();
    m_counts.Resize(1, false);
    m_alphabet.Init(CSymbolArray::kFixed);
    m_previous = 0;
    m_scanned = false;
}

int CPackedIntColumn::Scan(const SBitValue& value) {
    m_scanned = true;
    // Only the class is counted. The raw bits that complete a value are written uncoded and do not
    // shape the tree.
    m_counts.Add(ClassOf(Difference(IntOf(value), &m_previous)).symbol, 1);
    return 0;
}

// Turns the counts by class into counts by alphabet position. Afterwards an index into m_counts is
// no longer a class, so another scan has to start with BeginScan.
int CPackedIntColumn::EndScan() {
    try {
        // With no values a single 0 is scanned, so that the tree has a leaf.
        if (!m_scanned) ScanInt(0);
        m_alphabet.Init(CSymbolArray::kFixed);
        // Here the alphabet keeps each class up to the highest counted, even those with count 0. A
        // class number is then its own index, and BeginWrite can leave the alphabet out of the
        // stream.
        if (m_params.TreeOnly) {
            for (std::size_t i = 0; i < m_counts.GetCount(); ++i) m_alphabet.AppendValue(static_cast<std::uint32_t>(i));
            return 1;
        }
        kvcodec::CWidthArray packed;
        // Drops the classes that never occurred: counts 3, 0, 5 become 3, 5 with the alphabet 0,
        // 2.
        for (std::size_t i = 0; i < m_counts.GetCount(); ++i)
            if (m_counts.Get(i)) {
                packed.Set(m_alphabet.GetCount(), m_counts.Get(i));
                m_alphabet.AppendValue(static_cast<std::uint32_t>(i));
            }
        if (m_alphabet.GetCount() == 0) {
            packed.Resize(1, false);
            m_alphabet.AppendValue(0);
        }
        m_counts = packed;
        return 1;
    } catch (CException* e) {
        // MFC exceptions are thrown by pointer, so the handler must delete the object; the caller
        // learns of the failure from the -1.
        e->Delete();
        return -1;
    }
}

// Writes the head and prepares the coder. Needs a finished EndScan, since leaf i of the tree
// stands for entry i of the alphabet.
void CPackedIntColumn::BeginWrite() {
    m_params.Write(*m_out);
    const CCodeTree tree = CCodeTree::Build(m_counts);
    tree.Write(*m_out);
    if (!m_params.TreeOnly) m_alphabet.Write(*m_out);
    auto book = std::make_unique<CCodeBook>();
    book->Build(m_alphabet, tree);
    m_book = std::move(book);
    m_coder.Bind(m_book.get());
    // Indexes found in an earlier book do not hold for this one, and the array's initial zeros
    // would pass for valid indexes.
    m_keyIndex.fill(kUnseen);
    // Back to the scan pass's starting point; otherwise the first difference could fall into a
    // class that was not counted.
    m_previous = 0;
    m_previousRaw = 0;
}

void CPackedIntColumn::Write(const SBitValue& value) {
    const std::int32_t v = IntOf(value);
    if (m_params.Repeat) {
        // Compares the values before scaling. As m_previousRaw starts at 0, a leading 0 is already
        // a repeat and takes one bit. A repeat leaves m_previous alone, which is right because the
        // same value would scale to the same number.
        const bool same = v == m_previousRaw;
        m_out->WriteBit(same ? 1 : 0);
        if (same) return;
    }
    m_previousRaw = v;
    const SClassCode c = ClassOf(Difference(v, &m_previous));
    if (m_params.TreeOnly) {
        m_coder.WriteIndex(c.symbol, *m_out);
    } else if (m_book->GetMaxCodeBits() != 0) {  // one symbol: empty codes
        std::int16_t& index = m_keyIndex[c.symbol];
        if (index == kUnseen) {
            std::size_t i = 0;
            index = m_book->Keys().Find(&c.symbol, 32, &i) ? static_cast<std::int16_t>(i) : kAbsent;
        }
        if (index == kAbsent) AfxThrowArchiveException(5);  // a value the scan pass did not see
        m_coder.WriteIndex(static_cast<std::size_t>(index), *m_out);
    }
    // The raw bits follow the class code, because the class tells how many of them there are.
    if (c.rawBits) m_out->WriteBits(&c.raw, c.rawBits);
}

int CPackedIntColumn::EndWrite() {
    // The coder points into the book without owning it, so it is unbound before the book goes.
    m_coder.Bind(nullptr);
    m_book.reset();
    return 1;
}

void WriteIntColumn(const std::int32_t* values, std::size_t count, CBitStream& out) {
    // The code lengths relied on below are bounded only under 2^31 values; longer lists take the
    // general column.
    if (count >= (std::size_t{1} << 31)) {
        CPackedIntColumn column;
        column.Attach(CIntParams(), &out);
        column.BeginScan();
        for (std::size_t i = 0; i < count; ++i) column.ScanInt(values[i]);
        if (column.EndScan() != 1) AfxThrowNotSupportedException();
        column.BeginWrite();
        for (std::size_t i = 0; i < count; ++i) column.WriteInt(values[i]);
        column.EndWrite();
        return;
    }
    // Class counts over the differences from the previous value (from 0);
    // an empty list scans one 0. The alphabet: the classes seen, ascending
    // (their value order too, as each lies in one byte), leaf i of the tree
    // being class i, weighing its count.
    std::array<std::uint32_t, kClassSymbols> alphabet;
    std::array<std::uint8_t, kClassSymbols> indexOf;
    std::array<std::uint32_t, 2 * kClassSymbols - 1> weight;
    std::uint32_t n = 0;
    // Unsigned, so that v - previous wraps just as in CPackedIntColumn::Difference.
    std::uint32_t previous = 0;
    constexpr std::size_t kFew = 8;
    if (count <= kFew) {
        // A few values: their classes sorted, not all classes scanned.
        std::array<std::uint32_t, kFew> seen;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t v = static_cast<std::uint32_t>(values[i]);
            seen[i] = ClassOf(static_cast<std::int32_t>(v - previous)).symbol;
            previous = v;
        }
        const std::size_t m = count ? count : 1;
        if (count == 0) seen[0] = ClassOf(0).symbol;
        std::sort(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(m));
        for (std::size_t i = 0; i < m; ++i) {
            // Sorting has put equal classes side by side, so comparing with the last entry is
            // enough. Sorted classes 2, 2, 7 give the alphabet 2, 7 with weights 2, 1; these then
            // move to weight[1] and weight[2], leaving weight[0] for the root.
            if (n && alphabet[n - 1] == seen[i]) {
                ++weight[n - 1];
                continue;
            }
            indexOf[seen[i]] = static_cast<std::uint8_t>(n);
            alphabet[n] = seen[i];
            weight[n++] = 1;
        }
        // The leaves' weights after the n - 1 inner nodes'.
        std::copy_backward(weight.begin(), weight.begin() + n, weight.begin() + 2 * n - 1);
    } else {
        std::array<std::uint32_t, kClassSymbols> counts{};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t v = static_cast<std::uint32_t>(values[i]);
            ++counts[ClassOf(static_cast<std::int32_t>(v - previous)).symbol];
            previous = v;
        }
        for (std::uint32_t c = 0; c < kClassSymbols; ++c)
            if (counts[c]) {
                indexOf[c] = static_cast<std::uint8_t>(n);
                alphabet[n++] = c;
            }
        // A tree of n leaves has n - 1 inner nodes, numbered first with the root at 0. For n = 3
        // the leaves are nodes 2, 3 and 4; for n = 1 the only leaf is node 0 itself.
        for (std::uint32_t i = 0; i < n; ++i) weight[n - 1 + i] = counts[alphabet[i]];
    }
    std::array<std::uint32_t, 2 * kClassSymbols - 2> children;
    std::array<std::uint32_t, kClassSymbols> list;
    MergeCodeTree(n, weight.data(), children.data(), list.data());
    // Codes by the tree's walk: a child lies after its parent, branch bits
    // from the root on, low first. Below 2^31 values no code is longer
    // than 45 bits (a leaf at depth d weighs at most W / Fibonacci(d + 2)).
    // Only the parts of these arrays that n uses are set and read.
    std::array<std::uint64_t, 2 * kClassSymbols - 1> code;
    std::array<std::uint8_t, 2 * kClassSymbols - 1> length;
    code[0] = 0;
    length[0] = 0;
    for (std::uint32_t j = 0; j + 1 < n; ++j)
        for (std::uint32_t branch = 0; branch < 2; ++branch) {
            // With n = 3 and children 1, 2, 3, 4, the root leads to nodes 1 and 2, and node 1 to
            // nodes 3 and 4. Node 4 gets branch 0, then branch 1, so its code is binary 10, of
            // length 2.
            const std::uint32_t child = children[2 * j + branch];
            code[child] = code[j] | (std::uint64_t{branch} << length[j]);
            length[child] = static_cast<std::uint8_t>(length[j] + 1);
        }
    // From here to the alphabet the order and widths must equal what CPackedIntColumn::BeginWrite
    // emits: parameters, tree, alphabet.
    CIntParams().Write(out);
    out.WriteUInt32(n);
    // k has to hold node numbers up to 2n - 2 and w leaf indexes. Only w is written; k follows
    // from n. The minimum of 1 matters for n = 1, where 2n - 2 is 0.
    const std::uint32_t w = std::max(1u, BitLengthOf(n)), k = std::max(1u, BitLengthOf(2 * n - 2));
    out.WriteUInt32(w);
    for (std::uint32_t i = 0; i + 2 < 2 * n; ++i) out.WriteBits(&children[i], k);
    // Leaf i stands for alphabet entry i, so the leaves' symbol indexes are simply 0 to n - 1.
    for (std::uint32_t i = 0; i < n; ++i) out.WriteBits(&i, w);
    WriteV5(out, n);
    out.WriteBit(1);  // fixed entries
    for (std::uint32_t i = 0; i < n; ++i) WriteV5(out, alphabet[i]);
    // With one class the root is its leaf: an empty code.
    previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(values[i]);
        const SClassCode c = ClassOf(static_cast<std::int32_t>(v - previous));
        previous = v;
        const std::uint32_t leaf = n - 1 + indexOf[c.symbol];
        const std::uint32_t bits = length[leaf];
        // At most 45 code bits and 31 raw ones.
        if (bits + c.rawBits <= 64) {
            // The raw bits go above the code, so the code leaves first. Code binary 10 with raw
            // value 5 in three bits makes 5 * 4 + 2 = 22, written as 5 bits.
            const std::uint64_t both = code[leaf] | (std::uint64_t{c.raw} << bits);
            // With a single class and no raw bits there is nothing to write for the value.
            if (bits + c.rawBits) out.WriteBits(&both, bits + c.rawBits);
        } else {
            // Code and raw bits can reach 76 bits together, too many for one word, so they go out
            // separately in the same order.
            out.WriteBits(&code[leaf], bits);
            out.WriteBits(&c.raw, c.rawBits);
        }
    }
}

// ---- kind 2

void CPackedTextColumn::Attach(const STextParams& params, CBitStream* out) {
    m_params = params;
    m_out = out;
}

void CPackedTextColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    STextParams params;
    params.Read(source);
    Attach(params, out);
}

void CPackedTextColumn::BeginScan() {
    m_stats.Clear(CSymbolArray::kVariable);
    m_previous.clear();
    m_hasPrevious = false;
    m_scanned = false;
    // Entering all 256 bytes with weight 0 makes each byte its own index. WriteByte can then skip
    // the search, and BeginWrite the alphabet.
    if (m_params.dense)
        for (int b = 0; b < 256; ++b) {
            const BYTE byte = static_cast<BYTE>(b);
            m_stats.Add(&byte, 8, 0);
        }
}

int CPackedTextColumn::Scan(const SBitValue& value) {
    CheckMaxBytes(value, m_params.maxBytes);
    m_scanned = true;
    const std::uint32_t n = BytesOf(value.bits);
    const BYTE* p = static_cast<const BYTE*>(value.data);
    if (m_params.repeat) {
        // A repeated text is not counted, since Write spends only the repeat bit on it. m_previous
        // starts empty, so a leading empty text counts as a repeat too.
        if (m_previous.size() == n && (n == 0 || std::memcmp(m_previous.data(), p, n) == 0)) return 0;
        m_previous.assign(p, p + n);
    }
    for (std::uint32_t i = 0; i < n; ++i) m_stats.Add(p + i, 8, 1);
    const BYTE zero = 0;
    // The closing 0 that Write adds to each text needs a code as well, so it is counted once per
    // text.
    m_stats.Add(&zero, 8, 1);
    return 0;
}

int CPackedTextColumn::EndScan() {
    try {
        // Nothing may have been counted even though values came, for instance when all were empty
        // texts taken as repeats. Two symbols are then entered so that a tree can be built.
        if (!m_scanned || m_stats.GetCount() == 0) {
            const BYTE space = 0x20, zero = 0;
            m_stats.Add(&space, 8, 1);
            m_stats.Add(&zero, 8, 1);
        }
        return 1;
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

void CPackedTextColumn::BeginWrite() {
    m_params.Write(*m_out);
    const kvcodec::CWidthArray counts = m_stats.Counts();
    const CCodeTree tree = CCodeTree::Build(counts);
    tree.Write(*m_out);
    if (!m_params.dense) m_stats.Alphabet().Write(*m_out);
    auto book = std::make_unique<CCodeBook>();
    book->Build(m_stats.Alphabet(), tree);
    m_book = std::move(book);
    m_coder.Bind(m_book.get());
    BindWriterEx(m_writer, m_params, &m_coder);
    // Makes the repeat decisions of Write start as those of Scan did.
    m_previous.clear();
}

void CPackedTextColumn::WriteByte(BYTE b) {
    // A byte without a code means that this pass got a text the scan pass did not see.
    if (m_writer.dense) m_writer.coder->WriteIndex(b, *m_out);
    else if (!m_writer.coder->WriteKey(&b, 8, *m_out)) AfxThrowArchiveException(5);
}

void CPackedTextColumn::Write(const SBitValue& value) {
    if (!m_writer.coder) AfxThrowArchiveException(5);  // no BeginWrite
    CheckMaxBytes(value, m_writer.maxBytes);
    const std::uint32_t n = BytesOf(value.bits);
    const BYTE* p = static_cast<const BYTE*>(value.data);
    if (m_writer.repeat) {
        const bool same = m_previous.size() == n && (n == 0 || std::memcmp(m_previous.data(), p, n) == 0);
        m_out->WriteBit(same ? 1 : 0);
        if (same) return;
        m_previous.assign(p, p + n);
    }
    // The text "ab" becomes the codes of a, b and 0, after a repeat bit of 0 if the column uses
    // repeats.
    for (std::uint32_t i = 0; i < n; ++i) WriteByte(p[i]);
    WriteByte(0);
}

int CPackedTextColumn::EndWrite() {
    // Clearing the writer drops its coder pointer, so a later Write without BeginWrite throws.
    m_writer = SValueWriter{};
    m_coder.Bind(nullptr);
    m_book.reset();
    return 1;
}

// ---- kind 3

void CPackedDictColumn::Attach(const SDictParams& params, CBitStream* out) {
    m_params = params;
    m_out = out;
}

void CPackedDictColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SDictParams params;
    params.Read(source);
    Attach(params, out);
}

bool CPackedDictColumn::SameAsPrevious(const SBitValue& value) const {
    return CompareValueOrder(m_previous.data(), m_previousBits, value.data, value.bits) == 0;
}

// Keeps the exact bit length beside the bytes, as values of 12 and 16 bits both fill two bytes.
void CPackedDictColumn::Remember(const SBitValue& value) {
    const BYTE* p = static_cast<const BYTE*>(value.data);
    m_previous.assign(p, p + BytesOf(value.bits));
    m_previousBits = value.bits;
}

void CPackedDictColumn::BeginScan() {
    m_stats.Clear(CSymbolArray::kVariable);
    m_previous.clear();
    m_previousBits = 0;
    m_scanned = false;
}

int CPackedDictColumn::Scan(const SBitValue& value) {
    CheckMaxBytes(value, m_params.maxBytes);
    m_scanned = true;
    if (m_params.repeat) {
        if (SameAsPrevious(value)) return 0;
        Remember(value);
    }
    // The whole bit string is one symbol, so the alphabet grows with the number of distinct
    // values.
    m_stats.Add(value.data, value.bits, 1);
    return 0;
}

int CPackedDictColumn::EndScan() {
    try {
        // An empty scan still needs one symbol; here a single 8-bit entry does, as dictionary
        // values have no closing byte.
        if (!m_scanned || m_stats.GetCount() == 0) {
            const BYTE space = 0x20;
            m_stats.Add(&space, 8, 1);
        }
        return 1;
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

void CPackedDictColumn::BeginWrite() {
    m_params.Write(*m_out);
    const kvcodec::CWidthArray counts = m_stats.Counts();
    const CCodeTree tree = CCodeTree::Build(counts);
    tree.Write(*m_out);
    // Written in every case: there is no dense form here, and the entries may differ in length.
    m_stats.Alphabet().Write(*m_out);
    auto book = std::make_unique<CCodeBook>();
    book->Build(m_stats.Alphabet(), tree);
    m_book = std::move(book);
    m_coder.Bind(m_book.get());
    BindWriter(m_writer, m_params, &m_coder);
    m_previous.clear();
    m_previousBits = 0;
}

void CPackedDictColumn::Write(const SBitValue& value) {
    if (!m_writer.coder) AfxThrowArchiveException(5);  // no BeginWrite
    CheckMaxBytes(value, m_writer.maxBytes);
    if (m_writer.repeat) {
        const bool same = SameAsPrevious(value);
        m_out->WriteBit(same ? 1 : 0);
        if (same) return;
        Remember(value);
    }
    // The value must be an alphabet entry in full; one the scan pass did not count has no code and
    // raises the exception.
    if (!m_writer.coder->WriteKey(value.data, value.bits, *m_out)) AfxThrowArchiveException(5);
}

int CPackedDictColumn::EndWrite() {
    m_writer = SValueWriter{};
    m_coder.Bind(nullptr);
    m_book.reset();
    return 1;
}

}  // namespace packed

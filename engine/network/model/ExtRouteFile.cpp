/*
 * Reads a binary topology file block by block through one shared bit stream. Open checks the
 * header and block table before anything else may be used; OpenBlock then seeks to a block and
 * reads its section offsets and counts, from which the caller sizes the arrays that the block's
 * read methods fill. Each section read starts by seeking to its own offset, so two of them can't
 * be interleaved on the stream. Decoders whose heads repeat bit for bit in a later block are kept
 * in a store owned by the file and restarted instead of being built again. Damaged data ends in an
 * exception.
 */
#include "engine/network/model/ExtRouteFile.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/ExtRouteItems.h"
#include "engine/network/model/coders/RecordCoders.h"
#include "platform/mfc/exceptions.h"

using netcoders::CDeltaFieldCoder;
using netcoders::CFieldCoder;
using netcoders::CIntFieldCoder;
using netcoders::CRecordPairCoder;
using netcoders::ThrowDamaged;

// With an outer object the count is kept there and the own one stays unused. A count already at 0
// is left alone instead of wrapping round, and the result is held in a local because Delete() may
// end this object.
std::uint32_t CVirtualRefCount::Release() {
    if (m_outer) return m_outer->Release();
    if (m_count == 0) return 0;
    const std::uint32_t left = --m_count;
    if (left == 0) Delete();
    return left;
}

namespace {

// Begun decoders are ended exactly once, also when a value fails.
class CBegunCoders {
public:
    void Begin(CFieldCoder& c) {
        // Listed only once Begin has returned, so a coder whose Begin throws is not ended here.
        c.Begin();
        m_coders.push_back(&c);
    }
    bool EndAll() {
        bool ok = true;
        // End() stands left of && so that a coder is still ended after an earlier one answered
        // false.
        for (CFieldCoder* c : m_coders) ok = c->End() && ok;
        m_coders.clear();
        return ok;
    }
    // Does nothing after a successful EndAll, which empties the list. Otherwise a value has failed
    // and an exception may be under way: a second one leaving here would terminate the program, so
    // it is deleted on the spot.
    ~CBegunCoders() {
        for (CFieldCoder* c : m_coders) {
            try {
                c->End();
            } catch (CException* e) {
                e->Delete();
            }
        }
    }

private:
    std::vector<CFieldCoder*> m_coders;
};

// For clean-up while another error is being reported: both the result and the exception of End()
// are dropped, so the first error reaches the caller.
void EndQuietly(CFieldCoder& c) noexcept {
    try {
        c.End();
    } catch (CException* e) {
        e->Delete();
    }
}

void Seek(CBitStream& s, std::uint32_t offset) {
    // An offset equal to the length is refused too, as there is nothing to read there.
    if (offset >= s.GetFileLength()) ThrowDamaged(s);
    s.Seek(offset);
}

}  // namespace

// ---- blocks ------------------------------------------------------------------

void CExtRouteBlock::ReadHead(std::uint64_t fileBytes) {
    // Expects the stream at the block's first byte, where OpenBlock has put it. The three offsets
    // count from the start of the file, not of the block.
    CBitStream& s = *m_stream;
    for (std::uint32_t& o : m_sections) {
        o = s.ReadUInt32();
    }
    for (std::uint32_t& v : m_v) v = netcoders::ReadV5(s);
    // Counts size the caller's arrays: at most one value per bit of the
    // file, and 65,536 free (runs of equal values cost almost nothing); the
    // entries (two per item, and free ones) at most twice that.
    const std::uint64_t limit = fileBytes * 8 + 65536;
    // In a file of 1,000 bytes the limit is 8,000 + 65,536 = 73,536, and m_v[3] may reach 147,073,
    // since its half is rounded down.
    if (m_v[0] > limit || m_v[2] > limit || m_v[3] / 2 > limit || m_v[4] > limit) ThrowDamaged(s);
    for (std::uint32_t o : m_sections)
        if (o >= fileBytes) ThrowDamaged(s);
}

// out needs room for m_v[0] values. The cast is allowed because the signed and unsigned forms of
// one integer type may alias.
void CExtRouteBlock::ReadValues(std::int32_t* out) {
    static_assert(sizeof(std::int32_t) == sizeof(std::uint32_t));
    ReadSection1<false>(reinterpret_cast<std::uint32_t*>(out));
}

// Passes on the flag the coder returns; the plain form has no such flag and answers true, which
// ReadValues ignores.
bool CExtRouteBlock::ReadValuesTwice(std::uint32_t* out) { return ReadSection1<true>(out); }

template <bool Twice>
bool CExtRouteBlock::ReadSection1(std::uint32_t* out) {
    CBitStream& s = *m_stream;
    const std::uint32_t at = m_sections[0];
    Seek(s, at);
    std::unique_ptr<CRecordPairCoder> values;
    bool keep = false;
    if (m_kept && m_kept->values && m_kept->valueHeads.Match(s, at)) {
        // Moved out of the store while in use: if a value fails, the store is left without a coder
        // and the next block builds a new one.
        values = std::move(m_kept->values);
        // Match has left the stream just past the heads, where the values begin.
        values->Restart();
        keep = true;
    } else {
        if (m_kept) {
            m_kept->values.reset();
            m_kept->valueHeads.Clear();
        }
        values = std::make_unique<CRecordPairCoder>();
        values->SetStream(&s);
        // Taken before Begin, so that Capture can tell the length of the heads from the bits Begin
        // used up.
        const std::uint64_t left = s.GetBitsLeft();
        values->Begin();
        keep = m_kept && m_kept->valueHeads.Capture(s, at, left);
    }
    bool ascending = true;
    try {
        if constexpr (Twice) ascending = values->ReadUInt32sTwice(out, m_v[0]);
        else values->ReadUInt32s(out, m_v[0]);
    } catch (...) {
        EndQuietly(*values);
        throw;
    }
    // A coder to be kept goes back still begun; only one that is not kept is ended and has its end
    // checked.
    if (keep) {
        m_kept->values = std::move(values);
        return ascending;
    }
    if (!values->End()) ThrowDamaged(s);
    return ascending;
}

void CExtRouteBlock::ReadItems(CExtRouteItem* out) {
    CExtRouteItemReader items(*this);
    items.ReadAll([&](const CExtRouteItem& item) { *out++ = item; });
}

// out needs room for m_v[4] pairs. Three pairs are read as six numbers, filling out[0][0],
// out[0][1], out[1][0] and so on.
void CExtRouteBlock::ReadPairs(std::int32_t (*out)[2]) {
    if (m_v[4] == 0) return;
    CBitStream& s = *m_stream;
    Seek(s, m_sections[2]);
    CDeltaFieldCoder pairs;
    pairs.SetStream(&s);
    CBegunCoders begun;
    begun.Begin(pairs);
    // Both numbers of every pair, one after the other, from the one column.
    pairs.ReadUInt32s(reinterpret_cast<std::uint32_t*>(out), std::size_t{m_v[4]} * 2);
    if (!begun.EndAll()) ThrowDamaged(s);
}

// ---- section 2 item by item, and the kept decoders ------------------------------------

bool CSectionHeads::Capture(CBitStream& s, std::uint32_t at, std::uint64_t leftAtStart) {
    Clear();
    const std::uint64_t left = s.GetBitsLeft();
    // Refuses an unknown length, a difference that would wrap below zero and heads longer than
    // kMaxBits. The coder then still works but is not kept.
    if (leftAtStart == UINT64_MAX || left > leftAtStart || leftAtStart - left > kMaxBits) return false;
    const std::uint64_t bits = leftAtStart - left;
    // Goes back and reads the heads again as raw bits, which leaves the stream where Begin had
    // left it, at the first value.
    s.Seek(at);
    // 70 bits take (70 + 31) / 32 = 3 words: two whole ones and a last one holding 6 bits.
    m_words.resize(static_cast<std::size_t>((bits + 31) / 32));
    for (std::size_t i = 0; i < bits / 32; ++i) m_words[i] = s.ReadBitsValue(32);
    if (bits % 32) m_words.back() = s.ReadBitsValue(static_cast<std::uint32_t>(bits % 32));
    m_bits = bits;
    return true;
}

bool CSectionHeads::Match(CBitStream& s, std::uint32_t at) const {
    // The stream must already stand at the section's start; this exit has not moved it, and a
    // later mismatch seeks back there. After a match it stands past the heads.
    if (m_bits == 0 || s.GetBitsLeft() < m_bits) return false;
    const std::size_t whole = static_cast<std::size_t>(m_bits / 32);
    bool same = true;
    std::size_t i = 0;
    {
        // The whole words the stream's buffer holds, from a window over it:
        // compared as they lie in the buffer once the run stands at a word
        // boundary (a section starts at one), else bit by bit.
        CBitReadWindow window(s);
        CBitReadWindow::SRun run = window.Take();
        // A word already loaded into the run is compared first, which leaves the run at a word
        // boundary for the memcmp below.
        if (whole > 0 && run.have == 32) {
            same = static_cast<std::uint32_t>(run.bits) == m_words[0];
            run.Drop(32);
            i = 1;
        }
        if (same && run.have == 0 && run.next < run.limit) {
            const std::size_t n = std::min<std::size_t>(whole - i, run.limit - run.next);
            same = std::memcmp(run.words + run.next, m_words.data() + i, n * sizeof(std::uint32_t)) == 0;
            run.next += static_cast<std::uint32_t>(n);
            i += n;
        }
        for (; i < whole && same && run.Ensure(32); ++i) {
            same = static_cast<std::uint32_t>(run.bits) == m_words[i];
            run.Drop(32);
        }
        // The position must be handed back to the stream before the reads below, which fetch the
        // words the buffer did not hold.
        window.Give(run);
        window.Close();
    }
    for (; i < whole && same; ++i) same = s.ReadBitsValue(32) == m_words[i];
    if (same && m_bits % 32) same = s.ReadBitsValue(static_cast<std::uint32_t>(m_bits % 32)) == m_words.back();
    if (!same) s.Seek(at);
    return same;
}

// Builds a table indexed by the next kBits bits, giving a word, its count and the plain bit after
// them in one look-up. With codes of 5 and 6 bits, the word lies in bits 0 to 4, the count in 5 to
// 10 and the plain bit in 11, so 12 bits are used up. Combinations that don't fit keep the default
// entry.
void CRunStartTable::Make(const std::uint16_t* words, std::uint32_t wordBits, const CIntFieldCoder::SCursor& counts) {
    m_entries.clear();
    if (!words || counts.mask == 0) return;
    m_entries.assign(std::size_t{1} << kBits, SEntry{});
    const std::uint64_t wordMask = (std::uint64_t{1} << wordBits) - 1;
    for (std::uint32_t w = 0; w < m_entries.size(); ++w) {
        SWord word;
        // Only the low wordBits bits choose the word, so its entry serves every setting of the
        // bits above.
        if (!WordOf(words[w & wordMask], &word) || word.length > kBits) continue;
        const std::uint32_t length = word.length;
        // The count from the bits after the word's code, those past kBits
        // taken as zeros: a code that fits in the rest has the same
        // difference whatever they are.
        CIntFieldCoder::SCursor cursor = counts;
        // From a running value of 0 the cursor yields the difference itself, which doesn't depend
        // on earlier counts.
        cursor.running = 0;
        // A run of 64 bits with no buffer behind it; what is gone from these 64 afterwards is the
        // length of the count's code.
        CBitReadWindow::SRun bits{nullptr, 0, 0, std::uint64_t{w} >> length, 64};
        std::uint32_t d = 0;
        if (!cursor.Next<CIntFieldCoder::SCursor::FormOf(false, false)>(bits, &d)) continue;
        const std::uint32_t taken = length + (64 - bits.have);
        // The plain bit after the count.
        if (taken + 1 > kBits) continue;
        const auto count = static_cast<std::int32_t>(d);
        // The entry holds 16 bits: a difference of 40,000 gets no entry, while 0xFFFFFFFF is
        // stored as -1.
        if (count < -32768 || count > 32767) continue;
        SEntry& s = m_entries[w];
        s.count = static_cast<std::int16_t>(count);
        s.word = word.byte;
        // Length and flags share one byte, so kBit and kEmpty must lie above the largest length,
        // kBits.
        s.info = static_cast<std::uint8_t>((taken + 1) | ((w >> taken) & 1u ? kBit : 0) | (word.empty ? kEmpty : 0));
    }
}

namespace {

// A begun integer column over heads equal to those it was begun from, the
// heads passed: the base Begin starts its running value from 0 again and
// keeps its tree, dictionary and look-up table.
void RestartIntColumn(CIntFieldCoder& c) { c.CFieldCoder::Begin(); }

}  // namespace

CExtRouteItemReader::CExtRouteItemReader(CExtRouteBlock& block)
    : m_stream(*block.m_stream), m_count(block.m_v[2]), m_kept(block.m_kept) {
    const std::uint32_t at = block.m_sections[1];
    Seek(m_stream, at);
    if (m_kept && m_kept->items && m_kept->itemHeads.Match(m_stream, at)) {
        // The heads matched, so the four columns are taken over already begun; m_begun is set to 4
        // so that the destructor ends them if a value fails.
        m_columns = std::move(m_kept->items);
        SExtRouteItemColumns& c = *m_columns;
        RestartIntColumn(c.c1);
        RestartIntColumn(c.c2);
        RestartIntColumn(c.c3);
        c.c4.Restart();
        m_begun = 4;
        m_keep = true;
        return;
    }
    if (m_kept) {
        m_kept->items.reset();
        m_kept->itemHeads.Clear();
    }
    m_columns = std::make_unique<SExtRouteItemColumns>();
    SExtRouteItemColumns& c = *m_columns;
    const std::uint64_t left = m_stream.GetBitsLeft();
    CFieldCoder* columns[] = {&c.c1, &c.c2, &c.c3, &c.c4};
    // The heads lie one after another in the stream, so the columns must begin in this order.
    for (CFieldCoder* column : columns) {
        column->SetStream(&m_stream);
        column->Begin();
        ++m_begun;
    }
    // Only after the fourth Begin, so that the heads of all four columns are captured as one
    // stretch of bits.
    m_keep = m_kept && m_kept->itemHeads.Capture(m_stream, at, left);
    c.c1.Expect(m_count);
    c.c2.Expect(m_count);
    c.c3.Expect(m_count);
    c.c4.ExpectRuns(m_count);
}

// To be called once the items are read. Columns to be kept move back to the store; the others are
// ended and checked.
void CExtRouteItemReader::End() {
    if (m_keep) {
        // Still begun, for the next block with these heads.
        m_begun = 0;
        m_kept->items = std::move(m_columns);
        return;
    }
    SExtRouteItemColumns& c = *m_columns;
    CFieldCoder* columns[] = {&c.c1, &c.c2, &c.c3, &c.c4};
    const int begun = m_begun;
    // Cleared before the loop, so that the destructor doesn't end the columns again if an End()
    // throws.
    m_begun = 0;
    bool ok = true;
    for (int i = 0; i < begun; ++i) ok = columns[i]->End() && ok;
    if (!ok) ThrowDamaged(m_stream);
}

CExtRouteItemReader::~CExtRouteItemReader() {
    if (!m_columns) return;
    SExtRouteItemColumns& c = *m_columns;
    CFieldCoder* columns[] = {&c.c1, &c.c2, &c.c3, &c.c4};
    for (int i = 0; i < m_begun; ++i) EndQuietly(*columns[i]);
}

// ---- the file -------------------------------------------------------------------

CExtRouteFile::CExtRouteFile() : m_kept(std::make_unique<SExtRouteKept>()) {}

CExtRouteFile::~CExtRouteFile() = default;

void CExtRouteFile::Open(const WCHAR* path) {
    m_open = false;
    // The kept coders point at the old stream, so they go before it is replaced.
    m_kept = std::make_unique<SExtRouteKept>();
    m_offsets.clear();
    // These values stand when the file has no trailer that can be used.
    m_value = 256;
    m_flag0 = m_flag1 = true;
    m_fault = u"the file does not read";
    try {
        m_stream = std::make_unique<CBitStream>(1);
        m_stream->Open(path, 4096);
        CBitStream& s = *m_stream;
        auto refuse = [&](const char16_t* why) {
            m_fault = why;
            ThrowDamaged(s);
        };
        const std::uint64_t bytes = s.GetFileLength();
        if (bytes < 32) refuse(u"the file ends inside its header");
        for (std::uint32_t& w : m_header) w = s.ReadUInt32();
        if (m_header[0] != kTag) refuse(u"not a topology file (no EXRT tag)");
        if (m_header[1] != 1) refuse(u"a topology file of a version other than 1");
        const std::uint64_t b = m_header[4];
        // In a file of 100 bytes, 68 follow the header, enough for 17 offsets and so at most 16
        // blocks. The 64-bit b keeps the sum from wrapping.
        if ((b + 1) * 4 > bytes - 32) refuse(u"the block table runs past the end of the file");
        if (b > 0 && GetRecordsPerBlock() == 0) refuse(u"no records per block");
        if (GetRecordCount() > b * GetRecordsPerBlock()) refuse(u"more records than its blocks hold");
        m_offsets.resize(static_cast<std::size_t>(b) + 1);
        for (std::uint32_t& o : m_offsets) o = s.ReadUInt32();
        if (const char16_t* fault = OffsetFault(bytes)) refuse(fault);
        ReadTrailer();
        m_open = true;
        m_fault = nullptr;
    } catch (...) {
        // m_fault is left set, so the reason can still be asked for after the exception, while the
        // file stays closed.
        m_offsets.clear();
        if (m_stream) m_stream->Release();
        m_stream.reset();
        throw;
    }
}

// Blocks follow the table in order, each with room for its three section
// offsets; the trailer offset is where the file ends or a whole trailer
// starts (a missing trailer is allowed, a cut one is not).
const char16_t* CExtRouteFile::OffsetFault(std::uint64_t bytes) const {
    // With two blocks the table has three offsets and ends at 32 + 12 = 44: the first block may
    // start at 44, the second 12 bytes after it at the earliest, and the trailer 12 bytes after
    // that.
    std::uint64_t next = 32 + 4 * std::uint64_t{m_offsets.size()};
    for (std::size_t i = 0; i + 1 < m_offsets.size(); ++i) {
        if (m_offsets[i] < next)
            return i == 0 ? u"a block starts inside the header or block table" : u"the block offsets overlap or go backwards";
        next = std::uint64_t{m_offsets[i]} + 12;
    }
    const std::uint64_t trailer = m_offsets.back();
    if (trailer < next) return u"the block offsets overlap or go backwards";
    if (trailer > bytes) return u"the file ends inside its blocks";
    if (trailer < bytes && bytes - trailer < 20) return u"the file ends inside its trailer";
    return nullptr;
}

void CExtRouteFile::ReadTrailer() {
    try {
        CBitStream& s = *m_stream;
        const std::uint32_t at = m_offsets.back();
        if (static_cast<std::uint64_t>(at) + 20 > s.GetFileLength()) return;
        s.Seek(at);
        std::uint32_t w[5];
        for (std::uint32_t& x : w) x = s.ReadUInt32();
        // Another tag or version is no error: the defaults set by Open stay.
        if (w[0] != kTrailerTag || w[1] != 1) return;
        m_value = w[2];
        // The bits are stored inverted: w[3] = 1 clears m_flag0 and leaves m_flag1 true.
        m_flag0 = (w[3] & 1u) == 0;
        m_flag1 = (w[3] & 2u) == 0;
    } catch (CException* e) {
        e->Delete();
    }
}

CExtRouteBlockRef CExtRouteFile::OpenBlock(std::uint32_t n) {
    if (!m_open) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    if (n >= GetBlockCount()) ThrowDamaged(s);
    Seek(s, m_offsets[n]);
    // The block borrows the stream and the store, so it must not be used after the file is opened
    // again or destroyed.
    CExtRouteBlock* block = new CExtRouteBlock(&s, m_kept.get());
    block->AddRef();
    CExtRouteBlockRef ref(block);
    // Read only once ref holds the block, so that an exception from a damaged head does not leak
    // it.
    ref->ReadHead(s.GetFileLength());
    return ref;
}

bool CExtRouteFile::SplitRecord(std::uint32_t number, std::uint32_t* block, std::uint32_t* index) const {
    const std::uint32_t r = GetRecordsPerBlock();
    // Leaves both results untouched. With 100 records per block, number 250 gives block 2, index
    // 50; whether that block exists is not checked here but in OpenBlock.
    if (r == 0) return false;
    *block = number / r;
    *index = number % r;
    return true;
}

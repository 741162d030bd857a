// Value maps, record coders and mapped field coders of the routing blocks.
//
// Value maps (V5 = CVarUIntCoder of width 5):
//   COffsetValueMap: Flag 1 bit | First V5 | Second V5
//   CDeltaValueMap:  FlagB 1 bit | [NumberB V5] | FlagA 1 bit | NumberA V5
//                    | FlagC 1 bit | NumberC V5
// A run-of-integers column's run record is a CDeltaValueMap (B the key's
// parameter, A the run-length base, C the key base); a run-of-dictionary
// column's run record has a COffsetValueMap's layout.
//
// A record-coded column: the record coders' heads (count column, then the
// record column), then per distinct record its codes followed by a count n;
// the record is delivered n + 1 times.
//
// A mapped field: its parameter record, a code tree, a symbol table (variant
// A: a code dictionary after a 32-bit tree header; variant B: a value list
// after a V5 header), then repeat-coded indexes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "engine/network/model/coders/ValueDictionaries.h"

namespace netcoders {

// Base of the value maps: writes and reads nothing.
class CValueMap : public CCoderParams {
public:
    void Write(CBitStream&) const override {}
    void Read(CBitStream&) override {}
    void WriteParams(CBitStream& stream) const { Write(stream); }
    void ReadParams(CBitStream& stream) { Read(stream); }
};

class COffsetValueMap final : public CValueMap {
public:
    void Write(CBitStream& stream) const override;
    void Read(CBitStream& stream) override;

    bool Flag = false;
    std::uint32_t First = 0;
    std::uint32_t Second = 0;
};

class CDeltaValueMap final : public CValueMap {
public:
    void Write(CBitStream& stream) const override;
    // Without FlagB, NumberB keeps its value.
    void Read(CBitStream& stream) override;

    bool FlagA = false;
    std::uint32_t NumberA = 0;
    bool FlagB = false;
    std::uint32_t NumberB = 0;
    bool FlagC = false;
    std::uint32_t NumberC = 0;
};

// How the current record is held: an allocated buffer of the largest record
// size + 1 bytes, or one inline 32- or 64-bit word.
enum class RecordBuffer { Bytes, Word32, Word64 };

// A field coder of run-length coded records: Read delivers {bits, bytes,
// extra}; the caller's dest holds at least (bits + 7) / 8 bytes, that is the
// largest record size (or 4 or 8 bytes for inline words).
class CRecordCoderBase : public CFieldCoder {
public:
    // Attaches the count coder, the record coder and this coder.
    void SetStream(CBitStream* stream) override;
    // Opens (reads the heads) and clears the repeat counter.
    void Begin() override;
    void Read(CCodedValue& out) override;
    void Skip() override;
    // Ends both coders and frees the buffer; false when either failed.
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override {
        return m_bufferKind == RecordBuffer::Bytes ? m_maxBytes : m_bufferKind == RecordBuffer::Word32 ? 4 : 8;
    }
    // The record Read would deliver next, held by the coder until the next
    // call (no copy, no virtual call while a run lasts).
    const CCodedValue& NextRecord() {
        Next();
        return m_current;
    }
    // True when NextRecord reads nothing from the stream (the current
    // record is delivered again).
    bool NextRecordHeld() const { return m_open && m_repeat > 0; }
    // The records the current run still delivers again, handed to a caller
    // that delivers them itself (none left here), and what it did not
    // deliver given back.
    std::uint32_t TakeHeldCount() {
        const std::uint32_t n = m_repeat;
        m_repeat = 0;
        return n;
    }
    void GiveHeldCount(std::uint32_t n) { m_repeat = n; }
    // True once begun, until End.
    bool IsOpen() const { return m_open; }

protected:
    CRecordCoderBase(CIntFieldCoder& countCoder, CFieldCoder& recordCoder, RecordBuffer buffer, std::uint32_t maxBytes)
        : m_countCoder(&countCoder), m_recordCoder(&recordCoder), m_bufferKind(buffer), m_maxBytes(maxBytes) {}
    virtual void Open() = 0;
    virtual void AllocBuffer();
    virtual void FreeBuffer();
    void Next();
    // The text kinds' layout: a run's count is read when the next record is
    // asked for, as the writer leaves out the count after a single last record.
    void SetCountsReadLater() { m_countsLater = true; }
    // A begun coder over a column whose heads are the bits it was begun
    // from, those bits already passed: the runs start again, the decoders
    // (their trees, dictionaries and tables) stay. The count decoder starts
    // from 0 again, as Begin leaves it.
    void RestartRuns() {
        if (!m_open) ThrowIMException(-16);
        m_repeat = 0;
        m_countPending = false;
        m_countCoder->CFieldCoder::Begin();
    }
    // Fails a record longer than the largest record size: it would not
    // fit the caller's buffer.
    void CheckRoom() const {
        const std::uint32_t room = m_bufferKind == RecordBuffer::Bytes ? 8 * m_maxBytes
                                   : m_bufferKind == RecordBuffer::Word32 ? 32
                                                                          : 64;
        if (m_current.bits > room) ThrowDamaged(*m_stream);
    }

    CIntFieldCoder* m_countCoder;
    CFieldCoder* m_recordCoder;
    RecordBuffer m_bufferKind;
    std::uint32_t m_maxBytes;
    std::vector<BYTE> m_buffer;
    std::uint64_t m_word = 0;
    CCodedValue m_current;
    std::uint32_t m_repeat = 0;
    bool m_open = false;
    bool m_countsLater = false, m_countPending = false;

private:
    std::uint32_t ReadCount();
};

// Counts through a first-version integer decoder; an optional parameter
// record (the class-provided component) is read first.
class CRecordCoder : public CRecordCoderBase {
public:
    CRecordCoder(CFieldCoder& recordCoder, RecordBuffer buffer, std::uint32_t maxBytes, CCoderParams* component)
        : CRecordCoderBase(m_count, recordCoder, buffer, maxBytes), m_component(component) {}

    // About count runs follow (sizes the count decoder's look-up table).
    void ExpectRuns(std::size_t count) { m_count.Expect(count); }
    // NextRecord at a window open over this coder's stream: a record held
    // by its run without a call; a new run's record and its count from the
    // window when the window can give them, else through the stream (the
    // window closed around the read).
    const CCodedValue& NextRecordAt(CBitReadWindow& window) {
        if (m_open && m_repeat > 0) {
            --m_repeat;
            return m_current;
        }
        return NewRunAt(window, [&](CCodedValue& record) { return ReadRecordAt(record, window); });
    }

protected:
    void Open() override;
    CDeltaFieldCoder& CountCoder() { return m_count; }
    const CDeltaFieldCoder& CountCoder() const { return m_count; }
    // The record coder's Read from a window open over the stream, when it
    // can decode from one; else false, nothing consumed.
    virtual bool ReadRecordAt(CCodedValue& record, CBitReadWindow& window) {
        (void)record;
        (void)window;
        return false;
    }

    // A new run at the window: its record through readAt(record) (false:
    // nothing consumed, read through the stream instead), then its count.
    // Inline, so that a caller's window stays in registers.
    template <class ReadAt>
    const CCodedValue& NewRunAt(CBitReadWindow& window, ReadAt&& readAt) {
        if (!m_open || m_countsLater || m_countPending) {
            window.Close();
            Next();
            window.Open();
            return m_current;
        }
        // Next's steps for a new run, the count read after the record.
        if (!readAt(m_current)) {
            window.Close();
            m_recordCoder->Read(m_current);
            window.Open();
        }
        CheckRoom();
        m_repeat = m_count.ReadUInt32At(window);
        return m_current;
    }

private:
    CDeltaFieldCoder m_count;
    CCoderParams* m_component;
};

// Counts through an NL32 decoder.
class CPackedRecordCoder : public CRecordCoderBase {
public:
    CPackedRecordCoder(CFieldCoder& recordCoder, RecordBuffer buffer, std::uint32_t maxBytes)
        : CRecordCoderBase(m_count, recordCoder, buffer, maxBytes) {}

protected:
    void Open() override;

private:
    CPackedFieldCoder m_count;
};

// Up to three runs of one value each from one look-up of kBits bits: the
// key and count codes that follow one another within those bits, each
// pair whole in the pair look-up and each count's difference 0 (with a
// running count of 0, every such run holds one value). Made from the key
// and count pair look-up.
class CKeyRunTable {
public:
    static constexpr std::uint32_t kBits = CIntValueReader::CPairTable::kPairBits;
    struct SEntry {
        // The keys' differences summed from the key before the look-up up
        // to each run; past the last run, the last sum again.
        std::int16_t sums[3] = {};
        std::uint8_t runs = 0;  // 0: not in the table
        std::uint8_t bits = 0;
    };
    static_assert(sizeof(SEntry) == 8);
    // Empty without pairs.
    void Make(const CIntValueReader::CPairTable::SEntry* pairs);
    void Clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }
    // Null when empty.
    const SEntry* Entries() const { return m_entries.empty() ? nullptr : m_entries.data(); }

private:
    std::vector<SEntry> m_entries;
};

// Runs of integer keys: the run record (a CDeltaValueMap), the run-length
// and key heads, then per run the key and its run length.
class CRunIntRecordCoder final : public CRecordCoder {
public:
    CRunIntRecordCoder() : CRecordCoder(m_key, RecordBuffer::Word32, 4, &m_runRecord) {}
    const CDeltaValueMap& RunRecord() const { return m_runRecord; }
    // count values of Read as unsigned 32-bit numbers, the same bits read,
    // through the integer decoders directly.
    void ReadUInt32s(std::uint32_t* out, std::size_t count);
    // ReadUInt32s with each value stored twice, side by side (2 x count
    // words at out); true when no value is below the one before it (the
    // first compared with the value last read, 0 after Begin or Restart).
    bool ReadUInt32sTwice(std::uint32_t* out, std::size_t count);
    // The value of Read as an unsigned 32-bit number and its null flag,
    // through the integer decoders directly.
    std::uint32_t NextUInt32(bool* isNull);
    // Begin again at a column whose heads equal those this coder was begun
    // from, the heads already passed (see RestartRuns).
    void Restart() {
        RestartRuns();
        m_key.CFieldCoder::Begin();
        m_word = 0;
    }
    // At most count runs follow (sizes the key and count decoders'
    // look-up tables).
    void Expect(std::size_t count) {
        m_key.Expect(count);
        ExpectRuns(count);
    }
    // Reads the heads again: the look-up of key and count pairs goes.
    void Begin() override {
        m_pairs.Clear();
        m_runs.Clear();
        CRecordCoder::Begin();
        m_word = 0;
    }

private:
    // The values; ReadUInt32sTwice's answer.
    template <bool Twice>
    bool ReadRuns(std::uint32_t* out, std::size_t count);

    CDeltaFieldCoder m_key;
    CDeltaValueMap m_runRecord;
    // A key's code and its count's in one look-up where both are short
    // (running differences; made once both columns have their tables).
    CIntValueReader::CPairTable m_pairs;
    // Several runs of one value from one look-up (made after m_pairs).
    CKeyRunTable m_runs;
};

// Runs of first-version integers with a CDeltaValueMap run record (code 11).
using CRecordPairCoder = CRunIntRecordCoder;

// A field decoded through a code tree and a symbol table with repeat bits.
class CMappedFieldCoderBase : public CFieldCoder {
public:
    void Begin() override;
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    // The largest value in bytes, once begun.
    std::uint32_t LargestValueBytes() const { return m_largest; }
    std::uint32_t GetMaxValueBytes() const override { return m_largest; }
    // Begin again over heads equal to those this coder was begun from,
    // the heads already passed: the repeat state starts anew.
    void Restart() {
        if (!m_begun) ThrowIMException(-16);
        m_decoder.Prepare();
    }
    // Read from a window open over the stream, when the value can be
    // decoded from it; else false, nothing consumed.
    // Window: a CBitReadWindow, or a run of one.
    template <class Window>
    bool ReadAt(CCodedValue& value, Window& window) {
        if (!m_begun || !m_decoder.DecodeValueAt(value, window)) return false;
        m_null.Flag(value);
        return true;
    }
    // ReadAt's look-up as CRepeatValueDecoder::ByteWindow gives it, for a
    // begun field without a null text; else null.
    const std::uint16_t* ByteWindow(std::uint32_t* bits) {
        return m_begun && !m_null.IsOn() ? m_decoder.ByteWindow(bits) : nullptr;
    }

protected:
    virtual void LoadTables(CBitStream& stream, CSignedValueMap& bound) = 0;
    std::uint32_t m_largest = 0;
    CBitTreeDecoder m_tree;
    CRepeatValueDecoder m_decoder;
    CNullAtom m_null;
    bool m_begun = false;
};

// Variant A: a CSignedValueMap, a 32-bit tree header and a code dictionary.
class CMappedFieldCoder final : public CMappedFieldCoderBase {
public:
    const CSignedValueMap& Params() const { return m_params; }

protected:
    void LoadTables(CBitStream& stream, CSignedValueMap& bound) override;

private:
    CSignedValueMap m_params;
    CCodeDictionary m_dictionary;
};

// Variant B: a CExtendedFieldMapper, a V5 tree header and a value list; the
// repeat flag is flag A and the largest value second units; with flag B the
// one-atom text {third} (atoms of first bytes) is a null.
class CMappedFieldCoderB final : public CMappedFieldCoderBase {
public:
    const CExtendedFieldMapper& Params() const { return m_params; }

protected:
    void LoadTables(CBitStream& stream, CSignedValueMap& bound) override;

private:
    CExtendedFieldMapper m_params;
    CValueList m_list;
};

// Runs of variant-A mapped values with a COffsetValueMap record (code 13).
class CRleWordCoderV1 final : public CRecordCoder {
public:
    CRleWordCoderV1() : CRecordCoder(m_values, RecordBuffer::Bytes, 0, &m_record) {}
    // Begin again at a column whose heads equal those this coder was begun
    // from, the heads already passed (see RestartRuns).
    void Restart() {
        RestartRuns();
        m_values.Restart();
    }
    // CRecordCoder::NextRecordAt with the value decoded without a virtual
    // call.
    const CCodedValue& NextRecordAt(CBitReadWindow& window) {
        if (m_open && m_repeat > 0) {
            --m_repeat;
            return m_current;
        }
        return NewRunAt(window, [&](CCodedValue& record) { return m_values.ReadAt(record, window); });
    }

    // NextRecordAt with the window's bits in a run and the count column's
    // cursor (CountCursor) that the caller keeps in locals over many items:
    // both given back around what they cannot give, and taken again (see
    // CIntFieldCoder::ReadUInt32Slow). Form: the cursor's (SCursor::Next).
    template <int Form>
    const CCodedValue& NextRecordAt(CBitReadWindow& window, CBitReadWindow::SRun& run,
                                    CIntFieldCoder::SCursor& counts) {
        if (m_open && m_repeat > 0) {
            --m_repeat;
            return m_current;
        }
        CDeltaFieldCoder& countCoder = CountCoder();
        if (!m_open || m_countsLater || m_countPending) {
            window.Give(run);
            countCoder.GiveCursor(counts);
            window.Close();
            Next();
            window.Open();
            run = window.Take();
            counts = countCoder.TakeCursor();
            return m_current;
        }
        // Next's steps for a new run, the count read after the record.
        if (!m_values.ReadAt(m_current, run)) {
            window.Give(run);
            window.Close();
            m_values.Read(m_current);
            window.Open();
            run = window.Take();
        }
        CheckRoom();
        std::uint32_t repeat;
        if (!counts.template Next<Form>(run, &repeat)) repeat = countCoder.ReadUInt32Slow(window, run, counts);
        m_repeat = repeat;
        return m_current;
    }
    CIntFieldCoder::SCursor CountCursor() const { return CountCoder().TakeCursor(); }
    void GiveCountCursor(const CIntFieldCoder::SCursor& counts) { CountCoder().GiveCursor(counts); }

    // For a caller that reads new runs itself while NextRecordAt would read
    // a run's record then its count: the record's byte look-up
    // (CMappedFieldCoderBase::ByteWindow), else null (then NextRecordAt).
    // The caller reads the count with the count cursor (ReadCountSlow when
    // the cursor cannot), keeps the run's held count itself, and at the end
    // sets the record it read last (SetRecordByte) and gives the held count
    // back.
    const std::uint16_t* RunByteWindow(std::uint32_t* bits) {
        return m_open && !m_countsLater && !m_countPending ? m_values.ByteWindow(bits) : nullptr;
    }
    std::uint32_t ReadCountSlow(CBitReadWindow& window, CBitReadWindow::SRun& run, CIntFieldCoder::SCursor& counts) {
        return CountCoder().ReadUInt32Slow(window, run, counts);
    }
    // The current record as one byte, or empty.
    void SetRecordByte(std::uint8_t byte, bool empty) {
        m_current.isNull = false;
        m_current.bits = empty ? 0 : 8;
        if (!empty) *static_cast<BYTE*>(m_current.dest) = byte;
    }

protected:
    // The buffer is sized once the value coder has read its largest size.
    void Open() override;
    bool ReadRecordAt(CCodedValue& record, CBitReadWindow& window) override { return m_values.ReadAt(record, window); }

private:
    CMappedFieldCoder m_values;
    COffsetValueMap m_record;
};

}  // namespace netcoders

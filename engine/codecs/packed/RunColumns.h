// Run columns: a key field cut into runs of equal consecutive keys; at the
// start of each run the key's codes, then the run length (records - 1).
//
// Stream: run record, run-length column head, key column head, then per run
// the key and its length. The write pass must see the scan pass's keys: a
// run of another length, or more runs, raise the archive exception (cause
// 5) when the next run starts, and make EndWrite answer 0 at the end.
//
// Run records (V5: CVarUIntCoder of width 5):
//   11 integers:   bit key has-parameter [V5]; bit run-length has-base, V5
//                  run-length base; bit key has-base, V5 key base
//   12 texts:      bit run-length has-base, V5 base, V5 key maximum bytes,
//                  bit key dense
//   13/23 dictionary: bit run-length has-base, V5 base, V5 key maximum bytes
// Kind 22 codes two integers a record as two keys of a kind-11 column.
#pragma once

#include <memory>

#include "engine/codecs/packed/PackedColumn.h"

namespace packed {

struct SRunIntParams {
    bool keyHasParameter = false;
    std::uint32_t keyParameter = 0;
    bool lengthHasBase = false;
    std::uint32_t lengthBase = 0;
    bool keyHasBase = false;
    std::uint32_t keyBase = 0;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};
struct SRunTextParams {
    bool lengthHasBase = false;
    std::uint32_t lengthBase = 0;
    std::uint32_t keyMaxBytes = 0;
    bool keyDense = false;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};
struct SRunDictParams {
    bool lengthHasBase = false;
    std::uint32_t lengthBase = 0;
    std::uint32_t keyMaxBytes = 0;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};

// The run machinery over a key column of any kind.
class CPackedBlockColumn : public CPackedColumn {
public:
    void BeginScan() override;
    int Scan(const SBitValue& key) override;
    int EndScan() override;
    void BeginWrite() override;
    void Write(const SBitValue& key) override;
    int EndWrite() override;

    // The run lengths the scan pass found.
    const std::vector<std::uint32_t>& Runs() const { return m_runs; }

protected:
    // Binds the run-length column (base from the run record) and the key
    // column to out.
    void AttachRuns(bool lengthHasBase, std::uint32_t lengthBase, std::unique_ptr<CPackedColumn> key,
                    std::uint32_t keyMaxBytes, CBitStream* out);
    virtual void WriteRunRecord() = 0;

private:
    bool SameKey(const SBitValue& key) const;
    void KeepKey(const SBitValue& key);
    void StartScanRun(const SBitValue& key);
    void StartWriteRun(const SBitValue& key);

    CPackedIntColumn m_lengths;
    std::unique_ptr<CPackedColumn> m_key;
    std::uint32_t m_keyMaxBytes = 0;
    bool m_first = true;
    std::uint32_t m_length = 0;
    std::vector<BYTE> m_current;
    std::uint32_t m_currentBits = 0;
    std::vector<std::uint32_t> m_runs;
    std::size_t m_next = 0;
    bool m_broken = false;
};

class CPackedRunIntColumn final : public CPackedBlockColumn {
public:
    void Attach(const SRunIntParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

private:
    void WriteRunRecord() override { m_params.Write(*m_out); }
    SRunIntParams m_params;
};

class CPackedRunTextColumn final : public CPackedBlockColumn {
public:
    void Attach(const SRunTextParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

private:
    void WriteRunRecord() override { m_params.Write(*m_out); }
    SRunTextParams m_params;
};

class CPackedRunDictColumn final : public CPackedBlockColumn {
public:
    void Attach(const SRunDictParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

private:
    void WriteRunRecord() override { m_params.Write(*m_out); }
    SRunDictParams m_params;
};

// Kind 22: a record is two signed 32-bit integers.
class CPackedIntPairColumn final : public CPackedColumn {
public:
    void Attach(const SRunIntParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

    void BeginScan() override { m_inner.BeginScan(); }
    int Scan(const SBitValue& value) override;
    int EndScan() override { return m_inner.EndScan(); }
    void BeginWrite() override { m_inner.BeginWrite(); }
    void Write(const SBitValue& value) override;
    int EndWrite() override { return m_inner.EndWrite(); }

private:
    CPackedRunIntColumn m_inner;
};

}  // namespace packed

/*
 * Cuts a sequence of keys into runs and codes each run as a key and a length, using one column for
 * the keys and an integer column for the lengths. CPackedBlockColumn does the work, while the
 * derived kinds only translate their parameter record into a key column and write that record. The
 * scan pass stores the run lengths in m_runs, and the write pass emits them from there, because a
 * length goes out before the rest of its run has been seen. Both inner columns write to the same
 * stream, so the order of calls between them is part of the format.
 */
#include "engine/codecs/packed/RunColumns.h"

#include <cstring>

#include "platform/mfc/exceptions.h"

namespace packed {
namespace {

// Without a base, each run length is coded as its difference from the one before; with a base, as
// its difference from that base.
CIntParams LengthParams(bool hasBase, std::uint32_t base) {
    CIntParams p;
    p.HasBase = hasBase;
    p.Base = base;
    return p;
}

}  // namespace

// ---- run records

void SRunIntParams::Write(CBitStream& s) const {
    s.WriteBit(keyHasParameter);
    // The parameter is present only when its flag is set, whereas both bases are written even when
    // their flags are 0. Read depends on this.
    if (keyHasParameter) WriteV5(s, keyParameter);
    s.WriteBit(lengthHasBase);
    WriteV5(s, lengthBase);
    s.WriteBit(keyHasBase);
    WriteV5(s, keyBase);
}
void SRunIntParams::Read(CBitStream& s) {
    keyHasParameter = s.ReadBitValue();
    if (keyHasParameter) keyParameter = ReadV5(s);
    lengthHasBase = s.ReadBitValue();
    lengthBase = ReadV5(s);
    keyHasBase = s.ReadBitValue();
    keyBase = ReadV5(s);
}
void SRunTextParams::Write(CBitStream& s) const {
    s.WriteBit(lengthHasBase);
    WriteV5(s, lengthBase);
    WriteV5(s, keyMaxBytes);
    s.WriteBit(keyDense);
}
void SRunTextParams::Read(CBitStream& s) {
    lengthHasBase = s.ReadBitValue();
    lengthBase = ReadV5(s);
    keyMaxBytes = ReadV5(s);
    keyDense = s.ReadBitValue();
}
void SRunDictParams::Write(CBitStream& s) const {
    s.WriteBit(lengthHasBase);
    WriteV5(s, lengthBase);
    WriteV5(s, keyMaxBytes);
}
void SRunDictParams::Read(CBitStream& s) {
    lengthHasBase = s.ReadBitValue();
    lengthBase = ReadV5(s);
    keyMaxBytes = ReadV5(s);
}

// ---- CPackedBlockColumn

void CPackedBlockColumn::AttachRuns(bool lengthHasBase, std::uint32_t lengthBase, std::unique_ptr<CPackedColumn> key,
                                    std::uint32_t keyMaxBytes, CBitStream* out) {
    m_out = out;
    m_lengths.Attach(LengthParams(lengthHasBase, lengthBase), out);
    m_key = std::move(key);
    m_keyMaxBytes = keyMaxBytes;
}

bool CPackedBlockColumn::SameKey(const SBitValue& key) const {
    // The bit lengths are compared first, so memcmp never reads past the kept key.
    return key.bits == m_currentBits && std::memcmp(m_current.data(), key.data, BytesOf(key.bits)) == 0;
}

void CPackedBlockColumn::KeepKey(const SBitValue& key) {
    const BYTE* p = static_cast<const BYTE*>(key.data);
    m_current.assign(p, p + BytesOf(key.bits));
    m_currentBits = key.bits;
}

void CPackedBlockColumn::BeginScan() {
    m_first = true;
    m_length = 0;
    m_runs.clear();
    // CheckMaxBytes limits each key to this size, so keeping a key does not reallocate.
    m_current.reserve(m_keyMaxBytes + 1);
    m_lengths.BeginScan();
    m_key->BeginScan();
}

// Closes the run before, if there is one, and opens the next. A length counts the records after
// the first: keys 7, 7, 7, 9 give lengths 2 and 0.
void CPackedBlockColumn::StartScanRun(const SBitValue& key) {
    if (!m_first) {
        m_lengths.ScanInt(static_cast<std::int32_t>(m_length));
        m_runs.push_back(m_length);
    }
    m_key->Scan(key);
    m_length = 0;
    KeepKey(key);
}

int CPackedBlockColumn::Scan(const SBitValue& key) {
    CheckMaxBytes(key, m_keyMaxBytes);
    if (m_first) {
        StartScanRun(key);
        // Cleared only after the call, since StartScanRun uses m_first to tell that there is no
        // earlier run to close.
        m_first = false;
    } else if (!SameKey(key)) {
        StartScanRun(key);
    } else {
        ++m_length;
    }
    return 0;
}

int CPackedBlockColumn::EndScan() {
    bool ok = true;
    try {
        // The last run has no successor to close it, so its length is recorded here.
        if (!m_first) {
            m_lengths.ScanInt(static_cast<std::int32_t>(m_length));
            m_runs.push_back(m_length);
        }
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    // Both inner columns are finished even if one has failed, and the results are combined
    // afterwards.
    const int a = m_lengths.EndScan();
    const int b = m_key->EndScan();
    return ok && a == 1 && b == 1 ? 1 : -1;
}

void CPackedBlockColumn::BeginWrite() {
    m_first = true;
    m_length = 0;
    m_broken = false;
    WriteRunRecord();
    m_lengths.BeginWrite();
    try {
        m_key->BeginWrite();
    } catch (...) {
        // The length column has already begun its write pass; if the key head fails, that pass is
        // ended before the exception goes on.
        m_lengths.EndWrite();
        throw;
    }
    m_next = 0;
}

void CPackedBlockColumn::StartWriteRun(const SBitValue& key) {
    m_key->Write(key);
    // Checks the run that has just ended against the scan pass, and that a further run is on
    // record. For keys 7, 7, 7, 9 the second call finds m_length 2 equal to m_runs[0] and goes on
    // to write length 0.
    if (m_next >= m_runs.size() || (m_next > 0 && m_length != m_runs[m_next - 1])) {
        m_broken = true;
        AfxThrowArchiveException(5);
    }
    m_lengths.WriteInt(static_cast<std::int32_t>(m_runs[m_next]));
    m_length = 0;
    ++m_next;
    KeepKey(key);
}

void CPackedBlockColumn::Write(const SBitValue& key) {
    CheckMaxBytes(key, m_keyMaxBytes);
    if (m_first) {
        m_first = false;
        StartWriteRun(key);
    } else if (!SameKey(key)) {
        StartWriteRun(key);
    } else {
        ++m_length;
    }
}

int CPackedBlockColumn::EndWrite() {
    bool ok = !m_broken;
    // The last run is checked here, as no later run start will do it, together with the number of
    // runs written.
    if (!m_first && (m_next != m_runs.size() || m_runs.empty() || m_length != m_runs.back())) ok = false;
    const int a = m_lengths.EndWrite();
    const int b = m_key->EndWrite();
    return ok && a && b ? 1 : 0;
}

// ---- kinds

void CPackedRunIntColumn::Attach(const SRunIntParams& params, CBitStream* out) {
    m_params = params;
    auto key = std::make_unique<CPackedIntColumn>();
    CIntParams k;
    k.HasNull = params.keyHasParameter;
    k.Null = params.keyParameter;
    k.HasBase = params.keyHasBase;
    k.Base = params.keyBase;
    key->Attach(k, out);
    // A key is one 32-bit integer, hence the maximum of 4 bytes.
    AttachRuns(params.lengthHasBase, params.lengthBase, std::move(key), 4, out);
}

void CPackedRunIntColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SRunIntParams params;
    params.Read(source);
    Attach(params, out);
}

void CPackedRunTextColumn::Attach(const SRunTextParams& params, CBitStream* out) {
    m_params = params;
    auto key = std::make_unique<CPackedTextColumn>();
    // repeat stays false: neighbouring runs have different keys, so a repeat bit would tell
    // nothing.
    STextParams k;
    k.dense = params.keyDense;
    k.maxBytes = params.keyMaxBytes;
    key->Attach(k, out);
    AttachRuns(params.lengthHasBase, params.lengthBase, std::move(key), params.keyMaxBytes, out);
}

void CPackedRunTextColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SRunTextParams params;
    params.Read(source);
    Attach(params, out);
}

void CPackedRunDictColumn::Attach(const SRunDictParams& params, CBitStream* out) {
    m_params = params;
    auto key = std::make_unique<CPackedDictColumn>();
    SDictParams k;
    k.maxBytes = params.keyMaxBytes;
    key->Attach(k, out);
    AttachRuns(params.lengthHasBase, params.lengthBase, std::move(key), params.keyMaxBytes, out);
}

void CPackedRunDictColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SRunDictParams params;
    params.Read(source);
    Attach(params, out);
}

void CPackedIntPairColumn::Attach(const SRunIntParams& params, CBitStream* out) {
    m_out = out;
    m_inner.Attach(params, out);
}

void CPackedIntPairColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    m_out = out;
    m_inner.AttachTemplate(source, out);
}

// Feeds the two integers as separate keys, so a run may cross records: (5, 5), (5, 8) gives the
// keys 5, 5, 5, 8 with lengths 2 and 0. Eight bytes are read whatever value.bits says.
int CPackedIntPairColumn::Scan(const SBitValue& value) {
    const BYTE* p = static_cast<const BYTE*>(value.data);
    m_inner.Scan({32, p});
    m_inner.Scan({32, p + 4});
    return 0;
}

void CPackedIntPairColumn::Write(const SBitValue& value) {
    const BYTE* p = static_cast<const BYTE*>(value.data);
    // Must keep the order used in Scan, or the runs would differ from those recorded.
    m_inner.Write({32, p});
    m_inner.Write({32, p + 4});
}

}  // namespace packed

// Word-coded text columns: kind 5 codes a text as words of a dictionary or
// spelled out byte by byte; kind 15 is its run column.
//
// Kind 5 stream: V5 maximum bytes, V5 whole-word threshold, bit split; the
// code tree; the dictionary (V5 entry count, then per entry in length
// order: a one-byte entry bit 0 and its 8 bits; a longer one bit 1, its
// length step from the previous longer entry in one-bits and a zero-bit,
// then the codes of its bytes); per record the codes of its words, each
// followed by the end marker (one zero byte), then one more end marker.
// Kind 15 run record: bit run-length has-base, V5 base, V5 key maximum
// bytes, V5 key threshold, bit key split.
//
// A word seen more than once whose bytes times count reach the threshold is
// an entry of its own; every byte of a word is one too.
//
// Failures: a text or word longer than the maximum bytes raise the class
// library's plain exception.
#pragma once

#include "engine/codecs/packed/RunColumns.h"

namespace packed {

struct SWordParams {
    std::uint32_t maxBytes = 0;
    std::uint32_t threshold = 0;
    bool split = false;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};
void BindWriterEx(SValueWriter& writer, const SWordParams& params, const CSymbolCoder* coder);

class CPackedWordColumn final : public CPackedColumn {
public:
    void Attach(const SWordParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override { return 1; }
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override;

    // The elements a text is coded as: its words each with the end marker,
    // then the end marker ("" stands for the marker).
    std::vector<std::string> Sequence(const SBitValue& value) const;
    const CSortedSymbolArray& Dictionary() const { return m_dictionary; }

private:
    void WriteElement(const std::string& element);

    SWordParams m_params;
    SValueWriter m_writer;
    CSymbolStatistics m_words;
    CSortedSymbolArray m_dictionary{CSymbolArray::kVariable, true};
    std::unique_ptr<CCodeBook> m_book;
    CSymbolCoder m_coder;
};

struct SRunWordParams {
    bool lengthHasBase = false;
    std::uint32_t lengthBase = 0;
    std::uint32_t keyMaxBytes = 0;
    std::uint32_t keyThreshold = 0;
    bool keySplit = false;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};

class CPackedRunWordColumn final : public CPackedBlockColumn {
public:
    void Attach(const SRunWordParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

private:
    void WriteRunRecord() override { m_params.Write(*m_out); }
    SRunWordParams m_params;
};

}  // namespace packed

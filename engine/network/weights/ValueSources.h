// Field value sources: turn one raw stored value of a table field into a
// typed field value, applying the field's null marker and text rules.
//
// Kinds: 0 text, 1 32-bit integer, 2 double, 3 integer read from text, 4
// decimal read from text, 7 fixed-point parameters (values are read by the
// field dictionary's accessor), 8 date packed in an integer; -1 a field
// whose type this reader keeps only by its parameters.
//
// Parameters (groups of 7 bits, GUID = 32 + 16 + 16 + 64 bits), in the
// layout of the table's logical-field records: flags, the physical field's
// GUID, then the kind's own items. Null values are stored only by version 2
// tables.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/FieldSource.h"
#include "engine/network/weights/TextRecoder.h"
#include "engine/network/weights/coding/CoderParams.h"
#include "platform/win32/types.h"

class CValueSource : public CFieldSource {
public:
    explicit CValueSource(int kind) : m_kind(kind) {}

    virtual bool GetDate(const void* raw, int size, CDateFieldValue& out);
    virtual bool GetTextBuffer(const void* raw, int size, CStringBufferFieldValue& out);
    bool GetText(const void* raw, int size, CStringFieldValue& out) override;
    virtual bool GetFixed(const void* raw, int size, CFixedFieldValue& out);
    bool GetDouble(const void* raw, int size, CDoubleFieldValue& out) override;
    bool GetInt(const void* raw, int size, CIntFieldValue& out) override;
    bool GetInt2(const void* raw, int size, CIntFieldValue& out) { return GetInt(raw, size, out); }

    // Reads the parameters (version: the table's version word); returns the
    // bytes consumed.
    std::uint32_t ReadParams(CBitStream& stream, std::uint32_t version) override;
    // A 5-bit-group 0, then the parameters as ReadParams reads them.
    virtual void WriteParams(CBitStream& stream, std::uint32_t version) const;
    void GetParamsId(GUID* out) const override { *out = m_guid; }

    int Kind() const noexcept { return m_kind; }
    bool Ready() const noexcept { return m_ready; }
    std::uint32_t Flags() const noexcept { return m_flags; }

protected:
    virtual void ReadOwn(CBitStream& stream, bool v2) = 0;
    virtual void WriteOwn(CBitStream& stream, bool v2) const = 0;
    // The flags the writer stores (each kind sets its own rule).
    virtual std::uint32_t WrittenFlags() const { return m_flags; }

    int m_kind;
    bool m_ready = false;
    std::uint32_t m_flags = 0;
    GUID m_guid{};
    std::uint64_t m_count = 0;
};

class CIntValueSource : public CValueSource {
public:
    explicit CIntValueSource(int kind = 1) : CValueSource(kind) {}
    bool GetFixed(const void* raw, int size, CFixedFieldValue& out) override;
    bool GetInt(const void* raw, int size, CIntFieldValue& out) override;

    bool GetNullValue(std::int32_t* out) const;
    void SetNullValue(std::int32_t value) {
        m_null = value;
        m_hasNull = true;
    }
    std::uint32_t MaxLength() const { return m_maxLength; }

protected:
    void ReadOwn(CBitStream& stream, bool v2) override;
    void WriteOwn(CBitStream& stream, bool v2) const override;
    std::uint32_t WrittenFlags() const override { return (m_count != 0 ? 1u : 0u) | 2u | (m_hasNull ? 4u : 0u); }
    bool IsNullRaw(std::int32_t v) const { return m_hasNull && v == m_null; }
    void SetIntParams(bool hasNull, std::int32_t null, std::uint32_t maxLength) {
        m_hasNull = hasNull;
        m_null = null;
        m_maxLength = maxLength;
    }

    bool m_hasNull = false;
    std::int32_t m_null = 0;
    std::uint32_t m_maxLength = 0;
};

class CDateValueSource final : public CIntValueSource {
public:
    CDateValueSource() : CIntValueSource(8) {}
    bool GetDate(const void* raw, int size, CDateFieldValue& out) override;
};

class CDoubleValueSource : public CValueSource {
public:
    explicit CDoubleValueSource(int kind = 2) : CValueSource(kind) {}
    bool GetFixed(const void* raw, int size, CFixedFieldValue& out) override;
    bool GetDouble(const void* raw, int size, CDoubleFieldValue& out) override;
    std::uint32_t MaxLength() const { return m_maxLength; }
    std::int32_t Decimals() const { return m_decimals < 0 ? 0 : m_decimals; }

protected:
    void ReadOwn(CBitStream& stream, bool v2) override;
    void WriteOwn(CBitStream& stream, bool v2) const override;
    std::uint32_t WrittenFlags() const override { return (m_count != 0 ? 1u : 0u) | 2u | (m_hasNull ? 4u : 0u); }
    void SetDoubleParams(bool hasNull, std::uint64_t nullBits, std::uint32_t maxLength, std::uint32_t decimals);

    bool m_hasNull = false;
    double m_null = 0;
    std::uint32_t m_maxLength = 0;
    std::int32_t m_decimals = 0;
};

// Numbers stored as text of the table's code page.
class CTextNumberSource {
protected:
    explicit CTextNumberSource(std::uint32_t codePage) : m_codePage(codePage) {}
    // The trimmed wide text of the raw bytes; false on a failed set-up or
    // conversion. An empty result means null.
    bool Decode(const void* raw, int size, std::uint32_t maxLength, const WCHAR** text);
    // The trimmed bytes of a value written in the code page's plain ASCII
    // (bytes that stand for themselves there: digits, signs, point,
    // exponent, spaces; a 0 byte ends the text), read as Decode would
    // read them; false when the value needs Decode. For a code page of
    // two-byte units (low byte first) the same of units {byte, 0}, their
    // low bytes copied to a buffer of the source's.
    bool AsciiText(const void* raw, int size, std::uint32_t maxLength, const char** text, std::size_t* n);

    std::uint32_t m_codePage;
    CTextRecoder m_recoder;
    std::vector<WCHAR> m_buffer;
    bool m_setUp = false;

private:
    bool SetUp(std::uint32_t maxLength);

    bool AsciiUnits(const BYTE* bytes, std::size_t length, const char** text, std::size_t* n);

    // Per byte below 0x80: 1 a space, 2 a number's character, when the code
    // page maps it to itself (alone, or with m_units2 as the unit {byte,
    // 0}); 0 otherwise.
    std::uint8_t m_ascii[128] = {};
    bool m_units2 = false;
    char m_narrow[128] = {};
};

class CTextIntValueSource : public CIntValueSource, private CTextNumberSource {
public:
    explicit CTextIntValueSource(std::uint32_t codePage) : CIntValueSource(3), CTextNumberSource(codePage) {}
    bool GetFixed(const void* raw, int size, CFixedFieldValue& out) override;
    bool GetInt(const void* raw, int size, CIntFieldValue& out) override;

private:
    // False on failure; *isNull for an empty or unparsable text.
    bool Parse(const void* raw, int size, std::int32_t* value, bool* isNull);
};

class CTextDecimalValueSource : public CDoubleValueSource, private CTextNumberSource {
public:
    explicit CTextDecimalValueSource(std::uint32_t codePage) : CDoubleValueSource(4), CTextNumberSource(codePage) {}
    bool GetFixed(const void* raw, int size, CFixedFieldValue& out) override;
    bool GetDouble(const void* raw, int size, CDoubleFieldValue& out) override;
};

class CTextValueSource final : public CValueSource {
public:
    explicit CTextValueSource(std::uint32_t codePage) : CValueSource(0), m_codePage(codePage) {}
    bool GetTextBuffer(const void* raw, int size, CStringBufferFieldValue& out) override;
    bool GetText(const void* raw, int size, CStringFieldValue& out) override;

    // The decoded text; false on failure.
    bool Decode(const void* raw, int size, CWideString* text, bool* isNull) {
        return Decode(raw, size, false, text, isNull);
    }
    std::uint32_t CodePage() const { return m_codePage; }
    std::uint32_t MaxLength() const { return m_maxLength; }
    // Parameter setters for tables built in memory.
    void SetMaxLength(std::uint32_t n) { m_maxLength = n; }
    // The field's column holds text bytes: flags bit 1 (integer-backed),
    // which the table writers set on every text field, is not followed.
    void SetTextColumn() { m_textColumn = true; }
    bool IntegerBacked() const { return (m_flags & 2) != 0 && !m_textColumn; }

private:
    void ReadOwn(CBitStream& stream, bool v2) override;
    void WriteOwn(CBitStream& stream, bool v2) const override;
    // Case mode 0xF00 (none) and pad mode 0xF000 (both pad texts written).
    std::uint32_t WrittenFlags() const override { return m_flags | 0xFF00; }
    bool SetUp();
    bool ApplyCase(CWideString& text) const;
    // A text that the maximum length may leave short is padded.
    bool Pads() const { return m_padMode && m_maxLength != 0 && !m_padWide.IsEmpty(); }
    // `recoded`: the work buffer already holds the value's recoded text.
    bool Decode(const void* raw, int size, bool recoded, CWideString* text, bool* isNull);
    // The recoded text of a value that needs nothing more (no case, padding,
    // cut or null text), in the work buffer; null for the whole decode, with
    // *recoded set when the buffer holds the recoded text all the same.
    const WCHAR* PlainText(const void* raw, int size, bool* recoded);
    // A value to a text holder: the plain text, else the whole decode.
    template <class Holder>
    bool Deliver(const void* raw, int size, Holder& out);

    std::uint32_t m_codePage;
    std::uint32_t m_unitSize = 0;
    bool m_hasNullText = false;
    std::uint32_t m_nullText = 0;
    std::uint32_t m_prepend = 0, m_append = 0;
    std::uint32_t m_maxLength = 0;
    bool m_textColumn = false;

    CTextRecoder m_recoder;
    bool m_setUp = false;
    bool m_setUpFailed = false;
    CWideString m_nullWide;
    CWideString m_padWide;
    std::uint32_t m_padMode = 0;
    std::vector<WCHAR> m_work;
};

// Fixed-point (shape) parameters: an option code, two numbers, four doubles
// and four words.
class CEmptyValueSource final : public CValueSource {
public:
    CEmptyValueSource() : CValueSource(7) {}
    bool GetOption(std::uint32_t* out) const;
    double FourthDouble() const { return m_doubles[3]; }
    const std::int32_t* Words() const { return m_words; }
    const double* Doubles() const { return m_doubles; }
    const double* FixedDoubles() const override { return m_doubles; }
    const std::int32_t* FixedWords() const override { return m_words; }

private:
    void ReadOwn(CBitStream& stream, bool v2) override;
    void WriteOwn(CBitStream& stream, bool v2) const override;
    std::uint32_t WrittenFlags() const override { return m_hasOption ? 18 : 2; }

    bool m_hasOption = false;
    std::uint32_t m_option = 0;
    std::uint64_t m_numbers[2] = {};
    double m_doubles[4] = {};
    std::int32_t m_words[4] = {};
};

// A type kept by its flags and physical field only (no getters).
class COpaqueValueSource final : public CValueSource {
public:
    COpaqueValueSource() : CValueSource(-1) {}

private:
    void ReadOwn(CBitStream&, bool) override {}
    void WriteOwn(CBitStream&, bool) const override {}
};

// ---- second generation (bit-coded tables) -----------------------------------
//
// Parameters: a 5-bit-group number (written 0), then one coder parameter
// record:
//   kinds 1, 3  CPackedSourceParamsB  has-null, null value, width
//   kinds 2, 4  CPackedSourceParamsC  has-null, null double, width (Value2),
//                                     decimals (Value3)
//   kind 0      CPackedSourceParamsD  mode word (case in bits 0-3: 1 upper,
//                                     2 lower, 3 capitalise, 4 title; pad in
//                                     bits 4-7: 1 append, 2 prepend),
//                                     maximum length, the pad text's two
//                                     bytes, integer-backed, has-null, null
//   kind 7      CPackedSourceParamsA  two numbers (kept), has-code, code, the
//                                     scale double, four words
// Texts are windows-1252.
constexpr std::uint32_t kSecondSourceCodePage = 1252u << 16;

template <class Base, class Record>
class CSecondValueSource : public Base {
public:
    using Base::Base;
    std::uint32_t ReadParams(CBitStream& stream, std::uint32_t version) override;
    void WriteParams(CBitStream& stream, std::uint32_t version) const override;
    const Record& Params() const { return m_params; }

protected:
    void ReadOwn(CBitStream&, bool) override {}
    void WriteOwn(CBitStream&, bool) const override {}
    Record m_params;
};

template <class Base, class Record>
std::uint32_t CSecondValueSource<Base, Record>::ReadParams(CBitStream& stream, std::uint32_t) {
    const std::uint32_t start = stream.GetBytePosition();
    CVarUIntCoder(5).Read(stream);
    m_params.Read(stream);
    if constexpr (std::is_same_v<Record, netcoders::CPackedSourceParamsB>)
        this->SetIntParams(m_params.HasValue1 != 0, static_cast<std::int32_t>(m_params.Value1), m_params.Value2);
    else if constexpr (std::is_same_v<Record, netcoders::CPackedSourceParamsC>)
        this->SetDoubleParams(m_params.HasValue1 != 0, m_params.Value1, m_params.Value2, m_params.Value3);
    this->m_ready = true;
    return stream.GetBytePosition() - start;
}

template <class Base, class Record>
void CSecondValueSource<Base, Record>::WriteParams(CBitStream& stream, std::uint32_t) const {
    CVarUIntCoder(5).Write(0, stream);
    m_params.Write(stream);
}

class CIntValueSource2 final : public CSecondValueSource<CIntValueSource, netcoders::CPackedSourceParamsB> {
public:
    CIntValueSource2() : CSecondValueSource(1) {}
    std::uint32_t ValueWidth() const override { return m_params.Value2; }
};

class CTextIntValueSource2 final : public CSecondValueSource<CTextIntValueSource, netcoders::CPackedSourceParamsB> {
public:
    CTextIntValueSource2() : CSecondValueSource(kSecondSourceCodePage) {}
    std::uint32_t ValueWidth() const override { return m_params.Value2; }
};

class CDoubleValueSource2 final : public CSecondValueSource<CDoubleValueSource, netcoders::CPackedSourceParamsC> {
public:
    CDoubleValueSource2() : CSecondValueSource(2) {}
    std::uint32_t ValueWidth() const override { return m_params.Value2; }
};

class CTextDecimalValueSource2 final
    : public CSecondValueSource<CTextDecimalValueSource, netcoders::CPackedSourceParamsC> {
public:
    CTextDecimalValueSource2() : CSecondValueSource(kSecondSourceCodePage) {}
    std::uint32_t ValueWidth() const override { return m_params.Value2; }
};

// The widest a text source pads a value to: a pad width is a text column's
// width, and one beyond 16 bits would pad every value to gigabytes, so a
// padding source with a wider width is damage and fails every read.
constexpr std::uint32_t kMaxPadWidth = 0xFFFF;

class CTextValueSource2 final : public CSecondValueSource<CValueSource, netcoders::CPackedSourceParamsD> {
public:
    CTextValueSource2() : CSecondValueSource(0) {}
    bool GetTextBuffer(const void* raw, int size, CStringBufferFieldValue& out) override;
    bool GetText(const void* raw, int size, CStringFieldValue& out) override;
    bool Decode(const void* raw, int size, CWideString* text, bool* isNull);
    std::uint32_t ValueWidth() const override { return m_params.Value2; }
    bool IsIntegerBacked() const override { return m_params.HasValue3 != 0; }
    std::uint32_t CodePage() const { return kSecondSourceCodePage; }

private:
    bool SetUp();

    CTextRecoder m_recoder;
    bool m_setUp = false;
    CWideString m_padWide;
    std::uint32_t m_padMode = 0;
    std::vector<WCHAR> m_work;
};

class CEmptyValueSource2 final : public CSecondValueSource<CValueSource, netcoders::CPackedSourceParamsA> {
public:
    CEmptyValueSource2() : CSecondValueSource(7) {}
    std::uint32_t ReadParams(CBitStream& stream, std::uint32_t version) override;
    bool GetCode(std::uint32_t* out) const override;
    double ScaleParameter() const override;
    const std::int32_t* FixedWords() const override { return m_words; }

private:
    std::int32_t m_words[4] = {};
};

// The second-generation source of a kind (0, 1, 2, 3, 4, 7); null for any
// other kind.
std::unique_ptr<CValueSource> CreateSecondValueSource(int kind);

// Field descriptor readers of a logical field's link data.
// A text: 7-bit-group length n, n bytes in the code page; n = 0 is null.
// Raises the not-supported exception when the recoder or the conversion
// fails.
bool ReadText(std::uint32_t codePage, CBitStream& stream, CWideString* text);
void SkipText(CBitStream& stream);
void ReadFieldLink(std::uint32_t codePage, CBitStream& stream, CFieldLink* link);
void SkipFieldLink(CBitStream& stream);

// The source made for a logical type kind (0, 1, 2, 3, 4, 7, 8; -1 opaque).
std::unique_ptr<CValueSource> CreateValueSource(int kind, std::uint32_t codePage);

// These sources and field links, as the field dictionary makes and reads
// them, with the column block decoders (coding/TableBlock.h) for the tables'
// cursors.
const CFieldSourceMaker& ValueSourceMaker();

class CCountedSourceTableFactory;
// The factory that opens a network's source tables: all defaults, the value
// sources and block decoders above, one reference; false on failure.
bool CreateSourceTableFactory(CMyUnkPtr<CCountedSourceTableFactory>& out);

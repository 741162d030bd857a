// Key texts of the writer: composite keys are the texts of their parts
// joined by code 13.
//
// CKeyReorderer hands on the texts of a source with their parts in another
// order. CRecordKeyExpander turns each record's field texts into its
// distinct keys: a component of one field contributes that field's text,
// a component of two fields (alternatives, such as the two sides of a
// street) one text per variant; each record yields its distinct keys in
// code-unit order, with its record id.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/arrays/ArrayCodecs.h"

namespace geocode {

class CTextEnumI {
public:
    virtual ~CTextEnumI() = default;
    virtual bool Reset() = 0;
    virtual bool Next(std::u16string& text) = 0;
    virtual bool IsDone() const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CKeyReorderer final : public CTextEnumI {
public:
    // Part i of an output text is part order[i] of the source's text.
    bool Setup(CMyUnkPtr<CTextEnumI> source, const std::vector<std::uint32_t>& order, char16_t separator = 13);
    bool Reset() override { return m_source->Reset(); }
    bool Next(std::u16string& text) override;
    bool IsDone() const override { return m_source->IsDone(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    // The reordering of one text.
    void Reorder(const std::u16string& in, std::u16string& out);

private:
    CMyUnkMember<CKeyReorderer> m_member{this, FALSE};
    CMyUnkPtr<CTextEnumI> m_source;
    std::vector<std::uint32_t> m_order;
    char16_t m_separator = 13;
    std::u16string m_text;
    std::vector<std::u16string> m_parts;
};

// The records an expander walks: each record's id and the texts of the key
// fields in field order (already trimmed or not).
class CKeyRowSourceI {
public:
    virtual bool Reset() = 0;
    // False at the end; throws when the table fails.
    virtual bool Next(std::uint32_t& recordId, std::vector<std::u16string>& fieldTexts) = 0;
    virtual bool IsEnd() const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CKeyRowSourceI() = default;
};

// Trims white space (space, tab, CR, LF, VT, FF, and the Unicode spaces
// U+00A0, U+2000-U+200A, U+3000) on both sides.
std::u16string TrimSpace(std::u16string_view text);
// The same, as a view into text.
std::u16string_view TrimSpaceView(std::u16string_view text);

using CValueConvertor = std::function<void(std::u16string&)>;

class CRecordKeyExpander final {
public:
    // fieldsPerComponent: 1 or 2 each (more is refused: false, naming the
    // component in Error()). convertors: one per component, or empty.
    bool Setup(CMyUnkPtr<CKeyRowSourceI> rows, const std::vector<std::uint32_t>& fieldsPerComponent,
               bool emptyValueMark = false, char16_t separator = 13, std::vector<CValueConvertor> convertors = {});
    bool Reset();
    // The next {key, record id}; false at the end or on a failure (IsDone
    // tells the two apart).
    bool Next(CKeyRecord& out);
    bool IsDone() const { return m_pending.empty() && (m_rows.IsEmpty() || m_rows->IsEnd()); }
    const std::string& Error() const { return m_error; }
    const std::vector<std::vector<std::uint32_t>>& Combinations() const { return m_combinations; }
    // The keys of one record's field texts (trimmed here), ascending.
    std::set<std::u16string> KeysOf(const std::vector<std::u16string>& fieldTexts);
    // The same into keys[0, n) (its strings reused, those past n left
    // over); n.
    std::size_t KeysInto(const std::vector<std::u16string>& fieldTexts, std::vector<std::u16string>& keys);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CRecordKeyExpander> m_member{this, FALSE};
    CMyUnkPtr<CKeyRowSourceI> m_rows;
    std::vector<std::vector<std::uint32_t>> m_combinations;
    std::vector<CValueConvertor> m_convertors;
    bool m_emptyValueMark = false;
    char16_t m_separator = 13;
    std::set<std::u16string> m_pending;
    std::uint32_t m_recordId = 0;
    std::vector<std::u16string> m_texts;
    std::u16string m_part;  // a part being converted
    std::size_t m_fieldCount = 0;
    bool m_ready = false;
    std::string m_error;
};

}  // namespace geocode

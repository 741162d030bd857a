// The value of a time-dependent attribute of an element at a time: the
// element's time-domain records (start word, end word, value; see
// TimeConditions.h), read from the network's element-id table, tested in
// order in the element's local time.
//
// Record walk: a group of consecutive exception records (end word bit 31)
// decides whether the normal records after it, up to the next group, are
// skipped: they are when any record of the group matched. The first normal
// record that matches and is not skipped gives the value; none gives null.
#pragma once

#include <cstdint>
#include <string>

#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/timedomains/TimeZoneConverter.h"

// Suffix of the element attribute that says whether an element has time
// domains at all.
inline constexpr char16_t kTimeDomainFlagSuffix[] = u"tdflag";

class CTimeDomainEvaluator final : public CTimedValueI {
public:
    // Keeps the record source, the id (the level) to ask it for, the
    // converter (may be empty: times are then used as given) and the kind
    // (1 edges, 2 the second kind). When the set has the attribute
    // name + "tdflag", its accessor is opened: the engine error -16 when
    // the set gives none.
    void Init(const CMyUnkPtr<CEidIndex>& records, std::uint32_t id, const std::u16string& name,
              CAttributeProviderI* set, const CMyUnkPtr<CTimeZoneConverter>& converter, std::uint32_t kind);

    // True with *isNull 1 when the element has no value at the time (its
    // flag attribute is null or 0, it has no records, or no record gives
    // one); true with *isNull 0 and the value otherwise. False when not
    // initialised, when a read or the time-zone conversion fails, or for a
    // record whose words do not parse.
    bool Evaluate(std::uint32_t element, const double* time, float* value, int* isNull) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CTimeDomainEvaluator> m_member{this, FALSE};
    bool m_initialised = false;
    CMyUnkPtr<CEidIndex> m_records;
    std::uint32_t m_id = 0;
    CMyUnkPtr<CValueAccessorI> m_flag;
    CMyUnkPtr<CTimeZoneConverter> m_converter;
    std::uint32_t m_kind = 1;
};

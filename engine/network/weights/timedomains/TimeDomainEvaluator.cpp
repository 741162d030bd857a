/*
 * Finds the value an element has at a given time by walking its time-domain records. Init stores
 * the sources and opens the optional flag attribute. Evaluate first lets that flag rule the
 * element out, then queries the records, shifts the time to local time when there is a converter,
 * and tests each record with CTimeCondition until one gives the value.
 */
#include "engine/network/weights/timedomains/TimeDomainEvaluator.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/timedomains/TimeConditions.h"

void CTimeDomainEvaluator::Init(const CMyUnkPtr<CEidIndex>& records, std::uint32_t id, const std::u16string& name,
                                CAttributeProviderI* set, const CMyUnkPtr<CTimeZoneConverter>& converter,
                                std::uint32_t kind) {
    // Stays false until the end, so an evaluator whose Init threw makes Evaluate return false.
    m_initialised = false;
    m_records = records;
    m_id = id;
    m_converter = converter;
    m_kind = kind;
    m_flag.Reset();
    std::uint32_t i = 0;
    const std::u16string flagName = name + kTimeDomainFlagSuffix;
    if (set && set->FindAttribute(flagName.c_str(), &i)) {
        if (!set->CreateAccessor(i, m_flag) || !m_flag) ThrowIMException(-16, flagName.c_str());
    }
    m_initialised = true;
}

bool CTimeDomainEvaluator::Evaluate(std::uint32_t element, const double* time, float* value, int* isNull) {
    if (!m_initialised || !time || !m_records) return false;
    if (m_flag) {
        float flag = 0;
        int null = 0;
        if (!m_flag->GetValueEx(element, &flag, &null)) return false;
        if (null || flag == 0.0f) {
            *isNull = 1;
            return true;
        }
    }
    CMyUnkPtr<CEidCursor> cursor;
    if (!m_records->Query(element, m_id, cursor) || !cursor) {
        *isNull = 1;
        return true;
    }
    double local = *time;
    // The converter numbers directed edges, two per edge record, and halves the number again;
    // doubling here makes it read the zone of this same element.
    if (m_converter && !m_converter->ToLocalTime(m_kind == 1 ? element * 2 : element, m_kind, time, &local))
        return false;
    CDateParts date;
    if (!date.Set(local)) return false;

    // Take a matching exception, a failing exception, then normal records: the second exception
    // does not lift the suppression, because it follows another exception. A failing exception
    // after a normal record starts a new group and does lift it.
    bool suppress = false, previousException = false;
    while (!cursor->IsAtEnd()) {
        SEidRecord r;
        if (!cursor->Next(r)) return false;
        CTimeCondition condition;
        const auto start = static_cast<std::uint32_t>(r.start), end = static_cast<std::uint32_t>(r.stop);
        // One malformed record fails the whole evaluation, but records after the one that gave the
        // value are not parsed.
        if (!condition.Parse(start, end)) return false;
        const bool matches = condition.Matches(date);
        const bool exception = (end >> 31) != 0;
        if (exception) {
            if (matches) suppress = true;
            else if (!previousException) suppress = false;
        } else if (matches && !suppress) {
            *value = r.value;
            *isNull = 0;
            return true;
        }
        previousException = exception;
    }
    *isNull = 1;
    return true;
}

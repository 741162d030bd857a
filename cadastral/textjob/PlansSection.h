// The [PLANS] and [PARCELS] sections of the text job file.
#pragma once

#include <string>

#include "cadastral/store/Job.h"
#include "cadastral/textjob/Layers.h"
#include "cadastral/textjob/Reader.h"

namespace cadastral {

struct Mstr;

bool WritePlansSection(Mstr* out);
bool WriteParcelsSection(Mstr* out);
int ReadPlanRecord(CadastralJob* job, SectionReader& r);
int ReadParcelRecord(CadastralJob* job, SectionReader& r);
void WriteExtAttrLines(Mstr* out, const ExtAttribute* first);
// DD-MM-YYYY of exactly ten characters becomes YYYY-MM-DD: 0; else 1.
int ConvertDayMonthYear(std::u16string& text);
const char16_t* ExtAttTypeName(int32_t code);
int32_t CategoryOfLineType(int32_t type);
bool IsSpecialCategory(int32_t category);
bool IsConnectionCategory(int32_t category);
int32_t NextGroupId(CadastralJob* job);

// A name, value and type held for the next extended attribute.
struct PendingAttribute {
    std::u16string name, value, type;
    bool hasName = false, hasValue = false;
    // True when the attribute was one of the three (error set when refused).
    bool Take(SectionReader& r, const Attribute& a, ExtAttribute*& list, int& error) {
        const char16_t* text = nullptr;
        if (AttributeIs(a, u"EXTATTNAME")) {
            if (ReadTextAttribute(r, text, a)) return error = 1, true;
            name = text, hasName = true;
        } else if (AttributeIs(a, u"EXTATTVALUE")) {
            if (ReadTextAttribute(r, text, a)) return error = 1, true;
            value = text, hasValue = true;
        } else if (AttributeIs(a, u"EXTATTTYPE")) {
            if (ReadTextAttribute(r, text, a)) return error = 1, true;
            if (hasName && hasValue) SetExtendedAttribute(list, name.c_str(), value.c_str(), text);
            hasName = hasValue = false;
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace cadastral

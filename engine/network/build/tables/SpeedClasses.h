// Speed classes: ranges of one street field's values ("FCC" codes or
// numbers) mapped to speeds, read from the build parameters (section
// "SpeedClasses" and the sections "SpeedClass1", "SpeedClass2", ...),
// written as the network's speed table "speedskvo" and looked up by the
// street reader.
#pragma once

#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

namespace netbuild {

// The streets table's fields, as the speed classes need them: the type
// code of the build's field descriptions (0 to 3 are numbers) and, for
// type 1, its size value; false when there is no such field (names
// compared without regard to case).
class IStreetFieldTypes {
public:
    virtual bool FindField(const std::u16string& name, int* typeCode, int* size) = 0;

protected:
    ~IStreetFieldTypes() = default;
};

struct SSpeedClass {
    std::u16string description, from, to, speedText;  // to as given (empty: the same as from)
    double speed = 0;                                   // speed / SpeedTableSpeedFactor
    const std::u16string& UpperEnd() const { return to.empty() ? from : to; }
};

// A class looked up by a street's field value.
class CSpeedClassLookup {
public:
    // The first class whose range holds the value (both ends inclusive);
    // none: index = the number of classes and the speed 5 / 3600.
    void Find(const std::u16string& value, int* index, double* speed) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    friend class CSpeedClassSet;
    CMyUnkMember<CSpeedClassLookup> m_member{this, FALSE};
    bool m_numeric = false;
    std::vector<std::pair<double, double>> m_numbers;
    std::vector<std::pair<std::u16string, std::u16string>> m_texts;
    std::vector<double> m_speeds;
};

class CSpeedClassSet {
public:
    // Reads the mode, the class field (from `streets`), the factor and the
    // classes. Raises the engine error -16 for a missing or bad parameter
    // and the archive exception (cause 5) without a streets table.
    void ReadClasses(IStreetFieldTypes* streets);
    // The speed table: NAME, SPEED, FCCFrom, FCCTo (numbers with the
    // field's size value as decimals when the field is numeric, else
    // texts) and Query, one row per class and the row "OtherRoads". Raises
    // the not-supported exception when a value or the writer refuses.
    void WriteSpeedTable(const std::u16string& tablePath) const;
    // Raises the engine error -16 for a numeric range end that is no number.
    void BuildLookup(CMyUnkPtr<CSpeedClassLookup>& out) const;

    const std::vector<SSpeedClass>& Classes() const noexcept { return m_classes; }
    bool IsNumeric() const noexcept { return m_numeric; }
    bool IsRead() const noexcept { return m_read; }
    // "<field> Between '<from>' And '<to>'".
    std::u16string Query(const SSpeedClass& c) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CSpeedClassSet> m_member{this, FALSE};
    std::vector<SSpeedClass> m_classes;
    std::u16string m_field;
    bool m_numeric = false;
    int m_size = 0;
    bool m_read = false;
};

}  // namespace netbuild

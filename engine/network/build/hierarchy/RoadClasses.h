// The road classes of the build parameters: sections "RoadClass1",
// "RoadClass2", ... each with a "Class" (ramp, ferry, highway, roundabout,
// any letter case) and a "Value", a record expression over the streets
// table. A street record has the code of the first of ramp, ferry, highway
// and roundabout whose expression it satisfies, or kNoRoadClass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace netbuild {

class CSourceTableReader;

enum ERoadClass : std::int32_t {
    kRoadClassRamp = 0,
    kRoadClassFerry = 1,
    kRoadClassHighway = 2,
    kNoRoadClass = 3,
    kRoadClassRoundabout = 4,
};

// The expression rewritten in the record filter's language: keywords,
// comparisons and brackets upper-cased, one blank after each token;
// literals, texts and numbers, kept as written in double quotes; field
// names as the table spells them (found without regard to case; -16 for
// a name it lacks), or as written without a table. Other tokens raise the
// not-supported exception; a text that does not tokenize gives -16.
std::u16string NormalizeRoadClassExpression(const std::u16string& value,
                                            const CSourceTableReader* table = nullptr);

class CRoadClassLookup {
public:
    CRoadClassLookup();
    ~CRoadClassLookup();
    CRoadClassLookup(const CRoadClassLookup&) = delete;
    CRoadClassLookup& operator=(const CRoadClassLookup&) = delete;

    // Opens the table, reads the classes and selects the records of each;
    // a missing "Value", an unknown class, a field the table lacks or an
    // expression the table cannot evaluate throw CIMExceptionEx -16.
    void Open(const std::u16string& streets);
    // False when the record is not one of the table's.
    bool GetClass(std::uint32_t record, std::int32_t* code) const;
    // The first class entry with the code.
    bool ExpressionOfClass(std::int32_t code, std::u16string& out) const;
    const std::vector<std::pair<std::int32_t, std::u16string>>& Classes() const { return m_classes; }

private:
    void ReadRoadClasses();  // over the open table

    std::unique_ptr<CSourceTableReader> m_table;
    std::vector<std::pair<std::int32_t, std::u16string>> m_classes;
    // The records of the codes 0, 1, 2 and 4, ascending.
    std::vector<std::uint32_t> m_selected[4];
    bool m_has[4] = {};
    std::uint32_t m_count = 0;
};

}  // namespace netbuild

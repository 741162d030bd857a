// Time-dependent one-way rules of the extracted streets as the temporary
// table the network build reads:
//
//   ObjectID N10 (the record's number), <key> N10 (the street's object id
//   in the extracted table; the field is named as the table's object-id
//   field, "ID" by default), SEQN N5 (1, 2, ... when a street's periods
//   pass 255 characters), TDOMAIN C255 (the periods in time-domain
//   notation), VALUE C10 (the one-way text). The build matches the key
//   against the streets' field of the same name; when that name is
//   "ObjectID" itself, the record's number is named "OID".
//
// Input: the service's "oneway" time-domain table (an element-id table:
// EID = the street's id in the network source, Level 0, Start, Stop the
// packed period ends, Value 0..7 selecting the one-way text).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/ExtractorSupport.h"
#include "engine/extensions/routing/RebuildTempFolder.h"

namespace routingext {
namespace OneWaysTD {

struct SContext {
    CMyUnkPtr<CDDAExtractedOIDsMap> map;
    std::u16string output;  // empty until a table with records exists
    // By value: 0 closed, 1 TF, 2 FT, 3 opened, 4 closed, 5 FT, 6 TF, 7
    // opened (the codes the network build writes).
    std::array<std::u16string, 8> values;
    dda::IDDAProgressDialog* dialog = nullptr;
    std::u16string service, href;
    CRebuildTempFolder* temp = nullptr;
    // The streets' key: the field's name and the extracted table's value of
    // each row (empty: the row number is the id).
    std::u16string keyField = u"ID";
    std::vector<std::u16string> objectIds;
};

class COneWaysTimeDomainsExtractor {
public:
    explicit COneWaysTimeDomainsExtractor(SContext& context) : m_context(context) {}
    virtual ~COneWaysTimeDomainsExtractor() = default;
    // True when done (a cancel keeps what was written); false on a failure,
    // with nothing left under the table's name.
    bool Run();

private:
    void Extract(CDbfTable& table, CExtractProgress& progress);
    SContext& m_context;
};

}  // namespace OneWaysTD
}  // namespace routingext

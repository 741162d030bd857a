// One-way settings and the one-way time-domain work file. One-way codes: 0
// closed, 1 open from the first to the second end, 2 open from the second
// to the first, 3 open both ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/build/tables/LookupTables.h"

namespace netbuild {

// The texts of the one-way field that mean codes 1, 2, 3 and 0.
struct SNetworkParam {
    std::u16string fromTo, toFrom, opened, closed;
};

// False when "Main" "OneWays" is 0 (one-ways not configured); else the four
// "OneWayFormat" texts. A missing FromTo or ToFrom text logs message 28 or
// 29 (when `report`) and raises the engine error -16, as does a missing
// Opened or Closed text.
bool ReadOneWaySettings(bool report, SNetworkParam& out);

// The one-way texts with their codes: Opened 3 first, then FromTo 1,
// ToFrom 2 and Closed 0, each unless an equal text (case ignored) is in.
void BuildOneWayValues(const SNetworkParam& texts, CNameValueTable& out);

// One record per street and time range, in street order: {street record
// number, the two time words, the value word (one-way code in its low two
// bits)}, saved as the "owtd" work file: a count and 16 bytes per record.
class COneWayTimeDomainCollector {
public:
    struct SRecord {
        std::uint32_t street, first, second, value;
        bool operator==(const SRecord&) const = default;
    };

    // Raises the engine error -16 for a street before the last one added.
    void Add(std::uint32_t street, std::uint32_t first, std::uint32_t second, std::uint32_t value);
    const std::vector<SRecord>& Records() const noexcept { return m_records; }
    // Creates (or truncates) and writes the file; the file exception when it
    // cannot be created or written.
    void Write(const std::u16string& path) const;
    static std::vector<SRecord> Read(const std::u16string& path);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<COneWayTimeDomainCollector> m_member{this, FALSE};
    std::vector<SRecord> m_records;
};

}  // namespace netbuild

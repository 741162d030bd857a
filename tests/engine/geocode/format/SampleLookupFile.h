// A small lookup-index file written through the format's writers: one filter
// field, one feature field with an alias map, a diacritic map, conversion
// maps and the storages the index header names, in the file's codings.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/storages/StorageCodings.h"

namespace geocode::testing {

inline const GUID kSampleDataSet = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

// A string storage of n texts "S<i>", or an integer storage of the values
// 0 .. n - 1, s a block; its position.
inline std::uint32_t WriteSampleStorage(CLookupFileWriter& w, std::uint32_t n, std::uint32_t s, bool texts) {
    std::vector<std::u16string> t;
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string d = "S" + std::to_string(i);
        t.emplace_back(d.begin(), d.end());
        v.push_back(i);
    }
    return texts ? WriteStringStorage(w, t, s) : WriteIntStorage(w, v, s);
}

inline std::vector<std::uint8_t> SampleLookupFile() {
    CLookupFileWriter w;
    w.WriteHeader(kSampleDataSet);
    SIndexHeaderSection header;
    header.keys = WriteSampleStorage(w, 2500, 1000, true);
    header.rids = WriteSampleStorage(w, 2500, 1000, false);
    header.cids = WriteSampleStorage(w, 0, 500, false);
    header.filterKeys = WriteSampleStorage(w, 10, 1000, false);  // an integer storage
    header.filterValues = header.filterCids = WriteSampleStorage(w, 4, 500, false);
    header.tokenStorages = {WriteSampleStorage(w, 7, 100, true)};
    SIndexEntry& e = header.GetOrAddEntry({0});
    e.featurePosition = 28;
    e.filterBase = 32;
    e.postingPosition = 36;

    CLookupSectionDirectory directory;
    directory[kIndexHeaderSection] = w.Align();
    header.Write(w);
    SFieldsSection fields;
    fields.filters.push_back({u"Country", 1, {u"CC"}});
    fields.features.push_back({u"Name", 1, {u"NAME", u"ALT_NAME"}});
    directory[kFieldsSection] = w.Align();
    fields.Write(w);
    SAliasMapsSection alias;
    alias.pairCounts = {2};
    alias.combinations = {{{0}, {kAbsentPosition}}, {{0, kAbsentPosition}}};
    directory[kAliasMapsSection] = w.Align();
    alias.combinationTable = directory[kAliasMapsSection] + 12;  // after X, Y and the count
    alias.stringStorage = alias.combinationTable + 4 * 7;
    alias.Write(w);
    alias.WriteCombinationTable(w);
    WriteSampleStorage(w, 4, 100, true);
    directory[kDiacriticMapSection] = w.Align();
    WriteDiacriticMap(w, {{u'E', u'\u00C9'}, {u'A', u'\u00C0'}});
    SConversionMapsSection conversion;
    conversion.pairCounts = {0, 1};
    directory[kConversionMapsSection] = w.Align();
    conversion.stringStorage = directory[kConversionMapsSection] + 8;
    conversion.Write(w, 2);
    WriteSampleStorage(w, 2, 100, true);
    const std::uint32_t at = w.Align();
    directory.Write(w);
    return w.FinishFile(at);
}

}  // namespace geocode::testing

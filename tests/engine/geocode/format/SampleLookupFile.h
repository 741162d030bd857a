// A small lookup-index file written through the format's writers: one filter
// field, one feature field with an alias map, a diacritic map, conversion
// maps and the storage headers the index header names.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geocode/format/LookupFile.h"

namespace geocode::testing {

inline const GUID kSampleDataSet = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

// A storage header without blocks read (count N, S per block), its table
// offset pointing at the word after the header.
inline std::uint32_t WriteStorageHeader(CLookupFileWriter& w, std::uint32_t n, std::uint32_t s) {
    const std::uint32_t at = w.Align();
    w.U32(12);
    w.U32(n);
    w.U32(s);
    w.U32(0);
    return at;
}

inline std::vector<std::uint8_t> SampleLookupFile() {
    CLookupFileWriter w;
    w.WriteHeader(kSampleDataSet);
    SIndexHeaderSection header;
    header.keys = WriteStorageHeader(w, 2500, 1000);
    header.rids = WriteStorageHeader(w, 2500, 1000);
    header.cids = WriteStorageHeader(w, 0, 500);
    header.filterKeys = WriteStorageHeader(w, 10, 1000);
    header.filterValues = header.filterCids = WriteStorageHeader(w, 4, 500);
    header.tokenStorages = {WriteStorageHeader(w, 7, 100)};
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
    WriteStorageHeader(w, 4, 100);
    directory[kDiacriticMapSection] = w.Align();
    WriteDiacriticMap(w, {{u'E', u'\u00C9'}, {u'A', u'\u00C0'}});
    SConversionMapsSection conversion;
    conversion.pairCounts = {0, 1};
    directory[kConversionMapsSection] = w.Align();
    conversion.stringStorage = directory[kConversionMapsSection] + 8;
    conversion.Write(w, 2);
    WriteStorageHeader(w, 2, 100);
    const std::uint32_t at = w.Align();
    directory.Write(w);
    return w.FinishFile(at);
}

}  // namespace geocode::testing

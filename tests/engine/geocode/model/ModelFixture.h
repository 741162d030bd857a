// Small lookup-index files for the model: fields, alias pairs, diacritic
// pairs and conversion maps as a test asks, over tiny storages.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"

namespace geocode::testing {

// What a test wants in its file. The defaults describe a file with one feature field, Name, and no
// optional sections, so a test sets only what it is about.
struct SModelFileSpec {
    std::uint32_t caseFlag = 0;
    std::vector<SLookupField> filters;
    std::vector<SLookupField> features = {{u"Name", 1, {u"NAME"}}};
    // Per feature field its (name, alias) pairs; no section when empty.
    std::vector<std::vector<std::pair<std::u16string, std::u16string>>> aliases;
    std::vector<SDiacriticPair> diacritics;
    // A flag of its own, because an empty pair list does not mean that the section is absent: with
    // the flag set and no pairs, an empty diacritic map is written.
    bool withDiacritics = false;
    // Per field (filters first) its (key, value) pairs; no section when empty.
    std::vector<std::vector<std::pair<std::u16string, std::u16string>>> conversions;
    std::uint32_t version = kLookupVersion;
    GUID dataSet = kSampleDataSet;
};

// Writes storages and sections one after another and notes each section's aligned start in the
// directory. The directory goes last because it needs all those positions, and its own position is
// handed to FinishFile.
inline std::vector<std::uint8_t> ModelFile(const SModelFileSpec& spec) {
    CLookupFileWriter w;
    w.WriteHeader(spec.dataSet);
    SIndexHeaderSection header;
    // The storages are written before the header section, which stores their positions.
    header.keys = WriteSampleStorage(w, 5, 1000, true);
    header.rids = WriteSampleStorage(w, 5, 1000, false);
    header.cids = WriteSampleStorage(w, 0, 500, false);
    if (!spec.filters.empty()) {
        header.filterKeys = WriteSampleStorage(w, 3, 1000, false);
        header.filterValues = header.filterCids = WriteSampleStorage(w, 2, 500, false);
        for (std::size_t i = 0; i < spec.filters.size(); ++i) header.tokenStorages.push_back(WriteSampleStorage(w, 2, 100, true));
    }
    header.GetOrAddEntry({});
    CLookupSectionDirectory directory;
    directory[kIndexHeaderSection] = w.Align();
    header.Write(w);
    SFieldsSection fields;
    fields.caseFlag = spec.caseFlag;
    fields.filters = spec.filters;
    fields.features = spec.features;
    directory[kFieldsSection] = w.Align();
    fields.Write(w);
    if (!spec.aliases.empty()) {
        SAliasMapsSection alias;
        std::vector<std::u16string> strings;
        for (const auto& level : spec.aliases) {
            // All fields share one flat list of strings, name then alias, and only these counts
            // divide it. With counts 2 and 1 the second field's pair is strings 4 and 5.
            alias.pairCounts.push_back(static_cast<std::uint32_t>(level.size()));
            for (const auto& [name, a] : level) {
                strings.push_back(name);
                strings.push_back(a);
            }
        }
        alias.combinations = {{{kAbsentPosition}, {0}}};
        const std::uint32_t at = w.Align();
        directory[kAliasMapsSection] = at;
        // The section takes two words plus one word per field, so with one field the table starts
        // 12 bytes after it.
        alias.combinationTable = at + 8 + 4 * static_cast<std::uint32_t>(alias.pairCounts.size());
        // The table is first written to a scratch writer to learn its aligned length, because the
        // section names the string storage's position before either is written. The order below,
        // section, table, strings, must match this arithmetic.
        CLookupFileWriter table;
        alias.WriteCombinationTable(table);
        alias.stringStorage = alias.combinationTable + table.Align();
        alias.Write(w);
        alias.WriteCombinationTable(w);
        WriteStringStorage(w, strings, 100);
    }
    if (spec.withDiacritics) {
        directory[kDiacriticMapSection] = w.Align();
        WriteDiacriticMap(w, spec.diacritics);
    }
    if (!spec.conversions.empty()) {
        SConversionMapsSection conversion;
        std::vector<std::u16string> strings;
        for (const auto& field : spec.conversions) {
            conversion.pairCounts.push_back(static_cast<std::uint32_t>(field.size()));
            for (const auto& [k, v] : field) {
                strings.push_back(k);
                strings.push_back(v);
            }
        }
        const std::uint32_t at = w.Align();
        directory[kConversionMapsSection] = at;
        const auto k = static_cast<std::uint32_t>(spec.filters.size() + spec.features.size());
        // A trial write measures the section while stringStorage is still unset, so the section's
        // length must not depend on that value. The real write follows once the position is known.
        CLookupFileWriter probe;
        conversion.Write(probe, k);
        conversion.stringStorage = at + probe.Align();
        conversion.Write(w, k);
        WriteStringStorage(w, strings, 100);
    }
    const std::uint32_t at = w.Align();
    directory.Write(w);
    std::vector<std::uint8_t> bytes = w.FinishFile(at);
    // The version replaces bytes 8 to 11 of the finished file, low byte first, so a test can ask
    // for a version other than the default: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(spec.version >> (8 * i));
    return bytes;
}

// An existing file is replaced. The stream is a temporary, so the file is closed by the time the
// function returns and a test can open it at once.
inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace geocode::testing

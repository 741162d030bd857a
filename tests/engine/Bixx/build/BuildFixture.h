// Kvo tables written from the Ontario layers, a status recorder and helpers
// shared by the index-build tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace build_test {

using namespace kvo2x0ixx;
namespace fs = std::filesystem;

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
inline std::u16string W(const std::string& host) { return win32::FromHostPath(host); }
using testsupport::Narrow;

// Every report and progress call of a build; cancels at the given call of
// IsCancelled (counting from 1; 0 never).
class Recorder : public IStatusInfo {
public:
    explicit Recorder(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    bool IsCancelled() override { return m_cancelAt > 0 && ++m_polls >= m_cancelAt; }
    void Report(int level, const std::u16string& text) override { reports.push_back({level, Narrow(text)}); }
    void SetRange(int low, int high) override { ranges.push_back({low, high}); }
    void SetProgress(const std::u16string& text, int position) override { progress.push_back({Narrow(text), position}); }

    bool Has(int level, const std::string& text) const {
        for (const auto& r : reports)
            if (r.first == level && r.second == text) return true;
        return false;
    }
    int Count(int level) const {
        int n = 0;
        for (const auto& r : reports) n += r.first == level ? 1 : 0;
        return n;
    }
    std::string Dump() const {
        std::string s;
        for (const auto& r : reports) s += std::to_string(r.first) + ": " + r.second + "\n";
        return s;
    }

    std::vector<std::pair<int, std::string>> reports;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::pair<std::string, int>> progress;

private:
    int m_cancelAt;
    int m_polls = 0;
};

// The Ontario roads and populated places as Kvo tables (both versions).
struct Ontario {
    shptable::Source roads, places;
    static const Ontario& Get() {
        static const Ontario o{shptable::Load(QUILLON_TEST_DATA_DIR "/ontario/roads", 0x900),
                               shptable::Load(QUILLON_TEST_DATA_DIR "/ontario/popplaces", 0x900)};
        return o;
    }
};

// Writes the source as <base>.kvo in blocks of blockRows records.
inline void WriteTable(const shptable::Source& s, const std::string& base, int blockRows, int version = 0x900) {
    shptable::Write(s, base, version, blockRows);
}

// The record numbers (or block numbers) an index reader gives for a value.
inline std::set<std::uint32_t> Lookup(CIxxFileReader& reader, const decore::gis_variant_t& v) {
    std::set<std::uint32_t> ids;
    const int n = reader.Search(&v, 1);
    std::uint32_t id = 0;
    for (bool more = n > 0 && reader.First(&id); more; more = reader.Next(&id)) ids.insert(id);
    return ids;
}

inline std::u16string FieldsText(const char* field, const char* params = nullptr) {
    std::string t = std::string("<encoder><fields><field name=\"") + field + "\"/></fields>";
    if (params != nullptr) t += std::string("<params>") + params + "</params>";
    t += "</encoder>";
    return testsupport::Wide(t);
}

// One build through a fresh builder.
inline void BuildOne(const std::string& table, const std::string& index, std::uint32_t flags, const GUID& encoder,
                     const std::u16string& encoderText, IStatusInfo* status, const GUID& indexGuid = GUID{},
                     std::uint32_t options = kDefaultBuildOptions, const char* divisor = "256") {
    CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
    ASSERT_NE(b, nullptr);
    b->Build(W(table).c_str(), W(index).c_str(), indexGuid, flags, options, encoder, decore::str_t(encoderText.c_str()),
             DivCracker::kClassId, decore::str_t(divisor), status);
    b->Release();
}

}  // namespace build_test

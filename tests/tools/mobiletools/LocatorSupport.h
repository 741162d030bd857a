// Indexes beside a Kvo street table for the address locator runs: an
// attribute index of one field and a lookup index of given field
// descriptions, both written as the build tools write them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/ixx/IxxFormat.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/FieldDescriptions.h"
#include "platform/win32/paths.h"

namespace mobiletools::testing {

inline void BuildIndex(const std::filesystem::path& table, const std::filesystem::path& index, std::uint32_t flags,
                       const GUID& encoder, const std::string& field, const char* params) {
    std::string text = "<encoder><fields><field name=\"" + field + "\"/></fields>";
    if (params) text += std::string("<params>") + params + "</params>";
    text += "</encoder>";
    kvo2x0ixx::CIxxBuilder* b = static_cast<kvo2x0ixx::CIxxBuilder*>(kvo2x0ixx::CreateIxxBuilder());
    b->Build(win32::FromHostPath(table.string()).c_str(), win32::FromHostPath(index.string()).c_str(), GUID{}, flags,
             kvo2x0ixx::kDefaultBuildOptions, encoder, decore::str_t(win32::Utf16FromUtf8(text).c_str()),
             kvo2x0ixx::DivCracker::kClassId, decore::str_t(u"256"), nullptr);
    b->Release();
}

inline void WriteLookupIndex(const std::filesystem::path& table, const std::filesystem::path& index, const char* fields) {
    geocode::SFieldDescriptions d = geocode::ParseFieldDescriptions(fields, "fields.xml");
    CMyUnkPtr<geocode::CKvoLookupTable> t(new geocode::CKvoLookupTable(table.string()));
    geocode::ResolveColumns(d.info, d.filterSources, d.featureSources, *t, table.string());
    geocode::CKvoLookupRows rows(*t);
    geocode::LookupIndexWriter writer;
    geocode::WriteFileReplacing(index.string(), writer.Write(rows, d.info));
}

}  // namespace mobiletools::testing

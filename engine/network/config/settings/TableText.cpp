#include "engine/network/config/settings/TableText.h"

#include <cstdio>
#include <exception>

#include "engine/Bixx/build/BlockValues.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/table/TableDriver.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace netcfg {

namespace {

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The value as text; false for a kind that has none (or not a text when
// only texts are wanted).
bool TextOf(const decore::gis_variant_t& v, bool texts, std::u16string& out) {
    using decore::ValueKind;
    char buffer[64];
    if (v.Kind() == ValueKind::String) {
        const decore::str_t& s = v.GetString();
        out.assign(s.w_str() ? s.w_str() : u"");
        return true;
    }
    if (texts) return false;
    switch (v.Kind()) {
    case ValueKind::None: out.clear(); return true;
    case ValueKind::Int16: std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(v.GetInt16())); break;
    case ValueKind::Int32: std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(v.GetInt32())); break;
    case ValueKind::Int64: std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v.GetInt64())); break;
    case ValueKind::Float: std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v.GetFloat())); break;
    case ValueKind::Double: std::snprintf(buffer, sizeof buffer, "%.17g", v.GetDouble()); break;
    default: return false;
    }
    out = Ascii(buffer);
    return true;
}

struct SDriver {
    kvodb_utils::CTableDriver* d = kvodb_utils::CreateTableDriver();
    ~SDriver() {
        if (d) {
            try {
                d->Close();
            } catch (...) {
            }
            d->Release();
        }
    }
};

}  // namespace

bool ReadTableText(const std::u16string& path, int columns, bool texts,
                   const std::function<void(const std::vector<std::u16string>&)>& row) {
    try {
        SDriver driver;
        if (!driver.d) return false;
        driver.d->Open(path.c_str(), nullptr, nullptr);
        kvodb_utils::CIndexParamSet info;
        driver.d->GetTableInfo(&info);
        driver.d->LoadBlocks();
        if (info.logicalFieldCount < columns) return false;
        std::vector<kvo2x0ixx::CBuildField> fields(static_cast<std::size_t>(columns));
        for (int f = 0; f < columns; ++f) fields[static_cast<std::size_t>(f)].Describe(*driver.d, f);
        std::vector<kvo2x0ixx::CDecodedColumn> decoded(static_cast<std::size_t>(columns));
        std::vector<decore::gis_variant_t> values;
        std::vector<std::u16string> cells(static_cast<std::size_t>(columns));
        for (int b = 0; b < info.blockCount; ++b) {
            kvodb_utils::CBlockDescriptor block;
            driver.d->GetBlock(b, &block);
            for (int f = 0; f < columns; ++f)
                fields[static_cast<std::size_t>(f)].LoadBlock(*driver.d, info, b, block.rowCount,
                                                              &decoded[static_cast<std::size_t>(f)]);
            for (int r = 0; r < block.rowCount; ++r) {
                values.clear();
                kvo2x0ixx::ExtractRecordValues(decoded.data(), r, columns, &values);
                if (static_cast<int>(values.size()) != columns) return false;
                for (int f = 0; f < columns; ++f)
                    if (!TextOf(values[static_cast<std::size_t>(f)], texts, cells[static_cast<std::size_t>(f)])) return false;
                row(cells);
            }
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (...) {
        // The driver's and the decoders' own errors (texts, engine errors).
        return false;
    }
}

namespace {

// Last write time and size of a file; false when it is not there.
struct SFileStamp {
    std::uint64_t time = 0, size = 0;
    bool operator==(const SFileStamp&) const = default;
};

bool FileStamp(const std::u16string& path, SFileStamp* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    stamp->time =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    stamp->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace

bool ReadRoadClasses(const std::u16string& path, std::vector<SSpeedClass>& out) {
    // The last speed table read on this thread is kept with its size and
    // write time: a service is read more than once (checked, then built).
    thread_local std::u16string lastPath;
    thread_local SFileStamp lastStamp;
    thread_local std::vector<SSpeedClass> lastRows;
    SFileStamp stamp;
    const bool stamped = FileStamp(path, &stamp);
    if (stamped && path == lastPath && stamp == lastStamp) {
        out = lastRows;
        return true;
    }
    std::vector<SSpeedClass> rows;
    if (!ReadTableText(path, 4, false, [&](const std::vector<std::u16string>& c) {
            if (c[0] != u"OtherRoads") rows.push_back({c[0], c[2], c[3], c[1]});
        }))
        return false;
    if (stamped) {
        lastPath = path;
        lastStamp = stamp;
        lastRows = rows;
    }
    out = std::move(rows);
    return true;
}

bool ReadTextPairs(const std::u16string& path, std::vector<std::pair<std::u16string, std::u16string>>& out) {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    if (!ReadTableText(path, 2, true, [&](const std::vector<std::u16string>& c) { rows.emplace_back(c[0], c[1]); }))
        return false;
    out = std::move(rows);
    return true;
}

bool ReadShieldRows(const std::u16string& path, std::vector<std::pair<std::u16string, std::u16string>>& out) {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    if (!ReadTableText(path, 2, true, [&](const std::vector<std::u16string>& c) {
            if (c[0] != u"*") rows.emplace_back(c[0], c[1]);
        }))
        return false;
    out = std::move(rows);
    return true;
}

}  // namespace netcfg

/*
 * Maps a task's FORMAT and KVOTYPE to an extractor through one table. The rows start without
 * creators and SetExtractorCreator fills them in; until then CreateExtractor gives null for a
 * matching row and MissingExtractorText names its class as not built.
 */
#include "extractor/tasks/ExtractorFactory.h"

#include <cstring>
#include <iterator>
#include <string>

#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/wcrt.h"

namespace dda {
namespace {

ExtractorRow g_rows[] = {
    {u"SHP", nullptr, "SHPExtractor", nullptr},
    {u"KVO", u"FULL", "KVO_FullExtractor", nullptr},
    {u"KVO", u"BLOCKS", "KVO_BlockExtractor", nullptr},
    {u"KVO", u"CLIPBLOCKS", "KVO_BlockClipExtractor", nullptr},
    {u"MRL", nullptr, "DDAMobileRasterLayerExtractor", nullptr},
};

}  // namespace

const ExtractorRow* ExtractorTable(int* count) {
    if (count) *count = static_cast<int>(std::size(g_rows));
    return g_rows;
}

const ExtractorRow* FindExtractorRow(IDDAPropertySet* properties) {
    const std::u16string format = PropertyText(properties, kFormat);
    const std::u16string kvoType = PropertyText(properties, kKvoType);
    for (const ExtractorRow& row : g_rows) {
        if (_wcsicmp(format.c_str(), row.format) != 0) continue;
        // FORMAT kvo with KVOTYPE blocks skips the FULL row and selects KVO_BlockExtractor. FORMAT
        // KVO with an empty KVOTYPE selects nothing, because each KVO row names a type.
        if (!row.kvoType || _wcsicmp(kvoType.c_str(), row.kvoType) == 0) return &row;
    }
    return nullptr;
}

IDDAExtractor* CreateExtractor(IDDAPropertySet* properties) {
    const ExtractorRow* row = FindExtractorRow(properties);
    return row && row->create ? row->create() : nullptr;
}

std::u16string MissingExtractorText(IDDAPropertySet* properties) {
    if (const ExtractorRow* row = FindExtractorRow(properties)) {
        // Widening char by char is right only while the class names are ASCII.
        const std::string name = row->className;
        return u"The extractor " + std::u16string(name.begin(), name.end()) + u" is not built";
    }
    return u"No extractor for FORMAT \"" + PropertyText(properties, kFormat) + u"\" and KVOTYPE \"" +
           PropertyText(properties, kKvoType) + u"\"";
}

bool SetExtractorCreator(const char* className, ExtractorCreator create) {
    for (ExtractorRow& row : g_rows) {
        // Class names must match exactly, case included, unlike the property values.
        if (std::strcmp(row.className, className) == 0) {
            row.create = create;
            return true;
        }
    }
    return false;
}

}  // namespace dda

/*
 * Turns map names and project properties into file names and paths. GetOutputDocumentPath picks a
 * raw name, passes it through SafeFileName and only then joins it to the folder, so separators in
 * the name cannot add path levels.
 */
#include "extractor/tasks/OutputNames.h"

#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/wcrt.h"

namespace dda {

void SanitizeFileName(decore::str_t& name) {
    for (WCHAR c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'*', u'?'}) name.replace(c, u'_');
}

void SafeFileName(decore::str_t& name) {
    SanitizeFileName(name);
    for (int i = 0; i < name.length(); ++i)
        if (name.at(i) != u'.') return;
    // Reached only when no character other than a dot was found: ".." becomes "__", and the empty
    // name becomes "_".
    name.replace(u'.', u'_');
    if (name.empty()) name = u"_";
}

decore::str_t GetOutputDocumentPath(IDDAPropertySet* properties, const decore::str_t& outputFolder,
                                    const WCHAR* mapName) {
    const bool byFolder = _wcsicmp(PropertyText(properties, kDyxName).c_str(), u"FOLDER") == 0;
    const bool inParent = _wcsicmp(PropertyText(properties, kDyxPath).c_str(), u"OUTPUT_PARENT") == 0;
    decore::str_t name;
    if (byFolder) {
        // The first cut drops the trailing backslash, the second keeps the last folder:
        // "D:\jobs\run\" gives "run".
        int last = outputFolder.rfind(u'\\');
        decore::str_t cut = last >= 0 ? outputFolder.left(last) : outputFolder;
        int before = cut.rfind(u'\\');
        name = before >= 0 ? cut.substr(before + 1) : cut;
    } else {
        if (!mapName) throw decore::str_t(u"The output map document is missing");
        name = decore::str_t(PropertyText(properties, kPrefix).c_str());
        name += mapName;
        name += PropertyText(properties, kSuffix).c_str();
    }
    SafeFileName(name);
    // The name is appended directly, so outputFolder must end with a backslash; the parent step
    // relies on it too.
    decore::str_t path = outputFolder;
    if (inParent) path += u"..\\";
    path += name;
    path += u".dyx";
    return path;
}

decore::str_t GetWorkspaceFactoryProgID(const WCHAR* format) {
    // A null format is compared as empty text, which matches neither name and yields the empty
    // identifier.
    const WCHAR* f = format ? format : u"";
    if (_wcsicmp(f, u"SHP") == 0) return decore::str_t(u"VoskDataSourcesFile.ShapefileWorkspaceFactory");
    if (_wcsicmp(f, u"KVO") == 0) return decore::str_t(u"VoskDataSourcesFile.KVOWorkspaceFactory");
    return decore::str_t();
}

}  // namespace dda

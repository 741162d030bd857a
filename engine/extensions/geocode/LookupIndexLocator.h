// A lookup-index locator file (".ls"): names a street data set and the
// identifier under which the data set's descriptor lists a lookup index.
//
//   <...><LookupDescriptor><Source path="streets.kvo" indexID="ID"/></LookupDescriptor></...>
//   descriptor (<data set>.idi): KVOINDEXDESCRIPTORFILE/LOOKUPINDEXES/LOOKUPINDEX {id, path}
//
// Paths of the file are relative to the locator's folder (or absolute); the
// descriptor's lookup-index path is relative to the same folder.
#pragma once

#include <string>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/xml/XMLStorage.h"

namespace geocodeext {

class CGCRSMLookupIndexLocator {
public:
    CGCRSMLookupIndexLocator() = default;
    virtual ~CGCRSMLookupIndexLocator() = default;

    // Reads the locator and its data set's descriptor; the first
    // LOOKUPINDEX whose id equals the locator's (case-sensitive) gives the
    // lookup-index path. False on any failure.
    virtual bool Load(const std::u16string& path);
    virtual CMyUnknownI* GetCountedMember() { return &m_unk; }

    // locator folder + index path when that file exists, else empty.
    const std::u16string& GetLookupIndexPath() const { return m_indexPath; }
    const std::u16string& GetLookupIndexRelativePath() const { return m_relativePath; }
    const std::u16string& GetDataSetPath() const { return m_dataSetPath; }
    const std::u16string& GetIndexId() const { return m_indexId; }
    const std::u16string& GetDescriptorFileName() const { return m_descriptorName; }

    // Writes the locator's bytes as loaded into folder, and enters the lookup index
    // in the descriptor of the same name there. False on any failure.
    bool WriteTo(const std::u16string& folder);

private:
    std::string m_bytes;
    CXMLStorage m_xml;
    std::u16string m_folder, m_indexId, m_relativePath, m_indexPath, m_dataSetPath, m_fileName, m_descriptorName;
    CMyUnkMember<CGCRSMLookupIndexLocator> m_unk{this, FALSE};
};

}  // namespace geocodeext

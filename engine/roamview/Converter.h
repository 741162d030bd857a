// The parameters of one Roamview conversion: the log that the conversion
// task offers the writer, the parameter object, the address locators and
// the map of the layers that the extraction tasks wrote.
#pragma once

#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/Messages.h"
#include "engine/extensions/dda/DDA.h"
#include "platform/mfc/strstrmap.h"

namespace roamview {

class CConverterLogI {
public:
    virtual ~CConverterLogI() = default;
    // Posts a message text at level 0 (progress text), 1 or 2 (messenger).
    virtual int Post(int code, const WCHAR* text, int level) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Key (ADDRESS_LOCATOR0, ...) -> locator file path, in the string map's
// enumeration order.
class CAddressLocatorsMap {
public:
    HRESULT GetKey(int index, std::u16string* out) const;
    HRESULT GetPath(const WCHAR* key, std::u16string* out) const;
    HRESULT GetCount(int* out) const;
    // E_INVALIDARG for a null text or when no file exists at the path.
    HRESULT Add(const WCHAR* key, const WCHAR* path);
    void RemoveAll() { m_map.RemoveAll(); }
    CMyUnknownI* GetCountedMember() { return &m_unk; }

private:
    CStrStrMap m_map;
    CMyUnkMember<CAddressLocatorsMap> m_unk{this, FALSE};
};

struct SLayerInfo {
    std::u16string layerName;
    std::u16string dataSetName;  // file-name part of the task's source path
    std::u16string kvoFile;      // the task's output path + ".kvo"
    int dataSetIndex = 1;        // 1-based among the file's data sets
};

class CLayersInfoI {
public:
    virtual ~CLayersInfoI() = default;
    // First entry of that layer whose Kvo file's file name is kvoFileName.
    virtual bool FindByFile(const WCHAR* layerName, const WCHAR* kvoFileName, SLayerInfo* out) = 0;
    // First entry of that layer whose data set name, less its extension, is
    // the path's file title.
    virtual bool FindByDataSet(const WCHAR* layerName, const WCHAR* dataSetPath, SLayerInfo* out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CLayersMap final : public CLayersInfoI {
public:
    // Fills the map from the project's extraction tasks (groups flattened).
    void Fill(dda::IDDAProject* project);
    bool FindByFile(const WCHAR* layerName, const WCHAR* kvoFileName, SLayerInfo* out) override;
    bool FindByDataSet(const WCHAR* layerName, const WCHAR* dataSetPath, SLayerInfo* out) override;
    CMyUnknownI* GetCountedMember() override { return &m_unk; }
    const std::vector<SLayerInfo>& Entries() const { return m_entries; }
    // Orders and renumbers the entries of each Kvo file (public for tests).
    void Renumber();
    void Append(const SLayerInfo& info) { m_entries.push_back(info); }

private:
    std::vector<SLayerInfo> m_entries;
    CMyUnkMember<CLayersMap> m_unk{this, FALSE};
};

class CConverterParams {
public:
    HRESULT SetDocumentPath(const WCHAR* path) { return SetText(m_documentPath, path); }
    HRESULT GetDocumentPath(std::u16string* out) const { return GetText(m_documentPath, out); }
    HRESULT SetDataFrame(const WCHAR* name) { return SetText(m_dataFrame, name); }
    HRESULT GetDataFrame(std::u16string* out) const { return GetText(m_dataFrame, out); }
    HRESULT SetRoutingService(const WCHAR* path) { return SetText(m_routingService, path); }
    HRESULT GetRoutingService(std::u16string* out) const { return GetText(m_routingService, out); }
    HRESULT GetAddressLocators(CMyUnkPtr<CAddressLocatorsMap>* out);
    HRESULT GetLayersInfo(CMyUnkPtr<CLayersInfoI>* out) const;
    HRESULT SetLayersInfo(const CMyUnkPtr<CLayersInfoI>& info);
    HRESULT SetOutputFile(const WCHAR* path) { return SetText(m_outputFile, path); }
    HRESULT GetOutputFile(std::u16string* out) const { return GetText(m_outputFile, out); }
    HRESULT SetKind(int kind);
    HRESULT GetKind(int* out) const;
    HRESULT SetLog(const CMyUnkPtr<CConverterLogI>& log);
    HRESULT GetLog(CMyUnkPtr<CConverterLogI>* out) const;
    HRESULT SetMessageCodes(const CMyUnkPtr<ext::CGetCodeI>& codes);
    HRESULT GetMessageCodes(CMyUnkPtr<ext::CGetCodeI>* out) const;
    CMyUnknownI* GetCountedMember() { return &m_unk; }

private:
    static HRESULT SetText(std::u16string& field, const WCHAR* text);
    static HRESULT GetText(const std::u16string& field, std::u16string* out);

    std::u16string m_documentPath, m_dataFrame, m_routingService, m_outputFile;
    CMyUnkPtr<CAddressLocatorsMap> m_locators;
    CMyUnkPtr<CLayersInfoI> m_layers;
    int m_kind = 0;
    CMyUnkPtr<CConverterLogI> m_log;
    CMyUnkPtr<ext::CGetCodeI> m_codes;
    CMyUnkMember<CConverterParams> m_unk{this, FALSE};
};

// Path helpers on Windows path texts ("\" or "/").
// The part after the last "\", "/" or ":".
std::u16string FileNamePart(const std::u16string& path);
// The text up to the last "." of the file-name part (all when none).
std::u16string WithoutExtension(const std::u16string& path);
// The folder with its last separator; empty when there is none.
std::u16string FolderPart(const std::u16string& path);
// "/" as "\", "." and ".." segments folded, no trailing separator.
std::u16string CanonicalFolder(const std::u16string& folder);
bool FileExists(const std::u16string& path);

}  // namespace roamview

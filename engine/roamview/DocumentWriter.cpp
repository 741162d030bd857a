#include "engine/roamview/DocumentWriter.h"

#include <cstdio>
#include <cwctype>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/xml/XMLStorage.h"
#include <functional>
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/roamview/SymbolCatalogue.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

namespace roamview {

const WCHAR* const kNotDefined = u"not defined";

namespace {

// Engine message codes of the writer.
enum Code : int {
    kCodeCatalogue = 267,
    kCodeNoLayer = 264,
    kCodeWriteFailed = 3002,
    kCodeLayerSkipped = 3003,
    kCodeWritingLayer = 3005,
    kCodeWritingScale = 3006,
    kCodeLayerFailed = 3007,
    kCodeMapFailed = 3008,
    kCodeNotDefined = 3009,
    kCodeScaleFailed = 3010,
    kCodeNotRendered = 3011,
    kCodeNoClassification = 3012,
    kCodeCreated = 3021,
    kCodeBadKind = 3027,
    kCodeNoDocumentPath = 3028,
    kCodeWrongKind = 3029,
    kCodeNoDocument = 3030,
    kCodeEmptyDocumentPath = 3031,
    kCodeNoOutputFile = 3032,
    kCodeOpening = 3036,
};

const WCHAR* const kRegistryKey = u"SOFTWARE\\Vosk\\Teldra";
const WCHAR* const kInstallDirValue = u"InstallDir";
const WCHAR* const kCatalogueName = u"Bin\\VantorqSymbols.xml";


// The text with each "%s" replaced by the next argument (missing ones
// empty) and "%%" by "%"; no other directive is read.
std::u16string FormatMessage(const WCHAR* text, const WCHAR* a1, const WCHAR* a2) {
    std::u16string out;
    const WCHAR* args[2] = {a1, a2};
    int next = 0;
    for (const WCHAR* p = text; *p; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            const WCHAR* a = next < 2 ? args[next] : nullptr;
            ++next;
            if (a) out += a;
            ++p;
        } else if (p[0] == u'%' && p[1] == u'%') {
            out += u'%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::u16string LayerName(const ILayer& layer, const std::u16string& fallback) {
    return layer.GetName().empty() ? fallback : layer.GetName();
}

std::u16string Scale(double denominator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "1:%.0f", denominator);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

bool ReadInstallDir(std::u16string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    WCHAR buffer[260] = {};
    DWORD type = 0, size = sizeof buffer;
    const LSTATUS status = RegQueryValueExW(key, kInstallDirValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    const DWORD units = size / sizeof(WCHAR);
    if (units == 0 || buffer[units - 1] != 0) return false;  // the terminator must be present
    out = buffer;
    return true;
}

Ref<IFeatureLayer> AsFeature(const Ref<ILayer>& layer) { return layer.As<IFeatureLayer>(); }
Ref<IGroupLayer> AsGroup(const Ref<ILayer>& layer) { return layer.As<IGroupLayer>(); }

// The Kvo feature class path of a feature layer, or empty.
std::u16string KvoClassPath(const Ref<ILayer>& layer) {
    Ref<IFeatureLayer> f = AsFeature(layer);
    if (!f) {
        Ref<IGroupLayer> g = AsGroup(layer);
        if (!g || g->Count() == 0) return {};
        f = AsFeature(g->Child(0));
        if (!f) return {};
    }
    if (f->SourceType() != u"KVO Feature Class") return {};
    const hostcarto::DataSource& source = f->GetSource();
    std::u16string path = source.workspace;
    if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
    path += source.dataset;
    const std::u16string tail = path.size() >= 4 ? path.substr(path.size() - 4) : std::u16string();
    if (CWideString(tail.c_str()).CompareNoCase(u".kvo") != 0) path += u".kvo";
    return path;
}

// File name of the Kvo class; else the feature class name; else the layer's.
// A group's is that of its first child.
std::u16string DataSetNameOf(const Ref<ILayer>& layer) {
    const std::u16string kvo = KvoClassPath(layer);
    if (!kvo.empty()) return FileNamePart(kvo);
    if (Ref<IFeatureLayer> f = AsFeature(layer); f && !f->GetSource().dataset.empty()) return f->GetSource().dataset;
    if (Ref<IGroupLayer> g = AsGroup(layer); g && g->Count() > 0 && !AsGroup(g->Child(0)))
        return DataSetNameOf(g->Child(0));
    return layer->GetName();
}

}  // namespace

int DataSetNumberOfName(const std::u16string& name) {
    size_t start = name.size();
    while (start > 1 && name[start - 1] >= u'0' && name[start - 1] <= u'9') --start;
    if (start == name.size()) return 1;
    long long v = 0;
    for (size_t k = start; k < name.size() && v < 0x7FFFFFFF; ++k) v = v * 10 + (name[k] - u'0');
    return static_cast<int>(std::min<long long>(v, 0x7FFFFFFE)) + 1;
}

ElementScope::ElementScope(CXmlTextWriter& writer, const WCHAR* name, const CXmlAttributeList* attributes)
    : m_writer(writer), m_name(name) {
    if (!m_writer.IsOpen()) return;
    if (attributes) m_writer.WriteStartElement(name, *attributes);
    else m_writer.WriteStartElementNoAttributes(name);
    m_started = true;
}

ElementScope::~ElementScope() {
    if (!m_started || !m_writer.IsOpen()) return;
    try {
        m_writer.WriteEndElement(m_name.c_str());
    } catch (CException* e) {
        e->Delete();
    }
}

RoamviewDocumentWriter::~RoamviewDocumentWriter() { m_writer.Close(); }

void RoamviewDocumentWriter::Report(int code, int level, const WCHAR* a1, const WCHAR* a2) {
    if (!m_codes || !m_log) return;
    WCHAR text[256];
    if (!m_codes->GetText(static_cast<std::uint32_t>(code), 255, text)) return;
    std::u16string message = FormatMessage(text, a1, a2);
    if (message.size() > 255) message.resize(255);
    m_log->Post(code, message.c_str(), level);
}

void RoamviewDocumentWriter::Empty(const WCHAR* name, const CXmlAttributeList& attributes) {
    if (m_writer.IsOpen()) m_writer.WriteEmptyElement(name, attributes);
}

HRESULT RoamviewDocumentWriter::Validate(const CMyUnkPtr<CConverterParams>& params) {
    if (!params) return E_INVALIDARG;
    int kind = 0;
    HRESULT hr = params->GetKind(&kind);
    if (FAILED(hr)) {
        Report(kCodeBadKind, 2);
        return hr;
    }
    if (kind != 1) {
        Report(kCodeWrongKind, 2);
        return E_FAIL;
    }
    std::u16string document;
    hr = params->GetDocumentPath(&document);
    if (FAILED(hr)) {
        Report(kCodeNoDocumentPath, 2);
        return hr;
    }
    if (document.empty()) Report(kCodeEmptyDocumentPath, 2);
    if (!FileExists(document)) {
        Report(kCodeNoDocument, 2, document.c_str());
        return E_FAIL;
    }
    std::u16string output;
    hr = params->GetOutputFile(&output);
    if (FAILED(hr)) {
        Report(kCodeNoOutputFile, 2);
        return hr;
    }
    if (output.empty()) {
        output = FolderPart(document) + WithoutExtension(FileNamePart(document)) + u".roamview";
        hr = params->SetOutputFile(output.c_str());
        if (FAILED(hr)) {
            Report(kCodeNoOutputFile, 2);
            return hr;
        }
    }
    return S_OK;
}

HRESULT RoamviewDocumentWriter::WriteDocument(const CMyUnkPtr<CConverterParams>& params) {
    if (params) {
        if (FAILED(params->GetLog(&m_log))) m_log.Reset();
        if (FAILED(params->GetMessageCodes(&m_codes))) m_codes.Reset();
    }
    HRESULT hr = Validate(params);
    if (FAILED(hr)) return hr;
    m_params = params;
    hr = m_params->GetOutputFile(&m_outputFile);
    if (FAILED(hr)) return hr;
    m_outputFolder = CanonicalFolder(FolderPart(m_outputFile));
    try {
        std::u16string install;
        if (!ReadInstallDir(install)) Fail();
        if (!install.empty() && install.back() != u'\\') install += u'\\';
        const std::u16string catalogue = install + kCatalogueName;
        CException* loadError = nullptr;
        if (!LoadSymbolCatalogue(catalogue.c_str(), &loadError)) {
            const bool expected = loadError && (loadError->IsKindOf(RUNTIME_CLASS(CFileException)) ||
                                                loadError->IsKindOf(RUNTIME_CLASS(CArchiveException)));
            if (loadError) loadError->Delete();
            if (!expected) Fail();
            Report(kCodeCatalogue, 1, catalogue.c_str());
        }
        m_writer.Open(m_outputFile.c_str(), CFile::modeCreate | CFile::modeWrite, 2048);
        m_writer.WriteDeclaration(1, 0, u"UTF-8", true);
        {
            ElementScope document(m_writer, u"MAPDOCUMENT");
            ElementScope services(m_writer, u"SERVICES");
            WriteRouter();
            WriteLocators();
            WriteMapService();
            Report(kCodeCreated, 0);
        }
        if (!m_writer.Close()) Fail();
        return S_OK;
    } catch (StepFailure&) {
    } catch (CException* e) {
        e->Delete();
    } catch (const std::exception&) {
    }
    Report(kCodeWriteFailed, 2);
    m_writer.Close();
    DeleteFileW(m_outputFile.c_str());
    return E_FAIL;
}

void RoamviewDocumentWriter::WriteRouter() {
    std::u16string router;
    if (FAILED(m_params->GetRoutingService(&router)) || router.empty()) return;
    CXmlAttributeList a;
    a.Set(u"type", u"router");
    a.Set(u"name", u"Router");
    ElementScope service(m_writer, u"SERVICE", &a);
    ElementScope path(m_writer, u"FILEPATH");
    if (m_writer.IsOpen()) m_writer.WriteText(FileNamePart(router).c_str());
}

namespace {

// The name a locator file gives itself, if any.
bool GetLocatorDescription(const std::u16string& path, std::u16string& out) {
    if (!FileExists(path)) return false;
    const std::u16string extension = path.substr(WithoutExtension(path).size());
    if (extension == u".ls") {
        CXMLStorage storage;
        CMyUnkPtr<CXMLElement> document, root, descriptor, name;
        CMyUnkPtr<CXMLAttribute> value;
        LPCWSTR text = nullptr;
        if (!storage.LoadFile(path.c_str()) || !storage.GetRoot(document)) return false;
        for (int i = 0; i < document->GetChildCount() && !root; ++i) {
            CMyUnkPtr<CXMLElement> c;
            if (document->GetChild(i, c) && c->GetKind() == kXMLNodeElement) root = c;
        }
        if (!root || !root->FindChild(u"LookupDescriptor", descriptor) || !descriptor->FindChild(u"Name", name) ||
            !name->FindAttribute(u"value", value) || !value->GetValue(&text) || !text)
            return false;
        out = text;
        return true;
    }
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead)) return false;
    std::string bytes;
    try {
        const ULONGLONG length = file.GetLength();
        if (length > (1u << 24)) return false;  // a locator header, not a data file
        bytes.resize(static_cast<size_t>(length));
        if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    CCodePageConverter converter;
    int32_t units = 0;
    if (!converter.GetWideLength(bytes.c_str(), &units, static_cast<int32_t>(bytes.size()))) return false;
    std::u16string text(static_cast<size_t>(units) + 1, u'\0');
    converter.ConvertToWide(text.data(), units + 1, bytes.c_str(), static_cast<int32_t>(bytes.size()));
    text.resize(static_cast<size_t>(units));
    const size_t start = text.find(u"Description = ");
    if (start == std::u16string::npos) return false;
    const size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) return false;
    out = text.substr(start + 14, end - start - 14);
    return true;
}

}  // namespace

void RoamviewDocumentWriter::WriteLocators() {
    CMyUnkPtr<CAddressLocatorsMap> locators;
    int count = 0;
    if (FAILED(m_params->GetAddressLocators(&locators)) || FAILED(locators->GetCount(&count))) return;
    for (int i = 0; i < count; ++i) {
        std::u16string key, path;
        if (FAILED(locators->GetKey(i, &key)) || FAILED(locators->GetPath(key.c_str(), &path))) break;
        std::u16string name;
        if (!GetLocatorDescription(path, name)) name = key;
        const std::u16string fileName = FileNamePart(path);
        if (!FileExists(m_outputFolder + u"\\" + fileName)) continue;
        const std::u16string extension = fileName.substr(WithoutExtension(fileName).size());
        CXmlAttributeList a;
        a.Set(u"type", extension == u".loc" ? u"geocoder" : extension == u".ls" ? u"lookup" : u"");
        a.Set(u"name", name.c_str());
        ElementScope service(m_writer, u"SERVICE", &a);
        ElementScope file(m_writer, u"FILEPATH");
        if (m_writer.IsOpen()) m_writer.WriteText(fileName.c_str());
    }
}

void RoamviewDocumentWriter::WriteMapService() {
    const Ref<hostcarto::IMapDocument> document = hostcarto::NewMapDocument();
    try {
        CXmlAttributeList a;
        a.Set(u"type", u"map");
        a.Set(u"name", u"VectorMap");
        ElementScope service(m_writer, u"SERVICE", &a);
        ElementScope layers(m_writer, u"LAYERS");
        std::u16string path;
        if (FAILED(m_params->GetDocumentPath(&path))) Fail();
        Report(kCodeOpening, 0);
        if (FAILED(document->Open(path, u""))) Fail();

        hostcarto::Color background = hostcarto::Color::FromRgb(255, 255, 255);
        if (!document->PageFrame().empty())
            if (Ref<ISymbol> fill = document->PageBackgroundSymbol()) background = fill->GetColor();
        CXmlAttributeList b;
        b.Set(u"color", ColorText(background).c_str());
        Empty(u"BACKGROUNDRENDERER", b);

        std::u16string frame;
        if (FAILED(m_params->GetDataFrame(&frame))) Fail();
        Ref<hostcarto::IMap> map;
        if (!frame.empty()) {
            for (int i = 0; i < document->MapCount() && !map; ++i)
                if (document->MapAt(i)->GetName() == frame) map = document->MapAt(i);
            if (!map && document->MapCount() > 0) map = document->MapAt(document->MapCount() - 1);
        } else {
            map = document->FocusMap();
        }
        if (!map) Fail();

        if (FAILED(m_params->GetLayersInfo(&m_layers))) Fail();
        bool written = false;
        for (const Ref<ILayer>& layer : SelectLayers(*map))
            if (WriteLayer(layer)) written = true;
        if (!written) {
            Report(kCodeNoLayer, 2);
            Fail();
        }
    } catch (...) {
        document->Close();
        Report(kCodeMapFailed, 2);
        throw;
    }
    document->Close();
}

bool RoamviewDocumentWriter::GetLayerDataSourcePath(const Ref<ILayer>& layer, std::u16string& out) {
    SLayerInfo entry;
    if (Ref<IGroupLayer> group = AsGroup(layer)) {
        const std::u16string groupDataSet = DataSetNameOf(layer);
        if (!m_layers) {
            out = KvoClassPath(layer);
            return !out.empty();
        }
        for (const Ref<ILayer>& child : group->GetChildren())
            if (m_layers->FindByDataSet(child->GetName().c_str(), groupDataSet.c_str(), &entry)) {
                out = entry.kvoFile;
                return true;
            }
        return false;
    }
    if (!m_layers) {
        out = KvoClassPath(layer);
        return !out.empty();
    }
    if (!m_layers->FindByDataSet(layer->GetName().c_str(), DataSetNameOf(layer).c_str(), &entry)) return false;
    out = entry.kvoFile;
    return true;
}

std::vector<Ref<ILayer>> RoamviewDocumentWriter::SelectLayers(const hostcarto::IMap& map) {
    struct Pair {
        Ref<ILayer> leaf;
        Ref<IGroupLayer> group;
        std::u16string path;
    };
    std::vector<Pair> pairs;
    std::function<void(const Ref<ILayer>&, const Ref<IGroupLayer>&)> walk = [&](const Ref<ILayer>& layer,
                                                                               const Ref<IGroupLayer>& parent) {
        if (Ref<IGroupLayer> g = AsGroup(layer)) {
            for (const Ref<ILayer>& c : g->GetChildren()) walk(c, g);
            return;
        }
        std::u16string path;
        if (GetLayerDataSourcePath(layer, path)) pairs.push_back({layer, parent, path});
    };
    for (const Ref<ILayer>& layer : map.GetLayers()) walk(layer, nullptr);

    std::vector<Ref<ILayer>> selected;
    auto select = [&](const Ref<ILayer>& l) {
        for (const Ref<ILayer>& s : selected)
            if (s == l) return;
        selected.push_back(l);
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!pairs[i].group) {
            select(pairs[i].leaf);
            continue;
        }
        bool shared = false;
        for (size_t j = i + 1; j < pairs.size();) {
            if (pairs[j].group == pairs[i].group && pairs[j].path == pairs[i].path) {
                shared = true;
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
        select(shared ? Ref<ILayer>(pairs[i].group) : pairs[i].leaf);
    }
    return selected;
}

std::u16string RoamviewDocumentWriter::GetDataSetName(const Ref<ILayer>& layer, const std::u16string& kvoFile,
                                                      const SLayerInfo* entry) {
    int n = 1;
    if (entry) {
        n = entry->dataSetIndex == 0 ? 1 : entry->dataSetIndex;
    } else {
        n = DataSetNumberOfName(DataSetNameOf(layer));
    }
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    if (!factory.OpenAndRun(kvoFile.c_str(), table, nullptr) || !table) Fail();
    int seen = 0;
    for (int i = 0; i < table->GetFieldCount(); ++i) {
        CMyUnkPtr<CBoundFieldView> view;
        if (!table->GetBoundField(i, view)) continue;
        if (++seen == n) {
            CMyUnkPtr<CFieldEntry> field;
            if (!table->GetField(i, field)) return {};
            return field->Name().GetString();
        }
    }
    return {};
}

bool RoamviewDocumentWriter::WriteLayer(const Ref<ILayer>& layer) {
    WCHAR fallback[256] = {};
    if (m_codes) m_codes->GetText(kCodeNotDefined, 255, fallback);
    const std::u16string name = LayerName(*layer, fallback);
    m_currentLayerName = name;
    Report(kCodeWritingLayer, 0, name.c_str());
    try {
        std::u16string source;
        if (!GetLayerDataSourcePath(layer, source) || source.empty() || !FileExists(source) ||
            CanonicalFolder(FolderPart(source)) != m_outputFolder) {
            Report(kCodeLayerSkipped, 1, name.c_str());
            return false;
        }
        const std::u16string relative = FileNamePart(source);

        ClassTable check;
        const bool plain = AsFeature(layer) && AsFeature(layer)->GetRenderer() &&
                           AsFeature(layer)->GetRenderer()->Kind() == hostcarto::RendererKind::Simple;
        bool classification = true;
        if (!CollectClasses(layer, check) && !plain) {
            Report(kCodeNoClassification, 1, name.c_str());
            classification = false;
        }

        // The feature layers to write a scale for, with their data set names.
        std::vector<std::pair<Ref<IFeatureLayer>, std::u16string>> scales;
        bool emptyRenderer = false;
        auto resolve = [&](const Ref<ILayer>& member) -> bool {
            Ref<IFeatureLayer> f = AsFeature(member);
            if (!f) {
                Report(kCodeNotRendered, 1, member->GetName().c_str());
                return false;
            }
            SLayerInfo entry;
            if (m_layers && !m_layers->FindByFile(member->GetName().c_str(), relative.c_str(), &entry)) return false;
            const std::u16string dataSet = GetDataSetName(member, m_layers ? entry.kvoFile : source,
                                                          m_layers ? &entry : nullptr);
            scales.emplace_back(f, dataSet);
            return true;
        };
        if (Ref<IGroupLayer> group = AsGroup(layer)) {
            for (const Ref<ILayer>& child : group->GetChildren())
                if (!AsGroup(child)) resolve(child);
        } else {
            emptyRenderer = !resolve(layer);
        }
        bool anyDataSet = false;
        for (const auto& s : scales) anyDataSet = anyDataSet || !s.second.empty();
        if (!anyDataSet && !emptyRenderer) return false;  // no data set in the file

        CXmlAttributeList a;
        a.Set(u"name", name.c_str());
        a.Set(u"visible", layer->IsVisible() ? u"true" : u"false");
        ElementScope element(m_writer, u"LAYER", &a);
        CXmlAttributeList d;
        d.Set(u"name", relative.c_str());
        Empty(u"DATASOURCE", d);
        if (classification) WriteClassification(layer);
        ElementScope renderer(m_writer, u"MAPRENDERER");
        bool written = false;
        for (const auto& [feature, dataSet] : scales) {
            WriteScale(feature, dataSet);
            written = true;
        }
        return written;
    } catch (StepFailure&) {
    } catch (CException* e) {
        e->Delete();
    }
    Report(kCodeLayerFailed, 2, name.c_str());
    Fail();
}

void RoamviewDocumentWriter::WriteScale(const Ref<IFeatureLayer>& layer, const std::u16string& dataSetName) {
    try {
        if (dataSetName.empty()) Fail();
        Report(kCodeWritingScale, 0, dataSetName.c_str());
        CXmlAttributeList a;
        a.Set(u"geometryfield", dataSetName.c_str());
        if (layer->GetMaxScale() > 0) a.Set(u"lower", Scale(layer->GetMaxScale()).c_str());
        if (layer->GetMinScale() > 0) a.Set(u"upper", Scale(layer->GetMinScale()).c_str());
        ElementScope scale(m_writer, u"SCALE", &a);
        ChooseRenderer(layer);
        return;
    } catch (StepFailure&) {
    } catch (CException* e) {
        e->Delete();
    }
    Report(kCodeScaleFailed, 2, dataSetName.c_str());
    Fail();
}

}  // namespace roamview

// Kvo workspaces over the engine's table reader.
//
// A workspace is a folder. A table of that folder with one shape field is
// the class named by its file title ("roads" for roads.kvo). Any table is
// also the feature dataset "<title>.kvo" whose classes are its shape fields
// in field order, so a table with several shape fields (a container) is
// reached through its dataset only. The workspace name of every class and
// dataset is the folder's; a container class's feature dataset name is the
// container's "<title>.kvo", its workspace name the same folder.
//
// A class holds every field of the table except the other shape fields;
// without an object-id field it gets "FID", the 0-based record number. The
// table's fields are described when it is opened; its rows are read block
// by block (through the table driver, the decompressors and the formatters)
// by each cursor, so memory holds the blocks whose features are still
// held, never the table. The classes of one container share the description.
#include "extractor/kvoworkspace/KvoWorkspace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/table/Formatters.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/data/kvo_interfaces.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"

namespace {

using host::ShapeData;
namespace fmt = kvodb_utils;

const std::u16string kKvoProgId = u"VoskDataSourcesFile.KVOWorkspaceFactory";

std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }
using com::OutHeld;
using com::OutName;

HRESULT Fail(HRESULT hr, REFIID iid, const std::u16string& text) {
    return com::ReportError(hr, iid, u"Kvo workspace", text);
}
bool EndsWithKvo(const std::u16string& s) {
    if (s.size() < 4) return false;
    std::u16string e = s.substr(s.size() - 4);
    for (auto& c : e)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return e == u".kvo";
}

// ---- the table

struct ClassField : host::FieldDescription {
    int source = -1;  // index into the table's fields, -1 for the record number
};

struct Table {
    std::string path;  // host path of the .kvo
    std::u16string title;
    shptable::ReadTableData data;  // the fields, without values
    std::vector<int> shapeFields;  // in field order
    _com_ptr_t<IHostSpatialReference> sr;
    // The extent of the points of a shape field, found when first asked
    // (the classes of a container share it).
    std::mutex extentsLock;
    std::map<int, std::array<double, 4>> extents;
};

// The values of one block's rows, of the fields a class reads (the others
// are left without values).
struct Block {
    std::vector<shptable::ReadField> fields;
    int firstRecord = 0, rows = 0;
};

LONG HostFieldType(int t) {
    switch (t) {
        case fmt::kFieldInt16: return host::kSmallIntegerField;
        case fmt::kFieldInt32: return host::kIntegerField;
        case fmt::kFieldInt64:
        case fmt::kFieldFixed:
        case fmt::kFieldDouble: return host::kDoubleField;
        case fmt::kFieldOid: return host::kOidField;
        case fmt::kFieldText:
        case fmt::kFieldGuid:
        case fmt::kFieldGlobalId: return host::kStringField;
        case fmt::kFieldDate:
        case fmt::kFieldTime: return host::kDateField;
        case fmt::kFieldShape: return host::kGeometryField;
        default: return -1;  // blobs and rasters are not offered
    }
}

LONG HostShapeType(std::uint32_t shapeType) {
    switch (shapeType % 10) {
        case 1: return host::kPoint;
        case 3: return host::kPolyline;
        case 5: return host::kPolygon;
        case 8: return host::kMultipoint;
        default: return host::kNoGeometry;
    }
}

// Reads the table at path; null with error info when it is no readable
// Kvo table.
std::shared_ptr<Table> LoadTable(const std::string& path, const std::u16string& title) {
    auto t = std::make_shared<Table>();
    t->path = path;
    t->title = title;
    try {
        t->data = shptable::TableBlocks(path).Header();
    } catch (const std::exception& e) {
        Fail(E_FAIL, IID_IHostFeatureWorkspace, u"Not a readable Kvo table: " + win32::Utf16FromUtf8(e.what()));
        return nullptr;
    }
    for (std::size_t i = 0; i < t->data.fields.size(); ++i)
        if (t->data.fields[i].type == fmt::kFieldShape) t->shapeFields.push_back(static_cast<int>(i));
    t->sr = host::ReferenceBeside(path);
    if (!t->sr) t->sr = host::UnknownReference();
    return t;
}

ShapeData ShapeOfRow(const decore::shp_t& s, LONG type) {
    ShapeData d;
    d.type = type;
    std::size_t used = 0;
    if (s.GetSize() == 0 || !host::ReadRecord(s.GetData(), s.GetSize(), d, &used)) {
        d = ShapeData{};
        d.type = type;
    }
    return d;
}

// ---- fields

// How a class's fields are read, and the field list it hands out.
struct ClassFields {
    std::vector<ClassField> info;
    _com_ptr_t<IHostFields> list;
};

// ---- features and cursors

class Feature final : public com::Object<IHostFeature> {
public:
    Feature(std::shared_ptr<Table> t, std::shared_ptr<const ClassFields> fields, std::shared_ptr<const Block> block, int row,
            LONG oid, IHostGeometry* shape)
        : t_(std::move(t)), fields_(std::move(fields)), block_(std::move(block)), row_(row), oid_(oid), shape_(shape) {}
    HRESULT GetFields(IHostFields** fields) override { return OutHeld(fields, fields_->list); }
    HRESULT GetValue(LONG i, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (i < 0 || static_cast<std::size_t>(i) >= fields_->info.size()) return E_INVALIDARG;
        const ClassField& cf = fields_->info[static_cast<std::size_t>(i)];
        VARIANT& v = *value;
        v.vt = VT_NULL;
        if (cf.type == host::kOidField) {
            v.vt = VT_I4;
            v.lVal = oid_;
            return S_OK;
        }
        if (cf.type == host::kGeometryField) {
            if (shape_) {
                v.vt = VT_UNKNOWN;
                v.punkVal = _com_ptr_t<IUnknown>(shape_).Detach();
            }
            return S_OK;
        }
        const shptable::ReadField& f = block_->fields[static_cast<std::size_t>(cf.source)];
        const std::size_t r = static_cast<std::size_t>(row_);
        if (f.nulls[r]) return S_OK;
        switch (cf.type) {
            case host::kSmallIntegerField:
            case host::kIntegerField:
                v.vt = VT_I4;
                v.lVal = static_cast<LONG>(f.integers[r]);
                break;
            case host::kDoubleField:
                v.vt = VT_R8;
                v.dblVal = f.type == fmt::kFieldInt64 ? static_cast<double>(f.integers[r]) : f.doubles[r];
                break;
            case host::kStringField:
                v.bstrVal = SysAllocStringLen(f.texts[r].data(), static_cast<UINT>(f.texts[r].size()));
                if (!v.bstrVal) return E_OUTOFMEMORY;
                v.vt = VT_BSTR;
                break;
            case host::kDateField:
                if (t_->data.version >= 0x900) {
                    // Milliseconds from 1970-01-01.
                    v.vt = VT_DATE;
                    v.date = static_cast<double>(f.integers[r]) / 86400000.0 + 25569.0;
                } else {
                    // yyyymmdd
                    SYSTEMTIME st{};
                    st.wYear = static_cast<WORD>(f.integers[r] / 10000);
                    st.wMonth = static_cast<WORD>(f.integers[r] / 100 % 100);
                    st.wDay = static_cast<WORD>(f.integers[r] % 100);
                    DATE date = 0;
                    if (st.wYear > 0 && SystemTimeToVariantTime(&st, &date)) {
                        v.vt = VT_DATE;
                        v.date = date;
                    }
                }
                break;
            default:
                break;
        }
        return S_OK;
    }
    HRESULT GetOID(LONG* oid) override { return oid ? (*oid = oid_, S_OK) : E_POINTER; }
    HRESULT GetShape(IHostGeometry** shape) override { return OutHeld(shape, shape_); }

private:
    std::shared_ptr<Table> t_;
    std::shared_ptr<const ClassFields> fields_;
    std::shared_ptr<const Block> block_;
    int row_;  // in the block
    LONG oid_;
    _com_ptr_t<IHostGeometry> shape_;
};

class Cursor final : public com::Object<IHostFeatureCursor> {
public:
    Cursor(std::shared_ptr<Table> t, std::shared_ptr<const ClassFields> fields, int shapeField, int oidField, LONG type)
        : t_(std::move(t)), fields_(std::move(fields)), shapeField_(shapeField), oidField_(oidField), type_(type) {
        read_.push_back(shapeField_);
        if (oidField_ >= 0) read_.push_back(oidField_);
        for (const ClassField& f : fields_->info)
            if (f.source >= 0 && std::find(read_.begin(), read_.end(), f.source) == read_.end()) read_.push_back(f.source);
    }

    // Opens the table for reading; error info and a failure when it is no
    // longer the table that was described.
    HRESULT Open() {
        try {
            reader_ = std::make_unique<shptable::TableBlocks>(t_->path);
        } catch (const std::exception& e) {
            return Fail(E_FAIL, IID_IHostFeatureClass, u"Not a readable Kvo table: " + win32::Utf16FromUtf8(e.what()));
        }
        const shptable::ReadTableData& h = reader_->Header();
        bool same = h.rows == t_->data.rows && h.fields.size() == t_->data.fields.size();
        for (std::size_t i = 0; same && i < h.fields.size(); ++i)
            same = h.fields[i].name == t_->data.fields[i].name && h.fields[i].type == t_->data.fields[i].type;
        if (!same) return Fail(E_FAIL, IID_IHostFeatureClass, u"The Kvo table changed since it was opened: " + win32::Utf16FromUtf8(t_->path));
        return S_OK;
    }

    // Limits the cursor to features that intersect shape; an empty shape
    // leaves none.
    void SetFilter(const ShapeData& shape) { filter_ = std::make_unique<host::ShapeFilter>(shape); }

    HRESULT NextFeature(IHostFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = nullptr;
        if (filter_ && filter_->MeetsNothing()) return S_OK;
        for (;;) {
            if (!block_ || row_ >= block_->rows) {
                if (next_ >= t_->data.blocks) return S_OK;
                const HRESULT hr = ReadBlock(next_++);
                if (FAILED(hr)) return hr;
                continue;
            }
            const int r = row_++;
            const std::size_t ur = static_cast<std::size_t>(r);
            const shptable::ReadField& sf = block_->fields[static_cast<std::size_t>(shapeField_)];
            ShapeData shape;
            const bool hasShape = !sf.nulls[ur];
            if (hasShape) shape = ShapeOfRow(sf.shapes[ur], type_);
            if (filter_ && !(hasShape && filter_->Intersects(shape))) continue;
            const LONG oid = oidField_ < 0 ? block_->firstRecord + r
                                           : static_cast<LONG>(block_->fields[static_cast<std::size_t>(oidField_)].integers[ur]);
            _com_ptr_t<IHostGeometry> g;
            if (hasShape) g = host::NewGeometry(std::move(shape), t_->sr);
            *feature = new Feature(t_, fields_, block_, r, oid, g);
            return S_OK;
        }
    }

private:
    // The next block's values of the fields the class reads; the block
    // before stays with the features that hold it.
    HRESULT ReadBlock(int b) {
        auto block = std::make_shared<Block>();
        block->firstRecord = first_;
        block->rows = reader_->BlockRows(b);
        block->fields.resize(t_->data.fields.size());
        try {
            for (int f : read_) reader_->AppendField(b, f, block->fields[static_cast<std::size_t>(f)]);
        } catch (const std::exception& e) {
            block_.reset();
            next_ = t_->data.blocks;
            return Fail(E_FAIL, IID_IHostFeatureCursor, win32::Utf16FromUtf8(e.what()));
        }
        first_ += block->rows;
        row_ = 0;
        block_ = std::move(block);
        return S_OK;
    }

    std::shared_ptr<Table> t_;
    std::shared_ptr<const ClassFields> fields_;
    int shapeField_, oidField_;
    LONG type_;
    std::vector<int> read_;  // the fields read of each block
    std::unique_ptr<shptable::TableBlocks> reader_;
    std::shared_ptr<const Block> block_;
    int next_ = 0;   // the next block to read
    int first_ = 0;  // the record number of its first row
    int row_ = 0;    // in the current block
    std::unique_ptr<host::ShapeFilter> filter_;
};

// ---- names

_com_ptr_t<IHostWorkspaceName> NewWorkspaceName(const std::string& folder) {
    _com_ptr_t<IHostWorkspaceName> n;
    com::Check(n.CreateInstance(CLSID_WorkspaceName));
    const std::u16string path = win32::FromHostPath(folder);
    BSTR p = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    BSTR id = SysAllocStringLen(kKvoProgId.data(), static_cast<UINT>(kKvoProgId.size()));
    const HRESULT hr1 = n->PutPathName(p);
    const HRESULT hr2 = n->PutWorkspaceFactoryProgID(id);
    SysFreeString(p);
    SysFreeString(id);
    com::Check(FAILED(hr1) ? hr1 : hr2);
    return n;
}

class NameList final : public com::Object<IHostEnumDatasetName> {
public:
    explicit NameList(std::vector<_com_ptr_t<IHostDatasetName>> names) : names_(std::move(names)) {}
    HRESULT Reset() override { return pos_ = 0, S_OK; }
    HRESULT Next(IHostDatasetName** name) override {
        if (!name) return E_POINTER;
        *name = pos_ < names_.size() ? _com_ptr_t<IHostDatasetName>(names_[pos_++]).Detach() : nullptr;
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IHostDatasetName>> names_;
    std::size_t pos_ = 0;
};

// The name of a container (subsets: its class names) or of a class (with
// its container's name, or none for a table of one shape field).
class Name final : public com::Object<IHostDatasetName, IHostFeatureClassName, IHostDatasetSubsets, IHostName> {
public:
    Name(std::u16string name, IHostWorkspaceName* workspace, IHostDatasetName* container, bool isClass)
        : name_(std::move(name)), workspace_(workspace), container_(container), isClass_(isClass) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && ((isClass_ && riid == IID_IHostDatasetSubsets) || (!isClass_ && riid == IID_IHostFeatureClassName))) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT GetName(BSTR* name) override { return OutName(name, name_); }
    HRESULT PutName(BSTR name) override { return name_ = TextOf(name), S_OK; }
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override { return OutHeld(name, workspace_); }
    HRESULT PutWorkspaceName(IHostWorkspaceName* name) override { return workspace_ = name, S_OK; }
    HRESULT GetFeatureDatasetName(IHostDatasetName** name) override { return OutHeld(name, container_); }
    HRESULT GetSubsetNames(IHostEnumDatasetName** names) override {
        if (!names) return E_POINTER;
        *names = new NameList(subsets);
        return S_OK;
    }
    HRESULT Open(IUnknown** object) override {
        if (object) *object = nullptr;
        return E_NOTIMPL;
    }
    std::vector<_com_ptr_t<IHostDatasetName>> subsets;

private:
    std::u16string name_;
    _com_ptr_t<IHostWorkspaceName> workspace_;
    _com_ptr_t<IHostDatasetName> container_;
    bool isClass_;
};

// ---- classes, containers, workspaces

class FeatureClass final : public com::Object<IHostFeatureClass, IHostDataset, IHostSpatialDataset> {
public:
    FeatureClass(std::shared_ptr<Table> t, std::u16string name, int shapeField, IHostWorkspace* ws, IHostDatasetName* fullName)
        : t_(std::move(t)), shapeField_(shapeField), name_(std::move(name)), ws_(ws), fullName_(fullName) {
        const shptable::ReadField& sf = t_->data.fields[static_cast<std::size_t>(shapeField)];
        type_ = HostShapeType(sf.shapeType);
        shapeName_ = win32::Utf16FromUtf8(sf.name);
        auto fields = std::make_shared<ClassFields>();
        bool hasOid = false;
        for (std::size_t i = 0; i < t_->data.fields.size(); ++i) hasOid = hasOid || t_->data.fields[i].type == fmt::kFieldOid;
        if (!hasOid) fields->info.push_back({{u"FID", host::kOidField}, -1});
        for (std::size_t i = 0; i < t_->data.fields.size(); ++i) {
            const shptable::ReadField& f = t_->data.fields[i];
            const LONG type = HostFieldType(f.type);
            if (type < 0 || (type == host::kGeometryField && static_cast<int>(i) != shapeField)) continue;
            fields->info.push_back({{win32::Utf16FromUtf8(f.name), type}, static_cast<int>(i)});
            if (type == host::kOidField && oidField_ < 0) oidField_ = static_cast<int>(i);
        }
        const std::vector<host::FieldDescription> descriptions(fields->info.begin(), fields->info.end());
        fields->list = host::NewFields(descriptions, host::NewGeometryDef(type_, t_->sr));
        fields_ = std::move(fields);
    }

    HRESULT GetFields(IHostFields** fields) override { return OutHeld(fields, fields_->list); }
    HRESULT FindField(BSTR name, LONG* index) override { return fields_->list->FindField(name, index); }
    HRESULT GetOIDFieldName(BSTR* name) override {
        for (const ClassField& f : fields_->info)
            if (f.type == host::kOidField) return OutName(name, f.name);
        return OutName(name, u"");
    }
    HRESULT GetShapeFieldName(BSTR* name) override { return OutName(name, shapeName_); }
    HRESULT GetShapeType(LONG* type) override { return type ? (*type = type_, S_OK) : E_POINTER; }
    HRESULT FeatureCount(IHostQueryFilter* filter, LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        _com_ptr_t<IHostFeatureCursor> c;
        HRESULT hr = Search(filter, VARIANT_TRUE, &c);
        for (;;) {
            if (FAILED(hr)) return hr;
            _com_ptr_t<IHostFeature> f;
            hr = c->NextFeature(&f);
            if (SUCCEEDED(hr) && !f) return S_OK;
            ++*count;
        }
    }
    HRESULT Search(IHostQueryFilter* filter, VARIANT_BOOL, IHostFeatureCursor** cursor) override {
        if (!cursor) return E_POINTER;
        *cursor = nullptr;
        auto* c = new Cursor(t_, fields_, shapeField_, oidField_, type_);
        _com_ptr_t<IHostFeatureCursor> keep;
        keep.Attach(c);
        if (const HRESULT hr = c->Open(); FAILED(hr)) return hr;
        _com_ptr_t<IHostSpatialFilter> spatial(filter);
        if (spatial) {
            _com_ptr_t<IHostGeometry> g;
            const HRESULT hr = spatial->GetGeometry(&g);
            if (FAILED(hr)) return hr;
            if (g) {
                const ShapeData* s = host::ShapeOf(g);
                if (!s) return Fail(E_INVALIDARG, IID_IHostFeatureClass, u"A filter geometry of another runtime");
                c->SetFilter(*s);
            }
        }
        *cursor = keep.Detach();
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override { return OutName(name, name_); }
    HRESULT GetFullName(IHostName** name) override { return OutHeld(name, fullName_); }
    HRESULT GetWorkspace(IHostWorkspace** ws) override { return OutHeld(ws, ws_); }
    HRESULT GetSpatialReference(IHostSpatialReference** r) override { return OutHeld(r, t_->sr); }
    HRESULT GetExtent(IHostEnvelope** extent) override {
        if (!extent) return E_POINTER;
        *extent = nullptr;
        std::array<double, 4> box{};
        {
            const std::lock_guard<std::mutex> hold(t_->extentsLock);
            auto known = t_->extents.find(shapeField_);
            if (known == t_->extents.end()) {
                if (const HRESULT hr = PointsExtent(box); FAILED(hr)) return hr;
                known = t_->extents.emplace(shapeField_, box).first;
            }
            box = known->second;
        }
        ShapeData e;
        e.type = host::kEnvelope;
        std::copy(box.begin(), box.end(), e.box);
        _com_ptr_t<IHostGeometry> g = host::NewGeometry(std::move(e), t_->sr);
        return g.QueryInterface(IID_IHostEnvelope, extent);
    }

private:
    // The extent of every point of the class's shape field, read block by
    // block; a class without points has the empty box.
    HRESULT PointsExtent(std::array<double, 4>& out) const {
        double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        try {
            shptable::TableBlocks reader(t_->path);
            for (int b = 0; b < reader.Header().blocks; ++b) {
                shptable::ReadField sf;
                reader.AppendField(b, shapeField_, sf);
                for (std::size_t r = 0; r < sf.shapes.size(); ++r) {
                    if (sf.nulls[r]) continue;
                    const ShapeData d = ShapeOfRow(sf.shapes[r], type_);
                    for (std::size_t k = 0; k + 1 < d.xy.size(); k += 2) {
                        box[0] = std::min(box[0], d.xy[k]);
                        box[1] = std::min(box[1], d.xy[k + 1]);
                        box[2] = std::max(box[2], d.xy[k]);
                        box[3] = std::max(box[3], d.xy[k + 1]);
                    }
                }
            }
        } catch (const std::exception& e) {
            return Fail(E_FAIL, IID_IHostFeatureClass, u"Not a readable Kvo table: " + win32::Utf16FromUtf8(e.what()));
        }
        out = {1, 1, 0, 0};
        if (box[0] <= box[2]) std::copy(box, box + 4, out.begin());
        return S_OK;
    }

    std::shared_ptr<Table> t_;
    int shapeField_;
    int oidField_ = -1;
    LONG type_ = host::kNoGeometry;
    std::u16string name_, shapeName_;
    std::shared_ptr<const ClassFields> fields_;
    _com_ptr_t<IHostWorkspace> ws_;
    _com_ptr_t<IHostDatasetName> fullName_;
};

class ClassList final : public com::Object<IHostEnumDataset> {
public:
    explicit ClassList(std::vector<_com_ptr_t<IHostDataset>> items) : items_(std::move(items)) {}
    HRESULT Reset() override { return pos_ = 0, S_OK; }
    HRESULT Next(IHostDataset** d) override {
        if (!d) return E_POINTER;
        *d = pos_ < items_.size() ? _com_ptr_t<IHostDataset>(items_[pos_++]).Detach() : nullptr;
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IHostDataset>> items_;
    std::size_t pos_ = 0;
};

class Container final : public com::Object<IHostFeatureDataset, IHostDataset> {
public:
    Container(std::u16string name, std::vector<_com_ptr_t<IHostDataset>> classes, IHostWorkspace* ws, IHostName* fullName)
        : name_(std::move(name)), classes_(std::move(classes)), ws_(ws), fullName_(fullName) {}
    HRESULT GetClasses(IHostEnumDataset** classes) override {
        if (!classes) return E_POINTER;
        *classes = new ClassList(classes_);
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override { return OutName(name, name_); }
    HRESULT GetFullName(IHostName** name) override { return OutHeld(name, fullName_); }
    HRESULT GetWorkspace(IHostWorkspace** ws) override { return OutHeld(ws, ws_); }

private:
    std::u16string name_;
    std::vector<_com_ptr_t<IHostDataset>> classes_;
    _com_ptr_t<IHostWorkspace> ws_;
    _com_ptr_t<IHostName> fullName_;
};

HRESULT NewKvoFactory(IHostWorkspaceFactory** factory);

class Workspace final : public com::Object<IHostWorkspace, IHostFeatureWorkspace> {
public:
    explicit Workspace(std::string folder) : folder_(std::move(folder)) {}
    HRESULT GetPathName(BSTR* path) override { return OutName(path, win32::FromHostPath(folder_)); }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** factory) override { return NewKvoFactory(factory); }
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override {
        if (!name) return E_POINTER;
        try {
            *name = NewWorkspaceName(folder_).Detach();
        } catch (const _com_error& e) {
            *name = nullptr;
            return e.Error();
        }
        return S_OK;
    }
    // A table of one shape field, by its file title (".kvo" may be given).
    HRESULT OpenFeatureClass(BSTR name, IHostFeatureClass** featureClass) override {
        if (!featureClass) return E_POINTER;
        *featureClass = nullptr;
        std::shared_ptr<Table> t;
        const HRESULT hr = Open(TextOf(name), &t);
        if (FAILED(hr)) return hr;
        if (t->shapeFields.size() != 1)
            return Fail(E_FAIL, IID_IHostFeatureWorkspace,
                        u"No single feature class in " + t->title + u".kvo; open its dataset " + t->title + u".kvo");
        try {
            *featureClass = Single(t).Detach();
        } catch (const _com_error& e) {
            return e.Error();
        }
        return S_OK;
    }
    // Any table as the dataset "<title>.kvo": its shape fields in order.
    HRESULT OpenFeatureDataset(BSTR name, IUnknown** dataset) override {
        if (!dataset) return E_POINTER;
        *dataset = nullptr;
        std::shared_ptr<Table> t;
        const HRESULT hr = Open(TextOf(name), &t);
        if (FAILED(hr)) return hr;
        try {
            _com_ptr_t<IHostWorkspaceName> wsn = NewWorkspaceName(folder_);
            auto* containerName = new Name(t->title + u".kvo", wsn, nullptr, false);
            _com_ptr_t<IHostDatasetName> cn;
            cn.Attach(containerName);
            std::vector<_com_ptr_t<IHostDataset>> classes;
            if (t->shapeFields.size() == 1) {
                // A table of one shape field holds the class that stands alone.
                classes.emplace_back(Single(t));
                containerName->subsets.push_back(_com_ptr_t<IHostDatasetName>(FullNameOf(classes[0])));
            }
            for (std::size_t k = 0; t->shapeFields.size() > 1 && k < t->shapeFields.size(); ++k) {
                const int f = t->shapeFields[k];
                const std::u16string className = win32::Utf16FromUtf8(t->data.fields[static_cast<std::size_t>(f)].name);
                _com_ptr_t<IHostDatasetName> n;
                n.Attach(new Name(className, wsn, cn, true));
                // The container's own list names the class without pointing
                // back at the container, so no cycle of references forms.
                _com_ptr_t<IHostDatasetName> subset;
                subset.Attach(new Name(className, wsn, nullptr, true));
                containerName->subsets.push_back(subset);
                _com_ptr_t<IHostFeatureClass> fc;
                fc.Attach(new FeatureClass(t, className, f, this, n));
                classes.emplace_back(fc);
            }
            _com_ptr_t<IHostName> full(cn);
            auto* c = new Container(t->title + u".kvo", std::move(classes), this, full);
            *dataset = c->Identity();
        } catch (const _com_error& e) {
            return e.Error();
        }
        return S_OK;
    }

private:
    _com_ptr_t<IHostFeatureClass> Single(const std::shared_ptr<Table>& t) {
        _com_ptr_t<IHostDatasetName> n;
        n.Attach(new Name(t->title, NewWorkspaceName(folder_), nullptr, true));
        _com_ptr_t<IHostFeatureClass> fc;
        fc.Attach(new FeatureClass(t, t->title, t->shapeFields[0], this, n));
        return fc;
    }
    static _com_ptr_t<IHostName> FullNameOf(IHostDataset* d) {
        _com_ptr_t<IHostName> n;
        com::Check(d->GetFullName(&n));
        return n;
    }

    // The table of name (a file title, ".kvo" optional) in the folder.
    HRESULT Open(std::u16string title, std::shared_ptr<Table>* out) {
        if (EndsWithKvo(title)) title.resize(title.size() - 4);
        std::string wanted;
        if (title.empty() || title.find_first_of(u"\\/") != std::u16string::npos || !win32::Utf8FromUtf16(title, wanted))
            return Fail(E_INVALIDARG, IID_IHostFeatureWorkspace, u"Not a Kvo table name: " + title);
        wanted += ".kvo";
        std::string file;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
            const std::string n = e.path().filename().string();
            if (n == wanted) {
                file = e.path().string();
                break;
            }
            if (file.empty() && n.size() == wanted.size() &&
                std::equal(n.begin(), n.end(), wanted.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                file = e.path().string();
        }
        if (file.empty())
            return Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), IID_IHostFeatureWorkspace,
                        u"No Kvo table " + title + u" in " + win32::FromHostPath(folder_));
        // The file system's letter case names the class.
        *out = LoadTable(file, win32::Utf16FromUtf8(std::filesystem::path(file).stem().string()));
        return *out ? S_OK : E_FAIL;
    }

    std::string folder_;
};

class KvoFactory final : public com::Object<IHostWorkspaceFactory> {
public:
    HRESULT Open(IUnknown*, LONG, IHostWorkspace** workspace) override {
        if (workspace) *workspace = nullptr;
        return E_NOTIMPL;
    }
    HRESULT OpenFromFile(BSTR path, LONG, IHostWorkspace** workspace) override {
        if (!workspace) return E_POINTER;
        *workspace = nullptr;
        std::string folder = win32::HostPath(TextOf(path));
        std::error_code ec;
        if (!folder.empty()) folder = std::filesystem::absolute(folder, ec).lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), IID_IHostWorkspaceFactory, u"Not a folder: " + TextOf(path));
        *workspace = new Workspace(folder);
        return S_OK;
    }
    HRESULT GetClassID(IUID** id) override {
        if (!id) return E_POINTER;
        _com_ptr_t<IUID> uid;
        HRESULT hr = uid.CreateInstance(CLSID_UID);
        if (FAILED(hr)) return hr;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(com::GuidText(CLSID_KvoWorkspaceFactory).c_str());
        hr = uid->put_Value(v);
        VariantClear(&v);
        if (FAILED(hr)) return hr;
        *id = uid.Detach();
        return S_OK;
    }
};

HRESULT NewKvoFactory(IHostWorkspaceFactory** factory) {
    if (!factory) return E_POINTER;
    *factory = new KvoFactory;
    return S_OK;
}

}  // namespace

namespace kvoworkspace {

void RegisterClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        host::RegisterDataClasses();
        com::RegisterClass(CLSID_KvoWorkspaceFactory, kKvoProgId, [](IUnknown** out) {
            *out = (new KvoFactory)->Identity();
            return S_OK;
        });
    });
}

}  // namespace kvoworkspace

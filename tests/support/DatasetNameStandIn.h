// A persistable data set name of the tests: a name and its workspace path,
// stored as two kf Strings, registered as the host's feature class name
// class so that the check-out log reads it back.
#pragma once

#include <string>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/kernfold/kernfold.h"

namespace testsupport {

// Gives tests a data set name that can be streamed out and recreated by class id. DatasetName
// builds a filled one; a reader that creates the class by id gets an empty one and fills it
// through Load, which works only after RegisterDatasetNameStandIn has run. The workspace name is
// made on request from the stored path and keeps its own copy, so changing it leaves the data set
// name as it was.
class WorkspaceNameStandIn final : public com::Object<IHostWorkspaceName> {
public:
    explicit WorkspaceNameStandIn(std::u16string path) : path_(std::move(path)) {}
    HRESULT GetPathName(BSTR* path) override { return com::OutName(path, path_); }
    HRESULT PutPathName(BSTR path) override {
        // Null becomes empty text; other text is taken up to its first NUL.
        path_ = path ? path : u"";
        return S_OK;
    }
    HRESULT GetWorkspaceFactoryProgID(BSTR* id) override { return com::OutName(id, u""); }
    HRESULT PutWorkspaceFactoryProgID(BSTR) override { return E_NOTIMPL; }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** f) override {
        if (f) *f = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetConnectionProperties(IUnknown** p) override {
        // Having no properties counts as success, so callers must test the pointer as well as the
        // result.
        if (!p) return E_POINTER;
        *p = nullptr;
        return S_OK;
    }
    HRESULT GetBrowseName(BSTR* name) override { return com::OutName(name, u""); }

private:
    std::u16string path_;
};

class DatasetNameStandIn final : public com::Object<IHostDatasetName, IPersistStream> {
public:
    // The registered creator needs this empty state, which Load then fills.
    DatasetNameStandIn() = default;
    DatasetNameStandIn(std::u16string name, std::u16string path) : name_(std::move(name)), path_(std::move(path)) {}
    HRESULT GetName(BSTR* name) override { return com::OutName(name, name_); }
    HRESULT PutName(BSTR name) override {
        name_ = name ? name : u"";
        return S_OK;
    }
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override {
        if (!name) return E_POINTER;
        *name = new WorkspaceNameStandIn(path_);
        return S_OK;
    }
    HRESULT PutWorkspaceName(IHostWorkspaceName*) override { return E_NOTIMPL; }
    HRESULT GetClassID(CLSID* c) override {
        if (!c) return E_POINTER;
        *c = CLSID_FeatureClassName;
        return S_OK;
    }
    // Reports unchanged even after PutName.
    HRESULT IsDirty() override { return S_FALSE; }
    // Reads into locals first, so a failure in either string leaves both members untouched.
    HRESULT Load(IStream* s) override {
        kf::String n, p;
        HRESULT hr = n.Read(s);
        if (SUCCEEDED(hr)) hr = p.Read(s);
        if (SUCCEEDED(hr)) {
            name_ = n.Text();
            path_ = p.Text();
        }
        return hr;
    }
    HRESULT Save(IStream* s, BOOL) override {
        // The name goes before the path, the order Load expects; a failed first write skips the
        // second.
        HRESULT hr = kf::String(name_).Write(s);
        return SUCCEEDED(hr) ? kf::String(path_).Write(s) : hr;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    const std::u16string& Name() const { return name_; }
    const std::u16string& Path() const { return path_; }

private:
    std::u16string name_, path_;
};

// Registers the stand-in under the feature class name class (once).
inline void RegisterDatasetNameStandIn() {
    // The static's initialiser runs on the first call only, so repeated calls register nothing
    // more.
    static const bool done = com::RegisterClass(CLSID_FeatureClassName, u"", [](IUnknown** out) {
        *out = static_cast<IHostDatasetName*>(new DatasetNameStandIn);
        return S_OK;
    });
    (void)done;
}

inline _com_ptr_t<IUnknown> DatasetName(std::u16string name, std::u16string path) {
    // Both interfaces derive from IUnknown, so the cast picks one base to avoid an ambiguous
    // conversion.
    IUnknown* p = static_cast<IHostDatasetName*>(new DatasetNameStandIn(std::move(name), std::move(path)));
    // False attaches without AddRef: the pointer takes over the reference from new.
    return _com_ptr_t<IUnknown>(p, false);
}

}  // namespace testsupport

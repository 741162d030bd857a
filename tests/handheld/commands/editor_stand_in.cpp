/*
 * Provides an in-memory editor whose edit session is fixed when it is made, and counts the
 * operations started and aborted on it. The editor hands out a workspace that carries the given
 * path and version, and code under test reads both from there. A test makes the editor through one
 * free function, lets the command or dialog use it, then reads the counts through the other.
 */
#include "tests/handheld/commands/EditorStandIn.h"

#include "platform/com/ptr.h"
#include "platform/host/edit/interfaces.h"
#include "tests/support/DatasetNameStandIn.h"

namespace commandtest {

namespace {

class Workspace final : public com::Object<IHostWorkspace, IHostVersion> {
public:
    Workspace(std::u16string path, std::u16string version) : path_(std::move(path)), version_(std::move(version)) {}
    HRESULT GetPathName(BSTR* path) override { return com::OutName(path, path_); }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** f) override {
        if (f) *f = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override {
        if (!name) return E_POINTER;
        *name = new testsupport::WorkspaceNameStandIn(path_);
        return S_OK;
    }
    HRESULT GetVersionName(BSTR* name) override { return com::OutName(name, version_); }

private:
    std::u16string path_, version_;
};

class Editor final : public com::Object<IHostEditor> {
public:
    Editor(const std::u16string& path, const char16_t* version) {
        // Only null means no edit session. An empty version still makes a workspace, one whose
        // version name is empty. Attach adopts the new object's reference.
        if (version) workspace_.Attach(new Workspace(path, version));
    }
    HRESULT StartEditing(IHostWorkspace*) override { return E_NOTIMPL; }
    HRESULT StopEditing(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetEditWorkspace(IHostWorkspace** w) override { return com::OutHeld(w, workspace_); }
    HRESULT StartOperation() override {
        ++counts.started;
        return S_OK;
    }
    HRESULT StopOperation(BSTR) override { return S_OK; }
    HRESULT AbortOperation() override {
        ++counts.aborted;
        return S_OK;
    }
    HRESULT GetOperationCount(LONG* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetOperationText(LONG, BSTR*) override { return E_INVALIDARG; }
    OperationCounts counts;

private:
    _com_ptr_t<IHostWorkspace> workspace_;
};

}  // namespace

IUnknown* NewEditorStandIn(const std::u16string& path, const char16_t* version) {
    return static_cast<IHostEditor*>(new Editor(path, version));
}

OperationCounts CountsOf(IUnknown* editor) {
    // The casts go back the way NewEditorStandIn came and nothing checks them at run time, so pass
    // only its editors. Null gives zero counts.
    return editor ? static_cast<Editor*>(static_cast<IHostEditor*>(editor))->counts : OperationCounts{};
}

}  // namespace commandtest

// A stand-in for a workspace on a version of a versioned database, for
// tests of the callers of edit sessions: every call is logged and answered
// by a script (the host's save refusals 0x80041105 and 0x8004110F among
// the answers).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/host/edit/operations.h"
#include "platform/host/edit/versions.h"

namespace host {

// Keeps a small model of an edit session behind the host's interfaces. A test sets the answer
// fields and queues first, the calls then move editing, inOperation, done and undone, and the test
// reads these and log afterwards. Calls that start, stop, abort, step or reconcile write to log
// before they look at their answer, so refused calls appear there too; the queries leave no entry.
// No order of calls is enforced: a save without a start is answered like one with it.
// ScriptedPropertySet serves a copy of properties, so later changes to the field do not reach a
// set already handed out.
class ScriptedWorkspace final
    : public com::Object<IHostWorkspaceSession, IHostWorkspaceSession2, IHostVersionTree, IHostVersionEdit,
                         IHostVersionedWorkspace, IHostConnectionInfo, IHostWorkspaceInfo, IHostDatabaseConnection> {
public:
    // The flags are read at each query, so a test may switch them between two calls; interface
    // pointers obtained earlier keep working. The result is nulled first so that a refusal leaves
    // no stale pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv) *ppv = nullptr;
        if (!versioned && (riid == IID_IHostVersionTree || riid == IID_IHostVersionEdit ||
                           riid == IID_IHostVersionedWorkspace))
            return E_NOINTERFACE;
        // Without this interface a caller cannot ask IsInEditOperation and has to manage with the
        // first session interface.
        if (!withSession2 && riid == IID_IHostWorkspaceSession2) return E_NOINTERFACE;
        return Object::QueryInterface(riid, ppv);
    }

    // ---- edit sessions
    HRESULT StartEditing(VARIANT_BOOL withUndo) override {
        Log(withUndo ? "start(undo)" : "start");
        // A refused start leaves editing as it was, but its log entry stands.
        if (FAILED(startAnswer)) return startAnswer;
        editing = true;
        return S_OK;
    }
    // Saving takes the next of saveAnswers (S_OK once they run out).
    HRESULT StopEditing(VARIANT_BOOL save) override {
        Log(save ? "save" : "discard");
        HRESULT hr = S_OK;
        // Only a save uses up an answer; a discard succeeds and leaves the queue alone. With
        // {kSaveRefusedReconcile, S_OK} the first save is refused and the second goes through.
        if (save && !saveAnswers.empty()) {
            hr = saveAnswers.front();
            saveAnswers.pop_front();
        }
        // A refused save leaves the session open, so the caller can reconcile and save again. A
        // successful stop also ends an operation still running.
        if (SUCCEEDED(hr)) editing = inOperation = false;
        return hr;
    }
    HRESULT IsBeingEdited(VARIANT_BOOL* v) override { return Flag(v, editing); }
    HRESULT StartEditOperation() override {
        Log("begin");
        if (FAILED(operationAnswer)) return operationAnswer;
        inOperation = true;
        return S_OK;
    }
    HRESULT StopEditOperation() override {
        Log("end");
        inOperation = false;
        // The operation is over even when the answer is a failure, but only a successful stop adds
        // something to undo.
        if (SUCCEEDED(stopOperationAnswer)) ++done;
        return stopOperationAnswer;
    }
    HRESULT AbortEditOperation() override {
        Log("abort");
        inOperation = false;
        return S_OK;
    }
    // With done 2 and undone 1 both HasUndo and HasRedo say yes; with undone 2 only HasRedo does.
    HRESULT HasUndo(VARIANT_BOOL* v) override { return Flag(v, undone < done, hasAnswer); }
    HRESULT UndoEditOperation() override {
        Log("undo");
        // A failed step leaves undone unchanged, so HasUndo and HasRedo answer as before it.
        if (FAILED(stepAnswer)) return stepAnswer;
        ++undone;
        return S_OK;
    }
    HRESULT HasRedo(VARIANT_BOOL* v) override { return Flag(v, undone > 0, hasAnswer); }
    HRESULT RedoEditOperation() override {
        Log("redo");
        if (FAILED(stepAnswer)) return stepAnswer;
        --undone;
        return S_OK;
    }
    HRESULT IsInEditOperation(VARIANT_BOOL* v) override { return Flag(v, inOperation); }

    // ---- versions
    HRESULT get_VersionName(BSTR* out) override { return Text(out, name); }
    HRESULT get_HasParent(VARIANT_BOOL* v) override {
        if (!v) return E_POINTER;
        *v = parentName.empty() ? VARIANT_FALSE : VARIANT_TRUE;
        // The flag is written even when parentAnswer is a failure.
        return parentAnswer;
    }
    HRESULT get_ParentName(BSTR* out) override { return Text(out, parentName); }
    HRESULT Reconcile(BSTR version, VARIANT_BOOL* conflicts) override {
        Log("reconcile " + Narrow(version));
        if (!conflicts) return E_POINTER;
        *conflicts = VARIANT_FALSE;
        if (!reconcileAnswers.empty()) {
            // The pair is copied out before pop_front destroys the queue's element. Conflicts can
            // accompany success: {S_OK, true} returns S_OK with the flag set.
            const auto [hr, found] = reconcileAnswers.front();
            reconcileAnswers.pop_front();
            *conflicts = found ? VARIANT_TRUE : VARIANT_FALSE;
            return hr;
        }
        return S_OK;
    }

    // ---- where it is
    HRESULT get_ConnectionProperties(IHostPropertySet** out) override;
    HRESULT get_PathName(BSTR* out) override { return Text(out, path); }
    HRESULT get_Type(LONG* out) override {
        if (!out) return E_POINTER;
        *out = type;
        return S_OK;
    }
    HRESULT get_DatabaseName(BSTR* out) override { return Text(out, database); }

    std::vector<std::string> log;
    bool editing = false;
    bool inOperation = false;
    bool versioned = true;
    bool withSession2 = true;
    HRESULT startAnswer = S_OK;
    HRESULT operationAnswer = S_OK;
    HRESULT stopOperationAnswer = S_OK;
    HRESULT stepAnswer = S_OK;
    HRESULT hasAnswer = S_OK;
    HRESULT parentAnswer = S_OK;
    std::deque<HRESULT> saveAnswers;
    // (result, conflicts found) of the reconciles in turn; S_OK without
    // conflicts once they run out.
    std::deque<std::pair<HRESULT, bool>> reconcileAnswers;
    // Operations stopped with success; undone below counts how many of them are currently taken
    // back.
    int done = 0;
    int undone = 0;
    std::u16string name = u"SURVEY.field_edits";
    std::u16string parentName;  // empty: the default version
    LONG type = kRemoteDatabaseWorkspace;
    std::u16string path;
    std::u16string database;
    // Connection properties in order; nullopt values are VT_NULL.
    std::vector<std::pair<std::u16string, std::optional<std::u16string>>> properties;

private:
    // Makes log text: a null string gives an empty one, and each UTF-16 unit from 0x80 up becomes
    // '?', so a surrogate pair shows as two.
    static std::string Narrow(BSTR s) {
        std::string out;
        for (UINT i = 0; s && i < SysStringLen(s); ++i) out += static_cast<char>(s[i] < 0x80 ? s[i] : '?');
        return out;
    }
    void Log(std::string what) { log.push_back(std::move(what)); }
    // Writes the value before returning the answer, so a caller that ignores a failure code still
    // sees a flag.
    static HRESULT Flag(VARIANT_BOOL* v, bool value, HRESULT answer = S_OK) {
        if (!v) return E_POINTER;
        *v = value ? VARIANT_TRUE : VARIANT_FALSE;
        return answer;
    }
    // The caller owns the new string. Empty text still gives an allocated string, so null means
    // out of memory.
    static HRESULT Text(BSTR* out, const std::u16string& s) {
        if (!out) return E_POINTER;
        *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
};

// The properties of a ScriptedWorkspace at the time they were asked.
class ScriptedPropertySet final : public com::Object<IHostPropertySet> {
public:
    explicit ScriptedPropertySet(decltype(ScriptedWorkspace::properties) p) : p_(std::move(p)) {}
    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(p_.size());
        return S_OK;
    }
    HRESULT GetProperty(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        const std::u16string n(name ? name : u"", name ? SysStringLen(name) : 0);
        // Names match exactly, case included, and the first of two equal names wins.
        for (const auto& [k, v] : p_)
            if (k == n) return Put(v, value);
        // The value stays VT_EMPTY, set above, for an unknown name.
        return E_INVALIDARG;
    }
    HRESULT GetAllProperties(VARIANT* names, VARIANT* values) override {
        if (!names || !values) return E_POINTER;
        VariantInit(names);
        VariantInit(values);
        SAFEARRAY* n = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(p_.size()));
        SAFEARRAY* v = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(p_.size()));
        for (LONG i = 0; i < static_cast<LONG>(p_.size()); ++i) {
            const auto& [k, val] = p_[static_cast<std::size_t>(i)];
            BSTR key = SysAllocStringLen(k.data(), static_cast<UINT>(k.size()));
            // SafeArrayPutElement stores its own copy of a string or VARIANT, so key and item are
            // freed in every round.
            SafeArrayPutElement(n, &i, key);
            SysFreeString(key);
            VARIANT item;
            VariantInit(&item);
            Put(val, &item);
            SafeArrayPutElement(v, &i, &item);
            VariantClear(&item);
        }
        // The arrays now belong to the two VARIANTs, and the caller frees them by clearing these.
        names->vt = VT_ARRAY | VT_BSTR;
        names->parray = n;
        values->vt = VT_ARRAY | VT_VARIANT;
        values->parray = v;
        return S_OK;
    }

private:
    // Keeps a missing value (VT_NULL) distinct from an empty string (VT_BSTR). It overwrites out
    // without clearing it, so callers initialise it first.
    static HRESULT Put(const std::optional<std::u16string>& v, VARIANT* out) {
        if (!v) {
            out->vt = VT_NULL;
            return S_OK;
        }
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocStringLen(v->data(), static_cast<UINT>(v->size()));
        return S_OK;
    }
    decltype(ScriptedWorkspace::properties) p_;
};

// Defined down here because it needs the complete ScriptedPropertySet. The new object's first
// reference passes to the caller.
inline HRESULT ScriptedWorkspace::get_ConnectionProperties(IHostPropertySet** out) {
    if (!out) return E_POINTER;
    *out = new ScriptedPropertySet(properties);
    return S_OK;
}

}  // namespace host

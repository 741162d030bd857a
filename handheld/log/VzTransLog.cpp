/*
 * Keeps a list of check-out records in memory and stores it in a transacted compound file. The
 * object ids of a record are not held with it: AddEntry writes them at once to a stream named
 * after the record's id, and GetEntryObjectIds reads them back from there. SaveToFile writes the
 * records to one further stream and commits, which is what carries earlier stream additions and
 * removals into the file. A load that finds an unreadable file turns the log read-only, and
 * additions, saves and Assign then refuse. Assign rebuilds the list through AddEntry, and Clone is
 * Assign into a log without a path.
 */
#include "handheld/log/VzTransLog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "comsupport/KFClone.h"
#include "handheld/containers/HeapArray.h"
#include "handheld/containers/Naming.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/com/storage.h"
#include "platform/host/data/interfaces.h"
#include "platform/kernfold/kernfold.h"
#include "platform/win32/bstr.h"
#include "platform/win32/bytes.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/time.h"

namespace handheld {

namespace {

// Save writes this number and Load accepts anything up to it. A change to the record layout needs
// a higher number here and a matching condition in Load's chain of reads.
constexpr std::uint16_t kVersion = 1;
constexpr const char16_t* kDetails = u"Details";
constexpr const char16_t* kSource = u"VzTransLog";

// The classes whose objects a log may name.
const com::AllowedClasses& NameClasses() {
    // Load passes this list to kf::LoadObject for both name objects of a record, so a class has to
    // be added here before a log can hold names of it.
    static const com::AllowedClasses classes{CLSID_FeatureClassName, CLSID_FeatureDatasetName};
    return classes;
}

// The length comes from the BSTR itself, so embedded nulls survive, and a null BSTR becomes an
// empty text.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Id 7 gives "FIDs7". The name is derived from the id alone, so two records with one id would
// share a stream; nextId_ keeps the ids apart.
std::u16string IdsStreamName(long id) { return kf::String::Format(u"FIDs%ld", id).Text(); }

// Case-insensitive equality of texts (a missing text equals an empty one).
bool SameText(const std::u16string& a, const std::u16string& b) { return kf::String(a).CompareNoCase(b) == 0; }

// The name of a data set name and the path of its workspace name; false
// when either cannot be read.
bool NameAndPath(IUnknown* object, std::u16string& name, std::u16string& path) {
    _com_ptr_t<IHostDatasetName> dataset;
    if (!object || FAILED(object->QueryInterface(IID_IHostDatasetName, reinterpret_cast<void**>(&dataset))))
        return false;
    BSTR n = nullptr;
    // A call that succeeds without giving a name counts as unreadable too, so callers compare real
    // values only.
    if (FAILED(dataset->GetName(&n)) || !n) return false;
    name = Text(n);
    SysFreeString(n);
    _com_ptr_t<IHostWorkspaceName> workspace;
    if (FAILED(dataset->GetWorkspaceName(&workspace)) || !workspace) return false;
    BSTR p = nullptr;
    if (FAILED(workspace->GetPathName(&p)) || !p) return false;
    path = Text(p);
    SysFreeString(p);
    return true;
}

// The elements of a VARIANT's array (a by-reference array followed) as
// 32-bit ids, seen in place while the view lives; a VARIANT without an
// array is empty.
class IdsView {
public:
    HRESULT Open(const VARIANT& v) {
        const VARTYPE vt = v.vt;
        // Not an error: the view stays empty, so an entry added without an id array still gets a
        // stream, holding the count 0.
        if (!(vt & VT_ARRAY)) return S_OK;
        SAFEARRAY* sa = v.parray;
        if (vt & VT_BYREF) {  // the slot holds the address of the caller's array
            SAFEARRAY** ref = nullptr;
            // For a by-reference array the VARIANT's slot holds a SAFEARRAY**, so its bytes are
            // copied out as that type and followed once, with null at either level meaning no
            // array.
            std::memcpy(&ref, &v.parray, sizeof ref);
            sa = ref ? *ref : nullptr;
        }
        if (!sa) return S_OK;
        // Masks off the VT_ARRAY and VT_BYREF bits to leave the element type: 0x6003 (both flags
        // and VT_I4) becomes 3.
        const VARTYPE element = vt & 0x0FFF;
        // These four types are all 32 bits wide, which is what lets Data() present the array's
        // memory as int32 without converting it.
        if (element != VT_I4 && element != VT_UI4 && element != VT_INT && element != VT_UINT) return DISP_E_TYPEMISMATCH;
        if (SafeArrayGetDim(sa) != 1) return E_INVALIDARG;
        // Bounds are inclusive and need not start at 0: 1 to 5 gives 5 elements, and an empty
        // array with bounds 0 and -1 gives 0.
        LONG lo = 0, hi = -1;
        HRESULT hr = SafeArrayGetLBound(sa, 1, &lo);
        if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(sa, 1, &hi);
        if (FAILED(hr)) return hr;
        void* data = nullptr;
        if (FAILED(hr = SafeArrayAccessData(sa, &data))) return hr;
        // Set only once the data is locked, so the destructor unlocks exactly the arrays that Open
        // locked. The array still belongs to the caller and must outlive the view.
        array_ = sa;
        data_ = static_cast<const std::int32_t*>(data);
        count_ = hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0;
        return S_OK;
    }
    ~IdsView() {
        if (array_) SafeArrayUnaccessData(array_);
    }
    const std::int32_t* Data() const { return data_; }
    std::size_t Count() const { return count_; }

private:
    SAFEARRAY* array_ = nullptr;
    const std::int32_t* data_ = nullptr;
    std::size_t count_ = 0;
};

// One check-out record. Its object ids are missing here on purpose of size and place: they live in
// the stream that IdsStreamName derives from id.
struct Entry {
    std::int32_t id = 0;
    std::u16string checkoutName;
    _com_ptr_t<IUnknown> sourceName;
    std::u16string versionName;
    _com_ptr_t<IUnknown> outputName;
    std::u16string fieldMap;
    std::u16string oidField;
    std::u16string changeField;
    double date = 0;
};

// One object behind five interfaces. entries_ owns the records through raw pointers, and storage_
// holds the id streams that belong to them, so a change to one normally needs its counterpart in
// the other.
class VzTransLog final
    : public com::Object<IVzTransLog, IVzTransLogEntries, IVzTransLogFile, IPersistStream, IHostClone> {
public:
    // An empty path: a log in memory (a copy), which never writes a file.
    explicit VzTransLog(std::u16string path) : path_(std::move(path)) {}

    // ---- IVzTransLog
    HRESULT AddEntry(BSTR checkoutName, IUnknown* sourceName, BSTR versionName, IUnknown* outputName,
                     VARIANT objectIds, BSTR fieldMap, BSTR oidField, BSTR changeField, VARIANT date) override {
        if (readOnly_) return Refuse();
        auto entry = std::make_unique<Entry>();
        entry->sourceName = sourceName;
        entry->outputName = outputName;
        entry->id = nextId_;
        // The ids are written before anything else changes. On failure the new record is dropped
        // with its unique_ptr and neither the list nor nextId_ has moved.
        const HRESULT hr = WriteIds(entry->id, objectIds);
        if (FAILED(hr)) return hr;
        // RemoveEntry does not lower this counter, so the id of a removed record is not handed out
        // again by the next addition.
        ++nextId_;
        entry->fieldMap = Text(fieldMap);
        entry->oidField = Text(oidField);
        entry->changeField = Text(changeField);
        entry->checkoutName = Text(checkoutName);
        entry->versionName = Text(versionName);
        // A VT_DATE is kept as given. Any other type, an empty VARIANT included, stamps the entry
        // with the current local time in whole seconds.
        if (date.vt == VT_DATE) {
            entry->date = date.date;
        } else {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            now.wMilliseconds = 0;
            SystemTimeToVariantTime(&now, &entry->date);
        }
        Append(std::move(entry));
        return S_OK;
    }

    HRESULT RemoveEntry(IUnknown* outputName, BSTR versionName) override {
        if (!outputName) return E_POINTER;
        std::u16string name, path;
        // The match is by data set name and workspace path, so a different name object for the
        // same data set finds the entry. FindLogEntry compares object identity instead.
        if (!NameAndPath(outputName, name, path)) return E_INVALIDARG;
        const std::u16string version = Text(versionName);
        for (int i = 0; i < entries_.Count(); ++i) {
            Entry* e = entries_[i];
            std::u16string n, p;
            // An entry whose own names cannot be read is passed over; it does not stop the search.
            if (!NameAndPath(e->outputName, n, p)) continue;
            if (!SameText(n, name) || !SameText(p, path) || !SameText(e->versionName, version)) continue;
            // Copied out first because the stream's name is still needed after the entry is
            // deleted.
            const long id = e->id;
            delete e;
            entries_.Remove(1, i);
            // The storage is transacted, so the stream disappears from the file only with the next
            // commit.
            if (storage_) storage_->DestroyElement(IdsStreamName(id).c_str());
            return S_OK;
        }
        return S_FALSE;
    }

    HRESULT Save() override { return SaveToFile(); }

    // ---- IVzTransLogEntries
    HRESULT GetEntry(LONG index, BSTR* checkoutName, IUnknown** sourceName, BSTR* versionName, IUnknown** outputName,
                     BSTR* fieldMap, BSTR* oidField, BSTR* changeField, VARIANT* date) override {
        // An index out of range is S_FALSE, which passes SUCCEEDED. Callers have to compare with
        // S_OK, as TakeEntry and FindLogEntry do.
        if (index < 0 || index >= entries_.Count()) return S_FALSE;
        if (!sourceName || !versionName || !outputName || !fieldMap || !oidField || !changeField || !date)
            return E_POINTER;
        const Entry* e = entries_[index];
        // The check-out name is the one output a caller may leave out; FindLogEntry passes null
        // for it.
        if (checkoutName) com::OutName(checkoutName, e->checkoutName);
        com::OutHeld(sourceName, e->sourceName);
        com::OutName(versionName, e->versionName);
        com::OutHeld(outputName, e->outputName);
        com::OutName(fieldMap, e->fieldMap);
        com::OutName(oidField, e->oidField);
        com::OutName(changeField, e->changeField);
        // Clearing frees what the VARIANT held before, so the caller must have initialised it.
        VariantClear(date);
        date->vt = VT_DATE;
        date->date = e->date;
        return S_OK;
    }

    HRESULT GetEntryObjectIds(LONG index, VARIANT* objectIds) override {
        if (!objectIds) return E_POINTER;
        if (index < 0 || index >= entries_.Count()) return S_FALSE;
        HRESULT hr = S_OK;
        // Records can be present with no storage open, for example after Load from a caller's
        // stream. The log's own file is then opened, and a log without a path fails with
        // STG_E_FILENOTFOUND.
        if (!storage_ && FAILED(hr = OpenStorage())) return hr;
        _com_ptr_t<IStream> stream;
        hr = storage_->OpenStream(IdsStreamName(entries_[index]->id).c_str(), nullptr,
                                  STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr)) return hr;
        std::uint32_t n = 0;
        if (FAILED(hr = kf::KfStreamReadU32(stream, n))) return hr;
        STATSTG st{};
        if (FAILED(hr = stream->Stat(&st, STATFLAG_NONAME))) return hr;
        // The count is checked against the stream's real size before memory is allocated for it.
        // With n = 3 the stream needs 4 + 12 = 16 bytes. The 64-bit product keeps a huge n from
        // wrapping, and the subtraction cannot go below zero because four bytes were just read.
        if (4ull * n > st.cbSize.QuadPart - 4) return STG_E_READFAULT;
        SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, n);
        if (!sa) return E_OUTOFMEMORY;
        void* data = nullptr;
        if (FAILED(hr = SafeArrayAccessData(sa, &data))) {
            SafeArrayDestroy(sa);
            return hr;
        }
        // The stored bytes go into the array's memory and are decoded there.
        auto* bytes = static_cast<std::uint8_t*>(data);
        hr = n ? kf::KfStreamRead(stream, bytes, 4 * n, nullptr) : S_OK;
        if (SUCCEEDED(hr)) win32::DecodeU32s(bytes, n, static_cast<std::uint32_t*>(data));
        // Must come before SafeArrayDestroy below, which refuses an array that is still locked.
        SafeArrayUnaccessData(sa);
        if (FAILED(hr)) {
            SafeArrayDestroy(sa);
            return hr;
        }
        // The caller's VARIANT is touched only after everything has succeeded, and from here on it
        // owns the array.
        VariantClear(objectIds);
        objectIds->vt = VT_ARRAY | VT_I4;
        objectIds->parray = sa;
        return S_OK;
    }

    HRESULT GetEntryCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = entries_.Count();
        return S_OK;
    }

    // ---- IVzTransLogFile
    HRESULT SaveToFile() override {
        if (readOnly_) return Refuse();
        HRESULT hr = S_OK;
        // With no storage open, a new one is created, and STGM_CREATE replaces a file already at
        // the path. To keep an existing log, LoadFromFile has to run before the first save or
        // addition.
        if (!storage_) {
            constexpr DWORD kMode = STGM_CREATE | STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
            hr = path_.empty() ? com::CreateStorageInMemory(kMode, &storage_)
                               : StgCreateDocfile(path_.c_str(), kMode, 0, &storage_);
            if (FAILED(hr)) return hr;
        }
        _com_ptr_t<IStream> stream;
        hr = storage_->CreateStream(kDetails, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (FAILED(hr)) return hr;
        hr = Save(stream, TRUE);
        stream = nullptr;
        // A save that failed is not committed: the file keeps its older log.
        if (SUCCEEDED(hr)) hr = storage_->Commit(STGC_DEFAULT);
        return hr;
    }

    HRESULT LoadFromFile() override {
        // Releasing a transacted storage without a commit discards its pending changes, so the
        // load sees the file as last committed.
        storage_ = nullptr;
        HRESULT hr = OpenStorage();
        if (FAILED(hr)) {
            // A missing file or folder only means there is no log yet: the object stays writable
            // and its first save creates the file. Any other failure means a file exists that must
            // not be overwritten.
            if (hr != STG_E_FILENOTFOUND && hr != STG_E_PATHNOTFOUND) readOnly_ = true;
            return hr;
        }
        _com_ptr_t<IStream> stream;
        hr = storage_->OpenStream(kDetails, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (SUCCEEDED(hr)) hr = Load(stream);
        // A load that breaks off midway leaves the entries read so far visible, but saving them
        // would lose the rest of the file, hence the lock.
        if (FAILED(hr)) readOnly_ = true;
        return hr;
    }

    // ---- IPersistStream
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_VzTransLog;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        std::uint16_t version = 0;
        // Version 0 passes as well; it differs only in having no version name in its records.
        if (FAILED(kf::KfStreamReadU16(stream, version)) || version > kVersion) return E_FAIL;
        std::uint32_t next = 0, count = 0;
        HRESULT hr = kf::KfStreamReadU32(stream, next);
        if (FAILED(hr) || FAILED(hr = kf::KfStreamReadU32(stream, count))) return hr;
        nextId_ = static_cast<std::int32_t>(next);
        // Any failed read ends the load; the entries read before it stay.
        for (std::uint32_t i = 0; i < count; ++i) {
            auto e = std::make_unique<Entry>();
            std::uint32_t id = 0;
            kf::String checkout, fieldMap, oid, change, versionName;
            // The chain runs left to right and stops at the first failure, so its order is the
            // record layout and must match the chain in Save. For version 0 the version name is
            // not read and stays empty. A half-read record is freed by its unique_ptr.
            if (FAILED(hr = kf::KfStreamReadU32(stream, id)) || FAILED(hr = checkout.Read(stream)) ||
                FAILED(hr = kf::LoadObject(reinterpret_cast<void**>(&e->sourceName), IID_IUnknown, stream,
                                           NameClasses(), path_)) ||
                FAILED(hr = kf::LoadObject(reinterpret_cast<void**>(&e->outputName), IID_IUnknown, stream,
                                           NameClasses(), path_)) ||
                FAILED(hr = fieldMap.Read(stream)) || FAILED(hr = oid.Read(stream)) ||
                FAILED(hr = change.Read(stream)) || (version > 0 && FAILED(hr = versionName.Read(stream))) ||
                FAILED(hr = kf::KfStreamReadDouble(stream, e->date)))
                return hr;
            e->id = static_cast<std::int32_t>(id);
            e->checkoutName = checkout.Text();
            e->fieldMap = fieldMap.Text();
            e->oidField = oid.Text();
            e->changeField = change.Text();
            e->versionName = versionName.Text();
            Append(std::move(e));
        }
        return S_OK;
    }

    HRESULT Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_POINTER;
        HRESULT hr = kf::KfStreamWriteU16(stream, kVersion);
        if (FAILED(hr)) return hr;
        // With the version before it, the header takes 2 + 4 + 4 = 10 bytes; the records follow
        // without any index or padding.
        if (FAILED(hr = kf::KfStreamWriteU32(stream, static_cast<std::uint32_t>(nextId_))) ||
            FAILED(hr = kf::KfStreamWriteU32(stream, static_cast<std::uint32_t>(entries_.Count()))))
            return hr;
        // Every item counts: a record that cannot be written would leave a
        // stream that no reader can follow.
        for (int i = 0; i < entries_.Count(); ++i) {
            const Entry* e = entries_[i];
            // Keep this order in step with Load. The object ids are not part of the record, so a
            // stream written through IPersistStream alone does not carry them.
            if (FAILED(hr = kf::KfStreamWriteU32(stream, static_cast<std::uint32_t>(e->id))) ||
                FAILED(hr = kf::String(e->checkoutName).Write(stream)) ||
                FAILED(hr = kf::SaveObject(e->sourceName, stream, clearDirty)) ||
                FAILED(hr = kf::SaveObject(e->outputName, stream, clearDirty)) ||
                FAILED(hr = kf::String(e->fieldMap).Write(stream)) ||
                FAILED(hr = kf::String(e->oidField).Write(stream)) ||
                FAILED(hr = kf::String(e->changeField).Write(stream)) ||
                FAILED(hr = kf::String(e->versionName).Write(stream)) ||
                FAILED(hr = kf::KfStreamWriteDouble(stream, e->date)))
                return hr;
        }
        return S_OK;
    }

    // ---- IHostClone
    // A copy lives in memory: its entries and their ids are this log's, and
    // it never writes the log file.
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_INVALIDARG;
        *copy = nullptr;
        // The false makes the pointer take over the new object's first reference instead of adding
        // one, so a failed Assign frees the copy on return. The empty path makes its storage an
        // in-memory one.
        _com_ptr_t<IHostClone> made(static_cast<IHostClone*>(new VzTransLog(std::u16string())), false);
        const HRESULT hr = made->Assign(this);
        if (FAILED(hr)) return hr;
        *copy = made.Detach();
        return S_OK;
    }

    // Takes the entries of another log, with new identifiers of this log
    // and their ids written into this log's storage; on any failure the log
    // is left as it was.
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_INVALIDARG;
        _com_ptr_t<IPersist> persist(other);
        CLSID clsid{};
        // Only another log of this class is accepted; the class id is asked for through IPersist,
        // since the source is known here just as an IHostClone.
        if (!persist || FAILED(persist->GetClassID(&clsid)) || clsid != CLSID_VzTransLog) return E_FAIL;
        _com_ptr_t<IVzTransLogEntries> source(other);
        if (!source) return E_FAIL;
        if (readOnly_) return Refuse();
        // Assigning a log to itself is done already. Identity() is compared because one object has
        // different pointers for its different interfaces.
        if (SameObject(other, Identity())) return S_OK;
        // Everything of the source first.
        struct Taken {
            Entry entry;
            // A plain VARIANT has no destructor, so each way out of this method after the first
            // read has to clear it by hand.
            VARIANT ids;
        };
        std::vector<std::unique_ptr<Taken>> taken;
        LONG n = 0;
        HRESULT hr = source->GetEntryCount(&n);
        for (LONG i = 0; i < n && SUCCEEDED(hr); ++i) {
            auto t = std::make_unique<Taken>();
            VariantInit(&t->ids);
            hr = TakeEntry(source, i, t->entry);
            if (SUCCEEDED(hr)) hr = source->GetEntryObjectIds(i, &t->ids);
            // Stored even when the read failed, so that the cleanup below reaches its ids too.
            taken.push_back(std::move(t));
        }
        if (FAILED(hr)) {
            for (auto& t : taken) VariantClear(&t->ids);
            return hr;
        }
        // The old records are set aside, not deleted, and their streams stay. New ids continue
        // from nextId_, so names do not collide: with old ids 0 to 2 and nextId_ 3, two new
        // entries write "FIDs3" and "FIDs4".
        std::vector<Entry*> old;
        const std::int32_t oldNext = nextId_;
        {
            for (int i = 0; i < entries_.Count(); ++i) old.push_back(entries_[i]);
            // This empties the list of pointers only; the records themselves are now held by old.
            entries_.Remove(entries_.Count(), 0);
            for (const auto& t : taken) {
                const Entry& e = t->entry;
                VARIANT date;
                VariantInit(&date);
                // Passed as VT_DATE so that AddEntry keeps the source's date and does not stamp
                // the current time.
                date.vt = VT_DATE;
                date.date = e.date;
                BSTR name = kf::String(e.checkoutName).MakeBSTR(), version = kf::String(e.versionName).MakeBSTR(),
                     map = kf::String(e.fieldMap).MakeBSTR(), oid = kf::String(e.oidField).MakeBSTR(),
                     change = kf::String(e.changeField).MakeBSTR();
                hr = AddEntry(name, e.sourceName, version, e.outputName, t->ids, map, oid, change, date);
                // AddEntry has copied the texts into its own record, so these can go whether it
                // succeeded or not.
                for (BSTR b : {name, version, map, oid, change}) SysFreeString(b);
                if (FAILED(hr)) break;
            }
        }
        for (auto& t : taken) VariantClear(&t->ids);
        if (FAILED(hr)) {
            // Back to the old entries; the streams of the new ones go.
            for (int i = 0; i < entries_.Count(); ++i) {
                if (storage_) storage_->DestroyElement(IdsStreamName(entries_[i]->id).c_str());
                delete entries_[i];
            }
            entries_.Remove(entries_.Count(), 0);
            // Inserting at -1 appends, which restores the old order.
            for (Entry* e : old) entries_.Insert(e, -1);
            // The streams of the failed attempt are gone, so their ids may be given out again.
            nextId_ = oldNext;
            return hr;
        }
        // Only now, with all new entries in place, are the old records and their streams given up.
        // The file changes for good with the next save.
        for (Entry* e : old) {
            if (storage_) storage_->DestroyElement(IdsStreamName(e->id).c_str());
            delete e;
        }
        return S_OK;
    }

    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        return comsupport::CloneIsEqual(Identity(), other, equal);
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        return comsupport::CloneIsIdentical(Identity(), other, identical);
    }

private:
    // Reads entry i into e and frees the texts on success and failure alike. S_FALSE, which means
    // the index is no longer there, is turned into E_FAIL so that Assign's SUCCEEDED test catches
    // it.
    static HRESULT TakeEntry(IVzTransLogEntries* source, LONG i, Entry& e) {
        BSTR name = nullptr, version = nullptr, map = nullptr, oid = nullptr, change = nullptr;
        VARIANT date;
        VariantInit(&date);
        const HRESULT hr = source->GetEntry(i, &name, &e.sourceName, &version, &e.outputName, &map, &oid, &change, &date);
        e.checkoutName = Text(name);
        e.versionName = Text(version);
        e.fieldMap = Text(map);
        e.oidField = Text(oid);
        e.changeField = Text(change);
        e.date = date.vt == VT_DATE ? date.date : 0;
        for (BSTR b : {name, version, map, oid, change}) SysFreeString(b);
        VariantClear(&date);
        return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
    }

    ~VzTransLog() override {
        for (int i = 0; i < entries_.Count(); ++i) delete entries_[i];
    }

    void Append(std::unique_ptr<Entry> e) {
        // Ownership is released only after the insertion, so the entry is not leaked if growing
        // the array throws.
        entries_.Insert(e.get(), -1);
        e.release();
    }

    HRESULT OpenStorage() {
        if (path_.empty()) return STG_E_FILENOTFOUND;
        return StgOpenStorage(path_.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE, nullptr, 0, &storage_);
    }

    HRESULT Refuse() const {
        return com::ReportError(STG_E_ACCESSDENIED, IID_IVzTransLog, kSource,
                                path_ + u": the check-out log could not be read; it is kept as it is and not saved");
    }

    // Writes "FIDs<id>": the count, then the ids, coded straight from the
    // caller's array; the stream is dropped again when it cannot be written
    // whole.
    HRESULT WriteIds(long id, const VARIANT& objectIds) {
        IdsView ids;
        HRESULT hr = ids.Open(objectIds);
        if (FAILED(hr)) return hr;
        // Keeps 4 + 4M within 32 bits, since sizes are passed on as ULONG. The limit is 1073741822
        // ids, which makes a stream of 4294967292 bytes.
        if (ids.Count() > (0xFFFFFFFEull - 4) / 4) return STG_E_MEDIUMFULL;
        // The save is called for the storage it creates. The record being added is not in the list
        // yet, so the stream it writes does not mention it. Only the presence of a storage is
        // tested afterwards.
        if (!storage_) SaveToFile();
        if (!storage_) return E_FAIL;
        const std::u16string name = IdsStreamName(id);
        _com_ptr_t<IStream> stream;
        // STGM_CREATE replaces a stream of that name left in the storage.
        hr = storage_->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (FAILED(hr)) return hr;
        win32::ByteWriter head;
        head.U32(static_cast<std::uint32_t>(ids.Count()));
        hr = kf::KfStreamWrite(stream, head.Data().data(), 4, nullptr);
        const auto* values = reinterpret_cast<const std::uint32_t*>(ids.Data());
        if constexpr (win32::kU32sStoredCoded) {
            // The array's memory is the coded run already: one write.
            if (SUCCEEDED(hr) && ids.Count())
                hr = kf::KfStreamWrite(stream, values, static_cast<ULONG>(4 * ids.Count()), nullptr);
        } else {
            ULARGE_INTEGER size{};
            // The full size is claimed before the runs are written, so a lack of space shows
            // early. For 10000 ids it is 40004 bytes, written in runs of 4096, 4096 and 1808 ids.
            size.QuadPart = 4 + 4ull * ids.Count();
            if (SUCCEEDED(hr)) hr = stream->SetSize(size);
            constexpr std::size_t kRun = 4096;
            std::uint8_t run[4 * kRun];
            for (std::size_t at = 0; at < ids.Count() && SUCCEEDED(hr); at += kRun) {
                const std::size_t n = std::min(kRun, ids.Count() - at);
                win32::EncodeU32s(values + at, n, run);
                hr = kf::KfStreamWrite(stream, run, static_cast<ULONG>(4 * n), nullptr);
            }
        }
        // The stream is open exclusively, so it is closed before the element may be destroyed.
        stream = nullptr;
        if (FAILED(hr)) storage_->DestroyElement(name.c_str());
        return hr;
    }

    // Owning raw pointers: whoever takes one out must delete it or put it back, and the destructor
    // deletes the rest.
    HeapArray<Entry*> entries_;
    // Null until a save, a load or a request for ids opens it; afterwards it stays open and
    // gathers uncommitted changes.
    _com_ptr_t<IStorage> storage_;
    std::u16string path_;
    std::int32_t nextId_ = 0;
    bool dirty_ = false;
    // Set by a failed LoadFromFile and not reset by any method, so the refusal lasts as long as
    // the object.
    bool readOnly_ = false;
};

// Creates the folder when missing; false when it is not there afterwards.
bool MakeFolder(const std::u16string& folder) {
    // The result is ignored because the call also fails for a folder that exists; the attributes
    // read next decide.
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD a = GetFileAttributesW(folder.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::u16string DefaultCheckoutLogPath() {
    std::u16string appData(260, u'\0');
    DWORD n = GetEnvironmentVariableW(u"APPDATA", appData.data(), static_cast<DWORD>(appData.size()));
    // When the buffer is too small the call returns the size needed with the terminator, otherwise
    // the length without it. A value of 300 characters returns 301 first, then 300 on the second
    // call.
    if (n >= appData.size()) {
        appData.resize(n);
        n = GetEnvironmentVariableW(u"APPDATA", appData.data(), static_cast<DWORD>(appData.size()));
    }
    // An unset variable, or one that has grown between the two calls, leaves an empty text and so
    // the current folder.
    appData.resize(n < appData.size() ? n : 0);
    std::u16string folder = u".\\";
    if (!appData.empty()) {
        const std::u16string vosk = appData + u"\\Vosk";
        const std::u16string dorvane = vosk + u"\\Dorvane";
        // The order matters: the inner folder can only be created once the outer one exists.
        if (MakeFolder(vosk) && MakeFolder(dorvane)) folder = dorvane + u"\\";
    }
    return folder + u"VzTrans.log";
}

HRESULT CreateCheckoutLog(const std::u16string& path, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new VzTransLog(path))->Identity();
    return S_OK;
}

long FindLogEntry(IVzTransLogEntries* entries, IUnknown* outputName, BSTR version) {
    if (!entries) return -1;
    LONG count = 0;
    if (FAILED(entries->GetEntryCount(&count))) return -1;
    const std::u16string wanted = Text(version);
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IUnknown> source, output;
        BSTR v = nullptr, map = nullptr, oid = nullptr, change = nullptr;
        VARIANT date;
        VariantInit(&date);
        // On S_OK the texts belong to this loop and are freed below before a match returns; the
        // two objects are released by their pointers.
        if (entries->GetEntry(i, nullptr, &source, &v, &output, &map, &oid, &change, &date) != S_OK) continue;
        const bool match = SameObject(output, outputName) && SameText(Text(v), wanted);
        SysFreeString(v);
        SysFreeString(map);
        SysFreeString(oid);
        SysFreeString(change);
        if (match) return i;
    }
    return -1;
}

}  // namespace handheld

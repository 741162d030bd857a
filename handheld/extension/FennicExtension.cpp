/*
 * Holds the extension's settings and its one check-out log, and creates the objects that move data
 * to and from the handheld. Start supplies the application, which CheckIn later needs to find the
 * editor. The log is made on first demand by GetTransLog, then shared by the transfers and the
 * check-in, and saved by Stop. Two form sizes are kept apart: one is stored in the registry and
 * used for layer files, the other lives in memory and is given to new transfers. The remaining
 * settings last as long as the object.
 */
#include "handheld/extension/FennicExtension.h"

#include <string>

#include "handheld/extension/FennicDataTransfer.h"
#include "handheld/files/LayerFileWriter.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/CheckinRun.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/ptr.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

namespace handheld {
namespace {

constexpr LONG kDefaultFormSize = 130;
// Counted in UTF-16 units without the terminator, which is why the buffers below have one unit
// more.
constexpr DWORD kMaxFolder = 260;
constexpr const char16_t* kDeviceServicesKey = u"Software\\Microsoft\\Windows CE Services";

// A text value of at most kMaxFolder units; false when it cannot be read.
bool ReadText(HKEY root, const std::u16string& path, const char16_t* name, std::u16string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char16_t buffer[kMaxFolder + 1] = {};
    // Offers 520 bytes of a buffer of 261 units, so the last unit stays zero and ends the text
    // even if the registry holds it without a terminator. A longer value makes the query fail, and
    // the caller sees false rather than a cut path.
    DWORD type = 0, size = sizeof(char16_t) * kMaxFolder;
    const LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // REG_EXPAND_SZ text is taken as stored; variables such as %TEMP% in it are not expanded.
    if (s != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    out.assign(buffer, std::char_traits<char16_t>::length(buffer));
    return true;
}

// Leaves out untouched on failure, so the caller's default survives a value that is missing, too
// long or of another type.
bool ReadNumber(HKEY key, const char16_t* name, LONG& out) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    out = static_cast<LONG>(value);
    return true;
}

class FennicExtension final
    : public com::Object<IHostExtension, IFennicExtension, IFennicSettings, IFennicSettingsEdit, IFennicTransfer> {
public:
    // Without the key both sizes keep their default, and each value is read on its own: a stored
    // width of 200 with no height gives 200 by 130.
    FennicExtension() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kFennicSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            ReadNumber(key, kFormSizeXValue, formWidth_);
            ReadNumber(key, kFormSizeYValue, formHeight_);
            RegCloseKey(key);
        }
    }

    // IHostExtension
    HRESULT GetName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(u"Vosk Fennic Tools");
        return S_OK;
    }
    HRESULT Start(VARIANT* data) override {
        // Dropped first, so a start that fails does not leave the application of an earlier one in
        // place.
        application_ = nullptr;
        // IDispatch derives from IUnknown and both pointers share the variant's storage, so
        // punkVal can be read for either type.
        if (data && (data->vt == VT_UNKNOWN || data->vt == VT_DISPATCH) && data->punkVal)
            application_ = IsApplication(data->punkVal) ? data->punkVal : nullptr;
        return application_ ? S_OK : E_UNEXPECTED;
    }
    HRESULT Stop() override {
        // A log that was never asked for is not created just to be saved. The log object itself is
        // kept, so GetTransLog still returns the same one after a stop.
        if (_com_ptr_t<IVzTransLog> log{log_}) log->Save();
        application_ = nullptr;
        return S_OK;
    }

    // IFennicExtension
    HRESULT GetTransLog(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The file is read once, when the log is made; later calls return the same object, so
        // entries not yet saved are seen by all its users. If creation fails, log_ stays empty and
        // the next call tries again.
        if (!log_) {
            IUnknown* made = nullptr;
            if (SUCCEEDED(CreateCheckoutLog(DefaultCheckoutLogPath(), &made)) && made) {
                // Attach takes over the reference that came with the new object. A plain
                // assignment would add a second one and the log would never be freed.
                log_.Attach(made);
                // The result of loading is ignored, so the log is handed out even if its file
                // could not be read.
                if (_com_ptr_t<IVzTransLogFile> file{log_}) file->LoadFromFile();
            }
        }
        if (!log_) return E_FAIL;
        *out = log_;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT WriteLayerFileBesideData(IUnknown* object) override {
        // Only a layer whose data lies in a folder (a shapefile).
        auto* layer = dynamic_cast<hostcarto::IFeatureLayer*>(object);
        if (!layer) return E_FAIL;
        const hostcarto::DataSource& source = layer->GetSource();
        if (source.kind != u"shapefile" || source.workspace.empty() || source.dataset.empty()) return E_FAIL;
        LayerFileInput file;
        // Output and source are given the same folder and name, which puts the layer file next to
        // the shapefile.
        file.outputFolder = source.workspace;
        file.outputName = source.dataset;
        file.layerName = layer->GetName();
        file.minScale = layer->GetMinScale();
        file.maxScale = layer->GetMaxScale();
        file.sourceInFolder = true;
        file.sourceFolder = source.workspace;
        file.sourceName = source.dataset;
        file.symbology.renderer = layer->GetRenderer();
        file.symbology.labelsShown = layer->LabelsShown();
        file.symbology.labelClasses = layer->GetLabelClasses();
        file.symbology.shapeType = layer->ShapeType();
        LayerFileWriter writer;
        // Uses the stored form size, not the one set by SetTransferFormSize.
        writer.SetFormSize(formWidth_, formHeight_);
        return writer.WriteLayerFile(file, true, false, false);
    }

    // IFennicSettings
    HRESULT GetFormSize(LONG* width, LONG* height) override {
        if (!width || !height) return E_POINTER;
        *width = formWidth_;
        *height = formHeight_;
        return S_OK;
    }
    HRESULT get_ExtentType(LONG* type) override { return Give(type, extentType_); }
    HRESULT get_UseDefinitionQuery(VARIANT_BOOL* v) override { return Give(v, useDefinitionQuery_); }
    HRESULT get_VisibleFieldsOnly(VARIANT_BOOL* v) override { return Give(v, visibleFieldsOnly_); }
    HRESULT get_CreateMap(VARIANT_BOOL* v) override { return Give(v, createMap_); }
    HRESULT get_OutputFolder(BSTR* folder) override {
        if (!folder) return E_POINTER;
        // Worked out on the first read and then kept, so a device connected later does not change
        // the answer. Putting an empty folder makes the next read work it out again.
        if (outputFolder_.empty()) outputFolder_ = DefaultOutputFolder();
        *folder = SysAllocStringLen(outputFolder_.data(), static_cast<UINT>(outputFolder_.size()));
        return S_OK;
    }

    // IFennicSettingsEdit
    HRESULT PutFormSize(LONG width, LONG height) override {
        // The members are set before the registry is touched, and S_OK is returned even when the
        // key can be neither opened nor created: the size then holds for this object but is not
        // found by the next one.
        formWidth_ = width;
        formHeight_ = height;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kFennicSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
            RegCreateKeyExW(HKEY_CURRENT_USER, kFennicSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return S_OK;
        // REG_DWORD needs a 32-bit unsigned value; the cast back in ReadNumber restores the sign,
        // so -1 is stored as 0xFFFFFFFF and read as -1.
        const DWORD x = static_cast<DWORD>(width), y = static_cast<DWORD>(height);
        RegSetValueExW(key, kFormSizeXValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), sizeof x);
        RegSetValueExW(key, kFormSizeYValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&y), sizeof y);
        RegCloseKey(key);
        return S_OK;
    }
    // These setters change memory alone and check no range; unlike the form size, nothing is
    // written to the registry.
    HRESULT put_ExtentType(LONG type) override { return Keep(extentType_, type); }
    HRESULT put_UseDefinitionQuery(VARIANT_BOOL v) override { return Keep(useDefinitionQuery_, v); }
    HRESULT put_VisibleFieldsOnly(VARIANT_BOOL v) override { return Keep(visibleFieldsOnly_, v); }
    HRESULT put_CreateMap(VARIANT_BOOL v) override { return Keep(createMap_, v); }
    HRESULT put_OutputFolder(BSTR folder) override { return Keep(outputFolder_, transfer::TextOf(folder)); }

    // IFennicTransfer
    HRESULT SetTransferFormSize(LONG width, LONG height) override {
        // Read when CreateDataTransfer runs, so a change affects transfers made afterwards and not
        // those already handed out.
        transferWidth_ = width;
        transferHeight_ = height;
        return S_OK;
    }
    HRESULT GetTransferFormSize(LONG* width, LONG* height) override {
        if (!width || !height) return E_POINTER;
        *width = transferWidth_;
        *height = transferHeight_;
        return S_OK;
    }
    HRESULT CreateDataTransfer(VARIANT_BOOL createMap, IUnknown* map, BSTR folder, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        IUnknown* made = nullptr;
        if (FAILED(CreateFennicDataTransfer(&made)) || !made) return E_FAIL;
        _com_ptr_t<IUnknown> transfer;
        // From here the smart pointer owns the object, so the early return below releases it. Its
        // destructor then runs Finish, which has no layers and writes nothing.
        transfer.Attach(made);
        _com_ptr_t<IUnknown> log;
        // A missing log does not stop the transfer: the result is ignored and Initialize gets a
        // null log. CheckIn, in contrast, fails without one.
        GetTransLog(&log);
        const HRESULT hr = _com_ptr_t<IFennicDataTransferInit>(transfer)->Initialize(log, transferWidth_, transferHeight_,
                                                                                    createMap, map, folder);
        // An empty folder ends here, with the E_FAIL of Initialize and *out still null.
        if (FAILED(hr)) return hr;
        _com_ptr_t<IFennicDataTransfer> answer(transfer);
        *out = answer.Detach();
        return S_OK;
    }
    HRESULT CheckIn(IUnknown* outputName) override {
        _com_ptr_t<IUnknown> log;
        if (FAILED(GetTransLog(&log))) return E_FAIL;
        _com_ptr_t<IHostEditor> editor;
        if (IUnknown* found = FindApplicationEditor(application_)) {
            // The smart pointer takes its own reference, so the one returned by
            // FindApplicationEditor has to be released separately. With no application or no
            // editor the pointer stays null and is passed on like that.
            editor = _com_ptr_t<IHostEditor>(found);
            found->Release();
        }
        return CheckInForAutomation(editor, log, outputName);
    }

private:
    template <class T>
    static HRESULT Give(T* out, const T& value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    template <class T, class U>
    static HRESULT Keep(T& member, U value) {
        member = std::move(value);
        return S_OK;
    }

    // The device's synchronisation folder, else the temporary folder.
    static std::u16string DefaultOutputFolder() {
        std::u16string device, folder;
        // The second lookup needs the first: a last device named Pocket leads to the key
        // Partners\Pocket\Services\Synchronization below the device services key. If either value
        // is missing, or the path is empty, the temporary folder is used.
        if (ReadText(HKEY_CURRENT_USER, kDeviceServicesKey, u"Last Device", device) &&
            ReadText(HKEY_CURRENT_USER,
                     std::u16string(kDeviceServicesKey) + u"\\Partners\\" + device + u"\\Services\\Synchronization",
                     u"Briefcase Path", folder) &&
            !folder.empty())
            return folder;
        char16_t temp[kMaxFolder + 1] = {};
        const DWORD n = GetTempPathW(kMaxFolder + 1, temp);
        // On success n is the length without the terminator, at most 260 here. A larger n would be
        // the size needed, with no path in the buffer, and 0 means failure; both give an empty
        // folder.
        return n > 0 && n <= kMaxFolder ? std::u16string(temp, n) : std::u16string();
    }

    _com_ptr_t<IUnknown> application_;
    // Empty until GetTransLog first succeeds.
    _com_ptr_t<IUnknown> log_;
    LONG formWidth_ = kDefaultFormSize, formHeight_ = kDefaultFormSize;
    // Starts at the default even when the registry holds another form size.
    LONG transferWidth_ = kDefaultFormSize, transferHeight_ = kDefaultFormSize;
    LONG extentType_ = 0;
    VARIANT_BOOL useDefinitionQuery_ = VARIANT_TRUE, visibleFieldsOnly_ = VARIANT_TRUE, createMap_ = VARIANT_TRUE;
    std::u16string outputFolder_;
};

}  // namespace

// Construction already reads the stored form size; the application is unknown until Start is
// called.
HRESULT CreateFennicExtension(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new FennicExtension())->Identity();
    return S_OK;
}

}  // namespace handheld

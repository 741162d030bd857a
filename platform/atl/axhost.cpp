/*
 * Hosts COM controls in windows of one registered class and lets dialog templates name such
 * controls by a class identifier in braces. The two dialog functions rewrite the template first,
 * turning each such item into a host window whose title is the class identifier, and then create
 * the dialog from the rewritten bytes. The host window creates the control in WM_CREATE, and an
 * initialisation record sent afterwards loads and activates it. A module's allow list must be set
 * before its dialogs are made, because it is checked both in the rewriting and at window creation.
 * Problems with a single control are recorded and do not stop the dialog.
 */
#include "platform/atl/axhost.h"

#include <map>
#include <mutex>

#include "platform/com/classes.h"
#include "platform/com/font.h"
#include "platform/com/picture.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

// Both the map and the vectors in it are touched only under the mutex. A module without an entry
// may host nothing.
struct AllowList {
    std::mutex mutex;
    std::map<HINSTANCE, std::vector<CLSID>> byModule;
};
AllowList& Allowed() {
    // Built at the first call, so callers that run during static initialisation find it ready.
    static AllowList a;
    return a;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

void Record(const std::string& why, const std::u16string& title) {
    // The message goes out as a modal call of the failure kind, and its answer is ignored.
    ui::ModalCall call;
    call.kind = ui::ModalKind::DialogFailure;
    call.caption = title;
    call.text = win32::Utf16FromUtf8(why);
    ui::Ask(call);
}

// The host's client and in-place site, and its ambient properties.
class Site final : public com::Object<IOleClientSite, IOleInPlaceSite, IDispatch> {
public:
    // The site keeps the window handle without owning it; Orphan clears it when the host lets go
    // of the site.
    explicit Site(HWND host) : host_(host) {
        Set(DISPID_AMBIENT_BACKCOLOR, VT_I4, 0x8000000F);  // the button face system colour
        Set(DISPID_AMBIENT_FORECOLOR, VT_I4, 0x80000012);  // the button text system colour
        Set(DISPID_AMBIENT_LOCALEID, VT_I4, 0x0409);
        VARIANT v;
        v.vt = VT_BOOL;
        v.boolVal = VARIANT_TRUE;
        SetAmbient(DISPID_AMBIENT_USERMODE, v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(u"");
        SetAmbient(DISPID_AMBIENT_DISPLAYNAME, v);
        // SetAmbient stored its own copy of the string, so the local BSTR is freed here.
        VariantClear(&v);
    }
    ~Site() override {
        for (auto& [id, v] : ambient_) VariantClear(&v);
    }
    // A control may hold references to the site after the host has released it. With the handle
    // cleared, GetWindow and GetWindowContext fail instead of giving out a window that is going
    // away.
    void Orphan() { host_ = nullptr; }
    void SetAmbient(DISPID id, const VARIANT& value) {
        // A new slot starts zeroed, which is VT_EMPTY, so clearing it is harmless. The copy is
        // deep: the caller keeps ownership of its value, and the destructor clears the slots.
        VARIANT& slot = ambient_[id];
        VariantClear(&slot);
        VariantCopy(&slot, &value);
    }
    bool InPlace() const { return inPlace_; }

    // IOleClientSite
    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetContainer(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = host_;
        return host_ ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT CanInPlaceActivate() override { return host_ ? S_OK : S_FALSE; }
    HRESULT OnInPlaceActivate() override {
        // The flag follows the control's own callbacks, and Stop uses it to deactivate only a
        // control that is really in place.
        inPlace_ = true;
        return S_OK;
    }
    HRESULT OnUIActivate() override { return S_OK; }
    HRESULT GetWindowContext(LPRECT pos, LPRECT clip) override {
        if (!pos || !clip) return E_POINTER;
        if (!host_) return E_FAIL;
        GetClientRect(host_, pos);
        *clip = *pos;
        return S_OK;
    }
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override {
        inPlace_ = false;
        return S_OK;
    }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

    // IDispatch: the ambient properties by id.
    HRESULT GetTypeInfoCount(UINT* n) override {
        if (!n) return E_INVALIDARG;
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        // Ambient properties are reached by their fixed ids only, so each requested name is
        // answered with -1, the unknown id.
        for (UINT i = 0; ids && i < count; ++i) ids[i] = -1;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        // The font is made at the first request and only when the host has set none. If making it
        // fails, no slot is added, so this request ends in DISP_E_MEMBERNOTFOUND and the next one
        // tries again.
        if (id == DISPID_AMBIENT_FONT && !ambient_.count(id)) MakeFont();
        auto it = ambient_.find(id);
        if (it == ambient_.end()) return DISP_E_MEMBERNOTFOUND;
        // A caller that passes no result learns only that the property exists.
        if (!result) return S_OK;
        // The result is an output, so its old bytes are initialised over and not cleared as if
        // they held a value.
        VariantInit(result);
        return VariantCopy(result, &it->second);
    }

private:
    void Set(DISPID id, VARTYPE vt, LONG value) {
        VARIANT v;
        v.vt = vt;
        v.lVal = value;
        SetAmbient(id, v);
    }
    // The dialog's face at 8 points until the host sets another.
    void MakeFont() {
        FONTDESC d{};
        d.cbSizeofstruct = sizeof d;
        d.lpstrName = const_cast<LPOLESTR>(u"MS Shell Dlg");
        // A CY value counts ten-thousandths, so 80000 / 10000 gives 8 points.
        d.cySize.int64 = 80000;
        d.sWeight = 400;
        IDispatch* font = nullptr;
        if (FAILED(OleCreateFontIndirect(&d, IID_IFontDisp, reinterpret_cast<void**>(&font)))) return;
        VARIANT v;
        v.vt = VT_DISPATCH;
        v.pdispVal = font;
        SetAmbient(DISPID_AMBIENT_FONT, v);
        // The stored copy holds its own reference, so the one from creation is given back.
        font->Release();
    }

    HWND host_;
    bool inPlace_ = false;
    std::map<DISPID, VARIANT> ambient_;
};

// What a host window keeps.
struct Host {
    // The host owns one reference to the site and one to the control. The control is null when its
    // class could not be had or its start failed, and the window then stays empty.
    Site* site = nullptr;
    IUnknown* control = nullptr;
    bool ready = false;  // initialised and activated
};

// Null before WM_CREATE has stored the pointer and again once WM_DESTROY has cleared it. The cast
// is valid only for windows of the host class, which HostWindow checks for outside callers.
Host* HostOf(HWND h) { return reinterpret_cast<Host*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

// Tells the control its new size twice: as an extent in himetric units, hundredths of a
// millimetre, and as a rectangle in pixels. Either interface may be missing, and its step is then
// skipped.
void Place(HWND h, IUnknown* control) {
    RECT rc;
    GetClientRect(h, &rc);
    _com_ptr_t<IOleObject> ole(control);
    if (ole) {
        SIZEL extent{com::PixelsToHimetric(rc.right - rc.left), com::PixelsToHimetric(rc.bottom - rc.top)};
        ole->SetExtent(DVASPECT_CONTENT, &extent);
    }
    _com_ptr_t<IOleInPlaceObject> inPlace(control);
    if (inPlace) inPlace->SetObjectRects(&rc, &rc);
}

// Loads (stream) or initialises (none) the control, then activates it in
// place; false releases it.
bool Start(HWND h, Host& host, const std::uint8_t* stream, std::size_t size) {
    HRESULT hr = S_OK;
    _com_ptr_t<IPersistStreamInit> init(host.control);
    // The choice rests on the pointer and not on the size, so a record with a count of 0 still
    // loads from an empty stream. Without a stream, a control that lacks IPersistStreamInit goes
    // on to activation uninitialised.
    if (stream) {
        _com_ptr_t<IStream> s;
        hr = com::CreateMemoryStream(stream, size, &s);
        if (SUCCEEDED(hr)) hr = com::LoadObjectFromStream(host.control, s);
    } else if (init) {
        hr = init->InitNew();
    }
    if (SUCCEEDED(hr)) {
        _com_ptr_t<IOleObject> ole(host.control);
        RECT rc;
        GetClientRect(h, &rc);
        // A control without IOleObject has no verb to run and counts as started.
        if (ole) hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, host.site, 0, h, &rc);
    }
    if (FAILED(hr)) {
        // The client site is taken back before the host's reference goes. The site itself stays
        // with the host, and with ready still false the window neither places nor paints anything.
        _com_ptr_t<IOleObject> ole(host.control);
        if (ole) ole->SetClientSite(nullptr);
        host.control->Release();
        host.control = nullptr;
        Record("control host " + std::to_string(GetDlgCtrlID(h)) + ": the control could not be " +
                   (stream ? "loaded from its property stream" : "initialised") + " (" + std::to_string(hr) + ")",
               u"");
        return false;
    }
    // Size messages that came before this point were ignored, so the control is placed once now to
    // catch up.
    host.ready = true;
    Place(h, host.control);
    return true;
}

// Takes the control down in order: out of place, closed without saving, cut from its site,
// released. The site goes last because the control calls back into it during these steps. Both
// pointers are nulled, so a second call, as when WM_DESTROY follows a bad record, does nothing.
void Stop(Host& host) {
    if (host.control) {
        _com_ptr_t<IOleInPlaceObject> inPlace(host.control);
        if (inPlace && host.site->InPlace()) inPlace->InPlaceDeactivate();
        _com_ptr_t<IOleObject> ole(host.control);
        if (ole) {
            ole->Close(OLECLOSE_NOSAVE);
            ole->SetClientSite(nullptr);
        }
        host.control->Release();
        host.control = nullptr;
    }
    if (host.site) {
        host.site->Orphan();
        host.site->Release();
        host.site = nullptr;
    }
}

// The stream of a WM_OCC_LOADFROMSTREAM record's data: its count must fit.
bool StreamOfRecord(const std::uint8_t* data, std::size_t size, const std::uint8_t*& stream, std::size_t& n,
                    std::string& why) {
    if (!data || size < 4) {
        why = "its property stream record holds " + std::to_string(size) + " bytes, fewer than its count";
        return false;
    }
    // The count is four bytes, lowest first. A record of 9 bytes that begins 05 00 00 00 gives n =
    // 5, which fits the 9 - 4 = 5 bytes left.
    n = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8 |
        static_cast<std::size_t>(data[2]) << 16 | static_cast<std::size_t>(data[3]) << 24;
    // Subtracting from size, already known to be at least 4, cannot wrap, whereas n + 4 could
    // where size_t has 32 bits. Bytes beyond the count are accepted and ignored.
    if (n > size - 4) {
        why = "its property stream claims " + std::to_string(n) + " bytes, its record holds " +
              std::to_string(size - 4);
        return false;
    }
    // The result points into the record, so the record must outlive its use.
    stream = data + 4;
    return true;
}

LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_CREATE: {
            // A class that cannot be had leaves the host empty, never a hole
            // in its dialog.
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
            // The window's title carries the class identifier, put there by PrepareHostedTemplate
            // or by whoever creates the window directly.
            const std::u16string text = cs->lpszName ? cs->lpszName : u"";
            // The host is attached to the window before anything can fail, so WM_DESTROY frees it
            // after each of the early returns below.
            auto* host = new Host;
            host->site = new Site(h);
            SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
            const std::string where = "control host " + std::to_string(GetDlgCtrlID(h)) + ": ";
            CLSID clsid{};
            if (text.empty() || text.front() != u'{' || !com::ParseGuid(text, &clsid)) {
                Record(where + "\"" + Utf8(text) + "\" is not a class identifier", u"");
                return 0;
            }
            // The check is repeated here because a window of this class can also be created
            // without going through a template.
            if (!atl::IsHostedControlAllowed(cs->hInstance, clsid)) {
                Record(where + "the class " + Utf8(text) + " is not allowed in this module", u"");
                return 0;
            }
            const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                reinterpret_cast<void**>(&host->control));
            if (FAILED(hr)) {
                Record(where + "the class " + Utf8(text) + " is not in the class table", u"");
                host->control = nullptr;
                return 0;
            }
            // The control gets its site before it is loaded or initialised, so it can already ask
            // for ambient properties in that step.
            _com_ptr_t<IOleObject> ole(host->control);
            if (ole) ole->SetClientSite(host->site);
            // Made by a dialog: its initialisation record follows.
            if (!cs->lpCreateParams) Start(h, *host, nullptr, 0);
            return 0;
        }
        case WM_OCC_LOADFROMSTREAM:
        case WM_OCC_INITNEW: {
            Host* host = HostOf(h);
            // Only the first successful record counts: a ready control ignores later ones, and an
            // empty host has nothing to initialise.
            if (!host || !host->control || host->ready) return 0;
            const std::uint8_t* stream = nullptr;
            std::size_t n = 0;
            std::string why;
            // WPARAM is the length of the record and LPARAM its address. WM_OCC_INITNEW leaves
            // stream null, which makes Start initialise the control as new.
            if (m == WM_OCC_LOADFROMSTREAM &&
                !StreamOfRecord(reinterpret_cast<const std::uint8_t*>(lp), wp, stream, n, why)) {
                Record("control host: " + why, u"");
                // This drops the site as well as the control, so SetAmbientProperty fails on this
                // window from here on.
                Stop(*host);
                return 0;
            }
            return Start(h, *host, stream, n) ? 1 : 0;
        }
        case WM_SIZE:
            if (Host* host = HostOf(h); host && host->ready) Place(h, host->control);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint run even for an empty host. Without them the window would
            // stay invalid and WM_PAINT would keep coming.
            HDC dc = BeginPaint(h, &ps);
            Host* host = HostOf(h);
            _com_ptr_t<IViewObject> view(host && host->ready ? host->control : nullptr);
            if (dc && view) {
                RECT rc;
                GetClientRect(h, &rc);
                view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &rc, nullptr, nullptr, 0);
            }
            EndPaint(h, &ps);
            return 0;
        }
        case WM_DESTROY:
            if (Host* host = HostOf(h)) {
                // The pointer is cleared before the control is stopped, so messages that reach
                // this window during the shutdown find no host instead of one half taken down.
                SetWindowLongPtrW(h, GWLP_USERDATA, 0);
                Stop(*host);
                delete host;
            }
            return 0;
        default:
            return DefWindowProcW(h, m, wp, lp);
    }
}

// The host of a window of the host class, else null.
Host* HostWindow(HWND h) {
    // The class name is checked before the user data is read, because in a window of another class
    // that slot may hold something else and must not be cast to Host.
    char16_t name[16];
    const int n = GetClassNameW(h, name, 16);
    if (n <= 0 || std::u16string(name, static_cast<std::size_t>(n)) != CAXWIN) return nullptr;
    return HostOf(h);
}

// A class given by ordinal, such as a standard button, is never a control; only text that begins
// with a brace is tried.
bool IsClsidText(const win32::ResourceId& id) { return !id.isOrdinal && !id.text.empty() && id.text.front() == u'{'; }

}  // namespace

namespace atl {

bool AtlAxWinInit() {
    // Registration runs once per process, and its result is kept, so a failure is not retried.
    // CS_GLOBALCLASS lets dialogs of other modules use the class.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = CAXWIN;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

void AllowHostedControls(HINSTANCE module, std::vector<CLSID> classes) {
    AllowList& a = Allowed();
    std::lock_guard<std::mutex> lock(a.mutex);
    // The new list replaces the module's old one and is not added to it; an empty list forbids
    // everything.
    a.byModule[module] = std::move(classes);
}

bool IsHostedControlAllowed(HINSTANCE module, REFCLSID clsid) {
    AllowList& a = Allowed();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto it = a.byModule.find(module);
    if (it == a.byModule.end()) return false;
    for (const CLSID& c : it->second)
        if (c == clsid) return true;
    return false;
}

HRESULT SetAmbientProperty(HWND h, DISPID id, const VARIANT& value) {
    Host* host = HostWindow(h);
    if (!host || !host->site) return E_FAIL;
    // The value is stored before the control is told, because the control answers the notice by
    // reading the property back through the site. A host without a control still stores it and
    // returns S_OK.
    host->site->SetAmbient(id, value);
    _com_ptr_t<IOleControl> control(host->control);
    if (control) control->OnAmbientPropertyChange(id);
    return S_OK;
}

// Rewrites the items whose class is an identifier in braces and passes the others through. False
// means that the template or the records as a whole could not be read; a single bad control is
// recorded and left out, and the result is still true. The outputs are written only on success.
bool PrepareHostedTemplate(HINSTANCE module, const std::string& name, const std::uint8_t* data, std::size_t size,
                           const std::uint8_t* init, std::size_t initSize, std::vector<std::uint8_t>& outTemplate,
                           std::vector<std::uint8_t>& outInit, std::string& why) {
    win32::DialogTemplate t;
    if (!win32::ReadDialogTemplate(data, size, t, why)) return false;
    std::vector<win32::DialogInitRecord> records;
    if (init && !win32::ReadDialogInit(init, initSize, records, why)) return false;
    std::vector<win32::DialogItem> kept;
    std::vector<std::uint16_t> dropped, hosted;
    for (win32::DialogItem& item : t.items) {
        if (!IsClsidText(item.windowClass)) {
            kept.push_back(std::move(item));
            continue;
        }
        // Records carry 16-bit ids, so the item's id is narrowed for matching: -1 becomes 65535.
        // The message below prints the signed value instead.
        const std::uint16_t id = static_cast<std::uint16_t>(item.id);
        const std::u16string& text = item.windowClass.text;
        const std::string where = "dialog " + name + ": control " + std::to_string(static_cast<std::int32_t>(item.id)) +
                                  " of class " + Utf8(text) + ": ";
        CLSID clsid{};
        std::string cause;
        if (!com::ParseGuid(text, &clsid)) {
            cause = "the class text is not a class identifier";
        } else if (!IsHostedControlAllowed(module, clsid)) {
            cause = "the class is not allowed in this module";
        } else {
            // The records are checked here, before any window exists, so that a control with an
            // unusable stream is left out of the dialog instead of failing inside it.
            for (const auto& r : records) {
                if (r.control != id) continue;
                const std::uint8_t* stream = nullptr;
                std::size_t n = 0;
                if (r.message == WM_OCC_LOADFROMSTREAM &&
                    !StreamOfRecord(r.data.data(), r.data.size(), stream, n, cause))
                    break;
                if (r.message == WM_OCC_LOADFROMSTORAGE) {
                    cause = "property storages are not read";
                    break;
                }
            }
        }
        if (!cause.empty()) {
            Record(where + cause, t.title);
            dropped.push_back(id);
            continue;
        }
        // HostProc reads the identifier back from the title. The non-empty extra data reaches
        // WM_CREATE as its creation parameter and makes it wait for a record instead of starting
        // the control at once.
        item.title = win32::ResourceId::Text(com::GuidText(clsid));
        item.windowClass = win32::ResourceId::Text(CAXWIN);
        item.extra = {1};  // made by a dialog: an initialisation record follows
        hosted.push_back(id);
        kept.push_back(std::move(item));
    }
    t.items = std::move(kept);
    std::vector<win32::DialogInitRecord> left;
    for (auto& r : records) {
        // Records are matched by id alone, so a dropped control takes along the records of any
        // other item with the same id.
        if (std::find(dropped.begin(), dropped.end(), r.control) != dropped.end()) continue;
        left.push_back(std::move(r));
    }
    // A hosted control without a stream is initialised new.
    for (std::uint16_t id : hosted) {
        const bool hasStream = std::any_of(left.begin(), left.end(), [&](const win32::DialogInitRecord& r) {
            return r.control == id && (r.message == WM_OCC_LOADFROMSTREAM || r.message == WM_OCC_INITNEW);
        });
        // Without this record the control would be created but never started, since WM_CREATE
        // leaves the start to the record.
        if (!hasStream) left.push_back({id, WM_OCC_INITNEW, {}});
    }
    outTemplate = win32::WriteDialogTemplate(t);
    outInit = left.empty() ? std::vector<std::uint8_t>{} : win32::WriteDialogInit(left);
    return true;
}

}  // namespace atl

HRESULT AtlAxGetControl(HWND h, IUnknown** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    Host* host = HostWindow(h);
    // The control may be returned before its initialisation record has come, since ready is not
    // asked for. The caller receives a reference of its own and must release it.
    if (!host || !host->control) return E_FAIL;
    *pp = host->control;
    (*pp)->AddRef();
    return S_OK;
}

namespace {

// The template and records of a module's dialog, prepared; false when the
// template is not there (the dialog layer's refusal is recorded then).
bool Prepared(HINSTANCE instance, LPCWSTR name, std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& init,
              std::string& label) {
    // An integer resource is labelled with its number, a named one with its name; the label
    // appears only in recorded messages.
    label = IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<std::uintptr_t>(name)) : Utf8(name);
    // The host class must exist before the dialog is created, because the rewritten items are
    // windows of that class.
    atl::AtlAxWinInit();
    HRSRC r = FindResourceW(instance, name, RT_DIALOG);
    if (!r) return false;
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, r)));
    const std::size_t size = SizeofResource(instance, r);
    const std::uint8_t* initData = nullptr;
    std::size_t initSize = 0;
    // The initialisation records are optional; without them the pointer stays null and the size 0.
    if (HRSRC i = FindResourceW(instance, name, RT_DLGINIT)) {
        initData = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, i)));
        initSize = SizeofResource(instance, i);
    }
    std::string why;
    if (atl::PrepareHostedTemplate(instance, label, data, size, initData, initSize, bytes, init, why)) return true;
    bytes.assign(data, data + size);  // the dialog layer refuses it with its own words
    init.assign(initData, initData + initSize);
    return true;
}

}  // namespace

HWND AtlAxCreateDialogW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogProc,
                        LPARAM dwInitParam) {
    std::vector<std::uint8_t> bytes, init;
    std::string label;
    // With no template found, the ordinary call gets the same arguments and reports the failure in
    // its usual way.
    if (!Prepared(hInstance, lpTemplateName, bytes, init, label))
        return CreateDialogParamW(hInstance, lpTemplateName, hWndParent, lpDialogProc, dwInitParam);
    // No records are passed as a null pointer, because data() of an empty vector need not be null.
    return ui::CreateDialogFromTemplate(hInstance, bytes.data(), bytes.size(), init.empty() ? nullptr : init.data(),
                                        init.size(), hWndParent, lpDialogProc, dwInitParam);
}

INT_PTR AtlAxDialogBoxW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogProc,
                        LPARAM dwInitParam) {
    std::vector<std::uint8_t> bytes, init;
    std::string label;
    if (!Prepared(hInstance, lpTemplateName, bytes, init, label))
        return DialogBoxParamW(hInstance, lpTemplateName, hWndParent, lpDialogProc, dwInitParam);
    // The modal loop runs inside this call, so the template and record buffers live as long as the
    // dialog does.
    return ui::DialogBoxFromTemplate(hInstance, bytes.data(), bytes.size(), init.empty() ? nullptr : init.data(),
                                     init.size(), hWndParent, lpDialogProc, dwInitParam);
}

#include "forms/engine/XFDef.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "forms/engine/Dialog.h"
#include "forms/modules/Common.h"
#include "forms/modules/Shell.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"

namespace forms {

namespace {

std::u16string Trimmed(const std::u16string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r' || s[a] == u'\n')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r' || s[b - 1] == u'\n')) --b;
    return s.substr(a, b - a);
}

HWND ToHwnd(WindowHandle h) { return win32::HandleFromValue<HWND>(static_cast<std::uint32_t>(h)); }

std::u16string XmlOf(IXMLDOMDocument* document) {
    if (document == nullptr) return {};
    BSTR text = nullptr;
    std::u16string out;
    if (SUCCEEDED(document->get_xml(&text)) && text) out = text;
    SysFreeString(text);
    return out;
}

}  // namespace

XFDef::XFDef() {
    szXMLXPath_ = u"/";
    InitSettingsContainers();
    bReloadDialog_ = false;
    bSaveOnOK_ = true;
    Globals().gbAllowUI = false;
    nTabIndex = 0;
    bApplyButton_ = false;
    nWidth_ = nHeight_ = -1;
    szCaption_.clear();
    nLeft_ = nTop_ = -1;
    szOKButtonCaption_.clear();
    bIfModified = bIfAllowPopups = bReloadPending = false;
    szLvHeaderXml.clear();
    szLvSelPath.clear();
    std::u16string common;
    szCommonPath_ = GetSpecialFolderPath(kFolderCommonProgramFiles, common) ? common + u"\\Vosk\\" : u"";
    if (!szCommonPath_.empty()) places_.root = szCommonPath_ + u"Pictavo\\XADefs";
    nLvSelIndex = -1;
    bListViewShown_ = false;
    hParent_ = 0;
    Globals().mb_Parent = false;
    bVisible_ = true;
    bDisabled_ = false;
    Globals().colJmpID = std::make_shared<TextCollection>();
    ResetState();
}

XFDef::~XFDef() {
    // The windows go first: they point into the settings object. Their
    // forms unload without events.
    if (xmlWin_) xmlWin_->Dispose();
    xmlWin_.reset();
    xmlMain_.reset();
    dialog_.reset();
    retired_.reset();
    // The containers go before the settings object itself.
    if (oGlobals_) {
        clssGlobals_& g = *oGlobals_;
        g.colNodes_.reset();
        g.colGrps_xml.reset();
        g.colGrps_xfd.reset();
        g.colGrps_xad.reset();
        g.gclsID.reset();
        g.gclsCmdBtn.reset();
        g.colSP.reset();
        g.colJmpID.reset();
    }
    oGlobals_.reset();
}

clssGlobals_& XFDef::Globals() {
    if (!oGlobals_) oGlobals_ = std::make_unique<clssGlobals_>();
    return *oGlobals_;
}

void XFDef::ReplaceGlobals() {
    std::shared_ptr<TextCollection> jumps = Globals().colJmpID;
    oGlobals_ = std::make_unique<clssGlobals_>();
    oGlobals_->colJmpID = jumps ? jumps : std::make_shared<TextCollection>();
    InitSettingsContainers();
}

bool XFDef::InitSettingsContainers() {
    clssGlobals_& g = Globals();
    g.colGrps_xad = std::make_shared<clsGrpNames>();
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    g.colGrps_xfd = std::make_shared<clsGrpNames>();
    g.gclsID = std::make_shared<clsID>();
    g.gclsCmdBtn = std::make_shared<clsCmdBar>();
    g.colSP = std::make_shared<TextCollection>();
    g.colNodes_ = std::make_shared<InstanceCollection>();
    g.colKeyCtrls = std::make_shared<KeyControls>();
    g.colVisibleCtrls_ = std::make_shared<std::vector<std::shared_ptr<clsVisibleCtrls>>>();
    nLeftPos = 10;
    nTopPos = 10;
    nCtrlWidth = 150;
    nCtrlHeight = 20;
    nMaxRight = 10;
    return true;
}

void XFDef::ResetState() {
    clssGlobals_& g = Globals();
    g.gnStatusCode = 0;
    g.gszStatusString.clear();
    g.gszXMLOut.clear();
    g.g_bIsDirty = false;
    g.g_IsIntrnChange = false;
    szInputXml_.clear();
    szXADef_.clear();
    szXFDef_.clear();
    szOutputXml_.clear();
    szValidateXPath.clear();
    nLoadStep = -1;
    g.gxfdVisible = false;
    SetModeless(false);
}

void XFDef::BeginOperation() {
    clssGlobals_& g = Globals();
    g.gnStatusCode = 0;
    g.gszStatusString.clear();
}

WindowHandle XFDef::Parent() const { return oGlobals_ && oGlobals_->mb_Parent ? hParent_ : 0; }

void XFDef::AttachDialog(std::unique_ptr<clsxmlMain> frame, std::unique_ptr<xmlWin> content) {
    xmlMain_ = std::move(frame);
    xmlWin_ = std::move(content);
}

void XFDef::AttachDialog(std::unique_ptr<FormDialog> dialog) {
    DisposeDialog();
    dialog_ = std::move(dialog);
}

clsxmlMain* XFDef::FrameWrapper() const { return dialog_ ? &dialog_->Frame() : xmlMain_.get(); }

xmlWin* XFDef::ContentWindow() const { return dialog_ ? &dialog_->Content() : xmlWin_.get(); }

void XFDef::DisposeDialog() {
    // Taken off the object first: the frame's end events may come back here.
    std::unique_ptr<clsxmlMain> frame = std::move(xmlMain_);
    std::unique_ptr<xmlWin> content = std::move(xmlWin_);
    if (frame) frame->ExtrnOCXQueryUnload();
    frame.reset();
    if (content) content->Dispose();
    if (std::unique_ptr<FormDialog> dialog = std::move(dialog_)) {
        if (dialog->Frame().form().Loaded()) dialog->Frame().ExtrnOCXQueryUnload();
        // Its own code may be below us on the stack: dropped later.
        if (dialogCalls_ > 0)
            retired_ = std::move(dialog);
        else
            retired_.reset();
    } else if (dialogCalls_ == 0) {
        retired_.reset();
    }
}

void XFDef::SetParent(WindowHandle h) {
    BeginOperation();
    // The host takes an embedded dialog away.
    if (h == 0 && ContentWindow()) DisposeDialog();
    const HWND window = ToHwnd(h);
    if (h == 0 || !IsWindow(window)) return;
    hParent_ = h;
    Globals().mb_Parent = true;
    RECT r{};
    if (!GetClientRect(window, &r)) return;
    if (nLeft_ == -1) SetLeft(r.left);
    if (nTop_ == -1) SetTop(r.top);
    if (nWidth_ == -1) Setwidth(r.right);
}

void XFDef::SetXMLXPath(const std::u16string& path) {
    BeginOperation();
    std::u16string p = Trimmed(path);
    if (p.empty()) p = Globals().sz_hdr_xfd_xPath.empty() ? u"/" : Globals().sz_hdr_xfd_xPath;
    if (p == u"//") p = u"/";
    if (IXMLDOMDocument* xml = Globals().xml.GetInterfacePtr()) {
        BSTR query = SysAllocString(p.c_str());
        IXMLDOMNode* node = nullptr;
        const HRESULT hr = xml->selectSingleNode(query, &node);
        SysFreeString(query);
        if (hr != S_OK || node == nullptr) p = u"/";
        if (node) node->Release();
    }
    szXMLXPath_ = p;
}

void XFDef::SetEnabled(bool on) {
    bDisabled_ = !on;
    if (!FrameWrapper()) return;
    if (const HWND child = GetWindow(FrameWrapper()->form().Window(), GW_CHILD)) EnableWindow(child, on ? TRUE : FALSE);
}

void XFDef::SetVisible(bool on) {
    bVisible_ = on;
    if (!FrameWrapper() || !ContentWindow()) return;
    const int how = on ? SW_SHOWNA : SW_HIDE;
    ShowWindow(ContentWindow()->Window().Window(), how);
    ShowWindow(FrameWrapper()->form().Window(), how);
}

bool XFDef::ResizesShownDialog() const { return ContentWindow() && !(oGlobals_ && oGlobals_->mb_Parent); }

void XFDef::Setwidth(std::int32_t v) {
    if (v < 0 || v > 32767) return;
    nWidth_ = static_cast<std::int16_t>(v);
    if (!ResizesShownDialog()) return;
    // The content window is v pixels wide, the frame as wide as it.
    const HWND content = ContentWindow()->Window().Window();
    RECT r{};
    GetWindowRect(content, &r);
    SetWindowPos(content, nullptr, 0, 0, TwipsToPixels(PixelsToTwips(v, false), false), r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (FrameWrapper()) FrameWrapper()->setWidth(PixelsToTwips(v, false));
    if (dialog_) ResizeDialog(v, -1, dialog_->RequiredHeight(), false);
}

void XFDef::SetHeight(std::int32_t v) {
    if (v < 0 || v > 32767) return;
    nHeight_ = static_cast<std::int16_t>(v);
    if (!ResizesShownDialog()) return;
    nHeight_ += 5;
    const HWND content = ContentWindow()->Window().Window();
    RECT r{};
    GetWindowRect(content, &r);
    SetWindowPos(content, nullptr, 0, 0, r.right - r.left, TwipsToPixels(PixelsToTwips(v, true), true),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (FrameWrapper()) FrameWrapper()->setHeight(PixelsToTwips(v, true));
    if (dialog_) ResizeDialog(-1, -1, dialog_->RequiredHeight(), false);
}

bool XFDef::ResizeDialog(std::int32_t width, std::int32_t buttonTop, std::int32_t height, bool keepFrame) {
    if (!dialog_) return false;
    const bool resized = dialog_->ResizeDialog(width, buttonTop, height, keepFrame, bApplyButton_);
    nClientHeight = dialog_->ClientHeight();
    return resized;
}

void XFDef::SetLeft(std::int32_t v) {
    nLeft_ = v;
    if (FrameWrapper()) FrameWrapper()->setLeft(PixelsToTwips(v, false));
}

void XFDef::SetTop(std::int32_t v) {
    nTop_ = v;
    if (FrameWrapper()) FrameWrapper()->setTop(PixelsToTwips(v, true));
}

std::u16string XFDef::InputXml() { return XmlOf(Globals().xml.GetInterfacePtr()); }

std::u16string XFDef::XADef() { return XmlOf(Globals().xad_.GetInterfacePtr()); }

bool XFDef::AllowPopups() { return Globals().gbAllowUI; }
void XFDef::SetAllowPopups(bool on) { Globals().gbAllowUI = on; }
std::int32_t XFDef::StatusId() { return Globals().gnStatusCode; }
std::u16string XFDef::StatusString() { return Globals().gszStatusString; }
std::u16string XFDef::UpdatedXml() { return Globals().gszXMLOut; }

bool XFDef::SplitKeyword(std::u16string& elementName, const std::u16string& attributeName, std::u16string& keyword) {
    const std::size_t b = attributeName.rfind(u'_');
    if (b == std::u16string::npos || b == 0) return false;
    const std::size_t a = attributeName.rfind(u'_', b - 1);
    if (a == std::u16string::npos) return false;
    std::u16string k = attributeName.substr(a + 1, b - a - 1);
    // Upper case by the locale-independent mapping: "i" is "I" in every
    // locale.
    for (char16_t& c : k)
        if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_toupper(c));
    keyword = k;
    elementName = attributeName.substr(0, a);
    return true;
}

bool XFDef::FindInstanceAttribute(const xmlInstance& instance, const std::u16string& name, std::u16string& value) {
    if (instance.nAttribs <= 0) return false;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(instance.nAttribs), instance.aNodes_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const AttribInfo* a = instance.aNodes_[i].get();
        if (a && a->szAttribute == name) {
            value = a->szValue;
            return true;
        }
    }
    return false;
}

std::u16string XFDef::GetFileDisplayName(const std::u16string& path) { return GetDisplayFileName(path); }

}  // namespace forms

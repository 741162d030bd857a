// The control host: a window of class "AtlAxWin" whose text is a CLSID
// text holds a control of that class, made through the class table (the
// registry never chooses code) and only when the window's module allows
// the class. The host is the control's client and in-place site, hands it
// ambient properties through its IDispatch, draws it with IViewObject::Draw
// on WM_PAINT and gives it its new place on WM_SIZE.
//
// A dialog made through AtlAxCreateDialogW or AtlAxDialogBoxW may name a
// control by its CLSID text as the item's window class: such an item
// becomes a host, and the template's DLGINIT record for its id
// (WM_OCC_LOADFROMSTREAM: a u32 byte count, then the stream's bytes) is
// the stream the control loads (IPersistStreamInit::Load; InitNew without
// one). An item whose class is not allowed, or whose stream claims more
// bytes than its record holds, is left out: the dialog opens without it and
// the refusal, naming the template, the control id and the class text, is
// recorded through the responder (a DialogFailure call captioned with the
// dialog's title).
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/atl/olecontrol.h"
#include "platform/com/variant.h"
#include "platform/ui/dialogs/dialog.h"

#define CAXWIN u"AtlAxWin"
#define WM_OCC_LOADFROMSTREAM 0x0376
#define WM_OCC_LOADFROMSTORAGE 0x0377
#define WM_OCC_INITNEW 0x0378

namespace atl {

// Registers the host window class (process-wide); true when it is there.
bool AtlAxWinInit();

// The classes a module's dialogs and host windows may make (replacing the
// module's earlier list).
void AllowHostedControls(HINSTANCE module, std::vector<CLSID> classes);
bool IsHostedControlAllowed(HINSTANCE module, REFCLSID clsid);

// Sets an ambient property of a host (BackColor, ForeColor, Font,
// LocaleID, UserMode, DisplayName, or any other id) and tells its control
// (IOleControl::OnAmbientPropertyChange).
HRESULT SetAmbientProperty(HWND host, DISPID id, const VARIANT& value);

// The dialog's template with its hosted items prepared as above, and its
// DLGINIT records without those of the items left out; false with why for
// a template or DLGINIT that cannot be read (the dialog layer refuses it).
bool PrepareHostedTemplate(HINSTANCE module, const std::string& name, const std::uint8_t* data, std::size_t size,
                           const std::uint8_t* init, std::size_t initSize, std::vector<std::uint8_t>& outTemplate,
                           std::vector<std::uint8_t>& outInit, std::string& why);

}  // namespace atl

// The host's control (one reference); E_FAIL for a window without one.
HRESULT AtlAxGetControl(HWND h, IUnknown** pp);
HWND AtlAxCreateDialogW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogProc,
                        LPARAM dwInitParam);
INT_PTR AtlAxDialogBoxW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogProc,
                        LPARAM dwInitParam);

#pragma GCC visibility pop

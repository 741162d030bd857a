// Object creation by class identifier or programmatic identifier.
//
// Classes live in one process-wide table that each library fills explicitly
// with its own classes (RegisterClass), at start-up or on first use; nothing
// is ever loaded by name. A creator makes a new object (or hands out a
// shared one) with one reference.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

namespace com {

// Makes an object, *out with one reference; a failure leaves *out null.
using Creator = std::function<HRESULT(IUnknown** out)>;
// Makes an object inside the outer object `outer` (never null): *inner is
// the new object's own (non-delegating) IUnknown with one reference.
using Aggregator = std::function<HRESULT(IUnknown* outer, IUnknown** inner)>;

// Adds a class; progId may be empty. False (table unchanged) when the class
// or the programmatic identifier is already in the table. Programmatic
// identifiers compare without regard to ASCII case. A class with an
// aggregator can be made inside an outer object.
bool RegisterClass(REFCLSID clsid, std::u16string_view progId, Creator creator, Aggregator aggregator = nullptr);
// Removes a class; false when it was not in the table.
bool UnregisterClass(REFCLSID clsid);

// GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case).
std::u16string GuidText(REFGUID guid);
// Parses a GUID text with or without braces (hex digits of either case,
// nothing before or after); false leaves *guid unchanged.
bool ParseGuid(std::u16string_view text, GUID* guid);

// Registers the classes of this library (the identifier object, the font);
// safe to call more than once.
void RegisterComClasses();

}  // namespace com

// Both answer S_OK; the object runtime needs no set-up.
HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();

// A new object of the class as riid. REGDB_E_CLASSNOTREG for a class not in
// the table or a context without an in-process or local server; with an
// outer object, its own IUnknown (riid must be IID_IUnknown) of a class that
// aggregates, else CLASS_E_NOAGGREGATION; the creator's failure, or the
// query's (E_NOINTERFACE), otherwise.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Objects are running once made: S_OK, E_INVALIDARG for null.
HRESULT OleRun(IUnknown* pUnknown);
// Class libraries are never loaded by name here (each fills the class
// table itself): there is none to free.
void CoFreeUnusedLibraries();

// The class of a programmatic identifier, compared without regard to ASCII
// case; a version suffix (".1", ".2", ...) names the class of the identifier
// without it. CO_E_CLASSSTRING when none has it.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// A braced GUID text or a registered programmatic identifier;
// CO_E_CLASSSTRING otherwise.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// A braced GUID text only; E_INVALIDARG otherwise.
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
// Writes the braced text (39 units with the terminator); 0 when cchMax is
// too small, else the units written.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

#pragma GCC visibility pop

// The check-out log "VzTrans.log": the feature classes checked out to the
// handheld application, kept in a compound file.
//
// Streams (little-endian):
//   "Details"   u16 version (1 written; 0 and 1 read), i32 next entry id,
//               u32 count, then per entry: i32 id, String check-out name,
//               object record source name, object record output name,
//               String field map, String original-id field, String
//               change-code field, String version name (version 1 only),
//               f64 date (OLE automation date). Strings and records are
//               kf's forms.
//   "FIDs<id>"  u32 count M, then M i32 object ids.
//
// A log whose file could not be read (damaged, or of a later version) stays
// read-only while it is open: saves and additions are refused with error
// info naming the file, and the file is left as it was. Name objects are
// read only of the data set name classes.
#pragma once

#include <string>

#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_VzTransLog = {0x08304944, 0xE9C2, 0x4D87, {0xBA, 0xDA, 0xC2, 0xF4, 0x88, 0x1A, 0x1D, 0xAF}};
inline constexpr IID IID_IVzTransLog = {0x50C7293E, 0x9537, 0x455B, {0xB5, 0xDE, 0xCA, 0x9F, 0xD4, 0x60, 0xBF, 0x95}};
inline constexpr IID IID_IVzTransLogEntries = {
    0xADD3AA2C, 0x82B4, 0x4FAE, {0x8D, 0x41, 0xCF, 0xDC, 0x6F, 0xDD, 0xF8, 0x1A}};
inline constexpr IID IID_IVzTransLogFile = {0x56B2B619, 0x8368, 0x4FFF, {0x9F, 0xC9, 0xAA, 0x0D, 0x43, 0xA9, 0x75, 0xF7}};

struct IVzTransLog : IUnknown {
    static constexpr const IID& iid = IID_IVzTransLog;
    // S_OK; the failure of writing the entry's object ids (nothing added).
    virtual HRESULT AddEntry(BSTR checkoutName, IUnknown* sourceName, BSTR versionName, IUnknown* outputName,
                             VARIANT objectIds, BSTR fieldMap, BSTR oidField, BSTR changeField, VARIANT date) = 0;
    // S_OK when an entry was removed, S_FALSE when none matched.
    virtual HRESULT RemoveEntry(IUnknown* outputName, BSTR versionName) = 0;
    virtual HRESULT Save() = 0;
};

struct IVzTransLogEntries : IUnknown {
    static constexpr const IID& iid = IID_IVzTransLogEntries;
    virtual HRESULT GetEntry(LONG index, BSTR* checkoutName, IUnknown** sourceName, BSTR* versionName,
                             IUnknown** outputName, BSTR* fieldMap, BSTR* oidField, BSTR* changeField,
                             VARIANT* date) = 0;
    virtual HRESULT GetEntryObjectIds(LONG index, VARIANT* objectIds) = 0;
    virtual HRESULT GetEntryCount(LONG* count) = 0;
};

struct IVzTransLogFile : IUnknown {
    static constexpr const IID& iid = IID_IVzTransLogFile;
    virtual HRESULT SaveToFile() = 0;
    virtual HRESULT LoadFromFile() = 0;
};

namespace handheld {

// "<application data>\Vosk\Dorvane\VzTrans.log"; the folders are created
// when missing. Application data is %APPDATA%; when it is not set or a
// folder cannot be made, the current folder (".\VzTrans.log").
std::u16string DefaultCheckoutLogPath();

// A new log on the file `path` (nothing is read yet). *out with one reference.
HRESULT CreateCheckoutLog(const std::u16string& path, IUnknown** out);

// The index of the first entry whose output name is that object and whose
// version matches (case ignored; missing = empty); -1 when none.
long FindLogEntry(IVzTransLogEntries* entries, IUnknown* outputName, BSTR version);

}  // namespace handheld

// In-process server entry points: class factories over a server's object
// map, the counts of live objects and locks that decide unloading, and
// registration of the map's classes into the registry stand-in.
#pragma once

#pragma GCC visibility push(default)

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/classes.h"

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    static constexpr const IID& iid = IID_IClassFactory;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;  // 3
    virtual HRESULT LockServer(BOOL lock) = 0;                                     // 4
};

namespace com {

// One class of a server's object map.
struct ServerClass {
    CLSID clsid;
    std::u16string name;  // the class name: "<prefix>.<name>" is its programmatic identifier
    Creator creator;      // makes a new object with one reference
};

class Server {
public:
    Server(std::u16string progIdPrefix, const GUID& typeLibrary, std::vector<ServerClass> classes);

    // A class factory of a listed class; CLASS_E_CLASSNOTAVAILABLE otherwise.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    // S_OK when no object and no lock is alive, else S_FALSE.
    HRESULT CanUnloadNow() const;
    // Writes each class's keys under HKEY_CLASSES_ROOT: "<prefix>.<name>.1"
    // and "<prefix>.<name>" (default "<name> Class", CLSID, CurVer) and
    // CLSID\{...} (ProgID, VersionIndependentProgID, InprocServer32 with
    // ThreadingModel Apartment, TypeLib).
    HRESULT Register(const std::u16string& modulePath) const;
    // Removes them again (the CLSID key itself stays).
    HRESULT Unregister() const;
    // Adds the classes to the process's class table (CoCreateInstance,
    // CLSIDFromProgID); safe to call more than once.
    void AddToClassTable();

    // Counts kept by the server's objects and factories.
    void ObjectMade() { objects_.fetch_add(1); }
    void ObjectGone() { objects_.fetch_sub(1); }
    long Objects() const { return objects_.load(); }
    long Locks() const { return locks_.load(); }
    void Lock(bool on) { on ? locks_.fetch_add(1) : locks_.fetch_sub(1); }

    const std::vector<ServerClass>& Classes() const { return classes_; }

private:
    std::u16string prefix_;
    GUID typeLibrary_;
    std::vector<ServerClass> classes_;
    std::atomic<long> objects_{0}, locks_{0};
    bool inTable_ = false;
};

}  // namespace com

#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)

#pragma GCC visibility pop

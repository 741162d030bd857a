// In-process server entry points: class factories over a server's object
// map, the counts of live objects and locks that decide unloading, and
// registration of the map's classes, categories and type libraries into the
// registry stand-in.
//
// Creation always goes through the map's creators (or the process's class
// table they are added to); what registration writes is for the host's
// sake and never picks an implementation.
#pragma once

#pragma GCC visibility push(default)

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/classes.h"

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    static constexpr const IID& iid = IID_IClassFactory;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;  // 3
    virtual HRESULT LockServer(BOOL lock) = 0;                                     // 4
};

using CATID = GUID;

namespace com {

enum class FactoryKind {
    // Every CreateInstance makes a new object; an outer object is taken when
    // the class has an aggregator.
    kOrdinary,
    // The first CreateInstance makes the one object of the server, every
    // later one hands out that object; its failure is kept and answered
    // again. An outer object is refused (CLASS_E_NOAGGREGATION).
    kSingleton,
};

// The texts a registry script's %NAME% stands for: {NAME, text}.
using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;
// Runs a class's registry script: registers (true) or removes what it
// registers (false).
using RegistryScript = std::function<HRESULT(bool doRegister, const Replacements& replacements)>;

// One class of a server's object map.
struct ServerClass {
    CLSID clsid;
    std::u16string name;  // the class name: "<prefix>.<name>" is its programmatic identifier
    Creator creator;      // makes a new object with one reference
    FactoryKind kind = FactoryKind::kOrdinary;
    Aggregator aggregator = nullptr;   // set: the class can be made inside an outer object
    std::vector<CATID> categories{};   // the component categories the class implements
    RegistryScript script = nullptr;  // set: registers the class instead of the standard keys
};

// A component category the server declares.
struct ServerCategory {
    CATID catid;
    std::u16string description;  // stored cut to 127 units
};

// A type library the server registers: "TypeLib\{libid}\<major>.<minor>".
struct TypeLibRow {
    GUID libid;
    WORD major = 1, minor = 0;
    std::u16string name;
};

struct ServerOptions {
    // True: CanUnloadNow answers S_FALSE whatever the counts (the module
    // stays loaded for the life of the process).
    bool neverUnload = false;
    std::vector<ServerCategory> categories;
    std::vector<TypeLibRow> typeLibraries;
};

class Server {
public:
    Server(std::u16string progIdPrefix, const GUID& typeLibrary, std::vector<ServerClass> classes,
           ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // A class factory of a listed class; CLASS_E_CLASSNOTAVAILABLE otherwise
    // (a category identifier names no class), *ppv null.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    // S_OK when no object and no lock is alive, else S_FALSE; always S_FALSE
    // for a server that never unloads.
    HRESULT CanUnloadNow() const;
    // Writes under HKEY_CLASSES_ROOT, for each class without a script:
    // "<prefix>.<name>.1" and "<prefix>.<name>" (default "<name> Class",
    // CLSID, CurVer) and CLSID\{...} (ProgID, VersionIndependentProgID,
    // InprocServer32 with ThreadingModel Apartment, TypeLib, "Implemented
    // Categories"); a class with a script runs it with %MODULE% and
    // %MODULE_RAW% the module path, %CLSID% and %PROGID% its own. Then each
    // declared category ("Component Categories\{...}", value "409" its
    // description) and each type library (default its name; "0\win32" the
    // module path, "FLAGS" "0", "HELPDIR" the module's folder). The first
    // failure ends it: SELFREG_E_CLASS.
    HRESULT Register(const std::u16string& modulePath) const;
    // Removes exactly what Register wrote: its values, and its keys once
    // they hold nothing else (a value or key of another writer keeps its
    // key); the shared "CLSID", "Component Categories" and "TypeLib" keys
    // stay. A failure: SELFREG_E_CLASS.
    HRESULT Unregister() const;
    // Adds the classes to the process's class table (CoCreateInstance,
    // CLSIDFromProgID) with the same factory kinds; safe to call more than
    // once. The entries refer to this server, which must then live as long
    // as the process (a deliverable's static server does).
    void AddToClassTable();

    // Counts kept by the server's objects and factories.
    void ObjectMade() { objects_.fetch_add(1); }
    void ObjectGone() { objects_.fetch_sub(1); }
    long Objects() const { return objects_.load(); }
    long Locks() const { return locks_.load(); }
    void Lock(bool on) { on ? locks_.fetch_add(1) : locks_.fetch_sub(1); }

    const std::vector<ServerClass>& Classes() const { return classes_; }

    // A new object of the map's class at `index`: with an outer object its
    // inner IUnknown (riid IID_IUnknown), else asked for riid.
    HRESULT Create(std::size_t index, IUnknown* outer, REFIID riid, void** ppv);

private:
    struct Singleton {
        std::mutex lock;
        bool tried = false;
        HRESULT result = S_OK;
        IUnknown* object = nullptr;
    };

    std::u16string prefix_;
    GUID typeLibrary_;
    std::vector<ServerClass> classes_;
    ServerOptions options_;
    std::vector<std::unique_ptr<Singleton>> singletons_;  // one per class, used by singletons
    std::atomic<long> objects_{0}, locks_{0};
    std::once_flag inTable_;
};

// The file that holds the code at `address` (a function of the server's own
// library), in native form; empty when none does.
std::u16string ModulePathOf(const void* address);

}  // namespace com

#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)

#pragma GCC visibility pop

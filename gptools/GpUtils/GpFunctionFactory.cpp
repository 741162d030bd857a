/*
 * Keeps the tools in one process-wide table keyed by name and builds tool objects and name objects
 * from its entries on request. A request checks its arguments, finds the entry, and then runs the
 * entry's creator or copies the entry's texts. That work runs inside a shield that turns
 * exceptions into result codes and thread error information. A tool has to be registered before a
 * lookup can find it; the single factory object holds no table of its own.
 */
#include "gptools/GpUtils/GpFunctionFactory.h"

#include <map>
#include <mutex>

namespace gputils {

namespace {

// Built at the first call, so a registration that runs during static initialization of another
// source file finds a finished table whatever the order. Map nodes do not move, so entry pointers
// handed out stay valid when more tools are added.
std::map<std::u16string, GpFunctionRegistry::Entry>& Table() {
    static std::map<std::u16string, GpFunctionRegistry::Entry> table;
    return table;
}

str_t TextOfId(int id) { return id ? LoadMessage(id) : str_t(); }

}  // namespace

void GpFunctionRegistry::Register(const GpToolRecord& record, GpToolCreator creator) {
    Table().emplace(std::u16string(record.name), Entry{record, std::move(creator)});
}

const GpFunctionRegistry::Entry* GpFunctionRegistry::Find(const str_t& name) {
    auto it = Table().find(ToText(name));
    return it == Table().end() ? nullptr : &it->second;
}

std::vector<const GpFunctionRegistry::Entry*> GpFunctionRegistry::All() {
    std::vector<const Entry*> out;
    // The map iterates in key order, so the result is sorted by name and does not depend on the
    // order of registration.
    for (const auto& [name, entry] : Table()) out.push_back(&entry);
    return out;
}

Ref<GpFunctionFactory> GpFunctionFactory::Instance() {
    static std::mutex lock;
    static Ref<GpFunctionFactory> instance;
    std::lock_guard<std::mutex> guard(lock);
    if (!instance) instance = Ref<GpFunctionFactory>(new GpFunctionFactory());
    return instance;
}

HRESULT GpFunctionFactory::GetCLSID(str_t* out) {
    if (!out) return E_POINTER;
    *out = str_t(kClsidText);
    return S_OK;
}

HRESULT GpFunctionFactory::GetName(str_t* out) {
    if (!out) return E_POINTER;
    *out = LoadMessage(100);
    return S_OK;
}

HRESULT GpFunctionFactory::GetSecondName(str_t* out) { return GetName(out); }

namespace {

// Runs body; an exception becomes E_FAIL with its text as the thread's error
// information, so that none crosses the factory's interface.
template <class F>
HRESULT Shielded(F&& body) {
    auto fail = [](const str_t& text) {
        SetThreadErrorInfo(ErrorInfo{IID_IGPFunctionFactory, str_t(u"GpUtils/GpFunctionFactoryBase"), text,
                                     str_t(), 0});
        return E_FAIL;
    };
    try {
        return body();
    } catch (const com_error& e) {
        // The result of fail is dropped here: the text is recorded, but the caller gets the
        // exception's own code instead of E_FAIL.
        fail(str_t(e.ErrorMessage()));
        return e.Error();
    } catch (const decore::RootException& e) {
        return fail(e.what(true));
    } catch (const gp_exception& e) {
        return fail(e.Message());
    } catch (const std::exception& e) {
        return fail(str_t(e.what()));
    } catch (...) {
        return fail(str_t(u"Unexpected failure"));
    }
}

}  // namespace

HRESULT GpFunctionFactory::GetFunction(const str_t* name, Ref<GpFunctionBase>* out) {
    if (!name) return E_INVALIDARG;
    if (!out) return E_POINTER;
    out->reset();
    return Shielded([&] {
        const GpFunctionRegistry::Entry* e = GpFunctionRegistry::Find(*name);
        // An unknown name returns without an exception, so the shield records no error text for
        // it.
        if (!e) return E_FAIL;
        Ref<GpFunctionBase> f = e->creator(Ref<GpFunctionFactory>(this));
        if (!f) return E_FAIL;
        // Set here as well, so that a tool whose creator ignores its argument is still linked to
        // the factory.
        f->SetFunctionFactory(Ref<GpFunctionFactory>(this));
        *out = f;
        return S_OK;
    });
}

Ref<FunctionName> GpFunctionFactory::BuildName(const GpFunctionRegistry::Entry& e) {
    Ref<FunctionName> n = Make<FunctionName>();
    n->factory = Ref<Object>(this);
    n->name = str_t(e.record.name);
    n->displayName = TextOfId(e.record.displayNameId);
    n->thirdText = TextOfId(e.record.thirdTextId);
    n->description = TextOfId(e.record.descriptionId);
    n->helpContext = e.record.helpContext;
    n->helpFile = e.record.helpFile ? str_t(e.record.helpFile) : str_t();
    return n;
}

HRESULT GpFunctionFactory::GetFunctionName(const str_t* name, Ref<FunctionName>* out) {
    if (!name) return E_INVALIDARG;
    if (!out) return E_POINTER;
    out->reset();
    return Shielded([&] {
        const GpFunctionRegistry::Entry* e = GpFunctionRegistry::Find(*name);
        if (!e) return E_FAIL;
        *out = BuildName(*e);
        return *out ? S_OK : E_FAIL;
    });
}

HRESULT GpFunctionFactory::GetFunctionNames(Ref<FunctionNameList>* out) {
    if (!out) return E_POINTER;
    return Shielded([&] {
        Ref<FunctionNameList> list = Make<FunctionNameList>();
        // The list reaches the caller only after the loop, so an exception midway leaves the
        // caller's reference as it was.
        for (const auto* e : GpFunctionRegistry::All()) list->names.push_back(BuildName(*e));
        *out = list;
        return S_OK;
    });
}

HRESULT GpFunctionFactory::GetFunctionEnvironments(Ref<Object>* out) {
    if (!out) return E_POINTER;
    out->reset();
    return S_OK;
}

HRESULT GpFunctionFactory::InterfaceSupportsErrorInfo(const str_t& interfaceName) {
    return interfaceName == u"IGPFunctionFactory" ? S_OK : S_FALSE;
}

}  // namespace gputils

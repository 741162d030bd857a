// The input as the editing extension's document stream, loaded with two
// plug-ins installed. Every refusal is an HRESULT; a stream that loads is
// saved, and what it saves loads and saves again to the same bytes.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/com/stream.h"
#include "survey/editor/Bramwick.h"
#include "tests/survey/support/ExtensionFakes.h"

namespace {

_com_ptr_t<IPersistStream> NewExtension() {
    static const bool registered = [] {
        survey::fakes::PluginClasses() = {survey::fakes::PluginClass(1), survey::fakes::PluginClass(2)};
        survey::fakes::RegisterPlugins(2);
        return true;
    }();
    (void)registered;
    _com_ptr_t<IUnknown> unk;
    if (FAILED(survey::CreateBramwick(&unk))) return nullptr;
    return _com_ptr_t<IPersistStream>(unk);
}

HRESULT LoadBytes(IPersistStream* p, const void* data, std::size_t size) {
    IStream* s = nullptr;
    if (FAILED(com::CreateMemoryStream(data, size, &s))) return E_OUTOFMEMORY;
    const HRESULT hr = p->Load(s);
    s->Release();
    return hr;
}

bool SaveBytes(IPersistStream* p, std::string& bytes) {
    IStream* s = nullptr;
    if (FAILED(com::CreateMemoryStream(nullptr, 0, &s))) return false;
    const bool ok = SUCCEEDED(p->Save(s, TRUE)) && SUCCEEDED(com::MemoryStreamBytes(s, bytes));
    s->Release();
    return ok;
}

}  // namespace

QUILLON_FUZZ_SEEDS(survey_document_stream) {
    _com_ptr_t<IPersistStream> p = NewExtension();
    std::string bytes;
    if (p && SaveBytes(p, bytes)) {
        w.PutText("survey_document_stream", bytes);
        // The second plug-in's entry unknown: the tail kept.
        std::string other = bytes;
        if (other.size() > 38 + 16 + 4) other[38 + 16 + 4 + 14 + 1] ^= 0x40;
        w.PutText("survey_document_stream", other);
        w.PutText("survey_document_stream", bytes.substr(0, 30));
    }
}

QUILLON_FUZZ_TARGET(survey_document_stream) {
    _com_ptr_t<IPersistStream> p = NewExtension();
    if (!p) return 0;
    if (LoadBytes(p, data, size) != S_OK) return 0;
    std::string once, twice;
    if (!SaveBytes(p, once)) return 0;
    _com_ptr_t<IPersistStream> q = NewExtension();
    if (LoadBytes(q, once.data(), once.size()) != S_OK) __builtin_trap();  // what it saved loads
    if (!SaveBytes(q, twice) || twice != once) __builtin_trap();
    return 0;
}

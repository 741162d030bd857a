#include "platform/win32/atom.h"

#include <unicode/uchar.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/error.h"

namespace win32 {
namespace {

constexpr std::size_t kStringAtoms = 0x10000 - MAXINTATOM;

std::u16string Folded(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT) & 0xFFFF);
    return out;
}

// "#n" as an integer atom: 0 when the name is not one; -1 when it is one out
// of range.
int IntegerAtom(std::u16string_view name) {
    if (name.size() < 2 || name[0] != u'#') return 0;
    long v = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9') return 0;
        v = v * 10 + (name[i] - u'0');
        if (v > 0xFFFF) return -1;
    }
    return v == 0 || v >= MAXINTATOM ? -1 : static_cast<int>(v);
}

// True for the name of a string atom; otherwise the integer atom it names,
// or 0 with ERROR_INVALID_PARAMETER for a name no atom can have.
bool StringAtomName(std::u16string_view name, ATOM& integer) {
    integer = 0;
    if (name.empty() || name.size() > AtomTable::kMaxName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int i = IntegerAtom(name);
    if (i == 0) return true;
    if (i < 0) SetLastError(ERROR_INVALID_PARAMETER);
    else integer = static_cast<ATOM>(i);
    return false;
}

}  // namespace

struct AtomTable::Impl {
    struct Entry {
        std::u16string name;
        std::uint32_t references = 0;
    };
    mutable std::mutex mutex;
    std::vector<Entry> entries;  // index + MAXINTATOM is the atom; free when references == 0
    std::unordered_map<std::u16string, std::size_t> byName;  // folded name -> index
    std::vector<std::size_t> free;
};

AtomTable::AtomTable() : impl_(std::make_unique<Impl>()) {}
AtomTable::~AtomTable() = default;

ATOM AtomTable::Add(std::u16string_view name) {
    ATOM integer;
    if (!StringAtomName(name, integer)) return integer;
    std::u16string key = Folded(name);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->byName.find(key);
    if (it != impl_->byName.end()) {
        ++impl_->entries[it->second].references;
        return static_cast<ATOM>(it->second + MAXINTATOM);
    }
    std::size_t index;
    if (!impl_->free.empty()) {
        index = impl_->free.back();
        impl_->free.pop_back();
    } else if (impl_->entries.size() < kStringAtoms) {
        index = impl_->entries.size();
        impl_->entries.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    impl_->entries[index].name.assign(name);
    impl_->entries[index].references = 1;
    impl_->byName.emplace(std::move(key), index);
    return static_cast<ATOM>(index + MAXINTATOM);
}

ATOM AtomTable::Find(std::u16string_view name) const {
    ATOM integer;
    if (!StringAtomName(name, integer)) return integer;
    const std::u16string key = Folded(name);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->byName.find(key);
    if (it == impl_->byName.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return static_cast<ATOM>(it->second + MAXINTATOM);
}

bool AtomTable::Delete(ATOM atom) {
    if (atom < MAXINTATOM) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const std::size_t index = atom - MAXINTATOM;
    if (index >= impl_->entries.size() || impl_->entries[index].references == 0) return false;
    Impl::Entry& e = impl_->entries[index];
    if (--e.references == 0) {
        impl_->byName.erase(Folded(e.name));
        e.name.clear();
        impl_->free.push_back(index);
    }
    return true;
}

bool AtomTable::Name(ATOM atom, std::u16string& name) const {
    if (atom == 0) return false;
    if (atom < MAXINTATOM) {
        std::u16string digits;
        for (unsigned v = atom; v; v /= 10) digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        name = u"#" + digits;
        return true;
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const std::size_t index = atom - MAXINTATOM;
    if (index >= impl_->entries.size() || impl_->entries[index].references == 0) return false;
    name = impl_->entries[index].name;
    return true;
}

std::size_t AtomTable::Count() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->byName.size();
}

AtomTable& GlobalAtoms() {
    static AtomTable* table = new AtomTable;  // lives to the process's end
    return *table;
}

AtomTable& LocalAtoms() {
    static AtomTable* table = new AtomTable;
    return *table;
}

std::u16string AtomArgument(LPCWSTR p) {
    if (p == nullptr) return {};
    if (IS_INTRESOURCE_ATOM(p)) {
        std::u16string name;
        GlobalAtoms().Name(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(p)), name);
        return name;
    }
    return std::u16string(p);
}

}  // namespace win32

namespace {

ATOM AddTo(win32::AtomTable& t, LPCWSTR s) {
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return t.Add(win32::AtomArgument(s));
}

ATOM FindIn(win32::AtomTable& t, LPCWSTR s) {
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return t.Find(win32::AtomArgument(s));
}

ATOM DeleteFrom(win32::AtomTable& t, ATOM a) {
    if (a < MAXINTATOM) return 0;
    if (t.Delete(a)) return 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return a;
}

UINT NameIn(win32::AtomTable& t, ATOM a, LPWSTR buffer, int size) {
    std::u16string name;
    if (!t.Name(a, name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (buffer == nullptr || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::size_t n = name.size() < static_cast<std::size_t>(size) ? name.size() : static_cast<std::size_t>(size) - 1;
    name.copy(buffer, n);
    buffer[n] = 0;
    if (n < name.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<UINT>(n);
}

}  // namespace

ATOM GlobalAddAtomW(LPCWSTR s) { return AddTo(win32::GlobalAtoms(), s); }
ATOM GlobalFindAtomW(LPCWSTR s) { return FindIn(win32::GlobalAtoms(), s); }
ATOM GlobalDeleteAtom(ATOM a) { return DeleteFrom(win32::GlobalAtoms(), a); }
UINT GlobalGetAtomNameW(ATOM a, LPWSTR b, int n) { return NameIn(win32::GlobalAtoms(), a, b, n); }
ATOM AddAtomW(LPCWSTR s) { return AddTo(win32::LocalAtoms(), s); }
ATOM FindAtomW(LPCWSTR s) { return FindIn(win32::LocalAtoms(), s); }
ATOM DeleteAtom(ATOM a) { return DeleteFrom(win32::LocalAtoms(), a); }
UINT GetAtomNameW(ATOM a, LPWSTR b, int n) { return NameIn(win32::LocalAtoms(), a, b, n); }

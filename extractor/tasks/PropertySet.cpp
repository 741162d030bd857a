/*
 * Stores text by key, with null keys and values treated as empty text; the free functions read
 * through PropertyText, which also covers a null set.
 */
#include "extractor/tasks/PropertySet.h"

#include "platform/win32/wcrt.h"

namespace dda {

// The returned pointer refers to the stored entry, so it must not be kept across a change to that
// key or a Clone; PropertyText returns a copy instead.
const WCHAR* DDAPropertySet::GetProperty(const WCHAR* key) {
    auto it = m_entries.find(key ? key : u"");
    return it == m_entries.end() ? nullptr : it->second.c_str();
}

void DDAPropertySet::SetProperty(const WCHAR* key, const WCHAR* value) {
    m_entries[key ? key : u""] = value ? value : u"";
}

void DDAPropertySet::Clone(IDDAClone* source) {
    auto* other = dynamic_cast<DDAPropertySet*>(source);
    if (!other || other == this) return;
    m_entries = other->m_entries;
}

std::u16string PropertyText(IDDAPropertySet* set, const WCHAR* key) {
    const WCHAR* value = set ? set->GetProperty(key) : nullptr;
    return value ? value : u"";
}

bool PropertyIsTrue(IDDAPropertySet* set, const WCHAR* key) {
    return _wcsicmp(PropertyText(set, key).c_str(), u"TRUE") == 0;
}

int PropertyInteger(IDDAPropertySet* set, const WCHAR* key) {
    std::u16string text = PropertyText(set, key);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Checking the limit after each digit keeps the 64-bit value from overflowing. "-12abc"
        // gives -12, while "2147483648" gives 0.
        value = value * 10 + (text[i] - u'0');
        if (value > 0x7FFFFFFFLL) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace dda

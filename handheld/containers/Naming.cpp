#include "handheld/containers/Naming.h"

namespace handheld {

kf::String FormatLong(long value) { return kf::String::Format(u"%ld", value); }

kf::String FormatDouble(double value) { return kf::String::Format(u"%lf", value); }

kf::String FormatFontSize(long long currency) {
    const auto low = static_cast<unsigned long>(static_cast<std::uint32_t>(currency));
    return FormatDouble(static_cast<double>(low) * 0.0001);
}

bool IsExportableFieldKind(long kind, bool geometryAllowed) {
    if (kind >= 0 && kind <= 6) return true;
    return kind == 7 && geometryAllowed;
}

void AddUniqueString(kf::StringArray& array, const kf::String& text) {
    for (int i = 0; i < array.GetSize(); ++i)
        if (array[i] == text) return;
    array.Insert(-1, text);
}

bool SameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    const bool same = SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) &&
                      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub))) && ua == ub;
    if (ua) ua->Release();
    if (ub) ub->Release();
    return same;
}

bool OutputFieldNames::Taken(const kf::String& name) const {
    kf::String key = name;
    key.MakeLower();
    return names_.Lookup(key.Text()) != 0;
}

kf::String OutputFieldNames::Add(const kf::String& fieldName) {
    const kf::DelimitedList pieces(fieldName, u":.");
    const kf::String base = pieces[pieces.Count() - 1].Left(10);
    kf::String chosen = base;
    if (Taken(chosen)) {
        // Digits of i: 1..9 keep 9 characters, 10..99 keep 8, and so on.
        int keep = 9;
        long limit = 10;
        for (long i = 1;; ++i) {
            if (i == limit) {
                --keep;
                limit *= 10;
            }
            chosen = base.Left(keep < 0 ? 0 : keep);
            chosen += kf::String::Format(u"%ld", i).Text();
            if (!Taken(chosen)) break;
        }
    }
    kf::String key = chosen;
    key.MakeLower();
    names_.Set(key.Text(), true);
    return chosen;
}

}  // namespace handheld

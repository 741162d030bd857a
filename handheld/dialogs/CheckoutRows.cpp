#include "handheld/dialogs/CheckoutRows.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/variant.h"
#include "platform/host/edit/versions.h"
#include "platform/kernfold/kernfold.h"
#include "platform/win32/paths.h"

namespace handheld {

namespace {

using transfer::Bstr;
using transfer::TextOf;

std::u16string FormatTm(const struct tm& t, locale_t locale) {
    char buffer[128];
    const size_t n = strftime_l(buffer, sizeof buffer, "%c", &t, locale);
    return n ? win32::Utf16FromUtf8(std::string_view(buffer, n)) : std::u16string();
}

// The name and workspace name of a data set name; false without either.
bool NameParts(IUnknown* object, std::u16string* name, _com_ptr_t<IHostWorkspaceName>& workspace) {
    _com_ptr_t<IHostDatasetName> dataset;
    if (!object || FAILED(object->QueryInterface(IID_IHostDatasetName, reinterpret_cast<void**>(&dataset))) || !dataset)
        return false;
    if (name) {
        Bstr n;
        if (FAILED(dataset->GetName(&n.b))) return false;
        *name = n.Text();
    }
    return SUCCEEDED(dataset->GetWorkspaceName(&workspace)) && workspace;
}

std::u16string PathOf(IHostWorkspaceName* workspace) {
    Bstr path;
    if (!workspace || FAILED(workspace->GetPathName(&path.b))) return u"";
    return path.Text();
}

// The workspace name's connection properties, null without them.
_com_ptr_t<IHostPropertySet> PropertiesOf(IHostWorkspaceName* workspace) {
    _com_ptr_t<IUnknown> any;
    _com_ptr_t<IHostPropertySet> properties;
    if (workspace && SUCCEEDED(workspace->GetConnectionProperties(&any)) && any)
        any->QueryInterface(IID_IHostPropertySet, reinterpret_cast<void**>(&properties));
    return properties;
}

// A property as text: false (and missing) when it cannot be read, or, with
// `textOnly`, when it is not a VT_BSTR; other values are converted.
bool PropertyText(IHostPropertySet* properties, const char16_t* key, std::optional<std::u16string>& out, bool textOnly) {
    out.reset();
    Bstr name(key);
    VARIANT v;
    VariantInit(&v);
    if (FAILED(properties->GetProperty(name.b, &v))) return false;
    if (v.vt != VT_BSTR && (textOnly || FAILED(VariantChangeType(&v, &v, 0, VT_BSTR)))) {
        VariantClear(&v);
        return false;
    }
    out = std::u16string(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
    VariantClear(&v);
    return true;
}

int CompareTexts(const std::u16string& a, const std::u16string& b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }

}  // namespace

const std::u16string& CheckoutRow::Column(int column) const {
    static const std::u16string none;
    switch (column) {
        case 0: return featureClass;
        case 1: return checkoutName;
        case 2: return targetDatabase;
        case 3: return folder;
        case 4: return checkoutDate;
        case 5: return modifiedDate;
        default: return none;
    }
}

locale_t UserTimeLocale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

std::u16string CheckoutDateText(DATE date, locale_t locale) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) return u"";
    struct tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_wday = st.wDayOfWeek;
    t.tm_isdst = -1;
    return FormatTm(t, locale);
}

bool ParseCheckoutDate(const std::u16string& text, locale_t locale, DATE& date) {
    std::string utf8;
    if (text.empty() || !win32::Utf8FromUtf16(text, utf8)) return false;
    struct tm t{};
    t.tm_mday = 1;
    const locale_t previous = uselocale(locale);
    const char* end = strptime(utf8.c_str(), "%c", &t);
    uselocale(previous);
    if (!end) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    return SystemTimeToVariantTime(&st, &date) != 0;
}

std::u16string WorkspaceDisplayText(IUnknown* datasetName) {
    _com_ptr_t<IHostWorkspaceName> workspace;
    if (!NameParts(datasetName, nullptr, workspace)) return u"";
    const _com_ptr_t<IHostPropertySet> properties = PropertiesOf(workspace);
    std::optional<std::u16string> server, version;
    if (properties && PropertyText(properties, u"Server", server, true) && PropertyText(properties, u"Version", version, true))
        return *version + u" (" + *server + u")";
    return PathOf(workspace);
}

std::u16string ModifiedDateText(IUnknown* datasetName, locale_t locale) {
    std::u16string name;
    _com_ptr_t<IHostWorkspaceName> workspace;
    if (!NameParts(datasetName, &name, workspace)) return u"";
    const std::u16string file = PathOf(workspace) + u"\\" + name;
    struct stat st{};
    if (stat(win32::HostPath(file).c_str(), &st) != 0) return u"";
    struct tm t{};
    if (!localtime_r(&st.st_mtime, &t)) return u"";
    return FormatTm(t, locale);
}

bool SameWorkspaceName(IHostWorkspaceName* a, IHostWorkspaceName* b) {
    if (!a || !b) return false;
    LONG typeA = -1, typeB = -1;
    if (FAILED(a->GetType(&typeA))) typeA = -1;
    if (FAILED(b->GetType(&typeB))) typeB = -1;
    if (typeA != typeB) return false;
    const auto text = [](IHostWorkspaceName* w, HRESULT (IHostWorkspaceName::*get)(BSTR*)) {
        Bstr t;
        return SUCCEEDED((w->*get)(&t.b)) && t.b ? std::optional<std::u16string>(t.Text()) : std::nullopt;
    };
    for (auto get : {&IHostWorkspaceName::GetCategory, &IHostWorkspaceName::GetBrowseName,
                     &IHostWorkspaceName::GetWorkspaceFactoryProgID})
        if (text(a, get) != text(b, get)) return false;
    const _com_ptr_t<IHostPropertySet> pa = PropertiesOf(a), pb = PropertiesOf(b);
    if (pa || pb) {
        if (!pa || !pb) return false;
        bool servers = false;
        for (const char16_t* key : {u"SERVER", u"INSTANCE", u"DATABASE"}) {
            std::optional<std::u16string> x, y;
            PropertyText(pa, key, x, false);
            PropertyText(pb, key, y, false);
            if (x != y) return false;
            if (key[0] == u'S') servers = x.has_value();  // equal, so both present or both missing
        }
        if (servers) return true;
    }
    return text(a, &IHostWorkspaceName::GetPathName) == text(b, &IHostWorkspaceName::GetPathName);
}

int CompareCheckoutRows(const CheckoutRow& a, const CheckoutRow& b, int column, locale_t locale) {
    if (column < 0 || column >= kCheckoutColumnCount) return 0;
    const std::u16string& x = a.Column(column);
    const std::u16string& y = b.Column(column);
    if (column >= 4) {
        DATE dx = 0, dy = 0;
        if (ParseCheckoutDate(x, locale, dx) && ParseCheckoutDate(y, locale, dy)) return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    return CompareTexts(x, y);
}

void SortCheckoutRows(std::vector<CheckoutRow>& rows, int column, locale_t locale) {
    std::stable_sort(rows.begin(), rows.end(), [&](const CheckoutRow& a, const CheckoutRow& b) {
        return CompareCheckoutRows(a, b, column, locale) < 0;
    });
}

bool SameVersionName(const std::u16string& a, const std::u16string& b) {
    return kf::String(a).CompareNoCase(b) == 0;
}

std::vector<CheckoutRow> ReadCheckoutRows(IUnknown* log, const EditedWorkspace* edited, locale_t locale) {
    std::vector<CheckoutRow> rows;
    _com_ptr_t<IVzTransLogEntries> entries;
    if (!log || FAILED(log->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries))) || !entries)
        return rows;
    LONG count = 0;
    if (FAILED(entries->GetEntryCount(&count))) return rows;
    for (LONG i = 0; i < count; ++i) {
        Bstr name, version, map, oid, change;
        _com_ptr_t<IUnknown> source, output;
        VARIANT date;
        VariantInit(&date);
        if (entries->GetEntry(i, &name.b, &source, &version.b, &output, &map.b, &oid.b, &change.b, &date) != S_OK)
            continue;
        VARIANT asDate;
        VariantInit(&asDate);
        const bool dated = SUCCEEDED(VariantChangeType(&asDate, &date, 0, VT_DATE));
        VariantClear(&date);
        if (!source || !output) continue;
        if (edited) {
            _com_ptr_t<IHostWorkspaceName> sourceWorkspace;
            if (!NameParts(source, nullptr, sourceWorkspace) || !SameWorkspaceName(sourceWorkspace, edited->name) ||
                !SameVersionName(version.Text(), edited->version))
                continue;
        }
        CheckoutRow row;
        _com_ptr_t<IHostWorkspaceName> outputWorkspace;
        NameParts(output, &row.featureClass, outputWorkspace);
        row.version = version.Text();
        row.checkoutName = name.Text();
        row.targetDatabase = WorkspaceDisplayText(source);
        row.folder = PathOf(outputWorkspace);
        row.checkoutDate = dated ? CheckoutDateText(asDate.date, locale) : u"";
        row.modifiedDate = ModifiedDateText(output, locale);
        row.outputName = output;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace handheld

#include "cadastral/textjob/Reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cadastral/store/Mstr.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "platform/win32/dialog.h"
#include "platform/win32/files.h"
#include "platform/win32/format.h"

namespace cadastral {

bool ReadFileChars(const std::u16string& path, std::u16string& content) {
    content.clear();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        content.append(buffer, buffer + got);
    }
    CloseHandle(h);
    if (!ok) content.clear();
    return ok;
}

namespace {

// The next physical line without its line feed; false at the end. ended
// tells whether a line feed ended it.
bool ReadPhysicalLine(SectionReader& r, std::u16string& line, bool& ended) {
    line.clear();
    if (r.cursor >= r.content.size()) return false;
    std::size_t nl = r.content.find(u'\n', r.cursor);
    std::size_t end = nl == std::u16string::npos ? r.content.size() : nl;
    line.assign(r.content, r.cursor, end - r.cursor);
    r.cursor = nl == std::u16string::npos ? r.content.size() : nl + 1;
    ended = nl != std::u16string::npos;
    ++r.lineNumber;
    return true;
}

// A record is cut when the file ends inside it: its last line has no line
// end, or a continuation ('&') has no line after it.
bool ReadLogicalLine(SectionReader& r) {
    r.logical.clear();
    r.cut = false;
    std::u16string physical;
    bool ended = true, continued = false;
    while (ReadPhysicalLine(r, physical, ended)) {
        std::u16string cleaned = CleanJobLine(physical);
        if (cleaned.empty()) continue;
        r.logical.append(cleaned);
        continued = r.logical.back() == u'&';
        if (continued) {
            r.logical.back() = u',';
            continue;
        }
        break;
    }
    if (r.logical.empty()) return false;
    r.cut = continued || !ended;
    if (r.logical[0] != u'[') r.logical.push_back(u',');
    return true;
}

const SectionEntry* FindSection(const SectionEntry* table, const std::u16string& line) {
    for (const SectionEntry* e = table; e != nullptr && e->header != nullptr; ++e)
        if (TextEqualsNoCase(e->header, line.c_str())) return e;
    return nullptr;
}

// Why the current logical line cannot be handed to its section at all: the
// file ends inside it, or it holds a NUL byte (its texts would end there).
// Null when it can.
const char16_t* Unreadable(const SectionReader& r) {
    if (r.cut) return u"The record is cut at the end of the file.";
    if (r.logical.find(u'\0') != std::u16string::npos) return u"The record holds a NUL byte.";
    return nullptr;
}

// The error text's heading for the current line.
void StartRecord(SectionReader& r, char16_t (&head)[1200]) {
    swprintf_s(head, u"Data File:\t\t%s\nLine Number:\t%ld\nErrors Detected:", r.path.c_str(), r.lineNumber);
    if (r.errors != nullptr) mstr_set(r.errors, head);
    r.errorCount = 0;
    r.recordErrors.clear();
}

// The current record refused with its collected errors: named in the
// refusals, shown in the error box; a No or Cancel stops the read.
void Refuse(SectionReader& r, const char16_t* head) {
    ++r.refused;
    std::u16string summary;
    {
        char n[32];
        std::snprintf(n, sizeof n, "%ld", r.lineNumber);
        summary = r.path + u":" + std::u16string(n, n + std::char_traits<char>::length(n)) + u":";
        for (std::size_t i = 0; i < r.recordErrors.size(); ++i) summary += (i ? u"; " : u" ") + r.recordErrors[i];
    }
    r.refusals.push_back(summary);
    if (!r.collectErrors) return;
    // The box shows the first 30 errors.
    Mstr* box = mstr_new();
    if (box == nullptr) return;
    mstr_set(box, head);
    for (std::size_t i = 0; i < r.recordErrors.size() && i < 30; ++i) {
        mstr_append(box, u"\n  *  ");
        mstr_append(box, r.recordErrors[i].c_str());
    }
    if (r.recordErrors.size() >= 30)
        mstr_append_format(box, u"\r\n\r\n%d Errors detected, only the first 30 are displayed",
                           static_cast<int>(r.recordErrors.size()));
    mstr_append(box, u"\n\nThis object will NOT be loaded into the current job.\nContinue reading job?");
    int answer = MessageBoxW(r.ownerWindow, box->text, u"File Read Error", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    mstr_free(&box);
    if (answer != IDYES) {
        r.abort = 1;
        r.stopped = true;
        r.failure = summary;
    }
}

// why: the record's Unreadable cause, or null to call the handler.
void DispatchRecord(CadastralJob* job, SectionReader& r, const char16_t* why) {
    char16_t head[1200];
    StartRecord(r, head);
    if (why != nullptr) {
        mstr_append(r.errors, u"\n  *  ");
        mstr_append(r.errors, why);
        ++r.errorCount;
        r.recordErrors.emplace_back(why);
    } else if (r.current->handler(job, r) == 0) {
        return;
    }
    Refuse(r, head);
}

}  // namespace

void RefuseLine(SectionReader& r, const char16_t* why) {
    char16_t head[1200];
    StartRecord(r, head);
    r.recordErrors.emplace_back(why);
    Refuse(r, head);
}

int ReadTextJobSections(CadastralJob* job, SectionReader& r) {
    if (!ReadFileChars(r.path, r.content)) return 1;
    r.fileSize = static_cast<int64_t>(r.content.size());
    r.cursor = 0;
    r.errors = mstr_new();
    if (r.errors == nullptr) return 0;
    r.lineNumber = 0;
    r.abort = 0;
    r.current = nullptr;
    while (!r.abort && ReadLogicalLine(r)) {
        r.position = static_cast<int64_t>(r.cursor);
        if (r.logical[0] == u'[') {
            r.current = FindSection(r.table, r.logical);
            continue;
        }
        if (r.current == nullptr) continue;
        const char16_t* why = Unreadable(r);
        SplitAttributes(r.logical, r.attributes);
        DispatchRecord(job, r, why);
        r.attributes.clear();
    }
    mstr_free(&r.errors);
    r.content.clear();
    r.content.shrink_to_fit();
    return r.stopped ? 2 : 0;
}

std::u16string CleanJobLine(std::u16string_view line) {
    std::u16string out;
    out.reserve(line.size());
    bool quote = false, bracket = false, escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char16_t c = line[i];
        bool wasEscaped = escaped;
        escaped = false;
        if (c == u'"') {
            if (!quote) quote = true;
            else if (!wasEscaped) quote = false;
            out.push_back(c);
            continue;
        }
        if (quote && c == u'\\') {
            escaped = !wasEscaped;
            out.push_back(c);
            continue;
        }
        if (c == u'[') {
            bracket = i == 0;
            out.push_back(c);
            continue;
        }
        if (c == u']') {
            if (!quote) bracket = false;
            out.push_back(c);
            continue;
        }
        if (!quote && (c == u'#' || c == u';')) break;
        if (c == u'\r' || c == u'\n') continue;
        if ((c == u' ' || c == u'\t') && !quote && !bracket) continue;
        out.push_back(c);
    }
    return out;
}

void SplitAttributes(std::u16string& line, std::vector<Attribute>& attributes) {
    constexpr char16_t kEnd = 1, kSeparator = 2;
    for (char16_t& c : line)
        if (c == 1 || c == 2) c = u' ';
    std::u16string out;
    out.reserve(line.size() + 1);
    bool quote = false, pending = false;
    for (char16_t c : line) {
        if (quote) {
            if (c == u'\\') {
                if (pending) pending = false;  // the second of two stands for one
                else {
                    out.push_back(c);
                    pending = true;
                }
                continue;
            }
            if (c == u'"') {
                if (pending) out.back() = u'"';
                else quote = false;
                pending = false;
                continue;
            }
            pending = false;
            out.push_back(c);
            continue;
        }
        if (c == u'"') {
            quote = true;
            continue;
        }
        if (c == u',') {
            if (!out.empty() && out.back() != kEnd) out.push_back(kEnd);
            continue;
        }
        if (c == u'=') {
            if (!out.empty() && out.back() != kSeparator) out.push_back(kSeparator);
            continue;
        }
        out.push_back(c);
    }
    line.swap(out);
    attributes.clear();
    std::size_t start = 0;
    Attribute entry;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == kSeparator) {
            line[i] = 0;
            entry.name = &line[start];
            entry.value = nullptr;
            start = i + 1;
        } else if (line[i] == kEnd) {
            line[i] = 0;
            if (entry.name == nullptr) entry.name = &line[start];
            else entry.value = &line[start];
            attributes.push_back(entry);
            entry = Attribute{};
            start = i + 1;
        }
    }
    attributes.push_back(Attribute{});
}

void AddReadError(SectionReader& r, const char16_t* format, ...) {
    if (!r.collectErrors) return;
    char16_t message[1024];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(message, 1023, format, args);
    va_end(args);
    if (n < 0) n = 1023;
    message[n] = 0;
    mstr_append(r.errors, u"\n  *  ");
    mstr_append(r.errors, message);
    ++r.errorCount;
    r.recordErrors.emplace_back(message);
}

bool AttributeIs(const Attribute& a, const char16_t* key) { return a.name != nullptr && TextEqualsNoCase(a.name, key); }

int ReadTextAttribute(SectionReader& r, const char16_t*& out, const Attribute& a) {
    out = nullptr;
    if (a.value == nullptr) {
        AddReadError(r, u"The %s attribute requires a value.", a.name);
        return 1;
    }
    out = a.value;
    return 0;
}

namespace {
std::u16string First23(const char16_t* text) {
    std::u16string t;
    for (int i = 0; i < 23 && text[i] != 0; ++i) t.push_back(text[i]);
    return t;
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

bool ReadWholeNumberText(const char16_t* text, int32_t& value) {
    int32_t v = 0;
    if (text == nullptr) return false;
    std::u16string t = First23(text);
    if (ReadIntegerText(v, t.c_str(), 23) != 1) return false;
    // The number must fill the field: nothing but blanks after it.
    std::size_t b = t.find_first_not_of(u' ');
    std::size_t e = t.find_first_of(u' ', b);
    if (e != std::u16string::npos && t.find_first_not_of(u' ', e) != std::u16string::npos) return false;
    value = v;
    return true;
}

bool ReadNumberText(const char16_t* text, double& value) {
    if (text == nullptr) return false;
    std::u16string t = First23(text);
    while (!t.empty() && t.back() == u' ') t.pop_back();
    std::size_t i = 0;
    while (i < t.size() && t[i] == u' ') ++i;
    std::string narrow;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) narrow.push_back(static_cast<char>(t[i++]));
    bool digits = false;
    while (i < t.size() && IsDigit(t[i])) narrow.push_back(static_cast<char>(t[i++])), digits = true;
    if (i < t.size() && t[i] == u'.') {
        narrow.push_back('.');
        ++i;
        while (i < t.size() && IsDigit(t[i])) narrow.push_back(static_cast<char>(t[i++])), digits = true;
    }
    if (!digits) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) exp.push_back(static_cast<char>(t[j++]));
        if (j < t.size() && IsDigit(t[j])) {
            while (j < t.size() && IsDigit(t[j])) exp.push_back(static_cast<char>(t[j++]));
            narrow += exp;
            i = j;
        }
    }
    if (i != t.size()) return false;
    value = std::strtod(narrow.c_str(), nullptr);
    return true;
}

int ReadIntAttribute(SectionReader& r, int32_t& out, const Attribute& a, int32_t defaultValue) {
    out = defaultValue;
    if (a.value == nullptr) {
        AddReadError(r, u"The %s attribute requires a value.", a.name);
        return 1;
    }
    int32_t v;
    if (!ReadWholeNumberText(a.value, v)) {
        AddReadError(r, u"Unable to extract value for %s attribute [%s=%s].", a.name, a.name, a.value);
        return 1;
    }
    out = v;
    return 0;
}

int ReadRealAttribute(SectionReader& r, double& out, const Attribute& a, double defaultValue) {
    out = defaultValue;
    if (a.value == nullptr) {
        AddReadError(r, u"The %s attribute requires a value.", a.name);
        return 1;
    }
    double v;
    if (!ReadNumberText(a.value, v)) {
        AddReadError(r, u"Unable to extract value for %s attribute [%s=%s].", a.name, a.name, a.value);
        return 1;
    }
    out = v;
    return 0;
}

int ReadObjectIdAttribute(CadastralJob* job, SectionReader& r, int32_t& out, const Attribute& a, int32_t defaultValue) {
    int rc = ReadIntAttribute(r, out, a, defaultValue);
    CurrentJobScope scope(job);
    RaiseObjectId(out);
    if (rc == 0) out += r.objectIdOffset;
    return rc;
}

int ReadBoolAttribute(SectionReader& r, int& out, const Attribute& a, int defaultValue) {
    out = defaultValue;
    if (a.value == nullptr || TextEqualsNoCase(a.value, u"Y") || TextEqualsNoCase(a.value, u"YES")) {
        out = 1;
        return 0;
    }
    if (TextEqualsNoCase(a.value, u"N") || TextEqualsNoCase(a.value, u"NO")) {
        out = 0;
        return 0;
    }
    AddReadError(r, u"Invalid boolean attribute attribute [%s=%s], expecting YES or NO.", a.name, a.value);
    return 1;
}

int ReadColourAttribute(SectionReader& r, uint32_t& out, const Attribute& a, uint32_t defaultValue) {
    out = defaultValue;
    if (a.value == nullptr) {
        AddReadError(r, u"The COLOUR attribute requires a value.");
        return 1;
    }
    uint32_t c = 0;
    if (ReadColourText(a.value, c) != 0) {
        AddReadError(r, u"Illegal colour value.");
        return 1;
    }
    out = c;
    return 0;
}

namespace {
// DDD MM SS and DDD°MM'SS" close up to DDDMMSS (from position at).
void Compact(std::u16string& v, std::size_t at) {
    if (v.size() >= at + 9 && v[at + 3] == u' ' && v[at + 6] == u' ')
        v = v.substr(0, at + 3) + v.substr(at + 4, 2) + v.substr(at + 7, 2);
    if (v.size() >= at + 10 && v[at + 6] == u'\'' && v[at + 9] == u'"')
        v = v.substr(0, at + 3) + v.substr(at + 4, 2) + v.substr(at + 7, 2);
}
}  // namespace

int ReadBearingAttribute(SectionReader& r, double& out, const Attribute* a, double defaultValue) {
    out = defaultValue;
    if (a == nullptr || a->name == nullptr || a->value == nullptr) {
        AddReadError(r, u"Bad Bearing");
        return 1;
    }
    std::u16string v(a->value);
    Compact(v, 0);
    double angle = 0;
    if (v.size() > 7 || ReadDmsAngle((std::u16string(7 - v.size(), u' ') + v + u"       ").c_str(), angle) < 0) {
        AddReadError(r, u"Bad Bearing for [%s=%s].", a->name, a->value);
        return 1;
    }
    out = angle;
    return 0;
}

int ReadAngleAttribute(SectionReader& r, double& out, const Attribute* a, double defaultValue) {
    out = defaultValue;
    if (a == nullptr || a->name == nullptr || a->value == nullptr) {
        AddReadError(r, u"Bad Angle.");
        return 1;
    }
    std::u16string v(a->value);
    bool minus = v.find(u'-') != std::u16string::npos;
    if (v.size() >= (minus ? 10u : 9u)) Compact(v, minus ? 1 : 0);
    bool bad = false;
    if (!minus) {
        bad = v.size() > 7;
        if (!bad) v = std::u16string(7 - v.size(), u' ') + v;
    } else {
        bad = v.size() > 8;
        if (!bad && v.find(u'.') == std::u16string::npos && v.size() >= 4) v.insert(v.size() - 4, u".");
        if (!bad && v.size() < 7) v = std::u16string(7 - v.size(), u' ') + v;
    }
    double angle = 0;
    if (bad || ReadDmsAngle((v + u"       ").c_str(), angle) < 0) {
        AddReadError(r, u"Bad Angle for [%s=%s].", a->name, a->value);
        return 1;
    }
    out = angle;
    return 0;
}

std::vector<std::u16string> ReadPlainLines(const std::u16string& content) {
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t nl = content.find(u'\n', at);
        std::size_t end = nl == std::u16string::npos ? content.size() : nl;
        std::size_t cut = end;
        if (cut > at && content[cut - 1] == u'\r') --cut;
        lines.push_back(content.substr(at, cut - at));
        at = nl == std::u16string::npos ? content.size() : nl + 1;
    }
    return lines;
}

}  // namespace cadastral

// One value of the input checked against the keywords the attribute
// definition gives for its name: the type, the list, the file and script
// rules.
#include <cmath>
#include <string>

#include "forms/controls/Windows.h"
#include "forms/engine/Completion.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/engine/Lookups.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/TypedValues.h"
#include "platform/script/control.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace forms {

namespace {

std::u16string Upper(std::u16string_view text) { return dom::UpperAscii(std::u16string(text)); }

std::int16_t TypeCode(std::u16string_view type, bool& known) {
    struct Entry {
        const char16_t* name;
        std::int16_t code;
    };
    static constexpr Entry kTypes[] = {{u"STRING", 0}, {u"MEMO", 0},    {u"BOOL", 1},     {u"FLOAT", 2},
                                       {u"INT", 3},    {u"COLOR", 0},   {u"DATE", 4},     {u"DATE_NR", 5},
                                       {u"TIME", 6},   {u"TIME_NR", 7}, {u"DATETIME", 8}, {u"CURRENCY", 0}};
    for (const Entry& e : kTypes)
        if (EqualsAsciiCaseless(type, e.name)) {
            known = true;
            return e.code;
        }
    known = false;
    return 0;
}

std::vector<std::u16string> Split(const std::u16string& text, char16_t at) {
    std::vector<std::u16string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from));
        if (to == std::u16string::npos) return parts;
        from = to + 1;
    }
}

std::u16string Decimal(DWORD n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) { return EqualsAsciiCaseless(a, b); }

// Calls f with each part of the text between the separators (empty parts
// too); false as soon as f gives false.
template <class F>
bool EachPart(std::u16string_view text, char16_t at, F f) {
    for (std::size_t from = 0;;) {
        const std::size_t to = text.find(at, from);
        if (!f(text.substr(from, to == std::u16string_view::npos ? std::u16string_view::npos : to - from))) return false;
        if (to == std::u16string_view::npos) return true;
        from = to + 1;
    }
}

// Whether a file could be made in the path's folder: a fresh name there is
// created exclusively and removed again. The named path itself is never
// opened, so nothing a user has is touched.
DWORD CreatableIn(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash == 0 ? 1 : slash);
    if (path.empty() || slash + 1 == path.size()) return ERROR_INVALID_NAME;
    const DWORD a = GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
    std::u16string probe;
    if (win32::TempFileName(folder, u"ptq", 0, probe) == 0) {
        const DWORD e = GetLastError();
        return e == 0 ? ERROR_ACCESS_DENIED : e;
    }
    DeleteFileW(probe.c_str());
    return 0;
}

}  // namespace

void XFDef::ShowError(const std::u16string& title, const std::u16string& description) {
    if (!Globals().gbAllowUI) return;
    disperr_frm window;
    window.SetErr(title, description);
    window.ShowModal();
}

bool XFDef::Refuse(std::int32_t code, const std::u16string& name, const std::u16string& detail) {
    const Refusal r = RefusalOf(code, name, detail);
    Globals().gnStatusCode = r.status;
    Globals().gszStatusString = r.text;
    ShowError(r.title, r.Shown());
    return false;
}

bool XFDef::Keyword(const std::u16string& name, const char16_t* keyword, const std::u16string& parents,
                    std::u16string& value) {
    clssGlobals_& g = Globals();
    auto find = [&] {
        if (groupTrueParent_)
            return FindInstanceValue(colInstances, g.colGrps_xad.get(), name + keyword, value, parents,
                                     *groupTrueParent_, true);
        return FindInstanceValue(colInstances, g.colGrps_xad.get(), name + keyword, value, parents, parents, false);
    };
    if (keywordsSeen_ == nullptr) return find();
    KeywordsOfPlace*& place = keywordsSeen_->last;
    const bool member = groupTrueParent_ != nullptr;
    const auto same = [&](const KeywordsOfPlace* p) {
        return p->member == member && p->name == name && p->parents == parents &&
               (!member || p->trueParent == *groupTrueParent_);
    };
    if (place == nullptr || !same(place)) {
        // The places of one entry's values come round again in the next entry.
        KeywordsOfPlace* recent = nullptr;
        for (KeywordsOfPlace* p : keywordsSeen_->recent)
            if (p && same(p)) {
                recent = p;
                break;
            }
        place = recent;
    }
    if (place == nullptr) {
        std::u16string& key = keywordsSeen_->key;
        key.assign(name);
        key.push_back(u'\0');
        key += parents;
        if (member) {
            key.push_back(u'\0');
            key += *groupTrueParent_;
        }
        auto at = keywordsSeen_->places.find(key);
        if (at == keywordsSeen_->places.end()) {
            at = keywordsSeen_->places.try_emplace(key).first;
            at->second.name = name;
            at->second.parents = parents;
            at->second.member = member;
            if (member) at->second.trueParent = *groupTrueParent_;
        }
        place = &at->second;
        keywordsSeen_->recent[keywordsSeen_->next++ % keywordsSeen_->recent.size()] = place;
    }
    for (const auto& [k, result] : place->found)
        if (k == keyword) {
            value = result.second;
            return result.first;
        }
    const bool found = find();
    place->found.push_back({keyword, {found, value}});
    return found;
}

bool XFDef::ValidateValue(const std::u16string& name, std::u16string value, const std::u16string& parents) {
    if (value.empty()) return true;
    std::u16string type;
    if (Keyword(name, u"_TYPE_", parents, type)) {
        bool known = false;
        const std::int16_t code = TypeCode(type, known);
        if (!known) return Refuse(403, name);
        if (code == 4 || code == 5) DateToDisplay(value);
        if (code == 6 || code == 7) TimeToDisplay(value);
        if (code != 0 && !CheckTypedValue(value, code)) return Refuse(404, name, Upper(type));
    } else {
        std::u16string list, rule;
        if (Keyword(name, u"_LIST_", parents, list) && Keyword(name, u"_VALIDATIONRULE_", parents, rule) &&
            EqualsAsciiCaseless(rule, u"_LIST_")) {
            // Every part of the value is the key of an entry.
            const bool listed = EachPart(value, u';', [&](std::u16string_view v) {
                const std::u16string_view wanted = TrimBlanks(v);
                return !EachPart(list, u';', [&](std::u16string_view e) {
                    const std::size_t colon = e.find(u':');
                    const std::u16string_view key = colon == std::u16string_view::npos ? e : TrimBlanks(e.substr(0, colon));
                    return !SameIgnoringCase(wanted, key);
                });
            });
            if (!listed) return Refuse(405, name);
        }
    }
    std::u16string rule;
    if (!Keyword(name, u"_VALIDATIONRULE_", parents, rule)) return true;
    const std::u16string upperRule = Upper(rule);
    if (upperRule == u"_FILE_" || upperRule == u"_FILE_EXISTING_") {
        std::u16string message;
        if (!Keyword(name, u"_VALIDATIONTEXT_", parents, message))
            message = u"The filename, directory name, or volume label syntax is incorrect for " + name;
        const DWORD a = GetFileAttributesW(value.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
        if (upperRule == u"_FILE_EXISTING_") return Refuse(407, name, message);
        const DWORD error = CreatableIn(value);
        if (error == 0) return true;
        if (error != ERROR_INVALID_NAME && error != ERROR_PATH_NOT_FOUND)
            message = u"Unknown error, code:" + Decimal(error);
        return Refuse(406, name, message);
    }
    if (rule.find(u':') == std::u16string::npos) return true;
    const std::vector<std::u16string> parts = Split(rule, u':');
    if (Upper(parts[0]).find(u"SCRIPT") == std::u16string::npos) return true;
    if (TrimBlanks(value).empty()) return true;
    return RunScriptRule(rule, parts[0], parts[1]);
}

bool XFDef::RunScriptRule(const std::u16string& rule, const std::u16string& language, const std::u16string& procedure) {
    auto fail = [&](const std::u16string& reason) {
        Globals().gnStatusCode = kStatusScriptRuleFailed;
        Globals().gszStatusString = u"Validation rule '" + rule + u"' failed: " + reason;
        return false;
    };
    std::vector<_com_ptr_t<IXMLDOMNode>> scripts;
    if (!xfd_ || !dom::Select(xfd_, u"//Script", scripts) || scripts.empty()) return true;
    IXMLDOMNode* chosen = nullptr;
    for (const auto& s : scripts) {
        std::u16string lang;
        if (dom::AttributeOf(s, u"language", lang) && SameIgnoringCase(lang, language)) {
            chosen = s;
            break;
        }
    }
    if (chosen == nullptr) return fail(u"no script of the language '" + language + u"'");
    BSTR code = nullptr;
    std::u16string text;
    if (SUCCEEDED(chosen->get_text(&code))) text = dom::Take(code);
    script::Control control;
    if (FAILED(control.SetLanguage(language)) || FAILED(control.AddCode(text)))
        return fail(control.Error().description.empty() ? u"the script does not compile" : control.Error().description);
    bool defined = false;
    for (LONG i = 1; i <= control.ProcedureCount(); ++i) {
        script::ProcedureInfo info;
        if (SUCCEEDED(control.Procedure(i, &info)) && SameIgnoringCase(info.name, procedure)) defined = true;
    }
    if (!defined) return true;
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = control.Run(procedure, {}, &result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return fail(control.Error().description.empty() ? u"the procedure raised an error" : control.Error().description);
    }
    VARIANT number;
    VariantInit(&number);
    const bool numeric = SUCCEEDED(VariantChangeType(&number, &result, 0, VT_R8));
    VariantClear(&result);
    if (numeric && std::llround(number.dblVal) == 1) return true;
    return fail(u"the procedure " + procedure + u" refused the value");
}

}  // namespace forms

namespace forms {

bool XFDef::Validate() { return Check(nullptr); }

bool XFDef::ValidateAll(std::vector<ValueRefusal>& refused) {
    refused.clear();
    return Check(&refused);
}

bool XFDef::Check(std::vector<ValueRefusal>* all) {
    BeginOperation();
    clssGlobals_& g = Globals();
    auto invalid = [&] {
        g.gnStatusCode = kStatusInvalidXPath;
        g.gszStatusString = LoadResText(105);
        return false;
    };
    if (!g.xml || !g.xad_) return invalid();
    g.colNodes_ = std::make_shared<InstanceCollection>();
    // The group entries of earlier builds go with their models.
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    InstanceBuilder input(g, xfd_);
    // "/" (the whole document) walks from the document element.
    if (!input.BuildInputInstances(szXMLXPath_ == u"/" ? u"/*" : szXMLXPath_)) return false;
    InstanceCollection check;
    clsGrpNames registry;
    InstanceBuilder definition(g, xfd_);
    if (!definition.BuildInstances(u"/*", check, g.xad_, registry, kModeAttributeDefinition)) return invalid();
    if (colInstances.empty()) colInstances = std::move(check);

    clsRptError missing;
    std::vector<std::u16string> notes;
    std::u16string error;
    WalkDefsFromRoot(g.xml, g.xad_, &missing, notes, error);
    g.gszStatusString.clear();
    if (missing.isErrors()) {
        std::vector<std::pair<std::u16string, std::u16string>>* list = nullptr;
        missing.getErrorList(list);
        std::u16string text;
        for (const auto& entry : *list) text += entry.second + u"\r\n";
        text += u"\r\n\r\n";
        g.gnStatusCode = kStatusRequiredMissing;
        g.gszStatusString = text;
        ShowError(u"#Undefined tag", text);
        if (all)
            for (const auto& entry : *list) all->push_back({kStatusRequiredMissing, {}, {}, entry.second});
        return false;
    }
    KeywordsSeen keywordsSeen;
    struct Seen {
        KeywordsSeen*& at;
        ~Seen() { at = nullptr; }
    } seen{keywordsSeen_};
    seen.at = &keywordsSeen;
    // The first refusal's status stays when every refused value is listed.
    std::int32_t firstStatus = 0;
    std::u16string firstText;
    auto judge = [&](const std::u16string& name, const std::u16string& value, const std::u16string& parents,
                     const std::u16string& path) {
        // The check changes its copy; a refusal shows the value as it was.
        if (ValidateValue(name, std::u16string(TrimBlanks(value)), parents)) return true;
        if (all == nullptr) return false;
        all->push_back({g.gnStatusCode, path, std::u16string(TrimBlanks(value)), g.gszStatusString});
        if (firstStatus == 0) {
            firstStatus = g.gnStatusCode;
            firstText = g.gszStatusString;
        }
        return true;
    };
    for (const auto& model : *g.colNodes_) {
        if (!model) continue;
        for (const auto& a : model->aNodes_)
            if (a && !judge(a->szAttribute, a->szValue, a->szParents, a->szParents + u"/@" + a->szAttribute))
                return false;
        for (const auto& v : model->cNodes_)
            if (v && !judge(v->szName, v->szValue, v->szParents, v->szParents)) return false;
    }
    // The entries of repeated groups, against the keywords of the
    // definition's group at the value's own place.
    struct Member {
        const std::u16string*& at;
        ~Member() { at = nullptr; }
    } member{groupTrueParent_};
    if (g.colGrps_xml)
        for (const auto& group : g.colGrps_xml->getColNodes())
            for (const auto& entry : group->getColxmlInst()) {
                if (!entry) continue;
                for (const auto& a : entry->aNodes_) {
                    if (!a) continue;
                    member.at = &a->szTrueParent;
                    const std::u16string& place = a->szTrueParent.empty() ? a->szParents : a->szTrueParent;
                    if (!judge(a->szAttribute, a->szValue, a->szParents, place + u"/@" + a->szAttribute)) return false;
                }
                for (const auto& v : entry->cNodes_) {
                    if (!v || v->szName == u"__GROUP__") continue;
                    member.at = &v->szTrueParent.str();
                    if (!judge(v->szName, v->szValue, v->szParents, v->szTrueParent.empty() ? v->szParents : v->szTrueParent))
                        return false;
                }
            }
    if (firstStatus == 0) return true;
    g.gnStatusCode = firstStatus;
    g.gszStatusString = firstText;
    return false;
}

}  // namespace forms

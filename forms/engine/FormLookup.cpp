#include "forms/engine/FormLookup.h"

#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "platform/win32/files.h"

namespace forms {

using namespace dom;

namespace {

std::u16string Unquoted(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u'"') out.push_back(c);
    return out;
}

bool IsFile(const std::u16string& path) {
    if (path.empty()) return false;
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsRooted(const std::u16string& path) {
    return (!path.empty() && (path.front() == u'\\' || path.front() == u'/')) || (path.size() > 1 && path[1] == u':');
}

std::u16string ParseFailure(IXMLDOMDocument* document, LONG& code) {
    _com_ptr_t<IXMLDOMParseError> error;
    code = 0;
    LONG line = 0, column = 0;
    BSTR reason = nullptr, url = nullptr;
    if (document && SUCCEEDED(document->get_parseError(&error)) && error) {
        error->get_errorCode(&code);
        error->get_line(&line);
        error->get_linepos(&column);
        error->get_reason(&reason);
        error->get_url(&url);
    }
    std::u16string text = Take(url);
    if (line > 0) {
        const std::string where = ":" + std::to_string(line) + ":" + std::to_string(column);
        text += std::u16string(where.begin(), where.end());
    }
    return (text.empty() ? u"" : text + u": ") + Take(reason);
}

}  // namespace

bool FindXFDFile(clssGlobals_& g, const DefinitionPlaces& places, const std::u16string& reference,
                 const std::u16string& explicitFile, const std::u16string& inputFile, IXMLDOMDocument* document) {
    const bool isText = reference == u"XFDSTR", isSearch = reference == u"XFDSRCH";
    std::u16string working = reference;
    const std::u16string chosen = !explicitFile.empty() ? explicitFile : (!isText && !isSearch ? reference : u"");
    if (!chosen.empty()) {
        const std::u16string path = Unquoted(chosen);
        if (!IsFile(path)) {
            g.gszStatusString = u"XFD file '" + path + u"' not found!";
            g.gnStatusCode = kStatusDefinitionNotFound;
            return false;
        }
        working = path;
    } else if (isSearch) {
        auto taken = [&](const std::u16string& candidate) {
            if (!IsFile(candidate) || !places.Allows(candidate)) return false;
            working = candidate;
            return true;
        };
        const std::u16string& named = g.sz_dhr_xfdName;
        bool found = IsRooted(named) && taken(named);
        if (!found && !g.g_szXmlPath.empty() && !named.empty()) {
            std::u16string folder = g.g_szXmlPath;
            if (folder.back() != u'\\') folder += u'\\';
            found = taken(folder + named);
        }
        const std::u16string input = Unquoted(inputFile);
        if (!found && !input.empty()) {
            std::u16string start = input;
            const std::u16string title = FileNameOfPath(named);
            if (!title.empty()) start = title.substr(0, title.find(u'\0'));
            const std::size_t dot = start.rfind(u'.');
            std::u16string derived = Unquoted((dot == std::u16string::npos ? u"" : start.substr(0, dot + 1)) + u"XFDef");
            // A name without folder is looked for beside the input, never in
            // the current folder.
            const std::size_t slash = input.find_last_of(u"\\/");
            if (!IsRooted(derived) && slash != std::u16string::npos) derived = input.substr(0, slash + 1) + derived;
            found = taken(derived);
            DefinitionSearch search;
            if (!found && SearchDefinitionFile(places, places.root, derived, u"xfd", search)) {
                working = search.found;
                found = true;
            }
        }
    }
    bool loaded = false, attempted = true;
    if (isText)
        loaded = LoadText(document, XmlOf(document));
    else if (!working.empty() && working != u"XFDSRCH")
        loaded = LoadFile(document, working);
    else
        attempted = false;  // the document's parse error is an earlier one
    if (loaded) return true;
    g.gszStatusString = u"XFD not found!";
    g.gnStatusCode = kStatusDefinitionNotFound;
    LONG code = 0;
    const std::u16string reason = ParseFailure(document, code);
    if (attempted && code != 0 && code != XMLDOM_E_NOTFOUND && !(isText && XmlOf(document).empty())) {
        g.gszStatusString = reason;
        g.gnStatusCode = kStatusDefinitionRefused;
    }
    std::u16string title = LoadResText(111) + u": XFD";
    ShowMessage(g.gszStatusString, 64, g, title);
    return false;
}

}  // namespace forms

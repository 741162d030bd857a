// Reloading the definitions: new input and form definition documents, the
// attribute definition that belongs to the input, the form definition
// found again, and the input completed from both.
#include "forms/engine/Completion.h"
#include "forms/engine/Dom.h"
#include "forms/engine/FormLookup.h"
#include "forms/engine/Includes.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "platform/win32/files.h"

namespace forms {

// Each string may be a path or the XML itself: an existing file is loaded as a file, other text is
// parsed as XML, so a mistyped path ends as a parse failure.
bool XFDef::ReloadDefinitions(const std::u16string& input, const std::u16string& form, const std::u16string& root) {
    clssGlobals_& g = Globals();
    ResetSettingsContainers();
    g.xml = dom::NewDocument();
    xfd_ = dom::NewDocument();
    // The paths are emptied before loading because PrepareDefinitions takes an empty inputFile_ or
    // formFile_ to mean that there is no file behind the document.
    szXFDef_.clear();
    inputFile_.clear();
    formFile_.clear();
    const std::u16string in(TrimBlanks(input)), fd(TrimBlanks(form));
    bool ok = g.xml && xfd_;
    if (ok && FileExists(in)) {
        ok = dom::LoadFile(g.xml, in);
        if (ok) inputFile_ = in;
    } else if (ok) {
        ok = dom::LoadText(g.xml, in);
    }
    if (ok && !fd.empty()) {
        szXFDef_ = fd;
        if (FileExists(fd)) {
            ok = dom::LoadFile(xfd_, fd);
            if (ok) formFile_ = fd;
        } else {
            ok = dom::LoadText(xfd_, fd);
        }
    }
    if (ok) {
        if (!inputFile_.empty()) {
            const std::size_t slash = inputFile_.find_last_of(u"\\/");
            g.g_szXmlPath = slash == std::u16string::npos ? std::u16string() : inputFile_.substr(0, slash);
            // The folder has to be in places_ before PrepareDefinitions checks and searches with
            // it; "C:\data\in.xml" gives "C:\data".
            places_.inputFolder = g.g_szXmlPath;
        }
        ok = PrepareDefinitions(root);
    }
    // PrepareDefinitions sets its own, more exact status on failure; the general one is used only
    // when none is set.
    if (!ok && g.gnStatusCode == 0) {
        g.gnStatusCode = kStatusLoadFailed;
        g.gszStatusString = u"Initialization failed: Invalid XML or XFD string passed/Files cannot be accessed.";
    }
    return ok;
}

bool XFDef::PrepareDefinitions(const std::u16string& root) {
    clssGlobals_& g = Globals();
    const bool fromText = formFile_.empty();
    nLeftPos = 10, nTopPos = 10, nCtrlWidth = 150, nCtrlHeight = 20, nMaxRight = 10;
    g.xad_ = dom::NewDocument();
    g.g_bisReadOnly = false;
    std::u16string companion;
    if (!inputFile_.empty()) {
        const DWORD a = GetFileAttributesW(inputFile_.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed query
        // would read as read-only.
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) g.g_bisReadOnly = true;
        companion = CompanionBase(inputFile_) + u"XADef";
    }
    ReadXDefParams(g, g.xml, true);
    // A bare name is looked for beside the input: "C:\data\in.xml" and "a.xad" give
    // "C:\data\a.xad". For an input path without a separator, npos + 1 wraps to 0 and the name
    // stays bare.
    std::u16string named = g.sz_dhr_xadName;
    // A path the input names is taken only from the places definitions come from.
    if (!named.empty() && named.find_first_of(u"\\/") == std::u16string::npos && !inputFile_.empty())
        named = inputFile_.substr(0, inputFile_.find_last_of(u"\\/") + 1) + named;
    std::u16string a = !g.sz_dhr_xadName.empty() ? named : (FileExists(companion) ? companion : u"");
    if (a.empty()) {
        g.gnStatusCode = kStatusXadNotSet;
        g.gszStatusString = u"XAD file/string not set";
        return false;
    }
    // A candidate that is missing or outside the permitted places gets a second chance through the
    // search; if that finds nothing, `a` is unchanged and the next test decides.
    if (!FileExists(a) || !places_.Allows(a)) {
        const std::u16string n = CompanionBase(FileNameOfPath(g.sz_dhr_xadName)) + u"XADef";
        DefinitionSearch search;
        if (SearchDefinitionFile(places_, places_.root, n, u"xad", search)) a = search.found;
    }
    if (!places_.Allows(a) || !dom::LoadFile(g.xad_, a)) {
        g.gnStatusCode = kStatusXadUnloadable;
        g.gszStatusString = u"Unable to load the XAD!.Format could be invalid";
        return false;
    }
    ReadXDefParams(g, g.xad_, true);
    StoreAttributeDefinition(g.xad_, a);
    // Three cases: no form was passed, it was passed as text, or it came from a file, whose path
    // goes in quotes.
    const std::u16string source = fromText ? (szXFDef_.empty() ? u"XFDSRCH" : u"XFDSTR") : u"\"" + formFile_ + u"\"";
    FindXFDFile(g, places_, source, {}, inputFile_, xfd_);
    std::vector<_com_ptr_t<IXMLDOMNode>> header;
    // A missing header sets a status but does not stop the walks, so a result of true can come
    // with a non-zero status.
    if (!dom::Select(xfd_, u"//xfd_header", header) || header.empty()) {
        g.gnStatusCode = kStatusNoHeader;
        g.gszStatusString = LoadResText(103);
    }
    std::u16string error;
    WalkFormFromRoot(g.xml, xfd_, error);
    std::u16string path(TrimBlanks(root));
    // The caller's root wins, then sz_hdr_xfd_xPath, then "/".
    if (path.empty()) path = g.sz_hdr_xfd_xPath.empty() ? u"/" : g.sz_hdr_xfd_xPath;
    if (path == u"//") path = u"/";
    szXMLXPath_ = path;
    std::vector<std::u16string> notes;
    WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
    return true;
}

}  // namespace forms

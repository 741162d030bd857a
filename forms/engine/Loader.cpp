// Loading the documents of a form: the input, the attribute definition and
// the form definition, each from a file path or XML text, the attribute
// definition also by the name of a file in the definition folders. A file
// brings its companions (same folder, same name up to the first ".").
#include <algorithm>

#include "forms/engine/Completion.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "forms/engine/Instances.h"
#include "forms/engine/LiveInput.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "platform/win32/files.h"

namespace forms {

namespace {

std::u16string Trimmed(const std::u16string& s) {
    const std::u16string_view t = TrimBlanks(s);
    return std::u16string(t);
}

const char16_t* KindName(std::int32_t kind) {
    switch (kind) {
        case kLoadAttributeDefinition: return u"XADef";
        case kLoadFormDefinition: return u"XFDef";
        default: return u"XML";
    }
}

// Keeps the trailing separator, so a file name can be appended directly. A bare file name gives an
// empty folder.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? std::u16string() : path.substr(0, at + 1);
}

}  // namespace

// Cuts at the first dot of the file name, not the last: "C:\in\order.v2.xml" gives "C:\in\order.",
// to which "XADef" or "XFDef" is added. A name without a dot gets one.
std::u16string CompanionBase(const std::u16string& path) {
    const std::u16string file = FileNameOfPath(path);
    const std::size_t dot = file.find(u'.');
    return FolderOf(path) + (dot == std::u16string::npos ? file + u"." : file.substr(0, dot + 1));
}

// Replaces all places at once, the input folder noted by an earlier file load included. Set them
// before loading, because the name search, the companions and the includes all consult them.
void XFDef::SetDefinitionPlaces(DefinitionPlaces places) { places_ = std::move(places); }

void XFDef::ResetSettingsContainers() { InitSettingsContainers(); }

// Only an input or an attribute definition brings companions. A form definition is loaded alone.
bool XFDef::LoadDefinition(const std::u16string& text, std::int32_t kind) {
    return LoadDefinition(text, kind, kind == kLoadInput || kind == kLoadAttributeDefinition);
}

// Resolves the text to a document first and stores it only after that worked, so a failed load
// leaves the previous documents in place. An existing file is tried first, then XML text, and for
// an attribute definition finally a name in the definition folders.
bool XFDef::LoadDefinition(const std::u16string& text, std::int32_t kind, bool companions) {
    clssGlobals_& g = Globals();
    const std::u16string source = Trimmed(text);
    _com_ptr_t<IXMLDOMDocument> document = dom::NewDocument();
    std::u16string file;
    bool ok = false;
    if (document && !source.empty()) {
        if (source.front() != u'<' && FileExists(source)) {
            file = source;
        } else {
            ok = dom::LoadText(document, source);
            if (!ok && kind == kLoadAttributeDefinition && source.front() != u'<') {
                DefinitionSearch search;
                if (SearchDefinitionFile(places_, places_.root, source, u"XADef", search)) {
                    file = search.found;
                } else if (search.status == kStatusLocUnreadable) {
                    // An unreadable search setup reports its own status and returns at once, since
                    // the general failure below would overwrite it.
                    g.gnStatusCode = search.status;
                    g.gszStatusString = search.message;
                    return false;
                }
            }
        }
        if (!file.empty()) ok = dom::LoadFile(document, file);
    }
    if (!ok) {
        g.gnStatusCode = kStatusLoadFailed;
        g.gszStatusString = std::u16string(u"Initialization failed: Invalid ") + KindName(kind) +
                            u" string passed/file cannot be accessed";
        return false;
    }
    if (kind == kLoadInput && file.empty() && g.colSP) {
        const std::u16string* readOnly = g.colSP->Find(u"READONLY");
        if (readOnly && IsTrueString(*readOnly)) g.g_bisReadOnly = true;
    }
    if (kind == kLoadInput || kind == kLoadCompanionInput) {
        g.xml = document;
        inputFile_ = file;
        g.g_szXmlPath = file.empty() ? std::u16string() : FolderOf(file);
        // FolderOf leaves a separator at the end and this path is kept without it: "C:\in\a.xml"
        // gives "C:\in". The test for empty matters because pop_back on an empty string is
        // undefined.
        if (!g.g_szXmlPath.empty()) g.g_szXmlPath.pop_back();
    }
    if (!file.empty() && (kind == kLoadInput || kind == kLoadAttributeDefinition)) {
        // Companions lie next to a file the host named.
        places_.inputFolder = FolderOf(file);
        if (kind == kLoadInput) {
            const DWORD a = GetFileAttributesW(file.c_str());
            // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed query
            // would look like a read-only file.
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) g.g_bisReadOnly = true;
        }
    }
    if (kind == kLoadAttributeDefinition) StoreAttributeDefinition(document, file);
    if (kind == kLoadFormDefinition) {
        xfd_ = document;
        formFile_ = file;
    }
    // Runs last, because the companions are loaded through this same method and the lookup uses
    // the input folder set above.
    if (companions && !file.empty()) LoadCompanions(document, file, kind);
    return true;
}

bool XFDef::LoadCompanion(const std::u16string& path, std::int32_t kind) {
    // A companion that is not there is no failure; one that is there and
    // does not load reports its status without failing the first load.
    if (!FileExists(path) || !places_.Allows(path)) return false;
    // Passing false stops a companion from bringing companions of its own; otherwise an input and
    // its attribute definition would load each other without end.
    return LoadDefinition(path, kind, false);
}

// Looks for the form definition in three steps and stops at the first that loads: the file next to
// this one, the name given in the document's parameters, then the definition folders. Before that
// it loads the counterpart, the attribute definition for an input or the input for an attribute
// definition.
void XFDef::LoadCompanions(IXMLDOMDocument* document, const std::u16string& file, std::int32_t kind) {
    clssGlobals_& g = Globals();
    const std::u16string base = CompanionBase(file);
    if (kind == kLoadInput) LoadCompanion(base + u"XADef", kLoadAttributeDefinition);
    else LoadCompanion(base + u"XML", kLoadCompanionInput);
    if (LoadCompanion(base + u"XFDef", kLoadFormDefinition)) return;
    ReadXDefParams(g, document, true);
    if (!g.sz_dhr_xfdName.empty()) {
        std::u16string named = g.sz_dhr_xfdName;
        // A bare name, or one that starts with a dot, is taken relative to the loaded file:
        // "f.XFDef" beside "C:\in\a.xml" becomes "C:\in\f.XFDef". Other paths are used as given.
        if (named.find_first_of(u"\\/") == std::u16string::npos || (named.size() > 1 && named[0] == u'.'))
            named = FolderOf(file) + named;
        if (LoadCompanion(named, kLoadFormDefinition)) return;
    }
    DefinitionSearch search;
    if (SearchDefinitionFile(places_, places_.root, base + u"XFDef", u"XFDef", search)) {
        LoadDefinition(search.found, kLoadFormDefinition, false);
    } else if (search.status == kStatusLocUnreadable) {
        g.gnStatusCode = search.status;
        g.gszStatusString = search.message;
    }
}

void XFDef::StoreAttributeDefinition(const _com_ptr_t<IXMLDOMDocument>& document, const std::u16string& file) {
    clssGlobals_& g = Globals();
    g.xad_ = document;
    colInstances.clear();
    XDefExpander expander(g, places_, file);
    std::int16_t level = 0;
    // Includes are expanded in place before the instances are built, so the builder walks the
    // complete definition.
    expander.ExpandXDefIncludes(g.xad_, g.xad_, level);
    if (!g.colGrps_xad) g.colGrps_xad = std::make_shared<clsGrpNames>();
    InstanceBuilder builder(g, xfd_);
    builder.BuildInstances(u"/*", colInstances, g.xad_, *g.colGrps_xad, kModeAttributeDefinition);
}

// The form definition takes precedence, and the attribute definition is walked only without one.
// Callers make sure that an input is present.
void XFDef::CompleteInput() {
    clssGlobals_& g = Globals();
    std::u16string error;
    if (xfd_) {
        WalkFormFromRoot(g.xml, xfd_, error);
    } else if (g.xad_) {
        std::vector<std::u16string> notes;
        WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
    }
}

void XFDef::SetInputXml(const std::u16string& source) {
    BeginOperation();
    szInputXml_ = source;
    clssGlobals_& g = Globals();
    if (!LoadDefinition(source, kLoadInput)) return;
    if (xfd_) {
        const std::u16string* create = g.colSP ? g.colSP->Find(u"CreateRequiredElements") : nullptr;
        // Missing elements are created unless the setting holds a text that is not true; an absent
        // or blank setting counts as yes.
        if (create == nullptr || TrimBlanks(*create).empty() || IsTrueString(*create)) {
            std::u16string error;
            WalkFormFromRoot(g.xml, xfd_, error);
        }
    }
    ReadXDefParams(g, g.xml, true);
    if (g.xad_) ReadXDefParams(g, g.xad_, false);
    // A shown dialog (its own windows or a built one) takes the values.
    if (ContentWindow()) {
        // The records are moved before the controls change, so they already point into the new
        // input by then. LoadControlValues parses the source itself, so the controls get the
        // values of the source and not of elements added by the walk above.
        RebindRecords(g);
        LoadControlValues(*this, source);
        return;
    }
    // Definitions inside the input are a last resort, used only when neither an earlier call nor a
    // companion supplied one.
    if (!g.xad_) LoadEmbeddedDefinition(*this, kLoadAttributeDefinition);
    if (!xfd_) LoadEmbeddedDefinition(*this, kLoadFormDefinition);
}

void XFDef::SetXADef(const std::u16string& source) {
    BeginOperation();
    szXADef_ = source;
    clssGlobals_& g = Globals();
    if (!LoadDefinition(source, kLoadAttributeDefinition)) return;
    ReadXDefParams(g, g.xad_, true);
    if (g.xml) CompleteInput();
}

// Stores the definition without completing the input. An input already loaded is walked with it
// only at the next SetXADef or SetInputXml.
void XFDef::SetXFDef(const std::u16string& source) {
    BeginOperation();
    szXFDef_ = source;
    LoadDefinition(source, kLoadFormDefinition);
}

}  // namespace forms

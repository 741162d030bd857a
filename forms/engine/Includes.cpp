#include "forms/engine/Includes.h"

#include <filesystem>
#include <system_error>

#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/modules/Common.h"
#include "platform/win32/paths.h"

namespace forms {

using namespace dom;

namespace {

void Store(std::u16string& setting, const std::u16string& value, bool override) {
    if (override || setting.empty()) setting = value;
}

std::u16string FolderOf(const std::u16string& file) {
    const std::size_t at = file.find_last_of(u"\\/");
    return at == std::u16string::npos ? std::u16string() : file.substr(0, at + 1);
}

}  // namespace

bool IsAbsolute(const std::u16string& path) {
    return (!path.empty() && (path.front() == u'\\' || path.front() == u'/')) ||
           (path.size() > 1 && path[1] == u':');
}

void ReadXDefParams(clssGlobals_& g, IXMLDOMDocument* document, bool override) {
    std::vector<_com_ptr_t<IXMLDOMNode>> params;
    if (!Select(document, u"//X_DEF/*", params)) return;
    for (const auto& p : params) {
        const _com_ptr_t<IXMLDOMNode> first = FirstChildOf(p);
        const std::u16string name = UpperAscii(NameOf(p));
        if (name == u"IF") {
            std::u16string id;
            if (AttributeOf(p, u"ID", id) && !id.empty()) {
                if (!g.colJmpID) g.colJmpID = std::make_shared<TextCollection>();
                g.colJmpID->Add(id, id);
            }
            continue;
        }
        if (!first) continue;
        const std::u16string value(TrimBlanks(XmlOf(first)));
        if (name == u"XADEF_PATH") Store(g.sz_dhr_xadName, value, override);
        else if (name == u"XFDEF_PATH") Store(g.sz_dhr_xfdName, value, override);
        else if (name == u"XADEF_XPATH") Store(g.sz_hdr_xad_xPath, value, override);
        else if (name == u"XFDEF_XPATH") Store(g.sz_hdr_xfd_xPath, value, override);
        else if (name == u"HELP_PATH") Store(g.sz_hdr_hlpName, value, override);
    }
}

std::u16string XDefExpander::Canonical(const std::u16string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(win32::HostPath(path), ec);
    return ec ? path : win32::FromHostPath(p.string());
}

bool XDefExpander::Refuse(std::int32_t status, const std::u16string& message) {
    if (!refused_) {
        settings_.gnStatusCode = status;
        settings_.gszStatusString = message;
    }
    refused_ = true;
    return false;
}

std::u16string XDefExpander::Resolve(const std::u16string& path) const {
    std::u16string p;
    for (char16_t c : path)
        if (c != u'"') p.push_back(c);
    if (IsAbsolute(p)) return p;
    // A definition given as text takes its includes from the definition root.
    return (chain_.back().empty() ? places_.root + u"\\" : FolderOf(chain_.back())) + p;
}

bool XDefExpander::ExpandXDefIncludes(IXMLDOMDocument* target, IXMLDOMDocument* source, std::int16_t& level) {
    std::vector<_com_ptr_t<IXMLDOMNode>> includes;
    if (!Select(source, u"//X_DEF", includes) || includes.empty()) return !refused_;
    std::size_t first = 0;
    if (level == 0) {
        _com_ptr_t<IXMLDOMElement> root;
        source->get_documentElement(&root);
        if (root && NameOf(root) == NameOf(ParentOf(includes.front()))) first = 1;
    }
    for (std::size_t i = first; i < includes.size(); ++i) {
        const _com_ptr_t<IXMLDOMNode> receiver = ParentOf(includes[i]);
        if (!receiver || TypeOf(receiver) != NODE_ELEMENT) continue;
        const _com_ptr_t<IXMLDOMDocument> d1 = NewDocument();
        if (!LoadText(d1, XmlOf(receiver))) continue;
        ReadXDefParams(settings_, d1, true);
        const std::u16string file = settings_.sz_dhr_xadName, xpath = settings_.sz_hdr_xad_xPath;
        if (file.empty()) continue;
        const std::u16string path = Resolve(file);
        if (!places_.Allows(path))
            return Refuse(kStatusDefinitionNotFound, u"Definition '" + path + u"' lies outside the definition folders");
        const std::u16string canonical = Canonical(path);
        for (const std::u16string& open : same_)
            if (open == canonical)
                return Refuse(kStatusDefinitionRefused,
                              u"Include cycle: '" + chain_.back() + u"' includes '" + path + u"' again");
        if (level + 1 > kMaxIncludeDepth)
            return Refuse(kStatusDefinitionRefused, u"Includes of '" + chain_.back() + u"' nest deeper than " +
                                                        std::u16string(u"32") + u" levels");
        if (!LoadFile(d1, path)) continue;
        std::vector<_com_ptr_t<IXMLDOMNode>> included, present;
        if (!Select(d1, xpath + u"/*", included)) continue;
        std::u16string receiverPath = NodePath(receiver) + u"/" + NameOf(receiver);
        if (receiverPath.rfind(u"/#document", 0) == 0) receiverPath.replace(0, 10, u"/");
        if (!Select(target, receiverPath + u"/*", present)) continue;
        // From here single failing steps are passed over.
        chain_.push_back(path);
        same_.push_back(canonical);
        for (const auto& node : included) {
            const std::u16string name = NameOf(node);
            bool replaced = false;
            _com_ptr_t<IXMLDOMNode> copy;
            for (const auto& old : present) {
                if (NameOf(old) != name) continue;
                _com_ptr_t<IXMLDOMNode> removed, appended;
                receiver->removeChild(old, &removed);
                if (!replaced) {
                    copy = CopyInto(source, node);
                    if (copy) receiver->appendChild(copy, &appended);
                }
                replaced = true;
            }
            if (replaced) continue;
            const _com_ptr_t<IXMLDOMDocument> d2 = NewDocument();
            std::vector<_com_ptr_t<IXMLDOMNode>> nested;
            _com_ptr_t<IXMLDOMNode> appended;
            if (!LoadText(d2, XmlOf(node)) || !Select(d2, u"//X_DEF", nested) || nested.empty()) {
                copy = CopyInto(source, node);
                if (copy) receiver->appendChild(copy, &appended);
                continue;
            }
            if (level >= 1) {
                ReadXDefParams(settings_, d2, true);
                if (Resolve(settings_.sz_dhr_xadName) == path && settings_.sz_hdr_xad_xPath == xpath) continue;
            }
            ++level;
            ExpandXDefIncludes(d2, d2, level);
            --level;
            _com_ptr_t<IXMLDOMElement> expanded;
            d2->get_documentElement(&expanded);
            copy = CopyInto(source, expanded);
            if (copy) receiver->appendChild(copy, &appended);
        }
        chain_.pop_back();
        same_.pop_back();
        _com_ptr_t<IXMLDOMNode> removed;
        receiver->removeChild(includes[i], &removed);
        if (refused_) return false;
    }
    return !refused_;
}

}  // namespace forms

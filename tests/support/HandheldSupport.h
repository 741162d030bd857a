// What the handheld tests, benchmark and fuzz targets share: a renderer of
// any kind with its parts set by hand, the thread's error text, and files
// read whole or canonicalised by xmllint.
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/error.h"
#include "platform/host/carto/interfaces.h"

namespace testsupport {

class HandRenderer final : public hostcarto::IRenderer {
public:
    hostcarto::RendererKind kind = hostcarto::RendererKind::Simple;
    std::u16string fields, field, defaultLabel;
    std::vector<hostcarto::RendererValue> values;
    std::vector<hostcarto::RendererBreak> breaks;
    double minimum = 0;
    hostcarto::Ref<hostcarto::ISymbol> symbol, defaultSymbol;
    std::vector<hostcarto::Ref<hostcarto::IRenderer>> children;

    hostcarto::RendererKind Kind() const override { return kind; }
    hostcarto::Text GetFields() const override { return fields; }
    std::vector<hostcarto::RendererValue> GetValues() const override { return values; }
    bool UsesDefault() const override { return true; }
    hostcarto::Text GetDefaultLabel() const override { return defaultLabel; }
    hostcarto::Ref<hostcarto::ISymbol> GetDefaultSymbol() const override { return defaultSymbol; }
    hostcarto::Text GetField() const override { return field; }
    double GetMinimum() const override { return minimum; }
    std::vector<hostcarto::RendererBreak> GetBreaks() const override { return breaks; }
    hostcarto::Ref<hostcarto::ISymbol> GetBackgroundSymbol() const override { return {}; }
    hostcarto::Ref<hostcarto::ISymbol> GetSymbol() const override { return symbol; }
    std::vector<hostcarto::Ref<hostcarto::IRenderer>> GetChildren() const override { return children; }
};

// A simple renderer of a new symbol of that kind.
inline hostcarto::Ref<HandRenderer> SimpleRenderer(hostcarto::SymbolKind kind) {
    hostcarto::Ref<HandRenderer> r = hostgp::Make<HandRenderer>();
    r->symbol = hostcarto::NewSymbol(kind);
    return r;
}

// The description of the thread's error information (taken), or "".
inline std::u16string TakeErrorText() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    BSTR d = nullptr;
    info->GetDescription(&d);
    std::u16string text(d ? d : u"", d ? SysStringLen(d) : 0);
    SysFreeString(d);
    info->Release();
    return text;
}

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The output of a command.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    std::array<char, 4096> b;
    while (p && fgets(b.data(), b.size(), p.get())) out += b.data();
    return out;
}

// ogrinfo's listing from the geometry type on: field definitions, then
// every feature with its values and vertices.
inline std::string OgrListing(const std::string& shp) {
    const std::string all = CommandOutput("ogrinfo -al -nomd '" + shp + "' 2>/dev/null");
    std::istringstream in(all);
    std::string line, out;
    bool on = false, srs = false;
    while (std::getline(in, line)) {
        if (line.rfind("Geometry:", 0) == 0) on = true;
        if (!on) continue;
        if (line.rfind("Feature Count", 0) == 0 || line.rfind("Extent", 0) == 0 || line.rfind("Data axis", 0) == 0) continue;
        if (line.rfind("Layer SRS WKT", 0) == 0) srs = true;
        if (srs) {
            // The projection block ends at the first field definition.
            if (line.find(": ") == std::string::npos || line.rfind("Layer SRS", 0) == 0 || line[0] == ' ') continue;
            srs = false;
        }
        out += line + "\n";
    }
    return out;
}

// The file canonicalised by xmllint --c14n.
inline std::string CanonicalXml(const std::string& path) { return CommandOutput("xmllint --c14n '" + path + "' 2>&1"); }

}  // namespace testsupport

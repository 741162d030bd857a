/*
 * Turns the node graph and symbol table of a TTVxlComp into program and library files and back.
 * Saving builds the whole file in an Out buffer and then writes it in one go; loading reads the
 * whole file and walks it with the bounds-checked In cursor. Both file types share WriteNode and
 * ReadNode, so the two must agree field by field. A program replaces the current graph, while a
 * library is appended to it, with its node references shifted by the number of nodes already
 * there. ValidateGraph must accept the result before a load reports success.
 */
#include "engine/Bixx/vexlan/VxlFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/Bixx/vexlan/VxlText.h"
#include "engine/core/io/Coding.h"
#include "platform/win32/paths.h"

namespace {

const char16_t kProgramHeader[] = u"Vexlan ExeProg ";
const char16_t kLibraryHeader[] = u"Vexlan LibProg ";
// Eight characters of module name and a closing zero.
constexpr std::size_t kModuleUnits = 9;

// Byte buffer for a file being built. Nothing touches the disk until WriteWhole receives the
// finished bytes.
class Out {
public:
    void U32(std::uint32_t v) { decore::AppendUIntN(bytes, v, 4); }
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    // The text in exactly `units` units, zero-filled after it.
    void Fixed(const std::u16string& text, std::size_t units) {
        // A longer text is cut at `units` without a closing zero. The headers have 15 units, so in
        // 16 they keep one zero.
        for (std::size_t i = 0; i < units; ++i) Unit(i < text.size() ? text[i] : 0);
    }
    void Units(const std::u16string& text) {
        for (char16_t c : text) Unit(c);
    }
    void Unit(char16_t c) { decore::AppendUIntN(bytes, c, 2); }
    std::vector<std::uint8_t> bytes;
};

// Read cursor over a file's bytes. Each read checks `remaining` before touching memory and then
// moves `cursor` and `remaining` together, so the two always describe the same rest of the file.
class In {
public:
    In(const std::uint8_t* p, std::size_t n) : cursor(p), remaining(n) {}
    bool I32(int* v) {
        if (remaining < 4) return false;
        *v = decore::LoadInt32(cursor);
        cursor += 4;
        remaining -= 4;
        return true;
    }
    // A count that the rest of the file can hold at `each` bytes apiece.
    bool Count(int* v, std::size_t each) {
        // `remaining` is taken after the count itself was read. With 100 bytes left and 8 bytes
        // apiece, 12 passes and 13 is refused, so a false count can't cause a huge allocation or
        // loop. Dividing avoids the overflow that multiplying the count could bring.
        return I32(v) && *v >= 0 && static_cast<std::size_t>(*v) <= remaining / each;
    }
    bool Units(std::size_t n, std::u16string* out) {
        if (n > remaining / 2) return false;
        out->resize(n);
        for (std::size_t i = 0; i < n; ++i) (*out)[i] = static_cast<char16_t>(cursor[2 * i] | cursor[2 * i + 1] << 8);
        cursor += 2 * n;
        remaining -= 2 * n;
        return true;
    }
    // `units` units read as a zero-terminated text.
    bool Fixed(std::size_t units, std::u16string* out) {
        if (!Units(units, out)) return false;
        // All `units` are consumed even when the text ends early, so the next field starts at its
        // fixed place. Without a zero the text keeps its full length.
        const std::size_t end = out->find(u'\0');
        if (end != std::u16string::npos) out->resize(end);
        return true;
    }
    const std::uint8_t* cursor;
    std::size_t remaining;
};

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before anything is read into memory.
    if (ec || size > TTVxlFiles::kMaxFileBytes) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // A short read, or a file that changed size meanwhile, counts as failure.
    return out->size() == size;
}

bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the stream state has to be tested afterwards to catch
    // a write that fails only then.
    f.close();
    return static_cast<bool>(f);
}

// The node record after its kind (and position); false for a kind without
// a record.
bool WriteNode(Out& o, const TTNode& n) {
    // An absent child (-1) is stored as 0. The reader can't tell it from node 0, so the node's
    // value must say which children count: an "if" without else has value 2 and a third child
    // stored as 0.
    auto child = [&](std::size_t i) { o.I32(i < n.children.size() && n.children[i] >= 0 ? n.children[i] : 0); };
    switch (n.kind) {
        case 1:
        case 14:
            o.I32(n.count);
            o.I32(n.value);
            child(0);
            return true;
        case 2:
        case 5:
        case 7:
            o.I32(static_cast<int>(n.children.size()));
            // A block has no value field; calls store the callee or built-in here.
            if (n.kind != 7) o.I32(n.value);
            for (std::size_t i = 0; i < n.children.size(); ++i) child(i);
            return true;
        case 6:
        case 10:
            o.I32(n.count);
            o.I32(n.value);
            o.I32(n.indexCount);
            for (int i = 0; i < n.indexCount; ++i) child(static_cast<std::size_t>(i));
            return true;
        case 8: child(0), child(1); return true;
        case 9: o.I32(n.value), child(0), child(1), child(2); return true;
        case 11: o.I32(n.value), child(0), child(1), child(2), child(3); return true;
        case 12:
        case 13: o.I32(n.value), child(0), child(1); return true;
        case 15: return true;
        case 3:
        case 4:
        case 16: n.constant->Write(&o.bytes); return true;
        default: return false;
    }
}

// Reads one node record after its kind (and position); references are
// offset by base. False for a short record or a kind outside 1 to 16.
bool ReadNode(In& in, int kind, int base, TTNode* n) {
    n->kind = kind;
    // Reads `count` child references and moves each by `base`. With 40 nodes already loaded, a
    // stored 3 becomes 43. Programs are loaded with base 0.
    auto nodes = [&](std::size_t count) {
        n->children.resize(count);
        for (int& c : n->children) {
            if (!in.I32(&c)) return false;
            c += base;
        }
        return true;
    };
    int count = 0;
    switch (kind) {
        case 1:
        // Parameter count and frame size are plain numbers, so only the body statement is shifted.
        case 14: return in.I32(&n->count) && in.I32(&n->value) && nodes(1);
        case 2:
        case 5:
            if (!in.Count(&count, 4) || !in.I32(&n->value)) return false;
            // The callee of a procedure call is a node and moves with the library. A built-in call
            // holds a symbol table index instead, which must stay as stored.
            if (kind == 2) n->value += base;
            return nodes(static_cast<std::size_t>(count));
        case 7: return in.Count(&count, 4) && nodes(static_cast<std::size_t>(count));
        case 6:
        case 10:
            if (!in.I32(&n->count) || !in.I32(&n->value) || !in.I32(&n->indexCount)) return false;
            // At most one index expression exists per variable access.
            if (n->indexCount != 0 && n->indexCount != 1) return false;
            n->value += base;
            return nodes(static_cast<std::size_t>(n->indexCount));
        case 8: return nodes(2);
        case 9: return in.I32(&n->value) && nodes(3);
        case 11: return in.I32(&n->value) && nodes(4);
        case 12:
        case 13: return in.I32(&n->value) && nodes(2);
        // The file holds no value for a global variable, so it starts out with a new cell.
        case 15: n->constant = std::make_unique<TTResult>(); return true;
        case 3:
        case 4:
        case 16: {
            n->constant = std::make_unique<TTResult>();
            // The cell's type is looked at before Read moves the cursor, because it is needed
            // below to judge a failed read.
            const int type = in.remaining >= 4 ? decore::LoadInt32(in.cursor)
                                               : -99;
            const int read = n->constant->Read(&in.cursor, &in.remaining);
            // Only a null may be stored without a value.
            if (read < 0 && type != TTResult::kNull) return false;
            if (kind == 16) {
                if (n->constant->GetType() != TTResult::kInt) return false;
                // A procedure address is a node index kept inside a constant, so it needs the same
                // shift as a child reference.
                n->constant->SetInt(n->constant->Int() + base);
            }
            return true;
        }
        default: return false;
    }
}

// The version must match exactly; a file written under another version text is refused.
bool HeaderAndVersion(In& in, const char16_t* header, const std::u16string& version) {
    std::u16string h, v;
    return in.Fixed(16, &h) && h == header && in.Fixed(16, &v) && v == version;
}

}  // namespace

bool TTVxlFiles::ResolveLibraryPath(const std::u16string& folder, const std::u16string& entry, std::string* out) {
    namespace fs = std::filesystem;
    if (folder.empty() || entry.empty()) return false;
    std::u16string rel = entry;
    for (char16_t& c : rel)
        if (c == u'\\') c = u'/';
    // Absolute paths and drive prefixes such as "c:" are refused, since joining them to the folder
    // could replace the folder altogether.
    if (rel[0] == u'/' || (rel.size() > 1 && rel[1] == u':')) return false;
    const fs::path relative(win32::HostPath(rel));
    for (const fs::path& part : relative)
        if (part == "..") return false;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::path(win32::HostPath(folder)), ec);
    if (ec) return false;
    // weakly_canonical resolves links and also accepts a path whose last parts don't exist; a
    // missing file is noticed later, when it is read.
    const fs::path full = fs::weakly_canonical(base / relative, ec);
    if (ec) return false;
    // Links inside the folder must not lead out of it.
    const auto mismatch = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (mismatch.first != base.end()) return false;
    *out = full.string();
    return true;
}

int TTVxlComp::SaveProgram(const std::u16string& path) {
    EnsureInitialized();
    return m_error = TTVxlFiles::SaveProgram(*this, path);
}

int TTVxlComp::LoadProgram(const std::u16string& path) {
    EnsureInitialized();
    return m_error = TTVxlFiles::LoadProgram(*this, path);
}

int TTVxlFiles::SaveProgram(TTVxlComp& c, const std::u16string& path) {
    if (c.m_nodes.empty()) return kVxlSaveProgram;
    std::u16string version;
    c.GetVersion(&version);
    Out o;
    o.Fixed(kProgramHeader, 16);
    o.Fixed(version, 16);
    o.I32(c.NodeCount());
    o.I32(c.m_entry);
    for (const auto& n : c.m_nodes) {
        o.I32(n->kind);
        o.I32(n->position);
        // The file is opened only after every node has been encoded, so a node that can't be
        // stored leaves an existing file untouched.
        if (!WriteNode(o, *n)) return kVxlSaveProgram;
    }
    return WriteWhole(win32::HostPath(path), o.bytes) ? 0 : kVxlSaveProgram;
}

int TTVxlFiles::LoadProgram(TTVxlComp& c, const std::u16string& path) {
    c.ClearProgram();
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(win32::HostPath(path), &bytes)) return kVxlLoadProgram;
    return LoadProgramBytes(c, bytes);
}

int TTVxlFiles::LoadProgramBytes(TTVxlComp& c, const std::vector<std::uint8_t>& bytes) {
    // Cleared here too, because this function can be called without LoadProgram.
    c.ClearProgram();
    std::u16string version;
    c.GetVersion(&version);
    In in(bytes.data(), bytes.size());
    int count = 0, entry = 0;
    // Each program node takes at least 8 bytes, its kind and its position.
    if (!HeaderAndVersion(in, kProgramHeader, version) || !in.Count(&count, 8) || !in.I32(&entry))
        return kVxlLoadProgram;
    for (int i = 0; i < count; ++i) {
        auto n = std::make_unique<TTNode>();
        int kind = 0;
        if (!in.I32(&kind) || !in.I32(&n->position) || n->position < 0 || !ReadNode(in, kind, 0, n.get())) {
            c.ClearProgram();
            return kVxlLoadProgram;
        }
        c.m_nodes.push_back(std::move(n));
    }
    c.m_entry = entry;
    // References may point forward to later nodes, so the graph can be checked only once all nodes
    // are in. Bytes left over after the last node also make the file invalid.
    if (in.remaining != 0 || !c.ValidateGraph(0, true)) {
        c.ClearProgram();
        return kVxlLoadProgram;
    }
    return 0;
}

int TTVxlFiles::WriteLibrary(TTVxlComp& c, const std::u16string& path, const std::u16string& name) {
    if (c.m_nodes.empty()) return kVxlSaveLibrary;
    std::u16string module = name;
    // A library without a name is called after its file: "geometry.vxl" gives "_geometry", cut to
    // "_geometr".
    if (module.empty()) {
        const std::string stem = std::filesystem::path(win32::HostPath(path)).stem().string();
        module = u"_" + vxl::Widen(stem.c_str());
        if (module.size() > 8) module.resize(8);
    }
    std::u16string version;
    c.GetVersion(&version);
    Out o;
    o.Fixed(kLibraryHeader, 16);
    o.Fixed(version, 16);
    o.Fixed(module, kModuleUnits);
    std::vector<const TTSymbol*> exported;
    // Level 3 holds the library's own top-level symbols and level 2 those of libraries it uses.
    // Both go into the file because the nodes of the used libraries are written along with its
    // own.
    for (const TTSymbol& s : c.m_symbols)
        if ((s.level == 2 || s.level == 3) && s.visibility != TTSymbol::kPrivate &&
            (s.kind == TTSymbol::kProcedure || s.kind == TTSymbol::kGlobal))
            exported.push_back(&s);
    o.I32(static_cast<int>(exported.size()));
    for (const TTSymbol* s : exported) {
        o.I32(s->kind);
        o.I32(static_cast<int>(s->name.size()));
        o.Units(s->name);
        o.I32(s->node);
        // Only the library's own public symbols become visible to its users. Symbols it got from
        // another library are stored hidden, until a program names that library in "uses" itself.
        o.I32(s->visibility == TTSymbol::kPublic ? TTSymbol::kLibrary : TTSymbol::kHidden);
        o.Fixed(s->module.empty() ? module : s->module.substr(0, 8), kModuleUnits);
        if (s->kind == TTSymbol::kProcedure) {
            o.I32(static_cast<int>(s->signature.size()));
            o.Units(s->signature);
        }
    }
    o.I32(c.NodeCount());
    for (const auto& n : c.m_nodes) {
        o.I32(n->kind);
        if (!WriteNode(o, *n)) return kVxlSaveLibrary;
    }
    return WriteWhole(win32::HostPath(path), o.bytes) ? 0 : kVxlSaveLibrary;
}

// Appends the library's symbols and nodes to the compilation in progress. A failure can leave some
// of them behind; Compile and CompileLibrary then clear the program and the symbols above level 0.
int TTVxlFiles::LoadLibrary(TTVxlComp& c, const std::u16string& path) {
    std::string file;
    if (!ResolveLibraryPath(c.GetLibraryFolder(), path, &file)) return kVxlLoadLibrary;
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(file, &bytes)) return kVxlLoadLibrary;
    std::u16string version, module;
    c.GetVersion(&version);
    In in(bytes.data(), bytes.size());
    if (!HeaderAndVersion(in, kLibraryHeader, version) || !in.Fixed(kModuleUnits, &module) || module.empty())
        return kVxlLoadLibrary;
    // A library is loaded once per compilation.
    for (std::size_t i = 0; i < c.m_symbols.size(); ++i) {
        if (!vxl::EqualNoCase(c.m_symbols[i].module, module)) continue;
        // The module may have come in hidden through another library. Its nodes are already in the
        // graph, so making its symbols visible is all that is left to do.
        for (std::size_t k = i; k < c.m_symbols.size(); ++k)
            if (vxl::EqualNoCase(c.m_symbols[k].module, module)) c.m_symbols[k].visibility = TTSymbol::kLibrary;
        return 0;
    }
    // Index that the library's first node will get. Symbols are read before the nodes, so it must
    // be taken now.
    const int base = c.NodeCount();
    const std::size_t firstSymbol = c.m_symbols.size();
    int symbols = 0;
    if (!in.Count(&symbols, 4)) return kVxlLoadLibrary;
    for (int i = 0; i < symbols; ++i) {
        TTSymbol s;
        int length = 0;
        if (!in.I32(&s.kind)) return kVxlLoadLibrary;
        // A record of another kind is taken to consist of its kind alone, which is why the count
        // above assumes only 4 bytes per symbol.
        if (s.kind != TTSymbol::kProcedure && s.kind != TTSymbol::kGlobal) continue;
        if (!in.Count(&length, 2) || !in.Units(static_cast<std::size_t>(length), &s.name) || s.name.empty() ||
            !in.I32(&s.node) || !in.I32(&s.visibility) || !in.Fixed(kModuleUnits, &s.module))
            return kVxlLoadLibrary;
        if (s.visibility != TTSymbol::kLibrary && s.visibility != TTSymbol::kHidden) return kVxlLoadLibrary;
        if (s.kind == TTSymbol::kProcedure) {
            if (!in.Count(&length, 2) || !in.Units(static_cast<std::size_t>(length), &s.signature)) return kVxlLoadLibrary;
            // The parser chooses how to read each argument by these letters, so no others are let
            // in.
            for (char16_t letter : s.signature)
                if (letter != u'v' && letter != u'r') return kVxlLoadLibrary;
            s.parameterCount = length;
        }
        // Level 2 sets used symbols apart from the compiling source's own, which start at level 3.
        s.level = 2;
        s.node += base;
        const int status = c.AddSymbol(s);
        if (status != 0) return status;
    }
    int count = 0;
    if (!in.Count(&count, 4)) return kVxlLoadLibrary;
    for (int i = 0; i < count; ++i) {
        auto n = std::make_unique<TTNode>();
        int kind = 0;
        if (!in.I32(&kind)) return kVxlLoadLibrary;
        // An unknown kind reports 30, a damaged record of a known kind 32.
        if (!ReadNode(in, kind, base, n.get())) return kind < 1 || kind > 16 ? kVxlLoadProgram : kVxlLoadLibrary;
        c.m_nodes.push_back(std::move(n));
    }
    // Only the new nodes are checked. The entry node is left out because the parser creates it
    // after the "uses" clauses.
    if (in.remaining != 0 || !c.ValidateGraph(static_cast<std::size_t>(base), false)) return kVxlLoadLibrary;
    // Every symbol names a node of the library of its kind.
    for (std::size_t i = firstSymbol; i < c.m_symbols.size(); ++i) {
        const TTSymbol& s = c.m_symbols[i];
        if (s.node < base || s.node >= c.NodeCount()) return kVxlLoadLibrary;
        const TTNode& n = *c.m_nodes[static_cast<std::size_t>(s.node)];
        // A call checks its arguments against the symbol's signature, so the body's own parameter
        // count must agree with it.
        if (s.kind == TTSymbol::kGlobal ? n.kind != 15 : (n.kind != 1 || n.count != s.parameterCount))
            return kVxlLoadLibrary;
    }
    return 0;
}

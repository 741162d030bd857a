#include "platform/atl/registrar.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/atl/regkey.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource.h"
#include "platform/win32/wcrt.h"

namespace atl {

namespace {

enum class Flag { kNone, kNoRemove, kForceRemove, kDelete };

struct Node {
    bool isValue = false;  // a "val" line
    Flag flag = Flag::kNone;
    std::u16string name;
    bool hasData = false;  // for a key: its default value
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
    std::vector<Node> children;
    int line = 0;
};

struct Root {
    HKEY key;
    std::vector<Node> keys;
};

struct Token {
    std::u16string text;
    bool quoted = false;
    int line = 0;
};

bool Space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF; }

bool SameAscii(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return towlower(x) == towlower(y); });
}

std::u16string Number(long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

class Parser {
public:
    Parser(std::u16string_view text, const Replacements& replacements) : replacements_(replacements) {
        Tokenize(text);
    }

    bool Parse(std::vector<Root>& roots) {
        if (!error_.empty()) return false;
        while (at_ < tokens_.size()) {
            const Token& t = tokens_[at_++];
            Root root{RootKey(t), {}};
            if (root.key == nullptr) return Fail(t.line, u"unknown root key '" + t.text + u"'");
            if (!Expect(u"{")) return false;
            if (!Keys(root.keys, false)) return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

    const std::u16string& Error() const { return error_; }

private:
    void Tokenize(std::u16string_view s) {
        int line = 1;
        std::size_t i = 0;
        while (i < s.size()) {
            const char16_t c = s[i];
            if (c == u'\n') ++line;
            if (Space(c)) {
                ++i;
                continue;
            }
            Token t;
            t.line = line;
            if (c == u'=' || c == u'}' || (c == u'{' && (i + 1 == s.size() || Space(s[i + 1]) || s[i + 1] == u'}'))) {
                t.text = c;
                ++i;
            } else if (c == u'\'') {
                t.quoted = true;
                for (++i;; ++i) {
                    if (i == s.size()) {
                        Fail(t.line, u"a quoted text is not closed");
                        return;
                    }
                    if (s[i] == u'\'') {
                        if (i + 1 < s.size() && s[i + 1] == u'\'') {
                            t.text += u'\'';
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (s[i] == u'\n') ++line;
                    t.text += s[i];
                }
            } else {
                while (i < s.size() && !Space(s[i]) && s[i] != u'=' && s[i] != u'\'') t.text += s[i++];
            }
            if (!Replace(t)) return;
            tokens_.push_back(std::move(t));
        }
    }

    // Puts the replacements' texts in for %NAME%.
    bool Replace(Token& t) {
        if (t.text.find(u'%') == std::u16string::npos) return true;
        std::u16string out;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            if (t.text[i] != u'%') {
                out += t.text[i];
                continue;
            }
            const std::size_t end = t.text.find(u'%', i + 1);
            if (end == std::u16string::npos) return Fail(t.line, u"a '%' without its closing '%'");
            const std::u16string_view name = std::u16string_view(t.text).substr(i + 1, end - i - 1);
            if (name.empty()) {
                out += u'%';
            } else {
                const std::u16string* item = nullptr;
                for (const auto& [key, text] : replacements_)
                    if (SameAscii(key, name)) item = &text;
                if (item == nullptr) return Fail(t.line, u"no replacement for %" + std::u16string(name) + u"%");
                out += *item;
            }
            i = end;
        }
        t.text = std::move(out);
        return true;
    }

    static HKEY RootKey(const Token& t) {
        if (t.quoted) return nullptr;
        static const struct {
            const char16_t *shortName, *longName;
            HKEY key;
        } kRoots[] = {
            {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
            {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {u"HKU", u"HKEY_USERS", HKEY_USERS},
            {u"HKCC", u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        };
        for (const auto& r : kRoots)
            if (SameAscii(t.text, r.shortName) || SameAscii(t.text, r.longName)) return r.key;
        return nullptr;
    }

    bool Punct(const Token& t, const char16_t* p) const { return !t.quoted && t.text == p; }
    bool Keyword(const Token& t, const char16_t* k) const { return !t.quoted && SameAscii(t.text, k); }

    bool Expect(const char16_t* p) {
        if (at_ == tokens_.size()) return Fail(tokens_.empty() ? 1 : tokens_.back().line, u"the script ends early");
        const Token& t = tokens_[at_++];
        if (!Punct(t, p)) return Fail(t.line, u"'" + std::u16string(p) + u"' expected, not '" + t.text + u"'");
        return true;
    }

    // Keys (and, inside a key, values) up to the closing '}'.
    bool Keys(std::vector<Node>& out, bool valuesToo) {
        for (;;) {
            if (at_ == tokens_.size()) return Fail(tokens_.empty() ? 1 : tokens_.back().line, u"'}' missing");
            const Token& t = tokens_[at_];
            if (Punct(t, u"}")) {
                ++at_;
                return true;
            }
            Node n;
            n.line = t.line;
            if (Keyword(t, u"val")) {
                if (!valuesToo) return Fail(t.line, u"a value outside a key");
                ++at_;
                n.isValue = true;
                if (!Name(n) || !Expect(u"=") || !Datum(n)) return false;
                out.push_back(std::move(n));
                continue;
            }
            if (Keyword(t, u"NoRemove"))
                n.flag = Flag::kNoRemove;
            else if (Keyword(t, u"ForceRemove"))
                n.flag = Flag::kForceRemove;
            else if (Keyword(t, u"Delete"))
                n.flag = Flag::kDelete;
            if (n.flag != Flag::kNone) ++at_;
            if (!Name(n)) return false;
            if (at_ < tokens_.size() && Punct(tokens_[at_], u"=")) {
                ++at_;
                n.hasData = true;
                if (!Datum(n)) return false;
            }
            if (at_ < tokens_.size() && Punct(tokens_[at_], u"{")) {
                ++at_;
                if (!Keys(n.children, true)) return false;
            }
            out.push_back(std::move(n));
        }
    }

    bool Name(Node& n) {
        if (at_ == tokens_.size()) return Fail(n.line, u"a name expected");
        const Token& t = tokens_[at_++];
        if (!t.quoted && (t.text == u"{" || t.text == u"}" || t.text == u"="))
            return Fail(t.line, u"a name expected, not '" + t.text + u"'");
        if (t.text.empty() && !n.isValue) return Fail(t.line, u"an empty key name");
        if (t.text.find(u'\\') != std::u16string::npos) return Fail(t.line, u"a key name with '\\': " + t.text);
        n.name = t.text;
        return true;
    }

    bool Datum(Node& n) {
        if (at_ + 1 >= tokens_.size()) return Fail(n.line, u"a type and a value expected");
        const Token& type = tokens_[at_++];
        const Token& v = tokens_[at_++];
        if (Keyword(type, u"s")) {
            n.type = REG_SZ;
            const std::u16string& s = v.text;
            n.data.resize((s.size() + 1) * 2);
            for (std::size_t i = 0; i <= s.size(); ++i) {
                const char16_t c = i < s.size() ? s[i] : 0;
                n.data[2 * i] = static_cast<BYTE>(c & 0xFF);
                n.data[2 * i + 1] = static_cast<BYTE>(c >> 8);
            }
            return true;
        }
        if (Keyword(type, u"d")) {
            n.type = REG_DWORD;
            std::uint64_t value = 0;
            std::u16string_view s = v.text;
            int base = 10;
            if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
                base = 16;
                s.remove_prefix(2);
            }
            if (s.empty()) return Fail(v.line, u"a number expected, not '" + v.text + u"'");
            for (char16_t c : s) {
                int d = -1;
                if (c >= u'0' && c <= u'9') d = c - u'0';
                if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
                if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
                if (d < 0) return Fail(v.line, u"a number expected, not '" + v.text + u"'");
                value = value * base + d;
                if (value > 0xFFFFFFFFull) return Fail(v.line, u"a number beyond 32 bits: " + v.text);
            }
            n.data = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                      static_cast<BYTE>(value >> 24)};
            return true;
        }
        if (Keyword(type, u"b")) {
            n.type = REG_BINARY;
            const std::u16string& s = v.text;
            if (s.size() % 2) return Fail(v.line, u"binary data of an odd number of digits");
            auto hex = [](char16_t c) {
                if (c >= u'0' && c <= u'9') return c - u'0';
                if (c >= u'a' && c <= u'f') return c - u'a' + 10;
                if (c >= u'A' && c <= u'F') return c - u'A' + 10;
                return -1;
            };
            for (std::size_t i = 0; i < s.size(); i += 2) {
                const int hi = hex(s[i]), lo = hex(s[i + 1]);
                if (hi < 0 || lo < 0) return Fail(v.line, u"binary data with a non-hex digit: " + s);
                n.data.push_back(static_cast<BYTE>(hi << 4 | lo));
            }
            return true;
        }
        return Fail(type.line, u"unknown value type '" + type.text + u"'");
    }

    bool Fail(int line, const std::u16string& why) {
        if (error_.empty()) error_ = u"line " + Number(line) + u": " + why;
        return false;
    }

    const Replacements& replacements_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    std::u16string error_;
};

// Runs the parsed script against the registry.
class Runner {
public:
    explicit Runner(std::u16string& error) : error_(error) {}

    HRESULT Register(HKEY parent, const std::u16string& path, const Node& n) {
        const std::u16string here = path + u"\\" + n.name;
        if (n.flag == Flag::kDelete || n.flag == Flag::kForceRemove) {
            if (const LONG rc = DeleteTree(parent, n.name); rc != ERROR_SUCCESS) return Failed(rc, here);
            if (n.flag == Flag::kDelete) return S_OK;
        }
        CRegKey k;
        if (const LONG rc = k.Create(parent, n.name.c_str(), REG_NONE, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS);
            rc != ERROR_SUCCESS)
            return Failed(rc, here);
        if (n.hasData)
            if (const LONG rc = k.SetValue(nullptr, n.type, n.data.data(), static_cast<ULONG>(n.data.size()));
                rc != ERROR_SUCCESS)
                return Failed(rc, here);
        for (const Node& c : n.children) {
            if (c.isValue) {
                if (const LONG rc = k.SetValue(c.name.c_str(), c.type, c.data.data(), static_cast<ULONG>(c.data.size()));
                    rc != ERROR_SUCCESS)
                    return Failed(rc, here + u" value " + c.name);
                continue;
            }
            if (const HRESULT hr = Register(k, here, c); FAILED(hr)) return hr;
        }
        return S_OK;
    }

    HRESULT Unregister(HKEY parent, const std::u16string& path, const Node& n) {
        const std::u16string here = path + u"\\" + n.name;
        if (n.flag == Flag::kDelete) return S_OK;
        if (n.flag == Flag::kForceRemove) {
            const LONG rc = DeleteTree(parent, n.name);
            return rc == ERROR_SUCCESS ? S_OK : Failed(rc, here);
        }
        CRegKey k;
        LONG rc = k.Open(parent, n.name.c_str(), KEY_ALL_ACCESS);
        if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
        if (rc != ERROR_SUCCESS) return Failed(rc, here);
        for (const Node& c : n.children) {
            if (c.isValue) {
                rc = k.DeleteValue(c.name.c_str());
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Failed(rc, here + u" value " + c.name);
                continue;
            }
            if (const HRESULT hr = Unregister(k, here, c); FAILED(hr)) return hr;
        }
        if (n.hasData) {
            rc = k.DeleteValue(nullptr);
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Failed(rc, here);
        }
        if (n.flag == Flag::kNoRemove) return S_OK;
        DWORD subkeys = 0, values = 0;
        rc = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return Failed(rc, here);
        k.Close();
        if (subkeys != 0 || values != 0) return S_OK;  // another writer's keys or values keep it
        rc = RegDeleteKeyW(parent, n.name.c_str());
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : Failed(rc, here);
    }

private:
    // Deletes parent\name with everything below it; a missing key is no error.
    static LONG DeleteTree(HKEY parent, const std::u16string& name) {
        CRegKey p(parent);
        LONG rc = p.RecurseDeleteKey(name.c_str());
        p.Detach();
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    }

    HRESULT Failed(LONG rc, const std::u16string& key) {
        error_ = key + u": registry error " + Number(rc);
        return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    }

    std::u16string& error_;
};

const char16_t* RootName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return u"HKCR";
    if (key == HKEY_CURRENT_USER) return u"HKCU";
    if (key == HKEY_LOCAL_MACHINE) return u"HKLM";
    if (key == HKEY_USERS) return u"HKU";
    return u"HKCC";
}

// A resource's bytes as text: UTF-16LE (a byte-order mark, or a zero high
// byte first) or UTF-8.
std::u16string ScriptText(const BYTE* bytes, std::size_t size) {
    std::u16string text;
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[1] == 0 && bytes[0] != 0))) {
        for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    } else {
        std::string_view s(reinterpret_cast<const char*>(bytes), size);
        if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
        text = win32::Utf16FromUtf8(s);
    }
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

}  // namespace

HRESULT CRegObject::AddReplacement(std::u16string_view key, std::u16string_view item) {
    if (key.empty()) return E_INVALIDARG;
    for (auto& [k, text] : replacements_)
        if (SameAscii(k, key)) {
            text = item;
            return S_OK;
        }
    replacements_.emplace_back(std::u16string(key), std::u16string(item));
    return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
    replacements_.clear();
    return S_OK;
}

HRESULT CRegObject::Run(std::u16string_view script, bool doRegister) {
    error_.clear();
    Parser parser(script, replacements_);
    std::vector<Root> roots;
    if (!parser.Parse(roots)) {
        error_ = parser.Error();
        return DISP_E_EXCEPTION;
    }
    Runner runner(error_);
    for (const Root& root : roots) {
        for (const Node& key : root.keys) {
            const HRESULT hr =
                doRegister ? runner.Register(root.key, RootName(root.key), key) : runner.Unregister(root.key, RootName(root.key), key);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT CRegObject::RunResource(HMODULE module, UINT id, const char16_t* type, bool doRegister) {
    error_.clear();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
        const DWORD code = GetLastError();
        error_ = u"no registry script " + Number(static_cast<long>(id));
        return HRESULT_FROM_WIN32(code ? code : ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    if (bytes == nullptr && size != 0) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    const HRESULT hr = Run(ScriptText(bytes, size), doRegister);
    if (FAILED(hr)) error_ = u"registry script " + Number(static_cast<long>(id)) + u": " + error_;
    return hr;
}

HRESULT CRegObject::ResourceRegister(HMODULE module, UINT id, const char16_t* type) {
    return RunResource(module, id, type, true);
}

HRESULT CRegObject::ResourceUnregister(HMODULE module, UINT id, const char16_t* type) {
    return RunResource(module, id, type, false);
}

std::function<HRESULT(bool, const Replacements&)> ResourceScript(HMODULE module, UINT id) {
    return [module, id](bool doRegister, const Replacements& replacements) {
        CRegObject registrar;
        for (const auto& [key, item] : replacements) registrar.AddReplacement(key, item);
        return doRegister ? registrar.ResourceRegister(module, id) : registrar.ResourceUnregister(module, id);
    };
}

}  // namespace atl

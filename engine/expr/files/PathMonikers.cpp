/*
 * Turns moniker texts into paths and paths back into monikers. MonikerToPath walks the steps from
 * left to right: ResolveStep makes a path from a tag, its argument and the result so far, and that
 * path becomes the base of the next step. Helpers report a problem by throwing a Refusal, which
 * MonikerToPath catches and turns into false and a message. The root check, Inside, runs once on
 * the final path and compares normalized copies. In the other direction PathToMoniker compares
 * folders as text, and the two wrappers after it supply the base folder and its prefix.
 */
#include "engine/expr/files/PathMonikers.h"

#include <string>
#include <vector>

#include "engine/core/io/Paths.h"
#include "engine/core/io/RegistryStorage.h"
#include "engine/expr/files/Charsets.h"

namespace expr {
namespace {

using Text = std::u16string;

// Counted without the terminator, so buffers are declared one larger.
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxMoniker = 4096;
// The 65th step of a chain is refused.
constexpr int kMaxSteps = 64;
// Counts opened keys, so 1024 redirections may follow the first key; a cycle such as A to B to A
// ends here.
constexpr int kMaxMapKeys = 1025;
constexpr DWORD kMaxRegistryText = 256;

// Only the pointer travels with the throw, so the message must outlive it, as a string literal
// does.
struct Refusal {
    const WCHAR* message;
};
[[noreturn]] void Refuse(const WCHAR* message) { throw Refusal{message}; }

// Context folders and registry texts may hold either slash, while the code that splits and joins
// paths looks for backslashes only.
Text Slashes(Text s) {
    for (char16_t& c : s)
        if (c == u'/') c = u'\\';
    return s;
}

// A lone backslash is kept because it is the root itself, but "C:\" becomes "C:". Whoever joins
// something to the result adds the separator again.
Text WithoutTrailingBackslash(Text s) {
    while (s.size() > 1 && s.back() == u'\\') s.pop_back();
    return s;
}

// An empty text stays empty; a backslash there would turn "no folder" into the root.
Text WithTrailingBackslash(Text s) {
    if (!s.empty() && s.back() != u'\\') s += u'\\';
    return s;
}

// Accepts "\x", "\\server\x" and "C:\x". "C:x" does not count, since it depends on the current
// folder of the drive.
bool IsAbsolutePath(const Text& p) {
    if (!p.empty() && p[0] == u'\\') return true;
    return p.size() >= 3 && p[1] == u':' && p[2] == u'\\';
}

// "." and ".." resolved; false when ".." climbs above the root.
bool Normalize(const Text& path, Text& out) {
    size_t rootLength = 0;
    // The drive is split off first, so that its colon passes the check in the loop and ".." cannot
    // remove it.
    if (path.size() >= 2 && path[1] == u':') rootLength = 2;
    Text root = path.substr(0, rootLength);
    std::vector<Text> parts;
    size_t i = rootLength;
    const bool rooted = i < path.size() && path[i] == u'\\';
    while (i < path.size()) {
        size_t j = path.find(u'\\', i);
        if (j == Text::npos) j = path.size();
        const Text part = path.substr(i, j - i);
        if (part.find(u':') != Text::npos) return false;  // a drive only at the start
        // "C:\a\..\b" runs through the lists [a], [] and [b] and gives "C:\b". In "C:\..\b" there
        // is nothing to remove, so the path is rejected, not cut back to the root.
        if (part == u"..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // Empty parts were dropped, so doubled and trailing backslashes vanish and "\\server\share"
    // comes out as "\server\share". The result is meant for comparison with another normalized
    // path.
    out = root + (rooted ? u"\\" : u"");
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? u"\\" : u"") + parts[k];
    return true;
}

bool Inside(const Text& path, CMonikerContextI& context) {
    Text normal;
    if (!IsAbsolutePath(path) || !Normalize(path, normal)) return false;
    const WCHAR* root = nullptr;
    // Ends without a match only when the context returns false, so a context must do that past its
    // last root.
    for (int i = 0; context.GetAllowedRoot(i, root); ++i) {
        Text r;
        // An unusable root is passed over without ending the list.
        if (!root || !Normalize(Slashes(root), r) || r.empty()) continue;
        r = WithoutTrailingBackslash(r);
        // The comparison is case-sensitive and needs a separator after the root: "C:\data" admits
        // "C:\data\x" but not "C:\database". The test of r.back() serves the root "\", which keeps
        // its backslash.
        if (normal == r || (normal.size() > r.size() && normal.compare(0, r.size(), r) == 0 &&
                            (normal[r.size()] == u'\\' || r.back() == u'\\')))
            return true;
    }
    return false;
}

// Failure, null and an empty text all become an empty result, so callers need a single test.
Text Location(CMonikerContextI& context, int kind) {
    const WCHAR* text = nullptr;
    if (!context.GetLocation(kind, text) || !text || !*text) return {};
    return text;
}

Text ApplicationFolder(CMonikerContextI& context) {
    Text folder = Location(context, 2);
    if (folder.empty()) {
        WCHAR buffer[kMaxPath + 1];
        if (!GetModuleFolder(buffer, kMaxPath + 1)) Refuse(u"the application folder is unknown");
        folder = buffer;
    }
    return WithoutTrailingBackslash(Slashes(folder));
}

// A registry key path below the context's root; its names may not be empty.
Text RegistryPath(CMonikerContextI& context, const Text& below) {
    const Text root = WithoutTrailingBackslash(Location(context, 0));
    if (root.empty()) Refuse(u"no registry root for the moniker");
    if (below.empty() || below.front() == u'\\' || below.find(u"\\\\") != Text::npos)
        Refuse(u"registry name outside the registry root");
    return root + u"\\" + below;
}

// A missing value and a failed read look the same to the caller, and out then keeps its old
// content.
bool ReadRegistryText(CRegistryStorage& key, const Text& name, Text& out) {
    WCHAR buffer[kMaxRegistryText + 1];
    DWORD size = kMaxRegistryText + 1;
    if (!key.GetString(name.c_str(), buffer, &size)) return false;
    out = buffer;
    return true;
}

bool OpenKey(CRegistryStorage& key, const Text& path) { return key.Open(path.c_str(), KEY_READ); }

// "C:\app" and "data\" give "C:\app\data". Without a base the text stands alone, so a registry
// text can supply a whole path.
Text JoinBase(const Text& base, const Text& text) {
    return WithoutTrailingBackslash((base.empty() ? Text() : WithTrailingBackslash(base)) + text);
}

Text ResolveRegistryValue(CMonikerContextI& context, const Text& argument, const Text& base) {
    const Text path = RegistryPath(context, argument);
    // RegistryPath puts a backslash between root and argument, so one is found every time. An
    // argument without a backslash names a value of the root key itself.
    const size_t cut = path.rfind(u'\\');
    CRegistryStorage key(false);
    if (!OpenKey(key, path.substr(0, cut))) Refuse(u"registry key not found");
    Text value;
    if (!ReadRegistryText(key, path.substr(cut + 1), value)) Refuse(u"registry value not found");
    return JoinBase(base, value);
}

// Empty fields are dropped, so "a::b" gives two parts and later fields move up. Callers check the
// count before they index.
std::vector<Text> SplitColons(const Text& s) {
    std::vector<Text> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find(u':', i);
        if (j == Text::npos) j = s.size();
        if (j > i) parts.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

Text ResolveRegistryMap(CMonikerContextI& context, const Text& argument, const Text& base) {
    if (argument.size() >= 256) Refuse(u"registry map argument too long");
    const std::vector<Text> parts = SplitColons(argument);
    if (parts.size() < 3) Refuse(u"registry map needs a subkey, a key and a value name");
    const Text top = RegistryPath(context, parts[0]);
    Text keyName = parts[1];
    const Text& valueName = parts[2];
    Text fileName = parts.size() > 3 ? parts[3] : Text();
    const bool withFile = parts.size() > 3;
    CRegistryStorage probe(false);
    // Opened just to give a missing subkey its own message; the loop opens its keys by their full
    // path.
    if (!OpenKey(probe, top)) Refuse(u"registry key not found");
    for (int keys = 1;; ++keys) {
        if (keys > kMaxMapKeys) Refuse(u"registry map redirections do not end");
        // The name comes from the argument on the first pass and from registry text after a
        // redirection, so it is checked on each pass.
        if (keyName.empty() || keyName.front() == u'\\') Refuse(u"registry name outside the registry root");
        CRegistryStorage key(false);
        if (!OpenKey(key, top + u"\\" + keyName)) Refuse(u"registry map key not found");
        Text next;
        if (withFile) {
            // The order sets the precedence: ExcludeFileMap ends the chain at this key whatever
            // its text says, MapToFile replaces both key and file name, and MapTo replaces the key
            // alone. The first two entry names contain the current file name, so they change after
            // a MapToFile.
            if (ReadRegistryText(key, u"ExcludeFileMap:" + fileName, next)) {
                // stop here
            } else if (ReadRegistryText(key, u"MapToFile:" + fileName, next)) {
                const std::vector<Text> target = SplitColons(next);
                if (target.size() < 2) Refuse(u"registry file map needs a key and a file");
                keyName = target[0];
                fileName = target[1];
                continue;
            } else if (ReadRegistryText(key, u"MapTo", next)) {
                keyName = next;
                continue;
            }
            Text value;
            if (!ReadRegistryText(key, valueName, value)) Refuse(u"registry value not found");
            // "maps" and "a.txt" give "maps\a.txt"; an empty value leaves the file name alone.
            return JoinBase(base, WithTrailingBackslash(value) + fileName);
        }
        if (ReadRegistryText(key, u"MapTo", next)) {
            keyName = next;
            continue;
        }
        Text value;
        if (!ReadRegistryText(key, valueName, value)) Refuse(u"registry value not found");
        return JoinBase(base, value);
    }
}

Text ResolveStep(CMonikerContextI& context, std::uint32_t tag, const Text& argument, const Text& base) {
    if (tag == TextToTag("APDG")) {
        if (!base.empty()) Refuse(u"APDG: must be the first step");
        return ApplicationFolder(context);
    }
    if (tag == TextToTag("FLDG")) {
        if (!base.empty()) Refuse(u"FLDG: must be the first step");
        const Text folder = Location(context, 1);
        if (folder.empty()) Refuse(u"no data folder for FLDG:");
        return WithoutTrailingBackslash(Slashes(folder));
    }
    if (tag == TextToTag("SMDG")) {
        // This is how the absolute form "SMDG:C:\x" written by PathToMoniker resolves.
        if (base.empty()) return argument;
        Text joined = WithoutTrailingBackslash(base), rest = argument;
        // Applies leading "..\" steps only: "C:\app\bin" with "..\data\x.txt" is cut to "C:\app"
        // and then gives "C:\app\data\x.txt". A ".." further in stays in the text until Inside
        // normalizes its copy.
        while (rest.compare(0, 3, u"..\\") == 0) {
            const size_t cut = joined.rfind(u'\\');
            if (cut == Text::npos) Refuse(u"..\\ climbs above the base");
            joined.resize(cut);
            rest.erase(0, 3);
        }
        joined += u"\\" + rest;
        if (joined.size() > kMaxPath) Refuse(u"path too long");
        return joined;
    }
    if (tag == TextToTag("RGDG")) return ResolveRegistryValue(context, argument, base);
    if (tag == TextToTag("MPDG")) return ResolveRegistryMap(context, argument, base);
    Refuse(u"unknown moniker tag");
}

bool Fail(CWideString* error, const WCHAR* message) {
    if (error) *error = message;
    return false;
}

// The folder of a path (up to its last backslash or colon) and its name.
void SplitPath(const Text& p, Text& folder, Text& name) {
    const size_t cut = p.find_last_of(u"\\:");
    folder = cut == Text::npos ? Text() : p.substr(0, cut + 1);
    name = cut == Text::npos ? p : p.substr(cut + 1);
}

// Callers pass a prefix ending in a backslash, so that "C:\a\" does not match "C:\ab\".
bool StartsWithPath(const Text& text, const Text& prefix) {
    if (text.size() < prefix.size()) return false;
    return ComparePaths(text.substr(0, prefix.size()).c_str(), prefix.c_str());
}

// Expects the trailing backslash that SplitPath and WithTrailingBackslash leave.
bool IsRootFolder(const Text& folder) {
    if (folder.size() == 3 && folder[1] == u':') return true;
    if (folder == u"\\") return true;
    if (folder.compare(0, 2, u"\\\\") == 0) {
        // \\server\share\ is a root
        const size_t server = folder.find(u'\\', 2);
        return server != Text::npos && folder.find(u'\\', server + 1) == folder.size() - 1;
    }
    return false;
}

// "C:\a\b\" gives "C:\a\". The result is empty when no backslash is left before the last name.
Text ParentFolder(const Text& folder) {
    const Text trimmed = folder.substr(0, folder.size() - 1);
    const size_t cut = trimmed.rfind(u'\\');
    return cut == Text::npos ? Text() : trimmed.substr(0, cut + 1);
}

// The size must cover the terminator; when it does not, the buffer is left untouched.
bool Emit(const Text& moniker, WCHAR* buffer, size_t size) {
    if (moniker.size() + 1 > size) return false;
    std::char_traits<WCHAR>::copy(buffer, moniker.c_str(), moniker.size() + 1);
    return true;
}

}  // namespace

bool MonikerToPath(CMonikerContextI& context, const WCHAR* moniker, WCHAR* buffer, size_t size, CWideString* error) {
    if (!buffer || size == 0) return Fail(error, u"no buffer");
    // Done before any step, so that a failure leaves an empty string behind.
    buffer[0] = 0;
    try {
        Text current = moniker ? moniker : u"";
        if (current.size() > kMaxMoniker) Refuse(u"moniker too long");
        Text base;
        for (int step = 0;; ++step) {
            if (step >= kMaxSteps) Refuse(u"too many moniker steps");
            const size_t colon = current.find(u':');
            const size_t slash = current.find(u'/');
            // An empty step, as after a trailing "/", also fails here.
            if (colon == Text::npos || (slash != Text::npos && slash < colon)) Refuse(u"moniker step without a tag");
            const std::uint32_t tag = WideTextToTag(current.substr(0, std::min<size_t>(colon, 4)).c_str());
            const size_t end = current.find(u'/', colon + 1);
            // In "APDG:/SMDG:a.txt" the colon is at 4 and end at 5, so the argument is empty and
            // current becomes "SMDG:a.txt".
            const Text argument = current.substr(colon + 1, end == Text::npos ? Text::npos : end - colon - 1);
            Text result = Slashes(ResolveStep(context, tag, argument, base));
            // Tested after each step, so a path that does not fit is refused even if a later "..\"
            // would shorten it. The final copy relies on this test.
            if (result.size() + 1 > size) Refuse(u"path too long for the buffer");
            base = result;
            if (end == Text::npos) break;
            current = current.substr(end + 1);
        }
        // Earlier steps may pass through other folders; the last result decides. The check stands
        // before the copy so that a refused path does not reach the buffer.
        if (!Inside(base, context)) Refuse(u"the moniker leads outside the allowed folders");
        std::char_traits<WCHAR>::copy(buffer, base.c_str(), base.size() + 1);
        return true;
    } catch (const Refusal& r) {
        buffer[0] = 0;
        return Fail(error, r.message);
    } catch (...) {
        buffer[0] = 0;
        return Fail(error, u"moniker resolution failed");
    }
}

bool PathToMoniker(const WCHAR* pathText, const WCHAR* baseFolder, const WCHAR* prefix, WCHAR* buffer, size_t size,
                   unsigned flags) {
    try {
        if (!pathText || !baseFolder || !prefix || !buffer) return false;
        const Text path = pathText;
        const Text base = WithTrailingBackslash(baseFolder);
        if (path.size() > kMaxPath || base.size() > kMaxPath) return false;
        Text folder, name;
        SplitPath(path, folder, name);
        const Text step = (flags & kMonikerPrefixOnly) ? Text() : Text(u"/SMDG:");
        const bool below = flags & kMonikerBelowBase;
        // With prefix "APDG:" and base "C:\app\", the path "C:\app\d\x.txt" gives
        // "APDG:/SMDG:d\x.txt" if kMonikerBelowBase is set. Without that flag the two folders must
        // be equal and rest is empty.
        if (below ? StartsWithPath(folder, base) : ComparePaths(folder.c_str(), base.c_str())) {
            const Text rest = below ? folder.substr(base.size()) : Text();
            return Emit(prefix + ((flags & kMonikerPrefixOnly) ? Text() : step + rest + name), buffer, size);
        }
        if (!path.empty() && (flags & kMonikerOneUp) && !IsRootFolder(base) && !IsRootFolder(folder) &&
            !folder.empty()) {
            // For base "C:\app\bin\" and folder "C:\app\data\" both parents are "C:\app\" and last
            // is "data", so "x.txt" gives the step "..\data\x.txt".
            const Text baseUp = ParentFolder(base), folderUp = ParentFolder(folder);
            const Text last = folder.substr(folderUp.size(), folder.size() - folderUp.size() - 1);
            if (!baseUp.empty() && !folderUp.empty() &&
                (below ? StartsWithPath(folderUp, baseUp) : ComparePaths(folderUp.c_str(), baseUp.c_str()))) {
                const Text rest = below ? folderUp.substr(baseUp.size()) : Text();
                return Emit(prefix + ((flags & kMonikerPrefixOnly) ? Text() : step + u"..\\" + rest + last + u"\\" + name),
                            buffer, size);
            }
        }
        // Ignores the prefix and kMonikerPrefixOnly, since the path is not relative to the base.
        if (flags & kMonikerAbsoluteFallback) return Emit(u"SMDG:" + path, buffer, size);
        return false;
    } catch (...) {
        return false;
    }
}

bool PathToAppFolderMoniker(const WCHAR* path, WCHAR* buffer, size_t size, unsigned flags) {
    WCHAR folder[kMaxPath + 1];
    if (!GetModuleFolder(folder, kMaxPath + 1)) return false;
    return PathToMoniker(path, folder, u"APDG:", buffer, size, flags);
}

bool PathToContextFolderMoniker(CMonikerContextI& context, const WCHAR* path, WCHAR* buffer, size_t size,
                                unsigned flags) {
    const WCHAR* folder = nullptr;
    if (!context.GetLocation(1, folder) || !folder || !*folder) return false;
    return PathToMoniker(path, folder, u"FLDG:", buffer, size, flags);
}

}  // namespace expr

#include "platform/win32/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/win32/detail/host.h"

namespace win32 {

namespace {

void PutUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at text[i] (its value in c), or 0.
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t n = Utf8Sequence(text, i, c);
        if (n == 0) {
            // Not UTF-8: keep the byte as an escape so the name survives.
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

bool Utf8FromUtf16(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            PutUtf8(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), out);
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);  // escaped host byte
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return false;
        } else {
            PutUtf8(u, out);
        }
    }
    return true;
}


std::string HostPath(const std::u16string& path) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos) return {};
    std::u16string_view rest = path;
    if (rest.size() >= 2 && rest[1] == u':' &&
        ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z'))) {
        rest.remove_prefix(2);
        if (rest.empty()) return ".";  // "C:" alone: the current directory
    }
    std::string out;
    if (!detail::Utf8FromUtf16(rest, out)) return {};
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string HostPath(LPCWSTR path) {
    if (path == nullptr) return {};
    return HostPath(std::u16string(path));
}

std::u16string FromHostPath(const std::string& path) {
    std::u16string out = detail::Utf16FromUtf8(path);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

namespace {

// Equal but for the case of ASCII letters.
template <class C>
bool SameNoCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        C x = a[i], y = b[i];
        if (x >= C('A') && x <= C('Z')) x = static_cast<C>(x - C('A') + C('a'));
        if (y >= C('A') && y <= C('Z')) y = static_cast<C>(y - C('A') + C('a'));
        if (x != y) return false;
    }
    return true;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::string FindWithExtension(const std::string& hostStem, std::string_view extension) {
    if (hostStem.empty() || hostStem.back() == '/') return {};
    const std::string exact = hostStem + std::string(extension);
    if (IsFile(exact)) return exact;
    const std::size_t slash = hostStem.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostStem.substr(0, slash);
    const std::string_view title = slash == std::string::npos ? std::string_view(hostStem)
                                                              : std::string_view(hostStem).substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string best;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != title.size() + extension.size() || name.substr(0, title.size()) != title ||
            !SameNoCase(name.substr(title.size()), extension))
            continue;
        if (!best.empty() && name >= std::string_view(best)) continue;
        if (IsFile(folder + "/" + std::string(name))) best = name;
    }
    ::closedir(dir);
    if (best.empty()) return {};
    return hostStem + best.substr(title.size());
}

std::u16string FindWithExtension(const std::u16string& stem, std::u16string_view extension) {
    std::string ext;
    const std::string host = HostPath(stem);
    if (host.empty() || !detail::Utf8FromUtf16(extension, ext)) return {};
    const std::string found = FindWithExtension(host, ext);
    if (found.empty()) return {};
    return stem + detail::Utf16FromUtf8(std::string_view(found).substr(host.size()));
}

std::u16string WithoutExtension(const std::u16string& name, std::u16string_view extension) {
    if (name.size() <= extension.size()) return name;
    const std::size_t cut = name.size() - extension.size();
    return SameNoCase(std::u16string_view(name).substr(cut), extension) ? name.substr(0, cut) : name;
}

}  // namespace win32

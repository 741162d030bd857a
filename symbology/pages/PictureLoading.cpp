/*
 * Loads a bitmap or enhanced metafile into an OLE picture, along with the size and colour facts
 * the warning text is made from. ReadPictureFile gets the bytes and passes them to
 * ReadPictureBytes, which decodes a bitmap once for its facts and then lets OLE load the same
 * bytes. Failures come back as a reason and leave the caller's picture untouched. The starting
 * folder for choosing a file is kept in the registry, written by RememberPictureFolder and read by
 * InitialPictureFolder.
 */
#include "symbology/pages/PictureLoading.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/com/stream.h"
#include "platform/gdi/image_files.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace symbology {

namespace {

constexpr const char16_t* kSettingsKey = u"SoftWare\\Vosk\\Dorvane\\Settings";
// 268435456 bytes, which also keeps the length within the LONG that OleLoadPicture takes.
constexpr std::size_t kMaxPictureBytes = std::size_t{256} << 20;

std::u16string Widen(const std::string& s) { return win32::Utf16FromUtf8(s); }

std::u16string QueryText(HKEY root, const char16_t* name, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kSettingsKey, 0, access, &key) != ERROR_SUCCESS) return u"";
    char16_t buf[257] = {};
    // One character less than the buffer, so a value stored without a terminator still ends in a
    // zero. Text over 256 characters fails the query and counts as absent.
    DWORD type = 0, bytes = sizeof(buf) - sizeof(char16_t);
    const LSTATUS st = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &bytes);
    RegCloseKey(key);
    if (st != ERROR_SUCCESS || type != REG_SZ) return u"";
    return std::u16string(buf);
}

bool IsFolder(const std::u16string& path) {
    // With an error code the test does not throw; a missing path is simply no folder.
    std::error_code ec;
    const std::string host = win32::HostPath(path);
    return !host.empty() && std::filesystem::is_directory(host, ec);
}

}  // namespace

void CollectPictureColors(const gdi::Image& image, std::vector<COLORREF>& colors, bool& many) {
    // An open-addressed set of the colours met, a quarter full at most: a
    // colour met before is found at its first probe.
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    // A power of two, so that the mask wraps the probe. At most 256 slots fill, so a probe always
    // meets an empty one.
    constexpr std::uint32_t kSlots = 1024;
    std::array<std::uint32_t, kSlots> slots;
    slots.fill(kEmpty);
    colors.clear();
    many = false;
    for (std::uint32_t argb : image.argb) {
        // Drops the alpha byte: pixels differing only in alpha are one colour, and no colour can
        // equal kEmpty.
        const std::uint32_t rgb = argb & 0xFFFFFFu;
        // The top 10 bits of the 32-bit product, a slot from 0 to 1023.
        std::uint32_t at = (rgb * 2654435761u) >> 22;
        while (slots[at] != kEmpty && slots[at] != rgb) at = (at + 1) & (kSlots - 1);
        if (slots[at] == rgb) continue;
        // Exactly 256 colours are still listed; the next new one empties the list and sets many.
        if (colors.size() == 256) {
            colors.clear();
            many = true;
            return;
        }
        slots[at] = rgb;
        // 0x00RRGGBB to 0x00BBGGRR.
        colors.push_back(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
}

bool ReadPictureBytes(const std::uint8_t* data, std::size_t size, bool bitmap, PictureFile& out, std::string& why) {
    // Filled aside and moved to out at the end, so a failure halfway changes nothing there.
    PictureFile got;
    got.bitmap = bitmap;
    gdi::Image pixels;
    if (bitmap) {
        win32::DibImage dib;
        if (!gdi::ReadBmp(data, size, dib, why)) return false;
        if (!gdi::ImageOfDib(dib, pixels)) {
            why = "the bitmap has no pixels";
            return false;
        }
        got.bitsPerPixel = dib.bitCount;
        got.width = dib.width;
        // A DIB stored top-down has a negative height: -64 means 64 rows.
        got.height = dib.height < 0 ? -dib.height : dib.height;
        if (got.bitsPerPixel > 1) CollectPictureColors(pixels, got.colors, got.manyColors);
    }
    _com_ptr_t<IStream> stream;
    if (FAILED(com::CreateMemoryStream(data, size, &stream)) || !stream) {
        why = "out of memory";
        return false;
    }
    _com_ptr_t<IPictureDisp> picture;
    if (FAILED(OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPictureDisp,
                              reinterpret_cast<void**>(&picture))) ||
        !picture) {
        why = bitmap ? "not a readable bitmap" : "not a readable enhanced metafile";
        return false;
    }
    _com_ptr_t<IPicture> p;
    SHORT type = PICTYPE_NONE;
    // OleLoadPicture also accepts other kinds, such as icons, so the type is checked against the
    // one asked for.
    if (FAILED(picture->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&p))) || !p ||
        FAILED(p->get_Type(&type)) || type != (bitmap ? PICTYPE_BITMAP : PICTYPE_ENHMETAFILE)) {
        why = bitmap ? "not a bitmap" : "not an enhanced metafile";
        return false;
    }
    got.picture = picture;
    out = std::move(got);
    return true;
}

bool ReadPictureFile(const std::u16string& path, const std::u16string& ext, PictureFile& out, std::u16string& why) {
    const auto fail = [&](const std::u16string& cause) {
        why = path + u": " + cause;
        return false;
    };
    // Tested before opening, since some systems let a folder be opened as a stream.
    if (IsFolder(path)) return fail(u"is a folder, not a picture file");
    const std::string host = win32::HostPath(path);
    std::ifstream in(host, std::ios::binary);
    if (host.empty() || !in) return fail(u"cannot be opened");
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxPictureBytes) return fail(u"is too large for a picture");
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // An empty file skips the read and is left to ReadPictureBytes to judge.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), length)) return fail(u"cannot be read");
    std::u16string lower = ext;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    std::string cause;
    // The extension alone picks the decoder, in either case of letters: BMP and bmp mean a bitmap,
    // anything else an enhanced metafile.
    if (!ReadPictureBytes(bytes.data(), bytes.size(), lower == u"bmp", out, cause)) return fail(Widen(cause));
    return true;
}

std::u16string PictureSizeWarning(const PictureFile& picture, bool line, HINSTANCE strings) {
    if (!picture.bitmap) return u"";
    // Lines are judged by depth, others by colours counted. A 24-bit bitmap using 20 colours is
    // warned about for a line only.
    const bool many = line ? picture.bitsPerPixel > 8 : picture.manyColors;
    // A side of exactly 512 pixels is still accepted.
    const bool large = picture.width > 512 || picture.height > 512;
    auto text = [strings](UINT id) {
        char16_t buf[256] = {};
        LoadStringW(strings, id, buf, 256);
        return std::u16string(buf);
    };
    std::u16string out;
    if (many) out = text(2089);
    if (many && large) out += u"\n";
    if (large) out += text(2088);
    return out;
}

// Tries the remembered folder, then Pictures below the style folder, then the home folder; the
// first two must exist to be used.
std::u16string InitialPictureFolder() {
    std::u16string folder = QueryText(HKEY_CURRENT_USER, u"LastPictureDirectory", KEY_ALL_ACCESS);
    if (!folder.empty() && IsFolder(folder)) return folder;
    std::u16string styles = QueryText(HKEY_LOCAL_MACHINE, u"StyleDir", KEY_READ);
    if (!styles.empty()) {
        if (styles.back() != u'\\') styles += u'\\';
        styles += u"Pictures";
        if (IsFolder(styles)) return styles;
    }
    // A stored folder that is gone: the user's home folder.
    const char* home = std::getenv("HOME");
    return home && *home ? win32::FromHostPath(home) : u"";
}

void RememberPictureFolder(const std::u16string& path) {
    const std::size_t at = path.find_last_of(u"\\/");
    // A bare file name has no folder, so the remembered one stays.
    if (at == std::u16string::npos) return;
    const std::u16string folder = path.substr(0, at);
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS) return;
    // The length is in bytes and includes the terminator: four characters take 10.
    RegSetValueExW(key, u"LastPictureDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

}  // namespace symbology

// The binary layouts of the resource kinds, each as a value type with a
// writer (tools/rc) and a checking reader (the loader and the code that walks
// templates). Every field little-endian; "sz" is UTF-16 units ended by a zero
// unit; "id" is 0xFFFF then a uint16 ordinal, or an sz (0x0000 alone: none).
// Offsets for alignment count from the start of the resource.
//
// String block (RT_STRING 6), name = id / 16 + 1; 16 entries for the ids
//   (name - 1) * 16 .. + 15, each:  uint16 length | length units (no zero).
//
// Extended dialog template (RT_DIALOG 5):
//   uint16 dlgVer 1 | uint16 signature 0xFFFF | uint32 helpID |
//   uint32 exStyle | uint32 style | uint16 cDlgItems |
//   int16 x, y, cx, cy | id menu | id windowClass | sz title |
//   if style & DS_SETFONT (0x40) or DS_SHELLFONT:
//     uint16 pointsize | uint16 weight | uint8 italic | uint8 charset | sz face
//   then cDlgItems items, each starting on a 4-byte boundary:
//     uint32 helpID | uint32 exStyle | uint32 style | int16 x, y, cx, cy |
//     uint32 id | id windowClass (ordinals 0x80 button .. 0x85 combo box) |
//     id title | uint16 extraCount | extraCount bytes (creation data)
//
// Icon group (RT_GROUP_ICON 14):
//   uint16 reserved 0 | uint16 type 1 | uint16 count | count entries of 14
//   bytes: uint8 width, height, colorCount, reserved | uint16 planes,
//   bitCount | uint32 bytesInRes | uint16 icon id (an RT_ICON 3 resource)
//
// Menu (RT_MENU 4), two forms told by the first word:
//   version 0: uint16 0 | uint16 headerSize 0 | items: uint16 flags
//     (MF_POPUP 0x10, MF_END 0x80, ...) | [uint16 id unless popup] | sz text;
//     a popup's items follow it, its last item carries MF_END.
//   version 1 (extended): uint16 1 | uint16 offset 4 | uint32 helpID |
//     items from the offset, each on a 4-byte boundary: uint32 type |
//     uint32 state | uint32 id | uint16 flags (0x80 last, 0x01 popup) | sz
//     text | a popup: pad to 4, uint32 helpID, then its items.
//
// Accelerators (RT_ACCELERATOR 9): entries of 8 bytes: uint16 flags
//   (FVIRTKEY 1, FSHIFT 4, FCONTROL 8, FALT 0x10; 0x80 on the last) |
//   uint16 key | uint16 command | uint16 0.
//
// Dialog initialisation data (RT_DLGINIT 240): records uint16 control id |
//   uint16 message | uint32 length | length bytes; a control id 0 ends them.
//
// Version information (RT_VERSION 16): nodes, each on a 4-byte boundary:
//   uint16 length (the node with its children) | uint16 valueLength |
//   uint16 type (1 text, 0 binary) | sz key | pad to 4 | value | pad to 4 |
//   children. The root's key is "VS_VERSION_INFO" and its value the 52-byte
//   fixed information (signature 0xFEEF04BD first); a text value's
//   valueLength counts units with the zero, a binary value's bytes.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/bytes.h"
#include "platform/win32/resfile.h"

namespace win32 {

// Resource types (the ordinals stored in a table).
inline constexpr std::uint16_t kResourceCursor = 1;
inline constexpr std::uint16_t kResourceBitmap = 2;
inline constexpr std::uint16_t kResourceIcon = 3;
inline constexpr std::uint16_t kResourceMenu = 4;
inline constexpr std::uint16_t kResourceDialog = 5;
inline constexpr std::uint16_t kResourceString = 6;
inline constexpr std::uint16_t kResourceAccelerator = 9;
inline constexpr std::uint16_t kResourceData = 10;
inline constexpr std::uint16_t kResourceGroupIcon = 14;
inline constexpr std::uint16_t kResourceVersion = 16;
inline constexpr std::uint16_t kResourceDialogInit = 240;

// ---- string blocks ----
struct StringBlock {
    std::u16string texts[16];
};
std::vector<std::uint8_t> WriteStringBlock(const StringBlock& block);
bool ReadStringBlock(const std::uint8_t* data, std::size_t size, StringBlock& block, std::string& why);

// ---- dialog templates ----
struct DialogItem {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t id = 0;
    ResourceId windowClass;
    ResourceId title = ResourceId::Text(u"");
    std::vector<std::uint8_t> extra;
};

struct DialogTemplate {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    ResourceId menu = ResourceId::Text(u"");
    ResourceId windowClass = ResourceId::Text(u"");
    std::u16string title;
    bool hasFont = false;
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charset = 0;
    std::u16string face;
    std::vector<DialogItem> items;
};
inline constexpr std::uint32_t kDialogSetFont = 0x40;
inline constexpr std::uint32_t kDialogShellFont = 0x48;
std::vector<std::uint8_t> WriteDialogTemplate(const DialogTemplate& dialog);
bool ReadDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& dialog, std::string& why);

// ---- icon groups ----
struct IconGroupEntry {
    std::uint8_t width = 0, height = 0, colorCount = 0, reserved = 0;
    std::uint16_t planes = 0, bitCount = 0;
    std::uint32_t bytesInRes = 0;
    std::uint16_t iconId = 0;
};
// The first 12 bytes an icon file's directory entry and a group's entry
// share (width through bytesInRes); the reader leaves `r` failed when cut.
void GetIconEntryHead(ByteReader& r, IconGroupEntry& e);
std::vector<std::uint8_t> WriteIconGroup(const std::vector<IconGroupEntry>& entries);
bool ReadIconGroup(const std::uint8_t* data, std::size_t size, std::vector<IconGroupEntry>& entries,
                   std::string& why);

// ---- menus ----
struct MenuItem {
    std::uint32_t type = 0;   // extended form: MFT_*; plain form: the flags but MF_POPUP/MF_END
    std::uint32_t state = 0;  // extended form only
    std::uint32_t id = 0;
    std::uint32_t helpId = 0;  // extended popups only
    std::u16string text;
    bool popup = false;
    std::vector<MenuItem> items;
};
struct Menu {
    bool extended = false;
    std::uint32_t helpId = 0;
    std::vector<MenuItem> items;
};
inline constexpr std::uint16_t kMenuPopup = 0x10;
inline constexpr std::uint16_t kMenuEnd = 0x80;
std::vector<std::uint8_t> WriteMenu(const Menu& menu);
bool ReadMenu(const std::uint8_t* data, std::size_t size, Menu& menu, std::string& why);

// ---- accelerators ----
struct Accelerator {
    std::uint16_t flags = 0;  // without the end flag
    std::uint16_t key = 0;
    std::uint16_t command = 0;
};
std::vector<std::uint8_t> WriteAccelerators(const std::vector<Accelerator>& table);
bool ReadAccelerators(const std::uint8_t* data, std::size_t size, std::vector<Accelerator>& table,
                      std::string& why);

// ---- dialog initialisation data ----
struct DialogInitRecord {
    std::uint16_t control = 0;
    std::uint16_t message = 0;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> WriteDialogInit(const std::vector<DialogInitRecord>& records);
bool ReadDialogInit(const std::uint8_t* data, std::size_t size, std::vector<DialogInitRecord>& records,
                    std::string& why);

// ---- version information ----
struct VersionNode {
    std::u16string key;
    bool text = true;
    std::vector<std::uint8_t> value;  // a text value: its units with the zero
    std::uint16_t valueLength = 0;    // as stored
    std::vector<VersionNode> children;
};
std::vector<std::uint8_t> WriteVersionNode(const VersionNode& node);
bool ReadVersionInfo(const std::uint8_t* data, std::size_t size, VersionNode& root, std::string& why);

// The reader of a resource's kind, or true for kinds that have no layout of
// their own (bitmaps, icons, data, user types). `why` names the cause.
bool CheckResourceLayout(const ResourceEntry& entry, std::string& why);

}  // namespace win32

#pragma GCC visibility pop

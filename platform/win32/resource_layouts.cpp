#include "platform/win32/resource_layouts.h"

#include "platform/win32/bytes.h"

namespace win32 {

namespace {

// Deepest menu nesting and version tree the readers follow.
constexpr int kMaxDepth = 32;

bool Fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// ---- menus ----
void PutPlainItems(ByteWriter& w, const std::vector<MenuItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        std::uint16_t flags = static_cast<std::uint16_t>(m.type);
        if (m.popup) flags |= kMenuPopup;
        if (i + 1 == items.size()) flags |= kMenuEnd;
        w.U16(flags);
        if (!m.popup) w.U16(static_cast<std::uint16_t>(m.id));
        w.Text(m.text);
        if (m.popup) PutPlainItems(w, m.items);
    }
}

void PutExtendedItems(ByteWriter& w, const std::vector<MenuItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        w.Align(4);
        w.U32(m.type);
        w.U32(m.state);
        w.U32(m.id);
        std::uint16_t flags = 0;
        if (m.popup) flags |= 0x01;
        if (i + 1 == items.size()) flags |= 0x80;
        w.U16(flags);
        w.Text(m.text);
        if (m.popup) {
            w.Align(4);
            w.U32(m.helpId);
            PutExtendedItems(w, m.items);
        }
    }
}

bool GetPlainItems(ByteReader& r, std::vector<MenuItem>& items, int depth, std::string& why) {
    if (depth > kMaxDepth) return Fail(why, "menu nested deeper than 32 levels");
    for (;;) {
        MenuItem m;
        const std::uint16_t flags = r.U16();
        m.popup = (flags & kMenuPopup) != 0;
        m.type = flags & ~(kMenuPopup | kMenuEnd);
        if (!m.popup) m.id = r.U16();
        m.text = r.Text();
        if (!r.Ok()) return Fail(why, "menu item cut short at offset " + std::to_string(r.Offset()));
        if (m.popup && !GetPlainItems(r, m.items, depth + 1, why)) return false;
        items.push_back(std::move(m));
        if (flags & kMenuEnd) return true;
    }
}

bool GetExtendedItems(ByteReader& r, std::vector<MenuItem>& items, int depth, std::string& why) {
    if (depth > kMaxDepth) return Fail(why, "menu nested deeper than 32 levels");
    for (;;) {
        r.Align(4);
        MenuItem m;
        m.type = r.U32();
        m.state = r.U32();
        m.id = r.U32();
        const std::uint16_t flags = r.U16();
        m.text = r.Text();
        m.popup = (flags & 0x01) != 0;
        if (m.popup) {
            r.Align(4);
            m.helpId = r.U32();
        }
        if (!r.Ok()) return Fail(why, "menu item cut short at offset " + std::to_string(r.Offset()));
        if (m.popup && !GetExtendedItems(r, m.items, depth + 1, why)) return false;
        items.push_back(std::move(m));
        if (flags & 0x80) return true;
    }
}

// ---- version information ----
bool GetVersionNode(ByteReader& all, std::size_t end, VersionNode& node, int depth, std::string& why) {
    if (depth > kMaxDepth) return Fail(why, "version information nested deeper than 32 levels");
    all.Align(4);
    const std::size_t start = all.Offset();
    const std::uint16_t length = all.U16();
    node.valueLength = all.U16();
    const std::uint16_t type = all.U16();
    if (!all.Ok()) return Fail(why, "version node cut short at offset " + std::to_string(start));
    if (type > 1) return Fail(why, "version node at offset " + std::to_string(start) + " has type " + std::to_string(type));
    node.text = type == 1;
    if (length < 6 || start + length > end)
        return Fail(why, "version node at offset " + std::to_string(start) + " has length " + std::to_string(length) +
                             " beyond its parent");
    const std::size_t nodeEnd = start + length;
    node.key = all.Text();
    all.Align(4);
    if (!all.Ok() || all.Offset() > nodeEnd)
        return Fail(why, "version node at offset " + std::to_string(start) + " has its key beyond its length");
    const std::size_t valueBytes = node.text ? std::size_t{node.valueLength} * 2 : node.valueLength;
    if (valueBytes > nodeEnd - all.Offset())
        return Fail(why, "version node \"" + std::string(node.key.begin(), node.key.end()) + "\" has a value beyond its length");
    const std::uint8_t* value = all.Bytes(valueBytes);
    node.value.assign(value, value + valueBytes);
    for (;;) {
        all.Align(4);
        if (!all.Ok() || all.Offset() >= nodeEnd) break;
        VersionNode child;
        if (!GetVersionNode(all, nodeEnd, child, depth + 1, why)) return false;
        node.children.push_back(std::move(child));
    }
    all.Seek(nodeEnd);
    return true;
}

}  // namespace

// ---- string blocks ----
std::vector<std::uint8_t> WriteStringBlock(const StringBlock& block) {
    ByteWriter w;
    for (const std::u16string& s : block.texts) {
        w.U16(static_cast<std::uint16_t>(s.size()));
        for (char16_t c : s) w.U16(static_cast<std::uint16_t>(c));
    }
    return w.Take();
}

bool ReadStringBlock(const std::uint8_t* data, std::size_t size, StringBlock& block, std::string& why) {
    ByteReader r(data, size);
    for (int i = 0; i < 16; ++i) {
        const std::uint16_t n = r.U16();
        if (!r.Ok()) return Fail(why, "string block of " + std::to_string(size) + " bytes ends before string " + std::to_string(i));
        const std::uint8_t* units = r.Bytes(std::size_t{n} * 2);
        if (units == nullptr)
            return Fail(why, "string " + std::to_string(i) + " of the block counts " + std::to_string(n) +
                                 " units beyond the block's " + std::to_string(size) + " bytes");
        block.texts[i].resize(n);
        for (std::size_t k = 0; k < n; ++k)
            block.texts[i][k] = static_cast<char16_t>(units[2 * k] | units[2 * k + 1] << 8);
    }
    return true;
}

// ---- dialog templates ----
std::vector<std::uint8_t> WriteDialogTemplate(const DialogTemplate& d) {
    ByteWriter w;
    w.U16(1);
    w.U16(0xFFFF);
    w.U32(d.helpId);
    w.U32(d.exStyle);
    w.U32(d.style);
    w.U16(static_cast<std::uint16_t>(d.items.size()));
    for (std::int16_t v : {d.x, d.y, d.cx, d.cy}) w.U16(static_cast<std::uint16_t>(v));
    PutResourceId(w, d.menu);
    PutResourceId(w, d.windowClass);
    w.Text(d.title);
    if (d.hasFont) {
        w.U16(d.pointSize);
        w.U16(d.weight);
        w.U8(d.italic);
        w.U8(d.charset);
        w.Text(d.face);
    }
    for (const DialogItem& item : d.items) {
        w.Align(4);
        w.U32(item.helpId);
        w.U32(item.exStyle);
        w.U32(item.style);
        for (std::int16_t v : {item.x, item.y, item.cx, item.cy}) w.U16(static_cast<std::uint16_t>(v));
        w.U32(item.id);
        PutResourceId(w, item.windowClass);
        PutResourceId(w, item.title);
        w.U16(static_cast<std::uint16_t>(item.extra.size()));
        w.Bytes(item.extra.data(), item.extra.size());
    }
    return w.Take();
}

bool ReadDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& d, std::string& why) {
    ByteReader r(data, size);
    const std::uint16_t version = r.U16();
    const std::uint16_t signature = r.U16();
    if (!r.Ok()) return Fail(why, "dialog template cut short in its header");
    if (version != 1 || signature != 0xFFFF) return Fail(why, "not an extended dialog template");
    d.helpId = r.U32();
    d.exStyle = r.U32();
    d.style = r.U32();
    const std::uint16_t count = r.U16();
    d.x = static_cast<std::int16_t>(r.U16());
    d.y = static_cast<std::int16_t>(r.U16());
    d.cx = static_cast<std::int16_t>(r.U16());
    d.cy = static_cast<std::int16_t>(r.U16());
    d.menu = GetResourceId(r);
    d.windowClass = GetResourceId(r);
    d.title = r.Text();
    d.hasFont = (d.style & kDialogSetFont) != 0;
    if (d.hasFont) {
        d.pointSize = r.U16();
        d.weight = r.U16();
        d.italic = r.U8();
        d.charset = r.U8();
        d.face = r.Text();
    }
    if (!r.Ok()) return Fail(why, "dialog template cut short in its header");
    // Each item takes at least 26 bytes: a count beyond that is refused
    // before anything is allocated.
    if (std::size_t{count} * 26 > r.Left())
        return Fail(why, "dialog template counts " + std::to_string(count) + " items beyond its " +
                             std::to_string(size) + " bytes");
    d.items.resize(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        DialogItem& item = d.items[i];
        r.Align(4);
        item.helpId = r.U32();
        item.exStyle = r.U32();
        item.style = r.U32();
        item.x = static_cast<std::int16_t>(r.U16());
        item.y = static_cast<std::int16_t>(r.U16());
        item.cx = static_cast<std::int16_t>(r.U16());
        item.cy = static_cast<std::int16_t>(r.U16());
        item.id = r.U32();
        item.windowClass = GetResourceId(r);
        item.title = GetResourceId(r);
        const std::uint16_t extra = r.U16();
        const std::uint8_t* bytes = r.Bytes(extra);
        if (!r.Ok())
            return Fail(why, "dialog item " + std::to_string(i) + " of " + std::to_string(count) +
                                 " runs past the template's end");
        item.extra.assign(bytes, bytes + extra);
    }
    return true;
}

// ---- icon groups ----
std::vector<std::uint8_t> WriteIconGroup(const std::vector<IconGroupEntry>& entries) {
    ByteWriter w;
    w.U16(0);
    w.U16(1);
    w.U16(static_cast<std::uint16_t>(entries.size()));
    for (const IconGroupEntry& e : entries) {
        w.U8(e.width);
        w.U8(e.height);
        w.U8(e.colorCount);
        w.U8(e.reserved);
        w.U16(e.planes);
        w.U16(e.bitCount);
        w.U32(e.bytesInRes);
        w.U16(e.iconId);
    }
    return w.Take();
}

void GetIconEntryHead(ByteReader& r, IconGroupEntry& e) {
    e.width = r.U8();
    e.height = r.U8();
    e.colorCount = r.U8();
    e.reserved = r.U8();
    e.planes = r.U16();
    e.bitCount = r.U16();
    e.bytesInRes = r.U32();
}

bool ReadIconGroup(const std::uint8_t* data, std::size_t size, std::vector<IconGroupEntry>& entries,
                   std::string& why) {
    ByteReader r(data, size);
    r.U16();
    const std::uint16_t type = r.U16();
    const std::uint16_t count = r.U16();
    if (!r.Ok()) return Fail(why, "icon directory cut short in its header");
    if (type != 1 && type != 2) return Fail(why, "icon directory of type " + std::to_string(type));
    if (std::size_t{count} * 14 > r.Left())
        return Fail(why, "icon directory counts " + std::to_string(count) + " entries beyond its " +
                             std::to_string(size) + " bytes");
    entries.resize(count);
    for (IconGroupEntry& e : entries) {
        GetIconEntryHead(r, e);
        e.iconId = r.U16();
    }
    return true;
}

// ---- menus ----
std::vector<std::uint8_t> WriteMenu(const Menu& menu) {
    ByteWriter w;
    if (menu.extended) {
        w.U16(1);
        w.U16(4);
        w.U32(menu.helpId);
        PutExtendedItems(w, menu.items);
    } else {
        w.U16(0);
        w.U16(0);
        PutPlainItems(w, menu.items);
    }
    return w.Take();
}

bool ReadMenu(const std::uint8_t* data, std::size_t size, Menu& menu, std::string& why) {
    ByteReader r(data, size);
    const std::uint16_t version = r.U16();
    const std::uint16_t offset = r.U16();
    if (!r.Ok()) return Fail(why, "menu cut short in its header");
    if (version == 0) {
        menu.extended = false;
        r.Seek(4 + std::size_t{offset});
    } else if (version == 1) {
        menu.extended = true;
        menu.helpId = r.U32();
        r.Seek(4 + std::size_t{offset});
    } else {
        return Fail(why, "menu of version " + std::to_string(version));
    }
    if (!r.Ok()) return Fail(why, "menu header offset " + std::to_string(offset) + " beyond the menu");
    if (r.Left() == 0) return true;
    return menu.extended ? GetExtendedItems(r, menu.items, 0, why) : GetPlainItems(r, menu.items, 0, why);
}

// ---- accelerators ----
std::vector<std::uint8_t> WriteAccelerators(const std::vector<Accelerator>& table) {
    ByteWriter w;
    for (std::size_t i = 0; i < table.size(); ++i) {
        w.U16(static_cast<std::uint16_t>(table[i].flags | (i + 1 == table.size() ? 0x80 : 0)));
        w.U16(table[i].key);
        w.U16(table[i].command);
        w.U16(0);
    }
    return w.Take();
}

bool ReadAccelerators(const std::uint8_t* data, std::size_t size, std::vector<Accelerator>& table,
                      std::string& why) {
    if (size % 8 != 0) return Fail(why, "accelerator table of " + std::to_string(size) + " bytes, not whole entries");
    ByteReader r(data, size);
    while (r.Left() > 0) {
        Accelerator a;
        const std::uint16_t flags = r.U16();
        a.flags = flags & 0x7F;
        a.key = r.U16();
        a.command = r.U16();
        r.U16();
        table.push_back(a);
        if (flags & 0x80) {
            if (r.Left() > 0) return Fail(why, "accelerator table has entries after its last");
            return true;
        }
    }
    return Fail(why, "accelerator table has no last entry");
}

// ---- dialog initialisation data ----
std::vector<std::uint8_t> WriteDialogInit(const std::vector<DialogInitRecord>& records) {
    ByteWriter w;
    for (const DialogInitRecord& rec : records) {
        w.U16(rec.control);
        w.U16(rec.message);
        w.U32(static_cast<std::uint32_t>(rec.data.size()));
        w.Bytes(rec.data.data(), rec.data.size());
    }
    w.U16(0);
    return w.Take();
}

bool ReadDialogInit(const std::uint8_t* data, std::size_t size, std::vector<DialogInitRecord>& records,
                    std::string& why) {
    ByteReader r(data, size);
    for (;;) {
        const std::size_t at = r.Offset();
        DialogInitRecord rec;
        rec.control = r.U16();
        if (!r.Ok()) return Fail(why, "initialisation data has no end record");
        if (rec.control == 0) return true;
        rec.message = r.U16();
        const std::uint32_t length = r.U32();
        const std::uint8_t* bytes = r.Bytes(length);
        if (bytes == nullptr)
            return Fail(why, "initialisation record at offset " + std::to_string(at) + " of " +
                                 std::to_string(length) + " bytes runs past the resource's end");
        rec.data.assign(bytes, bytes + length);
        records.push_back(std::move(rec));
    }
}

// ---- version information ----
std::vector<std::uint8_t> WriteVersionNode(const VersionNode& node) {
    ByteWriter w;
    w.U16(0);  // length, patched below
    w.U16(node.valueLength);
    w.U16(node.text ? 1 : 0);
    w.Text(node.key);
    w.Align(4);
    w.Bytes(node.value.data(), node.value.size());
    for (const VersionNode& child : node.children) {
        w.Align(4);
        const std::vector<std::uint8_t> bytes = WriteVersionNode(child);
        w.Bytes(bytes.data(), bytes.size());
    }
    w.PatchU16(0, static_cast<std::uint16_t>(w.Size()));
    return w.Take();
}

bool ReadVersionInfo(const std::uint8_t* data, std::size_t size, VersionNode& root, std::string& why) {
    ByteReader r(data, size);
    if (!GetVersionNode(r, size, root, 0, why)) return false;
    if (root.key != u"VS_VERSION_INFO") return Fail(why, "version information without its root key");
    if (root.value.size() >= 4) {
        ByteReader v(root.value.data(), root.value.size());
        if (v.U32() != 0xFEEF04BD) return Fail(why, "version information without the fixed information's signature");
    }
    return true;
}

bool CheckResourceLayout(const ResourceEntry& e, std::string& why) {
    if (!e.type.isOrdinal) return true;
    const std::uint8_t* p = e.data.data();
    const std::size_t n = e.data.size();
    switch (e.type.ordinal) {
        case kResourceString: {
            StringBlock b;
            return ReadStringBlock(p, n, b, why);
        }
        case kResourceDialog: {
            DialogTemplate d;
            return ReadDialogTemplate(p, n, d, why);
        }
        case kResourceGroupIcon: {
            std::vector<IconGroupEntry> g;
            return ReadIconGroup(p, n, g, why);
        }
        case kResourceMenu: {
            Menu m;
            return ReadMenu(p, n, m, why);
        }
        case kResourceAccelerator: {
            std::vector<Accelerator> a;
            return ReadAccelerators(p, n, a, why);
        }
        case kResourceDialogInit: {
            std::vector<DialogInitRecord> d;
            return ReadDialogInit(p, n, d, why);
        }
        case kResourceVersion: {
            VersionNode v;
            return ReadVersionInfo(p, n, v, why);
        }
        default:
            return true;
    }
}

}  // namespace win32

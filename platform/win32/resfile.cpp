#include "platform/win32/resfile.h"

#include "platform/win32/bytes.h"

namespace win32 {

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

void PutResourceId(ByteWriter& w, const ResourceId& id) {
    if (id.isOrdinal) {
        w.U16(0xFFFF);
        w.U16(id.ordinal);
    } else {
        w.Text(id.text);
    }
}

ResourceId GetResourceId(ByteReader& r) {
    const std::uint16_t first = r.U16();
    if (first == 0xFFFF) return ResourceId::Ordinal(r.U16());
    if (first == 0) return ResourceId::Text(u"");
    std::u16string s(1, static_cast<char16_t>(first));
    s += r.Text();
    return ResourceId::Text(std::move(s));
}

bool ResourceId::operator==(const ResourceId& o) const {
    if (isOrdinal != o.isOrdinal) return false;
    if (isOrdinal) return ordinal == o.ordinal;
    if (text.size() != o.text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Upper(text[i]) != Upper(o.text[i])) return false;
    return true;
}

std::u16string ResourceId::Display() const {
    if (!isOrdinal) return text;
    std::u16string s;
    for (char c : "#" + std::to_string(ordinal)) s.push_back(static_cast<char16_t>(c));
    return s;
}

std::vector<std::uint8_t> WriteResourceFile(const std::vector<ResourceEntry>& entries) {
    ByteWriter w;
    auto put = [&w](const ResourceEntry& e) {
        const std::size_t start = w.Size();
        w.U32(static_cast<std::uint32_t>(e.data.size()));
        w.U32(0);  // header size, patched below
        PutResourceId(w, e.type);
        PutResourceId(w, e.name);
        w.Align(4);
        w.U32(0);
        w.U16(e.memoryFlags);
        w.U16(e.language);
        w.U32(0);
        w.U32(0);
        w.PatchU32(start + 4, static_cast<std::uint32_t>(w.Size() - start));
        w.Bytes(e.data.data(), e.data.size());
        w.Align(4);
    };
    ResourceEntry empty;
    empty.type = ResourceId::Ordinal(0);
    empty.name = ResourceId::Ordinal(0);
    empty.memoryFlags = 0;
    put(empty);
    for (const ResourceEntry& e : entries) put(e);
    return w.Take();
}

bool ReadResourceFile(const std::uint8_t* data, std::size_t size, std::vector<ResourceEntry>& entries,
                      std::string& why) {
    entries.clear();
    ByteReader r(data, size);
    bool first = true;
    while (r.Left() > 0) {
        const std::size_t start = r.Offset();
        const std::uint32_t dataSize = r.U32();
        const std::uint32_t headerSize = r.U32();
        ResourceEntry e;
        e.type = GetResourceId(r);
        e.name = GetResourceId(r);
        if (!r.Ok()) {
            why = "entry at offset " + std::to_string(start) + ": header cut short";
            return false;
        }
        r.Align(4);
        r.U32();
        e.memoryFlags = r.U16();
        e.language = r.U16();
        r.U32();
        r.U32();
        if (!r.Ok() || r.Offset() - start != headerSize) {
            why = "entry at offset " + std::to_string(start) + ": header size " + std::to_string(headerSize) +
                  " does not match its fields";
            return false;
        }
        const std::uint8_t* bytes = r.Bytes(dataSize);
        if (bytes == nullptr) {
            why = "entry at offset " + std::to_string(start) + ": " + std::to_string(dataSize) +
                  " data bytes run past the table's end";
            return false;
        }
        r.Align(4);
        const bool empty = dataSize == 0 && e.type.isOrdinal && e.type.ordinal == 0 && e.name.isOrdinal &&
                           e.name.ordinal == 0;
        if (first && empty) {
            first = false;
            continue;
        }
        first = false;
        e.data.assign(bytes, bytes + dataSize);
        entries.push_back(std::move(e));
    }
    return true;
}

}  // namespace win32

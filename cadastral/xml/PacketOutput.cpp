/*
 * Builds the packet as a UTF-8 string while elements are appended, with a stack of the elements
 * still open. Each element gets a depth and a serial number; appending to a parent first closes
 * whatever is open below it. The end of a start tag is held back until content arrives, which lets
 * an empty element be written short. Characters that XML cannot carry set a flag that is reported
 * at the end by Finish.
 */
#include "cadastral/xml/PacketOutput.h"

namespace cadastral::xml {

PacketOutput::PacketOutput() {
    out_.reserve(1 << 16);
    out_ += "<?xml version='1.0'?>\n";
}

PacketOutput::Element PacketOutput::Root() {
    // There can be one root; a second call gives the null element.
    if (root_ || !open_.empty()) return {};
    out_ += '<';
    Utf8(kRootName);
    out_ += " xmlns:morv=\"";
    Escaped(kPacketNamespace, true);
    out_ += '"';
    open_.push_back({kRootName, ++serial_, true});
    root_ = {0, serial_};
    return root_;
}

bool PacketOutput::Enter(Element parent) {
    // Depth alone would confuse siblings: with a first point of serial 5 and a second of serial 9
    // at the same depth, the handle of the first is rejected because 5 is not 9.
    if (!parent || parent.depth >= static_cast<int>(open_.size()) || open_[parent.depth].serial != parent.serial)
        return false;
    while (static_cast<int>(open_.size()) > parent.depth + 1) CloseTop();
    Open& p = open_.back();
    if (p.startOpen) {
        out_ += '>';
        p.startOpen = false;
    }
    return true;
}

// Expects a non-empty stack. An element whose start tag is still open had no content.
void PacketOutput::CloseTop() {
    Open& top = open_.back();
    if (top.startOpen) {
        out_ += "/>";
    } else {
        out_ += "</";
        Utf8(top.name);
        out_ += '>';
    }
    open_.pop_back();
}

// level sets just the number of tabs; the nesting comes from parent.
PacketOutput::Element PacketOutput::AppendChildElement(int level, Element parent, std::u16string_view name,
                                                      const char16_t* text) {
    if (!Enter(parent)) return {};
    out_ += '\n';
    out_.append(static_cast<std::size_t>(level > 0 ? level : 0), '\t');
    out_ += '<';
    Utf8(name);
    open_.push_back({std::u16string(name), ++serial_, true});
    // Empty text counts as none, so the element is written as "<name/>" unless something is
    // appended to it later.
    if (text != nullptr && *text != 0) {
        out_ += '>';
        open_.back().startOpen = false;
        Escaped(text, false);
    }
    return {static_cast<int>(open_.size()) - 1, serial_};
}

bool PacketOutput::AppendText(std::u16string_view text, Element parent) {
    if (!Enter(parent)) return false;
    Escaped(text, false);
    return true;
}

// Hands over the bytes even when it returns false, so the caller has to discard them. The writer
// cannot be used again: root_ stays set and Root then refuses.
bool PacketOutput::Finish(std::string& bytes) {
    while (!open_.empty()) CloseTop();
    bytes = std::move(out_);
    out_.clear();
    return !bad_;
}

// Copies runs of ordinary characters in one piece. For "a<b" it flushes "a", writes the entity,
// moves plain to 2 and flushes "b" at the end.
void PacketOutput::Escaped(std::u16string_view text, bool attribute) {
    std::size_t plain = 0;
    auto flush = [&](std::size_t to) {
        if (to > plain) Utf8(text.substr(plain, to - plain));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const char* entity = nullptr;
        switch (c) {
            case u'&': entity = "&amp;"; break;
            case u'<': entity = "&lt;"; break;
            case u'>': entity = "&gt;"; break;
            case u'"': entity = attribute ? "&quot;" : nullptr; break;
            case u'\r': entity = "&#13;"; break;  // a bare CR would read back as LF
            default:
                if (c < 0x20 && c != u'\t' && c != u'\n') bad_ = true;
                break;
        }
        if (entity) {
            flush(i);
            out_ += entity;
            plain = i + 1;
        }
    }
    flush(text.size());
}

void PacketOutput::Utf8(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out_ += static_cast<char>(c);
            continue;
        }
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as
        // F0 9F 98 80. The extra step of i skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate is left out of the output and marks the document as bad.
            bad_ = true;
            continue;
        } else if (c == 0xFFFE || c == 0xFFFF) {
            bad_ = true;
            continue;
        }
        if (c < 0x800) {
            out_ += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out_ += static_cast<char>(0xE0 | (c >> 12));
            out_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out_ += static_cast<char>(0xF0 | (c >> 18));
            out_ += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out_ += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace cadastral::xml

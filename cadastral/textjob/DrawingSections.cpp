/*
 * Writes the texts and strings of the current job as one comma-separated line per record, and
 * reads such lines back into a job. The writers leave out values that equal a default or the
 * layer's value, and add an offset to point numbers. The readers fill a local record from the
 * attributes, count failures, and hand the record to the job only when no check has failed.
 * Attributes that no branch knows are gathered as text in the record and written out again at the
 * end of its line. For a string, the order of attributes carries meaning: what precedes the first
 * PT belongs to the whole string, what follows belongs to the next segment. A string read without
 * a label point gets a computed centroid, and its area is worked out before it is stored.
 */
#include "cadastral/textjob/DrawingSections.h"

#include <cmath>

#include "cadastral/store/Drawing.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Layers.h"
#include "cadastral/textjob/PlansSection.h"
#include "cadastral/textjob/PointsSection.h"

namespace cadastral {

namespace {
// True when the layer reference can be left off the line: no layer at all, or one outside a group
// whose name equals the section's default. The readers put a record without a LAYER attribute on
// the layer of that same name, so the names passed by writer and reader must agree.
bool LayerIsDefault(const LayerRecord* layer, const char16_t* name) {
    return layer == nullptr || (layer->group == nullptr && TextEquals(layer->name, name));
}

// Puts the comma in front, so it cannot be used for the first item of a line. A null value is
// written as an empty quoted string.
void AppendQuoted(Mstr* out, const char16_t* key, const char16_t* value) {
    mstr_append(out, u",");
    mstr_append_quoted(out, key, value != nullptr ? value : u"");
}

// Collects attributes no handler knows, as name="value" (or the bare name).
void AppendExtra(std::u16string& extra, const Attribute& a) {
    // A temporary buffer gives access to the same quoting the writers use. The comma goes in only
    // when something is already collected, so the result can follow a single comma on the written
    // line.
    Mstr* m = mstr_new();
    if (m == nullptr) return;
    if (!extra.empty()) mstr_append(m, u",");
    if (a.value != nullptr)
        mstr_append_quoted(m, a.name, a.value);
    else
        mstr_append(m, a.name);
    if (m->text != nullptr) extra += m->text;
    mstr_free(&m);
}

// Returns null after reporting the failure, with the layer name filling the %s of the message; the
// caller then has to refuse the record.
LayerRecord* DefaultLayer(CadastralJob* job, SectionReader& r, const char16_t* name, const char16_t* message) {
    LayerRecord* layer = FindOrMakeLayerInJob(job, name);
    if (layer == nullptr) AddReadError(r, message, name);
    return layer;
}

// Indexes as StringTypeIndex returns them. ReadStringRecord closes strings of these three types
// when their last segment does not end at the first point.
constexpr int32_t kStringTypeLot = 0, kStringTypeBoundary = 8, kStringTypeNotri = 9;
}  // namespace

// Keeps a text with line breaks on a single line of the file. A carriage return becomes the two
// characters \r and a line feed the two characters \n, so a CR LF pair takes four characters in
// the output.
std::u16string EscapeLineBreaks(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\r')
            out += u"\\r";
        else if (c == u'\n')
            out += u"\\n";
        else
            out.push_back(c);
    }
    return out;
}

std::u16string UnescapeLineBreaks(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the look at the next character, so a backslash at the very
        // end is kept as it is. A backslash before any character other than r or n is kept too.
        if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'r' || text[i + 1] == u'n')) {
            out.push_back(text[++i] == u'r' ? u'\r' : u'\n');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// ---- [TEXT] -------------------------------------------------------------------

bool WriteTextSection(Mstr* out, int32_t offset, int markedOnly) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[TEXT]\n");
    for (TextRecord* t = FirstText(job); t != nullptr; t = t->next) {
        if (TextLength(t->text) == 0 || (markedOnly && (t->flags & textflag::kMark) == 0)) continue;
        // A text without a point needs both coordinates, otherwise there is no position to write.
        // When a point is present it takes precedence and the text's own X and Y are not written.
        if (t->point == kNone && (!IsSet(t->x) || !IsSet(t->y))) continue;
        const LayerRecord* layer = t->layer;
        if (t->point != kNone)
            mstr_append_format(out, u"PT=%d", t->point + offset);
        else
            mstr_append_format(out, u"X=%.6f,Y=%.6f", t->x, t->y);
        AppendQuoted(out, u"Text", EscapeLineBreaks(t->text).c_str());
        // ReadTextRecord leaves the angle untouched when the attribute is absent, so the value
        // omitted here must stay equal to the initial angle of a TextRecord.
        if (t->angle != 90.0) mstr_append_format(out, u",Angle=%.6f", t->angle);
        // Size, colour and font are written only when the text has its own value and it differs
        // from the layer's. A text that merely repeats its layer's value therefore comes back
        // without one of its own.
        if (t->size != -1.0 && (layer == nullptr || t->size != layer->fontSize))
            mstr_append_format(out, u",Size=%.2f", t->size);
        if (t->colour != kColourByLayer && (layer == nullptr || t->colour != layer->colour))
            AppendQuoted(out, u"Colour", ColourText(t->colour).c_str());
        if (t->fontName != nullptr && (layer == nullptr || !TextEqualsNoCase(t->fontName, layer->fontName)))
            AppendQuoted(out, u"Font", t->fontName);
        if (!LayerIsDefault(layer, u"Text")) AppendLayerReference(out, layer);
        if (t->bold) mstr_append(out, u",Bold=\"Yes\"");
        if (t->italic) mstr_append(out, u",Italic=\"Yes\"");
        if (t->underline) mstr_append(out, u",Underline=\"Yes\"");
        if ((t->flags & textflag::kCircled) != 0) mstr_append(out, u",Circled=\"Yes\"");
        // Two bits hold the justification: 1 is right, 2 is centre, and other values write
        // nothing.
        uint32_t justify = (t->flags >> textflag::kJustifyShift) & 3u;
        if (justify == 1) mstr_append(out, u",RightJustify");
        if (justify == 2) mstr_append(out, u",CentreJustify");
        uint32_t entityType = (t->flags >> textflag::kEntityTypeShift) & 15u;
        if (entityType > 0) mstr_append_format(out, u",EntityType=%d", static_cast<int>(entityType));
        if (t->assocEntity > 0) mstr_append_format(out, u",AssocEntity=%d", t->assocEntity);
        // Already in file form, as AppendExtra built it, so it goes out without further quoting.
        if (t->extraText != nullptr) {
            mstr_append(out, u",");
            mstr_append(out, t->extraText);
        }
        if (mstr_append(out, u"\n") == nullptr) return false;
    }
    return mstr_append(out, u"\n") != nullptr;
}

// Returns 0 when the text is stored and 1 when it is refused. A bad attribute only raises the
// failure count, so the rest of the line is still examined and can report its own errors before
// the record is refused.
int ReadTextRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ReportProgress(static_cast<int32_t>(r.fileSize), static_cast<int32_t>(r.position));
    TextRecord t;
    std::u16string text, font, extra;
    bool hasText = false, hasFont = false;
    int failed = 0;
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        int flag = 0;
        // Reads a yes/no attribute and passes it to the setter only if it could be read; otherwise
        // the field keeps its value and the failure is counted.
        auto flagInto = [&](auto set) {
            if (ReadBoolAttribute(r, flag, a, 0)) return void(++failed);
            set(flag != 0);
        };
        if (AttributeIs(a, u"PT")) {
            t.point = ReadExistingPointAttribute(job, r, a);
            if (t.point == kNone) ++failed;
        } else if (AttributeIs(a, u"X")) {
            failed += ReadRealAttribute(r, t.x, a, kUnset);
        } else if (AttributeIs(a, u"Y")) {
            failed += ReadRealAttribute(r, t.y, a, kUnset);
        } else if (AttributeIs(a, u"TEXT")) {
            if (a.value != nullptr) text = UnescapeLineBreaks(a.value), hasText = true;
        } else if (AttributeIs(a, u"ANGLE")) {
            if (a.value != nullptr && !ReadNumberText(a.value, t.angle)) {
                AddReadError(r, u"Cannot read text rotation angle.");
                ++failed;
            }
        } else if (AttributeIs(a, u"SIZE")) {
            failed += ReadRealAttribute(r, t.size, a, t.size);
        } else if (AttributeIs(a, u"COLOUR")) {
            // A colour that cannot be read becomes 0 and is not counted as a failure, so it does
            // not cause the text to be refused.
            if (a.value != nullptr && ReadColourText(a.value, t.colour) != 0) t.colour = 0;
        } else if (AttributeIs(a, u"FONT")) {
            if (a.value != nullptr) font = a.value, hasFont = true;
        } else if (AttributeIs(a, u"LAYER")) {
            failed += ReadLayerAttribute(r, t.layer, a, nullptr);
        } else if (AttributeIs(a, u"BOLD")) {
            flagInto([&](bool on) { t.bold = on ? 1 : 0; });
        } else if (AttributeIs(a, u"ITALIC")) {
            flagInto([&](bool on) { t.italic = on ? 1 : 0; });
        } else if (AttributeIs(a, u"UNDERLINE")) {
            flagInto([&](bool on) { t.underline = on ? 1 : 0; });
        } else if (AttributeIs(a, u"CIRCLED")) {
            flagInto([&](bool on) { t.flags = on ? (t.flags | textflag::kCircled) : (t.flags & ~textflag::kCircled); });
        } else if (AttributeIs(a, u"RIGHTJUSTIFY") || AttributeIs(a, u"CENTREJUSTIFY")) {
            uint32_t j = AttributeIs(a, u"RIGHTJUSTIFY") ? 1u : 2u;
            // Both bits are cleared first, so the last justification on the line wins and the two
            // values never combine into 3.
            t.flags = (t.flags & ~(3u << textflag::kJustifyShift)) | (j << textflag::kJustifyShift);
        } else if (AttributeIs(a, u"ASSOCENTITY")) {
            failed += ReadObjectIdAttribute(job, r, t.assocEntity, a, 0);
        } else if (AttributeIs(a, u"ENTITYTYPE")) {
            int32_t type = 0;
            if (ReadIntAttribute(r, type, a, 0)) {
                ++failed;
            } else {
                // Wraps the number into 0 to 15 so that it fits its four bits and cannot spill
                // into neighbouring flags: 17 becomes 1, and -1 becomes 15 because the remainder
                // -1 is lifted by 16.
                uint32_t bits = static_cast<uint32_t>(((type % 16) + 16) % 16);
                t.flags = (t.flags & ~(15u << textflag::kEntityTypeShift)) | (bits << textflag::kEntityTypeShift);
            }
        } else {
            AppendExtra(extra, a);
        }
    }
    if (failed != 0) return 1;
    // Coordinates are checked only for a text without a point; with PT given, X and Y may be
    // missing.
    if (t.point == kNone && CheckCoordinates(t.x, t.y) != 0) {
        AddReadError(r, u"Invalid co-ordinates for text.");
        return 1;
    }
    // An empty quoted value counts as a text here, whereas a bare TEXT without a value does not.
    if (!hasText) {
        AddReadError(r, u"No text string to display.");
        return 1;
    }
    // Done after the other checks, so a line they refuse does not leave a newly made default layer
    // in the job.
    if (t.layer == nullptr && (t.layer = DefaultLayer(job, r, u"Text", u"Unable to create default Text layer (%s).")) == nullptr)
        return 1;
    // These pointers lead into local strings and are good only until this function returns.
    t.text = text.data();
    t.fontName = hasFont ? font.data() : nullptr;
    t.extraText = extra.empty() ? nullptr : extra.data();
    return AddTextToJob(job, t) != nullptr ? 0 : 1;
}

// ---- [STRINGS] ----------------------------------------------------------------

bool WriteStringsSection(Mstr* out, int32_t offset, int markedOnly) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[STRINGS]\n");
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next) {
        // A string without segments has no first point to write, and ReadStringRecord would refuse
        // it.
        if (s->segments == nullptr || (markedOnly && (s->flags & stringflag::kMark) == 0)) continue;
        // The name opens the line without a comma and is written even when empty, because the
        // reader insists on a NAME attribute.
        mstr_append_quoted(out, u"Name", s->name != nullptr ? s->name : u"");
        AppendQuoted(out, u"Type", StringTypeText(s->type));
        if (s->colour != kColourByLayer) AppendQuoted(out, u"Colour", ColourText(s->colour).c_str());
        if (s->style != kColourByLayer) mstr_append_format(out, u",Style=%d", static_cast<int32_t>(s->style));
        if (s->thickness != -1.0) mstr_append_format(out, u",Thickness=%.2f", s->thickness);
        // A centroid computed by StringCentroid is not written, since the flag stays set beside
        // it; the next reading computes it afresh from the points.
        if ((s->flags & stringflag::kNoLabelPoint) == 0 && IsSet(s->x) && IsSet(s->y))
            mstr_append_format(out, u",X=%0.6f,Y=%0.6f", s->x, s->y);
        if (s->startChainage != 0.0) mstr_append_format(out, u",StartChainage=%0.6f", s->startChainage);
        if (!LayerIsDefault(s->layer, u"Strings")) AppendLayerReference(out, s->layer);
        if (s->fontName != nullptr) AppendQuoted(out, u"FontName", s->fontName);
        if (s->fontColour != kColourByLayer) AppendQuoted(out, u"FontColour", ColourText(s->fontColour).c_str());
        if (s->fontSize != -1.0) mstr_append_format(out, u",FontSize=%0.2f", s->fontSize);
        if ((s->flags & stringflag::kDiscontinuity) != 0) mstr_append(out, u",Discontinuity=yes");
        if (s->entity > 0) mstr_append_format(out, u",Entity=%d", s->entity);
        WriteExtAttrLines(out, s->extAttributes);
        // The start point must follow all string-wide attributes. The reader assigns colour, style
        // and thickness to the string before the first PT and to a segment after it.
        mstr_append_format(out, u",PT=%d", s->segments->from + offset);
        for (const StringSegment* g = s->segments; g != nullptr; g = g->next) {
            // Segment attributes go before the PT that ends the segment, because the reader
            // collects them until that point arrives.
            if (g->colour != kColourByString) AppendQuoted(out, u"Colour", ColourText(g->colour).c_str());
            if (g->style != kColourByString) mstr_append_format(out, u",Style=%d", static_cast<int32_t>(g->style));
            // For a segment -2 means no thickness of its own, while -1 is the string's default and
            // is written out here like any other value.
            if (g->thickness != -2.0) mstr_append_format(out, u",Thickness=%.2f", g->thickness);
            if ((g->flags & segmentflag::kShortLine) != 0) mstr_append(out, u",ShortLine");
            if (g->centre != kNone) mstr_append_format(out, u",CPT=%d", g->centre + offset);
            mstr_append_format(out, u",PT=%d", g->to + offset);
        }
        if (s->extraText != nullptr) {
            mstr_append(out, u",");
            mstr_append(out, s->extraText);
        }
        if (mstr_append(out, u"\n") == nullptr) return false;
    }
    return mstr_append(out, u"\n") != nullptr;
}

// Returns 0 when stored and 1 when refused. The segments and extended attributes gathered in the
// local record are released on either outcome, through cleanup.
int ReadStringRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ReportProgress(static_cast<int32_t>(r.fileSize), static_cast<int32_t>(r.position));
    StringRecord s;
    // Holds the attributes seen since the last PT, for the segment that the next PT completes. In
    // PT=1,Style=2,PT=2,PT=3 the style applies to segment 1-2 only, as 2-3 starts from a fresh
    // record.
    StringSegment pending;
    std::u16string name, font, extra;
    bool hasName = false, hasFont = false, hasLabelX = false, hasLabelY = false;
    int32_t previous = kNone;
    int failed = 0;
    PendingAttribute ext;
    auto cleanup = [&]() {
        FreeStringSegments(s.segments);
        FreeExtAttributes(s.extAttributes);
    };
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        const bool afterPoint = previous != kNone;
        // Gets the first look at each attribute; one that it takes skips the tests below and is
        // not collected as extra text.
        if (ext.Take(r, a, s.extAttributes, failed)) continue;
        if (AttributeIs(a, u"NAME")) {
            if (a.value != nullptr) {
                name = a.value;
                while (!name.empty() && name.back() == u' ') name.pop_back();
                hasName = true;
            }
        } else if (AttributeIs(a, u"TYPE")) {
            // A bare TYPE gives -1, which is refused once the whole line has been read.
            s.type = a.value != nullptr ? StringTypeIndex(a.value) : -1;
        } else if (AttributeIs(a, u"COLOUR")) {
            if (afterPoint)
                failed += ReadColourAttribute(r, pending.colour, a, kColourByString);
            else
                failed += ReadColourAttribute(r, s.colour, a, kColourByLayer);
        } else if (AttributeIs(a, u"STYLE")) {
            int32_t style = 0;
            if (ReadIntAttribute(r, style, a, 0)) {
                ++failed;
            } else {
                // A style outside 0 to 64 is replaced by 0 and the string is still accepted, so 65
                // reads as 0.
                if (style < 0 || style > 64) style = 0;
                (afterPoint ? pending.style : s.style) = static_cast<uint32_t>(style);
            }
        } else if (AttributeIs(a, u"THICKNESS")) {
            failed += afterPoint ? ReadRealAttribute(r, pending.thickness, a, -2.0)
                                 : ReadRealAttribute(r, s.thickness, a, -1.0);
        } else if (AttributeIs(a, u"SHORTLINE")) {
            // Before the first PT there is no segment to mark, so the attribute has no effect
            // there.
            if (afterPoint) pending.flags |= segmentflag::kShortLine;
        } else if (AttributeIs(a, u"CPT")) {
            pending.centre = ReadExistingPointAttribute(job, r, a);
            if (pending.centre == kNone) ++failed;
        } else if (AttributeIs(a, u"PT")) {
            int32_t point = ReadExistingPointAttribute(job, r, a);
            if (point == kNone) {
                ++failed;
                continue;
            }
            // The first PT only sets the start; each later one adds a segment from the point
            // before it. Three points thus give two segments, before any closing.
            if (afterPoint && AddStringSegment(job, &s, previous, point, &pending) == nullptr) {
                AddReadError(r, u"Unable to add line segment (%d-%d) to string", previous, point);
                ++failed;
            }
            // Moves on even when the segment could not be added, so the following points are still
            // checked. The record is refused afterwards because the failure was counted.
            previous = point;
            pending = StringSegment{};
        } else if (AttributeIs(a, u"LAYER")) {
            failed += ReadLayerAttribute(r, s.layer, a, nullptr);
        } else if (AttributeIs(a, u"X")) {
            failed += ReadRealAttribute(r, s.x, a, kUnset);
            hasLabelX = true;
        } else if (AttributeIs(a, u"Y")) {
            failed += ReadRealAttribute(r, s.y, a, kUnset);
            hasLabelY = true;
        } else if (AttributeIs(a, u"FONTNAME")) {
            if (a.value != nullptr) font = a.value, hasFont = true;
        } else if (AttributeIs(a, u"FONTCOLOUR")) {
            failed += ReadColourAttribute(r, s.fontColour, a, kColourByLayer);
        } else if (AttributeIs(a, u"FONTSIZE")) {
            failed += ReadRealAttribute(r, s.fontSize, a, -1.0);
        } else if (AttributeIs(a, u"DISCONTINUITY")) {
            int flag = 0;
            if (ReadBoolAttribute(r, flag, a, 0)) ++failed;
            else s.flags = flag ? (s.flags | stringflag::kDiscontinuity) : (s.flags & ~stringflag::kDiscontinuity);
        } else if (AttributeIs(a, u"ENTITY")) {
            failed += ReadObjectIdAttribute(job, r, s.entity, a, kNone);
        } else if (AttributeIs(a, u"STARTCHAINAGE")) {
            failed += ReadRealAttribute(r, s.startChainage, a, 0.0);
        } else {
            AppendExtra(extra, a);
        }
    }
    // Shared exit for refusals from here on. It takes null when the error has already been
    // reported.
    auto refuse = [&](const char16_t* message) {
        if (message != nullptr) AddReadError(r, message);
        cleanup();
        return 1;
    };
    if (failed != 0) return refuse(nullptr);
    if (!hasName) return refuse(u"String is required to have a name.");
    if (s.type < 0) return refuse(u"Unable to determine string type.");
    if (s.segments == nullptr) return refuse(u"String does not contain any line segments.");
    // These types must form a ring. Points 1, 2, 3 give segments 1-2 and 2-3, and 3-1 is added
    // with default attributes; if the line already ends with PT=1, nothing is added.
    if (s.type == kStringTypeLot || s.type == kStringTypeBoundary || s.type == kStringTypeNotri) {
        StringSegment* last = s.segments;
        while (last->next != nullptr) last = last->next;
        if (last->to != s.segments->from) {
            StringSegment closing;
            if (AddStringSegment(job, &s, last->to, s.segments->from, &closing) == nullptr)
                return refuse(u"Unable to add closing segment to string.");
        }
    }
    // A label point needs both coordinates. The flag has to be set before StringCentroid is
    // called, since that function returns at once without it and leaves a given label point alone.
    if (!hasLabelX || !hasLabelY || !IsSet(s.x) || !IsSet(s.y)) {
        s.flags |= stringflag::kNoLabelPoint;
    } else if (CheckCoordinates(s.x, s.y) != 0) {
        return refuse(u"Invalid centroid co-ordinates for string.");
    }
    if (s.layer == nullptr &&
        (s.layer = DefaultLayer(job, r, u"Strings", u"Unable to create default String layer (%s).")) == nullptr)
        return refuse(nullptr);
    StringCentroid(job, &s);
    // Needs the closing segment added above, as the sum runs over the stored segments only.
    s.area = StringArea(job, &s);
    s.name = name.data();
    s.fontName = hasFont ? font.data() : nullptr;
    s.extraText = extra.empty() ? nullptr : extra.data();
    StringRecord* stored = AddString(job, s);
    // The three texts belong to local strings, so the record lets go of them here; cleanup then
    // releases only the segments and extended attributes.
    s.name = s.fontName = s.extraText = nullptr;
    cleanup();
    if (stored == nullptr) {
        AddReadError(r, u"Unable to insert string into internal data structures.");
        return 1;
    }
    return 0;
}

namespace {
// Fetches both end points of a segment. Returns false when either is missing, and the four outputs
// are then not set.
bool SegmentEnds(CadastralJob* job, const StringSegment* g, double& x1, double& y1, double& x2, double& y2) {
    PointRecord* a = GetPoint(job, g->from);
    PointRecord* b = GetPoint(job, g->to);
    if (a == nullptr || b == nullptr) return false;
    x1 = a->x, y1 = a->y, x2 = b->x, y2 = b->y;
    return true;
}
}  // namespace

// Places the label at the area-weighted centre of the ring, using straight chords and ignoring arc
// centres. For the square (10,10), (12,10), (12,12), (10,12) the terms are -20, 24, 24, -20, so
// the area is 4; cx sums to 264, and 264 / 24 gives x = 11. A missing point ends the work with x
// and y unchanged.
void StringCentroid(CadastralJob* job, StringRecord* string) {
    if (string == nullptr || (string->flags & stringflag::kNoLabelPoint) == 0 || string->segments == nullptr) return;
    const int32_t first = string->segments->from;
    double area = 0.0, cx = 0.0, cy = 0.0;
    for (const StringSegment* g = string->segments; g != nullptr; g = g->next) {
        double x1, y1, x2, y2;
        if (!SegmentEnds(job, g, x1, y1, x2, y2)) return;
        double term = x1 * y2 - x2 * y1;
        if (std::fabs(x1 + x2) >= 0.001 || std::fabs(y1 + y2) >= 0.001) {
            area += term;
            cx += (x1 + x2) * term;
            cy += (y1 + y2) * term;
        }
        // Stops at the first return to the start point, so segments after the closed ring do not
        // count.
        if (g->to == first) break;
    }
    area /= 2.0;
    if (std::fabs(area) < 0.001) area = 0.001;
    string->x = cx / (6.0 * area);
    string->y = cy / (6.0 * area);
}

// Sums the strips between each segment and the x axis, then drops the sign, so the direction of
// the string does not matter. The square (10,10), (12,10), (12,12), (10,12) gives 40 - 48 = -8,
// hence 4. The answer is kUnset for a null string, a missing point or fewer than three counted
// segments.
double StringArea(CadastralJob* job, const StringRecord* string) {
    if (string == nullptr) return kUnset;
    int counted = 0;
    // Carries twice the signed area, which is why arc parts enter doubled and the result is halved
    // at the end.
    double sum = 0.0;
    for (const StringSegment* g = string->segments; g != nullptr; g = g->next) {
        double x1, y1, x2, y2;
        if (!SegmentEnds(job, g, x1, y1, x2, y2)) return kUnset;
        ++counted;
        sum += (x2 - x1) * (y2 + y1);
        // A centre that is not in the job is treated like no centre, and the segment counts as
        // straight.
        PointRecord* c = g->centre != kNone ? GetPoint(job, g->centre) : nullptr;
        if (c != nullptr) {
            // The circular segment between chord and arc, on the side the
            // arc bulges to.
            double r = std::hypot(x1 - c->x, y1 - c->y);
            double chord = std::hypot(x2 - x1, y2 - y1);
            // A chord longer than the diameter cannot lie on the circle and would push asin beyond
            // 1; such a segment stays straight.
            if (r > 0.0 && chord <= 2.0 * r) {
                // Angle of the shorter arc over the chord. With r = 10 and chord = 10 it is 2 *
                // asin(0.5), about 1.047, and the part between chord and arc is 100 * (1.047 -
                // 0.866) / 2, about 9.06.
                double theta = 2.0 * std::asin(chord / (2.0 * r));
                double segment = r * r * (theta - std::sin(theta)) / 2.0;
                double side = (x2 - x1) * (c->y - y1) - (y2 - y1) * (c->x - x1);
                sum += side > 0 ? 2.0 * segment : -2.0 * segment;
            }
        }
        if (g->next != nullptr) {
            double nx1, ny1, nx2, ny2;
            if (SegmentEnds(job, g->next, nx1, ny1, nx2, ny2) && std::hypot(nx2 - nx1, ny2 - ny1) < 1e-5) break;
        }
    }
    if (counted < 3) return kUnset;
    return std::fabs(sum) / 2.0;
}

}  // namespace cadastral

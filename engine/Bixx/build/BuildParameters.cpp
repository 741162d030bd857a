// The build-parameter file (<index>.xml):
//
//   <build:BuildParameters xmlns:build="<kBuildNamespace>">
//     <build:Encoder GUID="encoder class GUID">
//       <build:Param name="Formula Build" value="..."/>   formula encoder only,
//       <build:Param name="Formula Key" value="..."/>     these three in this
//       <build:Param name="Formula Query" value="..."/>   order
//     </build:Encoder>
//     <build:Cracker GUID="cracker class GUID">
//       <build:Param name="BaseValue" value="cracker parameter text"/>
//     </build:Cracker>
//     <build:Flags value="index flags, signed decimal"/>
//     <build:Options value="build options, signed decimal"/>
//   </build:BuildParameters>
//
// GUID texts lower case without braces.
#include <cstdlib>
#include <string>

#include "engine/Bixx/build/FormulaSite.h"
#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/build/XmlForms.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/win32/files.h"

namespace kvo2x0ixx {

namespace {

// Both directions use this name: AddParam writes it, and ReadBuildParameterFile compares child
// element names with it exactly.
const WCHAR kParam[] = u"build:Param";

// The leading signed decimal integer of a text (0 without digits).
std::uint32_t LeadingInteger(const std::u16string& text) {
    // A character outside ASCII becomes '?', which stops the number there just as any other
    // non-digit does. The cast keeps the low 32 bits, so "-1" and "4294967295" both give
    // 0xFFFFFFFF.
    std::string narrow;
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return static_cast<std::uint32_t>(std::strtoll(narrow.c_str(), nullptr, 10));
}

// Written as signed, so flags with the top bit set come out negative: 0x80000000 gives
// "-2147483648", and LeadingInteger turns that back into the same 32 bits.
std::u16string Decimal(std::uint32_t v) { return Wide(std::to_string(static_cast<std::int32_t>(v)).c_str()); }

// The value goes in as plain text through SetAttribute. The order of calls is the order of the
// elements in the file.
void AddParam(const CMyUnkPtr<CXMLElement>& parent, const char16_t* name, const std::u16string& value) {
    CMyUnkPtr<CXMLElement> p = AppendElement(parent, kParam);
    SetAttribute(p, u"name", name);
    SetAttribute(p, u"value", value);
}

// An attribute the reader needs; its absence is a fault of the document.
std::u16string Required(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name) {
    // The std::runtime_error leaves ReadBuildParameterFile uncaught, so a missing attribute ends
    // the read in another way than a missing element, which gives a false result or a default.
    std::u16string v;
    if (!AttributeText(element, name, &v)) throw std::runtime_error("build-parameter attribute missing");
    return v;
}

}  // namespace

// Cuts at the first ".ixx" after the first character and drops all that follows:
// "roads.idx\name.ixx" gives "roads.idx\name.xml". The search is case-sensitive; a path without a
// match keeps its whole text and gets ".xml" added.
std::u16string CIxxBuilder::ParameterFilePath(const std::u16string& indexPath) {
    const std::size_t at = indexPath.size() > 1 ? indexPath.find(u".ixx", 1) : std::u16string::npos;
    return (at == std::u16string::npos ? indexPath : indexPath.substr(0, at)) + u".xml";
}

// Builds the document in memory and saves it in one step at the end. Each exception on the way
// becomes a false result, so a caller has to look at the result to learn of a failure; WriteIndex
// does not, and its index stands without the file.
bool CIxxBuilder::WriteBuildParameterFile(const std::u16string& indexPath, IEncoder* encoder, ICracker* cracker,
                                          std::uint32_t flags, std::uint32_t options) {
    if (encoder == nullptr || cracker == nullptr) return false;
    try {
        const std::u16string path = ParameterFilePath(indexPath);
        CMyUnkPtr<CXMLElement> document, root;
        CreateXMLElement(document, u"#document", kXMLNodeDocument);
        root = AppendElement(document, u"build:BuildParameters");
        SetAttribute(root, u"xmlns:build", kBuildNamespace);
        CMyUnkPtr<CXMLElement> e = AppendElement(root, u"build:Encoder");
        SetAttribute(e, u"GUID", GuidTextLower(encoder->GetClassId()));
        std::u16string builder, query, identifier;
        // The class id and the dynamic type must both fit before the three texts are written. For
        // other encoders the element carries its GUID alone.
        if (encoder->GetClassId() == kFormulaEncoderId && FormulaEncoderTexts(encoder, &builder, &query, &identifier)) {
            AddParam(e, u"Formula Build", builder);
            AddParam(e, u"Formula Key", query);
            AddParam(e, u"Formula Query", identifier);
        }
        CMyUnkPtr<CXMLElement> c = AppendElement(root, u"build:Cracker");
        SetAttribute(c, u"GUID", GuidTextLower(cracker->GetClassId()));
        // The cracker states its own parameters as text, the same form that its Setup takes, so a
        // later build can pass the text straight back.
        decore::str_t base;
        cracker->GetParameterText(&base);
        AddParam(c, u"BaseValue", TextOf(base));
        SetAttribute(AppendElement(root, u"build:Flags"), u"value", Decimal(flags));
        SetAttribute(AppendElement(root, u"build:Options"), u"value", Decimal(options));
        // An earlier file is removed only now, after the whole document has been put together, so
        // a failure above leaves it in place.
        if (FileIsWritable(path)) DeleteFileW(path.c_str());
        CXMLStorage storage;
        storage.SetRoot(document);
        return storage.SaveFile(path.c_str());
    } catch (...) {
        return false;
    }
}

// Fills the settings step by step, so a false result can leave some of them already replaced. For
// an encoder other than the formula encoder, encoderText is not touched and keeps what the caller
// read from the index itself.
bool CIxxBuilder::ReadBuildParameterFile(const std::u16string& path, SourceIndexSettings* s) {
    CXMLStorage storage;
    CMyUnkPtr<CXMLElement> document, root, encoder, cracker, options, flags;
    if (!storage.LoadFile(path.c_str()) || !storage.GetRoot(document)) {
        Report(kWarning, u"Failed to load the source attribute index template");
        return false;
    }
    if (!FindFirstElement(document, u"build:BuildParameters", root) || !root->FindChild(u"build:Encoder", encoder)) {
        Report(kWarning, u"The source attribute index descriptor is incorrect");
        return false;
    }
    // The encoder id decides how the rest is read: only the formula encoder has its texts taken
    // from the parameters.
    s->encoderId = ParseGuid(Required(encoder, u"GUID"));
    const bool formula = s->encoderId == kFormulaEncoderId;
    std::u16string builder, query, identifier;
    if (formula) {
        // Children that are not named parameters are passed over. Among parameters of the same
        // name the last one wins, and an absent one leaves its text empty.
        for (int i = 0; i < encoder->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> p;
            std::u16string name;
            if (!encoder->GetChild(i, p) || !p || std::u16string_view(p->GetName()) != kParam ||
                !AttributeText(p, u"name", &name))
                continue;
            // Escaped because the texts are pasted below into the quoted attributes of an XML
            // string, where a raw quote or "<" would break the parse in RunBuild. UpdateDescriptor
            // undoes the escaping for the text it stores.
            const std::u16string value = EscapeXmlText(Required(p, u"value"));
            if (name == u"Formula Build") builder = value;
            else if (name == u"Formula Key") query = value;
            else if (name == u"Formula Query") identifier = value;
        }
        s->queryText = identifier;
    }
    if (root->FindChild(u"build:Cracker", cracker)) {
        s->crackerId = ParseGuid(Required(cracker, u"GUID"));
        // The parameter's name is not compared here, so the last build:Param of the cracker
        // supplies the text.
        for (int i = 0; i < cracker->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> p;
            if (cracker->GetChild(i, p) && p && std::u16string_view(p->GetName()) == kParam)
                s->crackerText = Required(p, u"value");
        }
    } else {
        // Without a cracker element the pair of DivCracker and "256" is set, also over values the
        // caller had filled in before.
        s->crackerId = DivCracker::kClassId;
        s->crackerText = u"256";
    }
    // Same outer form as the text ReadSourceIndex makes, but without a fields element: RunBuild
    // then picks the fields by searching this text for their names.
    if (formula)
        s->encoderText = u"<encoder ><params buildertext=\"" + builder + u"\" builderlang=\"\" querytext=\"" + query +
                         u"\" iditext=\"" + identifier + u"\" /></encoder>";
    // Options come before flags on purpose of the result: a missing options element only means the
    // default, while missing flags end the read with false, with the options already set.
    s->options = root->FindChild(u"build:Options", options) ? LeadingInteger(Required(options, u"value"))
                                                            : kDefaultBuildOptions;
    if (!root->FindChild(u"build:Flags", flags)) return false;
    s->flags = LeadingInteger(Required(flags, u"value"));
    return true;
}

// Takes the settings from the index file first and then lets the parameter file beside it replace
// them. Only a formula index depends on that second file; for others a false result there is
// ignored and the values from the index are used.
bool CIxxBuilder::ReadSourceIndex(const std::u16string& indexPath, SourceIndexSettings* s) {
    if (!FileIsWritable(indexPath)) return false;
    CIxxFileReader reader;
    try {
        reader.Open(indexPath.c_str());
    } catch (...) {
        Report(kError, u"Failed to open the source index file\r" + indexPath);
        return false;
    }
    IEncoder* encoder = reader.GetEncoder();
    ICracker* cracker = reader.GetCracker();
    s->encoderId = encoder->GetClassId();
    const bool formula = s->encoderId == kFormulaEncoderId;
    // A formula index is not tied to one field, so its field id is not mapped. For the others the
    // id is exchanged for that of the target table, because the new index is built there; no field
    // of that name means no index.
    GUID field{};
    encoder->GetFieldId(&field);
    if (!formula && !MapFieldToTarget(&field)) return false;
    decore::str_t parameters, base;
    encoder->GetParameterText(&parameters);
    // RunBuild looks this GUID up in the target table, and hands the params element on to the
    // encoder.
    s->encoderText = u"<encoder ><fields><field guid=\"" + GuidTextUpper(field) + u"\" /></fields><params>" +
                     TextOf(parameters) + u"</params></encoder>";
    s->crackerId = cracker->GetClassId();
    cracker->GetParameterText(&base);
    s->crackerText = TextOf(base);
    s->flags = reader.GetFlags();
    // The encoder and cracker came from the reader, and neither is used after this call.
    reader.Close();
    if (!ReadBuildParameterFile(ParameterFilePath(indexPath), s) && formula) return false;
    return true;
}

// Field ids may differ between the two tables, so the match goes by name: source id to source
// name, then name to target id. The one driver is opened on each table in turn and closed on each
// way out shown here. The id is overwritten only on a match.
bool CIxxBuilder::MapFieldToTarget(GUID* field) {
    decore::str_t name;
    m_driver->Open(m_sourceTable.c_str(), nullptr, nullptr);
    const int index = m_driver->FindLogicalField(*field);
    if (index < 0) {
        m_driver->Close();
        return false;
    }
    {
        CBuildField f;
        f.Describe(*m_driver, index);
        // Copied out, since the description ends with this scope and the name is still needed for
        // the search in the target table.
        name = f.Key().name;
    }
    m_driver->Close();
    m_driver->Open(m_targetTable.c_str(), nullptr, nullptr);
    kvodb_utils::CIndexParamSet info;
    m_driver->GetTableInfo(&info);
    // The first field with an equal name is taken; later ones are not looked at.
    for (int i = 0; i < info.logicalFieldCount; ++i) {
        CBuildField f;
        f.Describe(*m_driver, i);
        if (f.Key().name.Compare(name, false) == 0) {
            *field = f.Key().id;
            m_driver->Close();
            return true;
        }
    }
    m_driver->Close();
    return false;
}

}  // namespace kvo2x0ixx

// Keys computed by a formula program: the builder program reads any fields
// of the record and yields a number, a text, null or a list of values, each
// of which becomes one key (outcome 1 while more follow). The query program
// text is stored in the index file for the readers that compute search keys.
//
// Parameter document: one element with the attributes "builderlang",
// "buildertext", "querytext" and "iditext".
// Stored parameters after the class GUID and vluint7 L: vluint7 m, then per
// field the program reads: vluint7 byte length, the name in the encoder's
// code page, its GUID; then vluint7 byte length and the query text.
// Keys are cut to the key width like those of every encoder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/KeyEncoder.h"
#include "engine/Bixx/vexlan/IxxCompiler.h"

namespace kvo2x0ixx {

// The values of the current record, as the program's field reads see them.
class CVectorSlice final : public IRecordSlice {
public:
    CVectorSlice(const decore::gis_variant_t* values, int count) : m_values(values, values + count) {}
    bool GetValue(int index, decore::gis_variant_t* out) override;

private:
    std::vector<decore::gis_variant_t> m_values;
};

class FormulaEncoder final : public IEncoder {
public:
    static constexpr std::size_t kMaxQueryChars = 10000;

    FormulaEncoder();
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    std::uint32_t GetFlags() override { return 0; }
    void GetFieldId(GUID* out) override { *out = GUID{}; }
    // The program texts travel in the parameter document: the text is left
    // as it is.
    void GetParameterText(decore::str_t*) override {}
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;

    // Folder in which the program's "uses" libraries are looked up.
    void SetLibraryFolder(const std::u16string& folder) { m_compiler->SetLibraryFolder(folder); }
    const std::u16string& BuilderText() const noexcept { return m_builder; }
    const std::u16string& QueryText() const noexcept { return m_query; }
    const std::u16string& IdentifierText() const noexcept { return m_identifier; }
    const std::u16string& MessageText() const noexcept { return m_message; }
    CIxxCompiler& Compiler() { return *m_compiler; }

private:
    // The key of one result cell: 0 key, 2 null, 3 not convertible,
    // kNotANumber for a real that is NaN.
    int Convert(const TTResult& cell, std::uint64_t* key);
    static constexpr int kNotANumber = -1;
    std::u16string RuntimeError();

    std::unique_ptr<CIxxCompiler> m_compiler;
    std::u16string m_builder, m_query, m_identifier, m_message;
    bool m_compileError = false;
    std::int64_t m_cursor = 0;
};

}  // namespace kvo2x0ixx

// A key encoder's parameter document: one byte choosing the encoder (and
// the divisor cracker's text from the same document), one of index flags,
// one field kind, then the document. Each encoder set up from it keys a
// row of values and is written out and read back.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "engine/Bixx/ixx/IxxStream.h"
#include "engine/core/runtime/Exceptions.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

using namespace kvo2x0ixx;
using decore::gis_variant_t;

// Keys a fixed set of rows with one encoder set up from the input, cracks each key, then writes
// the encoder out and reads it into a fresh one. Three leading bytes are reduced to an encoder,
// flags and a field kind; the remainder is the parameter text, handed to both encoder and cracker.
// Rows are encoded only if the encoder's Setup returned true, and the round trip comes last.
// Whatever was refused on the way, the target ends by releasing both objects.
const GUID* const kEncoders[] = {&UintEncoder::kClassId,         &CharCodeEncoder::kClassId, &StrSimpleEncoder::kClassId,
                                 &StrSoundexEncoder::kClassId,   &SlEncoder::kClassId,       &SlvEncoder::kClassId,
                                 &StrSoundexIIEncoder::kClassId, &PostCodeEncoder::kClassId, &kFormulaEncoderId};
constexpr std::size_t kEncoderCount = sizeof kEncoders / sizeof kEncoders[0];

// Writes the encoder's stored block and reads it into a new one.
void RoundTrip(IEncoder* e, const GUID& id) {
    const std::string host = fuzz::ScratchFolder() + "/block.bin";
    std::error_code ec;
    std::filesystem::remove(host, ec);
    {
        CIxxOutput out;
        if (!out.Create(win32::FromHostPath(host))) return;
        e->Write(&out);
        out.Close();
    }
    // The second encoder is made from the same class id but is never set up, so its state has to
    // come from Read alone.
    IEncoder* back = CreateKeyEncoder(id, 0);
    kvodb_utils::CPortableFileReader in;
    // A refusal in Read is swallowed here, because close and Release below must still run for the
    // new encoder.
    try {
        in.open(win32::FromHostPath(host).c_str());
        if (in.isOpen()) back->Read(&in);
    } catch (const char*) {
    } catch (const decore::Exception&) {
    }
    in.close();
    back->Release();
}

}  // namespace

QUILLON_FUZZ_TARGET(keyencoder) {
    fuzz::Input in{data, size};
    // The position in kEncoders is the remainder by nine: byte 17 gives 8, the formula encoder.
    // Reordering the table changes what existing inputs and seeds select.
    const std::size_t which = in.U8() % kEncoderCount;
    // The mask keeps bits 0 to 3 and bit 5, so 0xFF becomes 0x2F.
    const std::uint32_t flags = in.U8() & 0x2F;
    const int kind = static_cast<int>(in.U8() % 12);
    const std::vector<std::uint8_t> rest = in.Bytes(in.size);
    // Passing c_str() ends the text at the first zero byte: input "ab", zero, "cd" gives "ab".
    const decore::str_t params(std::string(rest.begin(), rest.end()).c_str());
    const GUID& id = *kEncoders[which];
    IEncoder* e = CreateKeyEncoder(id, 0);
    ICracker* cracker = CreateKeyCracker(DivCracker::kClassId);
    FieldDescription name, pop;
    name.name = "Name", name.kind = kind, name.id.Data1 = 0x11;
    pop.name = "Pop", pop.kind = 2, pop.id.Data1 = 0x22;
    std::vector<FieldDescription> fields = {name};
    // Addresses are compared, not GUID contents, which works because kEncoders points at
    // kFormulaEncoderId itself. The formula encoder is set up with two fields and the others with
    // one, and that count later goes to Encode.
    if (&id == &kFormulaEncoderId) fields.push_back(pop);
    // Formulas run within a small step budget, so that no input hangs.
    if (&id == &kFormulaEncoderId) static_cast<FormulaEncoder*>(e)->Compiler().SetStepBudget(20000);
    bool ready = false;
    try {
        ready = e->Setup(flags, params, fields);
    } catch (const decore::Exception&) {  // a parameter the encoder refuses
    }
    // A refused cracker setup does not change ready; the cracker is still handed the keys below.
    try {
        cracker->Setup(flags, params);
    } catch (const decore::Exception&) {
    }
    if (ready) {
        // Each row is a Name value followed by a Pop value. The types are fixed while the declared
        // kind comes from the input, so encoders also meet values that do not match their field.
        const gis_variant_t rows[][2] = {
            {gis_variant_t::FromString("Ottawa"), gis_variant_t::FromInt32(1000)},
            {gis_variant_t::FromString("12AB-K1A 0B1"), gis_variant_t::FromInt32(-7)},
            {gis_variant_t::FromInt32(2147483647), gis_variant_t::FromInt64(-1)},
            {gis_variant_t::FromDouble(std::nan("")), gis_variant_t::FromDouble(1e300)},
            {gis_variant_t::FromFloat(-0.5f), gis_variant_t::FromInt16(3)},
            {gis_variant_t::FromString(""), gis_variant_t()},
            {gis_variant_t(), gis_variant_t::FromString("nan")},
        };
        for (const auto& row : rows) {
            std::uint64_t key = 0, high = 0, low = 0;
            decore::str_t error;
            // One row may yield several keys, so Encode is repeated while it answers kKeyAndMore.
            // The cap of 64 ends an encoder that would answer so for ever. The key is cracked
            // before the outcome is tested, so a failing call passes on the zero or the previous
            // key.
            for (int more = 0; more < 64; ++more) {
                const int outcome = e->Encode(row, static_cast<int>(fields.size()), &key, &error);
                cracker->Crack(key, &high, &low);
                if (outcome != kKeyAndMore) break;
            }
        }
        decore::str_t text;
        e->GetParameterText(&text);
        RoundTrip(e, id);
    }
    e->Release();
    cracker->Release();
    return 0;
}

QUILLON_FUZZ_SEEDS(keyencoder) {
    // The numbers lie below the target's limits and inside its flag mask, so they come through
    // unchanged.
    const struct {
        std::uint8_t which, flags, kind;
        const char* params;
    } seeds[] = {
        {0, 0x04, 2, ""},
        {0, 0x08, 6, "1000"},
        {1, 0x04, 7, "<params>3</params>"},
        {2, 0x00, 7, ""},
        {3, 0x04, 7, ""},
        {4, 0x04, 7, "<params>4;99999</params>"},
        {5, 0x08, 7, "<params>1000000</params>"},
        {6, 0x00, 7, "<params>CENSUS-16</params>"},
        {6, 0x04, 7, "<params>EXT-FR-32</params>"},
        {7, 0x04, 7, "<?xml version=\"1.0\"?>\r\n<!-- c --><params a='x &amp; &lt;y&gt; &#65;&#x42;'>6</params>"},
        {8, 0x08, 7,
         "<params builderlang=\"$internal$\" buildertext=\"&quot;Pop&quot; * 3 + strlen(&quot;Name&quot;)\" "
         "querytext=\"\" iditext=\"id\"/>"},
        {8, 0x00, 7,
         "<params builderlang=\"$internal$\" buildertext=\"SoundexFix(&quot;Name&quot;, 'CENSUS-16')\" "
         "querytext=\"q\" iditext=\"id\"/>"},
    };
    for (const auto& s : seeds) {
        const std::string params = s.params;
        std::vector<std::uint8_t> bytes(params.begin(), params.end());
        // The prefix follows the order in which the target reads: {0, 0x08, 6, "1000"} becomes the
        // bytes 00 08 06 31 30 30 30.
        bytes.insert(bytes.begin(), {s.which, s.flags, s.kind});
        w.Put("keyencoder", bytes);
    }
}

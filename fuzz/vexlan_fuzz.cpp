// The formula language: one mode byte, then a program file (mode 0), a
// library file that a program uses (mode 1) or a source text in UTF-16
// (mode 2). What compiles or loads is run, saved, loaded again and run
// again, within a small step budget.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "engine/Bixx/vexlan/IxxCompiler.h"
#include "engine/Bixx/vexlan/VxlFiles.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

using decore::gis_variant_t;

// A compiler over two fields of one record.
struct Machine {
    Machine() {
        kvo2x0ixx::FieldDescription name, pop;
        name.name = "Name", name.kind = 7;
        pop.name = "Pop", pop.kind = 2;
        c.SetFields({name, pop}, 0);
        c.SetRecord(&slice);
        c.SetStepBudget(50000);
        c.SetLibraryFolder(win32::FromHostPath(fuzz::ScratchFolder() + "/"));
    }
    ~Machine() { c.SetRecord(nullptr); }
    std::vector<gis_variant_t> values = {gis_variant_t::FromString(u"Ottawa"), gis_variant_t::FromInt32(1000)};
    kvo2x0ixx::CVectorSlice slice{values.data(), 2};
    CIxxCompiler c;
};

// Runs the program held, saves it, loads it into a second machine and runs
// it there.
void RunSaveReload(Machine& m) {
    m.c.Run();
    const std::u16string saved = win32::FromHostPath(fuzz::ScratchFolder() + "/p.vxe");
    if (m.c.SaveProgram(saved) != 0) return;
    Machine again;
    if (again.c.LoadProgram(saved) == 0) again.c.Run();
}

std::vector<std::uint8_t> FileBytes(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> WideBytes(std::uint8_t mode, const char16_t* text) {
    std::vector<std::uint8_t> b = {mode};
    for (const char16_t* c = text; *c; ++c)
        b.insert(b.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
    return b;
}

}  // namespace

QUILLON_FUZZ_TARGET(vexlan) {
    fuzz::Input in{data, size};
    const std::uint32_t mode = in.U8() % 3;
    Machine m;
    if (mode == 0) {
        if (TTVxlFiles::LoadProgramBytes(m.c, in.Bytes(in.size)) == 0) RunSaveReload(m);
    } else if (mode == 1) {
        fuzz::PutFile("lib.vxl", in.data, in.size);
        if (m.c.Compile(u"uses \"lib.vxl\"; 1") == 0) RunSaveReload(m);
    } else {
        const std::u16string source = in.Text();
        if (m.c.Compile(source.c_str()) == 0) RunSaveReload(m);
        Machine lib;
        if (lib.c.CompileLibrary(source.c_str(), win32::FromHostPath(fuzz::ScratchFolder() + "/own.vxl")) == 0) {
            Machine user;
            if (user.c.Compile(u"uses \"own.vxl\"; 1") == 0) user.c.Run();
        }
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(vexlan) {
    const char16_t* programs[] = {
        u"7",
        u"var t; { t := 'abc' + 'd'; StrLeft(t, 1) + str(strlen(t)) }",
        u"proc f(n); if n <= 1 then return(1) else return(n * f(n - 1)); f(12)",
        u"proc inc(&v); v := v + 1; var a, i; { a := new(3); for (i := 0; i < 3; i := i + 1) { a[i] := i * i; inc(a[i]) }; a }",
        u"var x; { x := 0; repeat x := x + 1 until x = 4; while x < 9 do x := x * 2; iif(x > 7, null, 2.5) }",
        u"proc p; return(Soundex16('Tymczak')); call(@p)",
        u"HouseRange(1, 20, null, 3)",
        u"\"Name\" + '/' + str(\"Pop\" * 2) + str(isnull(\"Name\"))",
        u"var a; proc p(&e); { free(a); e := 5; return(e) }; { a := new(2); p(a[1]) }",
    };
    // Each source as text, and what it compiles to as a file of its mode.
    auto put = [&w](const char16_t* source, bool library) {
        w.Put("vexlan", WideBytes(2, source));
        const std::string host = fuzz::ScratchFolder() + (library ? "/seed.vxl" : "/seed.vxe");
        Machine m;
        if (library ? m.c.CompileLibrary(source, win32::FromHostPath(host)) != 0
                    : m.c.Compile(source) != 0 || m.c.SaveProgram(win32::FromHostPath(host)) != 0)
            return;
        std::vector<std::uint8_t> bytes = FileBytes(host);
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(library ? 1 : 0));
        w.Put("vexlan", bytes);
    };
    for (const char16_t* source : programs) put(source, false);
    const char16_t* libraries[] = {
        u"library geo; var g; proc twice(x); return(x * 2); private proc hidden; return(1); g := 5",
        u"proc three; return(3); 0",
    };
    for (const char16_t* source : libraries) put(source, true);
}

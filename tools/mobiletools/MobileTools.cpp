/*
 * Turns a command line into one call on a geoprocessing tool from a library loaded at run time,
 * and turns what the tool reports into text and an exit code. Main picks the command; list and
 * help ask the factory and the tool's parameter list, while Run parses the values against that
 * list, validates them, locks the output folder, executes the tool and prints a summary. Wrong
 * input travels as UsageError and other faults as exceptions, and Main turns both into exit codes.
 * The loaded server, the library and default paths and the interrupt flag are shared by the whole
 * process, so a second run in the same process sees them. The tools' library path has to be set
 * before the first call of Tools(), which loads the server and keeps it.
 */
#include "tools/mobiletools/MobileTools.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "gptools/GpUtils/FileIdentity.h"
#include "gptools/GpUtils/GpComInterfaces.h"
#include "gptools/Server/CommandLine.h"
#include "platform/com/ptr.h"
#include "platform/com/server.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/gp/Domains.h"
#include "platform/host/mapservice/Http.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tools/mobiletools/FolderLock.h"
#include "tools/support/Options.h"

namespace mobiletools {

namespace {

namespace fs = std::filesystem;
using gputils::IGPFunction;
using gputils::IGPFunctionFactory;
using gputils::str_t;
using vantorq::IVantorqCommandLine;
using Tool = _com_ptr_t<IGPFunction>;
using hostgp::Make;
using hostgp::Ref;
using hostgp::Text;

// The tools' server, loaded once by explicit path: its function factory
// and the command line's channel to the tools.
struct Server {
    // Stays open after loading; FromServer also searches it for further entries.
    void* library = nullptr;
    IGPFunctionFactory* factory = nullptr;
    // Obtained by QueryInterface from the factory, so both pointers lead to the same object. Each
    // carries its own reference, kept while the process lives.
    IVantorqCommandLine* commandLine = nullptr;
};

// The path is built on first use and handed out by reference so that SetToolsLibrary can replace
// it. Tools() reads it while loading; afterwards it serves error texts, and a new value does not
// load another library.
std::string& ServerLibrary() {
    static std::string path = MOBILETOOLS_BUILD_VANTORQ;
    return path;
}

// Set once the server is loaded; read by the signal handler.
std::atomic<IVantorqCommandLine*> g_commandLine{nullptr};

// This is the type a signal handler may write portably. The flag is kept beside the cancel request
// because a signal can come before the server is loaded, when there is no command line to ask; Run
// then finds the flag and cancels the tracker itself.
volatile sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) {
    g_interrupted = 1;
    // The pointer is null until Tools() has finished, so an early signal leaves just the flag. The
    // handler does nothing else, since little may be called from a signal handler.
    if (IVantorqCommandLine* c = g_commandLine.load()) c->RequestCancel();
}

// Does nothing while no server is loaded, so SignalScope can call it without causing the library
// to be loaded.
void ClearCancelRequest() {
    if (IVantorqCommandLine* c = g_commandLine.load()) c->ClearCancelRequest();
}

// Loads the library and takes its factory (kept for the process's life);
// a failure is an internal fault naming the library.
const Server& Tools() {
    // The language runs this initialiser once, even with several threads. When it throws, the
    // variable stays uninitialised and the next call of Tools() tries the whole load again.
    static const Server server = [] {
        const std::string& path = ServerLibrary();
        // RTLD_NOW resolves the symbols here, so a missing one shows as a load error and not in
        // the middle of a run. RTLD_LOCAL keeps the library's names out of the global scope, which
        // is why entries are looked up through the handle.
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) throw std::runtime_error("the tools' library " + path + " does not load: " + ::dlerror());
        using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
        auto get = reinterpret_cast<GetClassObject>(::dlsym(library, "DllGetClassObject"));
        IClassFactory* classObject = nullptr;
        // The test of get must stand first: the short circuit keeps a missing entry point from
        // being called.
        if (!get || FAILED(get(gputils::CLSID_VantorqFactory, IID_IClassFactory, reinterpret_cast<void**>(&classObject))))
            throw std::runtime_error("the tools' library " + path + " has no function factory");
        // A local copy is filled first and returned when complete, so a half-filled Server never
        // becomes the shared one.
        Server s;
        s.library = library;
        HRESULT hr = classObject->CreateInstance(nullptr, IID_IGPFunctionFactory, reinterpret_cast<void**>(&s.factory));
        // The class object is needed just to make the factory, which has its own reference.
        // Releasing it before hr is tested covers success and failure with one call.
        classObject->Release();
        if (SUCCEEDED(hr)) hr = s.factory->QueryInterface(vantorq::IID_IVantorqCommandLine,
                                                          reinterpret_cast<void**>(&s.commandLine));
        // One test serves both steps: hr holds the failure of CreateInstance, or of QueryInterface
        // when the factory was made but lacks the command line interface.
        if (FAILED(hr)) throw std::runtime_error("the function factory of " + path + " cannot be made");
        // Published last, after both interfaces were obtained, so the signal handler never sees a
        // pointer from a load that failed.
        g_commandLine.store(s.commandLine);
        return s;
    }();
    return server;
}

// What the C entry `name` of a host library that the server links gives:
// the front end links neither the host's map library nor its map-service
// library, so that a run that uses neither (and --version, --help) maps
// neither them nor the drawing and parser libraries behind them.
template <auto& Entry>
auto FromServer(const char* name) {
    // A search through a library's handle also covers the libraries it depends on, so an entry is
    // found although it lies in a library that the server links and not in the server itself.
    void* entry = ::dlsym(Tools().library, name);
    if (!entry) throw std::runtime_error("the tools' library " + ServerLibrary() + " has no " + name);
    // Entry appears just inside decltype, which is not evaluated: it supplies the type for the
    // cast, while the address comes from dlsym. The entry is then called at once and its result
    // returned, a function for NewMapDocument and a pointer to a table of calls for AnswerLimits.
    return reinterpret_cast<decltype(&Entry)>(entry)();
}

Ref<hostcarto::IMapDocument> NewMapDocument() {
    // The lookup is done once and the function kept; each call then makes a new document. A lookup
    // that throws is tried again at the next call.
    static const hostcarto::NewMapDocumentFunction make =
        FromServer<quillon_host_carto_new_map_document>("quillon_host_carto_new_map_document");
    return make();
}

// The map-service client's answer limits, as the server's tools use them.
const mapservice::AnswerLimitCalls& AnswerLimits() {
    static const mapservice::AnswerLimitCalls* const calls =
        FromServer<quillon_host_mapservice_answer_limits>("quillon_host_mapservice_answer_limits");
    return *calls;
}

// The signals that end a run as a cancel; caught from the start of Main to
// its end, the former handling restored afterwards.
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

// One object covers one call of Main. The order inside both the constructor and the destructor
// matters, because a signal can arrive between any two of their steps.
class SignalScope {
public:
    // The old flag and request are cleared before the handlers go in; done later, the clearing
    // could wipe out a signal that had just arrived. The handlers go in before the unblocking, so
    // that a signal already pending reaches OnInterrupt and not the former action.
    SignalScope() {
        g_interrupted = 0;
        ClearCancelRequest();
        struct sigaction sa {};
        // The flags stay zero from the initialiser, so SA_RESTART is not set: a blocking system
        // call that the signal interrupts may return with EINTR instead of being resumed.
        sa.sa_handler = &OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigset_t cancels;
        sigemptyset(&cancels);
        for (size_t i = 0; i < std::size(kCancelSignals); ++i) {
            sigaction(kCancelSignals[i], &sa, &m_old[i]);
            sigaddset(&cancels, kCancelSignals[i]);
        }
        // Blocked by whoever started us, they would leave the run
        // uncancellable; one already pending is taken now.
        pthread_sigmask(SIG_UNBLOCK, &cancels, &m_oldMask);
    }
    // The former mask comes back before the former actions, so a signal the caller had blocked is
    // blocked again by the time its old action is in place. The request is cleared last, so that a
    // signal during these steps does not cancel the next run in this process.
    ~SignalScope() {
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
        for (size_t i = 0; i < std::size(kCancelSignals); ++i) sigaction(kCancelSignals[i], &m_old[i], nullptr);
        ClearCancelRequest();
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    // Entry i belongs to kCancelSignals[i]; the constructor and the destructor have to walk the
    // list with the same index.
    struct sigaction m_old[std::size(kCancelSignals)] {};
    sigset_t m_oldMask {};
};

std::string Utf8(const Text& t) { return hostgp::ToUtf8(t); }
std::string Utf8(const str_t& s) { return hostgp::ToUtf8(Text(s.w_str())); }
// A system string the call gave, freed.
std::string Taken(BSTR b) {
    // A null BSTR stands for an empty string, and SysFreeString accepts null, so a failed call
    // that left the pointer null needs no test by the caller. The text is converted before the
    // string is freed.
    const std::string s = hostgp::ToUtf8(Text(b ? b : u""));
    SysFreeString(b);
    return s;
}
Text Utf16(const std::string& s) { return hostgp::FromUtf8(s); }

// Thrown for what stops a run before the tool executes. It does not derive from std::exception, so
// Main needs its own handler for it. A text that starts with "ERROR " is printed as it is; other
// texts get the program's name and a hint at --help.
struct UsageError {
    std::string text;
};

constexpr const char* kUsageHead =
    "Usage: mobiletools list\n"
    "       mobiletools help <tool>\n"
    "       mobiletools run <tool> [name=value | value]... [options]\n"
    "       mobiletools --help | --version\n"
    "\n"
    "Runs the mobile geoprocessing tools. Parameters are given by name\n"
    "(name=value) or by position; 'name=' clears a proposed value. Paths are\n"
    "ordinary file names.\n"
    "\n"
    "  mobiletools run CreateMobileBasemap in_map_document=city.dyx out_folder=out/city\n"
    "      [in_data_frame=Layers] [extract_extent=\"xmin ymin xmax ymax\"]\n"
    "      [extract_boundary=b.shp|b.lyr] [in_layer=\"Roads;Rivers\"]\n"
    "  mobiletools run GenerateMobileServiceCache map_service=service/ out_folder=out/cache\n"
    "      [override_extract_extent=\"xmin ymin xmax ymax\"] [in_layer=\"Roads;Rivers\"]\n"
    "      [in_version=NAME] [in_erase_output=ERASE|NO_ERASE]\n"
    "      (map_service: a service folder, or http://127.0.0.1:PORT/NAME/MapServer)\n"
    "\n"
    "Options of run:\n";
constexpr const char* kUsageTail =
    "\n"
    "A missing output folder is made; one run at a time writes into a folder.\n"
    "SIGINT, SIGTERM and SIGHUP cancel a run.\n"
    "\n"
    "Exit codes: 0 success, 1 the tool reported an error, 2 usage or validation\n"
    "error (nothing ran), 3 cancelled, 4 internal fault.\n";

// Data types whose values name files or folders.
bool IsPathType(const Ref<hostgp::DataType>& type) {
    // A parameter without a data type counts as no path, so its value is left as typed.
    if (!type) return false;
    const Text name = type->Name();
    // rfind with position 0 tests the beginning of the name: "DEFolder" and "DEMapDocument" match,
    // "GPString" does not. GPFeatureLayer also takes file names but lacks the prefix, so it is
    // named on its own.
    return name.rfind(u"DE", 0) == 0 || name == u"GPFeatureLayer";
}

// With /work as the current folder, "out/../city/" becomes "/work/city/" and then "/work/city".
// The root "/" keeps its slash because the loop stops at one character.
Text WindowsPath(const std::string& p) {
    // An empty value means that the parameter is cleared. It has to stay empty and must not reach
    // absolute(), which is meant for a real path.
    if (p.empty()) return Text();
    // "out/" and "." name their folder: no trailing separator, so that a
    // name taken from the last component is the folder's own.
    std::string normal = fs::absolute(fs::path(p)).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return win32::FromHostPath(normal);
}


std::string HostPath(const std::u16string& windows) { return win32::HostPath(windows); }

// A name the factory does not know is the user's mistake and ends as a usage error, whereas a
// library that fails to load ends as an internal fault thrown by Tools().
Tool CreateTool(const std::string& name) {
    IGPFunction* tool = nullptr;
    if (FAILED(Tools().factory->GetFunction(Utf16(name).c_str(), &tool)) || !tool)
        throw UsageError{"unknown tool \"" + name + "\" (see mobiletools list)"};
    // The false tells the pointer not to add a reference: it takes over the one that GetFunction
    // gave. With true the tool would never be freed.
    return Tool(tool, false);
}

// The array and the vector lead to the same parameter objects: a value set through the vector is
// what the tool sees when it is given the array. An element that does not convert keeps its place
// in the vector, so an index is always the parameter's position.
std::vector<Ref<hostgp::Parameter>> ParametersOf(IGPFunction& tool, Ref<hostgp::Array>& array) {
    if (FAILED(tool.GetParameterInfo(&array)) || !array) throw std::runtime_error("the tool gives no parameters");
    std::vector<Ref<hostgp::Parameter>> out;
    for (int i = 0; i < array->Count(); ++i) out.push_back(array->Element(i).As<hostgp::Parameter>());
    return out;
}

const char* TypeWord(int type) {
    switch (type) {
    case hostgp::kRequired: return "required";
    case hostgp::kOptional: return "optional";
    default: return "derived";
    }
}

int List() {
    Ref<gputils::FunctionNameList> names;
    if (FAILED(Tools().factory->GetFunctionNames(&names)) || !names) return kExitInternal;
    for (const auto& n : names->names) std::printf("%-28s %s\n", Utf8(n->name).c_str(), Utf8(n->displayName).c_str());
    return kExitOk;
}

// The tool is created but not validated here, so the defaults shown are those it has from the
// start, without any that validation would propose.
int Help(const std::string& toolName) {
    Tool tool = CreateTool(toolName);
    Ref<hostgp::Array> array;
    auto parameters = ParametersOf(*tool, array);
    BSTR display = nullptr;
    tool->GetDisplayName(&display);
    std::printf("%s: %s\n\nParameters, in position order:\n", toolName.c_str(), Taken(display).c_str());
    for (const auto& p : parameters) {
        if (!p) continue;
        std::string kind = p->GetDataType() ? Utf8(p->GetDataType()->DisplayName()) : "?";
        std::string line = "  " + Utf8(p->Name()) + "  \"" + Utf8(p->DisplayName()) + "\"  " + kind + ", " +
                           TypeWord(p->Type()) + (p->Direction() == hostgp::kOutput ? ", output" : "");
        // For a boolean the names of its coded choices are listed. SetValue looks up the same
        // names, so a keyword printed here can be typed as the value.
        if (auto codes = p->GetDomain().As<hostgp::CodedValueDomain>();
            codes && p->GetDataType() && p->GetDataType()->Name() == u"GPBoolean") {
            line += "; ";
            for (int k = 0; k < codes->CodeCount(); ++k) line += (k ? " or " : "") + Utf8(codes->CodeAt(k).name);
        }
        if (p->GetValue() && !p->GetValue()->IsEmpty()) line += "; default " + Utf8(p->GetValue()->GetAsText());
        if (!p->Dependencies().empty()) {
            line += "; depends on ";
            for (size_t i = 0; i < p->Dependencies().size(); ++i)
                line += (i ? ", " : "") + Utf8(p->Dependencies()[i]);
        }
        std::printf("%s\n", line.c_str());
    }
    // Lets the notes on map documents and map services follow the data types the tool takes. The
    // notes on locators and routing services go by the tool's name instead, as do the checks in
    // CheckedLocators and CheckedService.
    auto takes = [&](const char16_t* type) {
        for (const auto& p : parameters)
            if (p && p->GetDataType() && p->GetDataType()->Name() == type) return true;
        return false;
    };
    if (takes(u"DEMapDocument"))
        std::printf("\nDefaults that depend on the map document (the active data frame, its extent,\n"
                    "its layers) are proposed when the tool is run.\n");
    if (toolName == "CreateMobileBasemap")
        std::printf("\nCommand-line addition: --address-locator=PATH (repeatable) names an address\n"
                    "locator (.loc) or lookup-index locator (.ls). The street tables it names are\n"
                    "extracted too, and beside each extracted table the run writes its attribute\n"
                    "indexes, its lookup index and copies of the locators that name it. All\n"
                    "locators lie in one folder, beside their street tables.\n");
    if (toolName == "CreateMobileBasemap")
        std::printf("\nCommand-line addition: --routing-service=FILE names a routing service (.rs)\n"
                    "whose network source is a Kvo table of the map's layers. The source is\n"
                    "extracted unclipped, and the network is rebuilt beside it in the output\n"
                    "folder (<name>.rsx\\ and <name>.rs) with the service's turns, signposts,\n"
                    "one-way time domains and time zones for the extracted streets.\n");
    if (takes(u"GPMapServer"))
        std::printf("\nThe map service is a service folder or http://127.0.0.1:PORT/NAME/MapServer; its\n"
                    "extent and its layers (the choices of in_layer) are proposed when the tool is run.\n");
    return kExitOk;
}

// ---- Run ------------------------------------------------------------------------------------

struct RunOptions {
    std::string tool;
    // A missing key means that the parameter was not given and keeps what the tool proposes; a key
    // with an empty text means 'name=', which clears it. The key is the zero-based index into the
    // vector of ParametersOf.
    std::map<int, Text> values;  // by parameter position
    bool overwrite = false, quiet = false, verbose = false;
    // An unset field means that the option was not given, which differs from an empty text. Run
    // then uses the default folder or library, or writes no log.
    std::optional<std::string> installDir, mobileCore, log;
    std::optional<long long> answerTimeout, answerLimit;
    std::vector<std::string> addressLocators;  // in the order given
    std::optional<std::string> routingService;
};

// The request handler allows an answer at most 100 s (its HTTPTIMEOUT).
constexpr long long kLongestAnswerMs = 100000;

// A positive whole number of an option, at most max.
long long OptionNumber(const std::string& option, const std::string& text, long long max) {
    long long v = 0;
    // Only digits pass, so signs and blanks are refused. At most 18 of them always fit a long
    // long, which holds every 18-digit number, so stoll cannot throw. With a maximum of 100000,
    // "30000" gives 30000, while "0" and "100001" have the right form but fail the range test
    // below.
    bool ok = !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
    if (ok) v = std::stoll(text);
    if (!ok || v <= 0 || v > max)
        throw UsageError{option + " needs a whole number from 1 to " + std::to_string(max) + ", not \"" + text + "\""};
    return v;
}

// A parameter name's form: a letter, then letters, digits and '_'.
bool LooksLikeName(const std::string& text) {
    // The cast to unsigned char is needed because isalpha is undefined for negative values, which
    // the bytes of UTF-8 text have where char is signed.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The options of run, setting o's fields; their handlers throw UsageError.
cli::Options RunOptionTable(RunOptions& o) {
    using cli::Takes;
    // The handlers made here keep a reference to a field of o, not a copy. The table may therefore
    // be parsed only while that same RunOptions object is alive and in its place.
    const auto text = [](std::optional<std::string>& field) {
        return [&field](const std::string& v) {
            field = v;
            return cli::Outcome();
        };
    };
    // The number is checked while parsing, so a wrong one stops the run before the log is opened
    // or any setting is made.
    const auto number = [](std::optional<long long>& field, const char* option, long long max) {
        return [&field, option, max](const std::string& v) {
            field = OptionNumber(option, v, max);
            return cli::Outcome();
        };
    };
    cli::Options options;
    // An argument of a dash and a letter is an option wherever it stands;
    // a negative number is a value.
    options.dashes = cli::Dashes::Lettered;
    options.rows = {
        {{"--overwrite"}, Takes::Nothing, "", "outputs that exist are replaced", cli::Set(o.overwrite)},
        {{"--install-dir"}, Takes::Joined, "DIR", "the installation folder (its Bin\\ holds the symbol catalogue)",
         text(o.installDir)},
        {{"--mobile-core"}, Takes::Joined, "FILE", "the mobile-core library (default: the copy beside the program)",
         text(o.mobileCore)},
        {{"--answer-timeout"}, Takes::Joined, "MS",
         "time allowed for each answer of a map service over HTTP\n(default 30000, at most 100000)",
         number(o.answerTimeout, "--answer-timeout", kLongestAnswerMs)},
        {{"--answer-limit"}, Takes::Joined, "BYTES",
         "largest answer taken from a map service over HTTP (default 67108864)",
         number(o.answerLimit, "--answer-limit", 1LL << 31)},
        {{"--quiet", "-q"}, Takes::Nothing, "", "errors only", cli::Set(o.quiet)},
        {{"--verbose"}, Takes::Nothing, "", "also the error information of failing host calls", cli::Set(o.verbose)},
        {{"--log"}, Takes::Joined, "FILE", "every message also into FILE", text(o.log)},
        {{"--address-locator"}, Takes::Joined, "PATH",
         "CreateMobileBasemap: an address locator (.loc) or lookup-index locator\n"
         "(.ls) whose indexes are rebuilt for the extracted street tables; repeatable,\n"
         "all in one folder, beside the street tables (a command-line addition)",
         [&o](const std::string& v) {
             // Just collected here; CheckedLocators later tests the tool, the extension, the file
             // and the common folder.
             o.addressLocators.push_back(v);
             return cli::Outcome();
         }},
        {{"--routing-service"}, Takes::Joined, "FILE",
         "CreateMobileBasemap: a routing service (.rs) whose network is rebuilt over\n"
         "its extracted streets (a command-line addition)",
         text(o.routingService)},
    };
    // Throws instead of returning an outcome, so parsing ends at the first unknown option and the
    // message reaches Main.
    options.unknown = [](const std::string& a) -> cli::Outcome { throw UsageError{"unknown option " + a}; };
    return options;
}

// The option table needs fields to bind its handlers to, even if it is used for its help text
// alone. Building the help from the table that also parses keeps the two in step.
std::string UsageText() {
    RunOptions unused;
    return kUsageHead + RunOptionTable(unused).Help(21) + kUsageTail;
}

// Needs at least two arguments, the command and the tool's name, which Run checks beforehand. The
// parameters have to come from the same tool, since names and positions are resolved against them.
RunOptions ParseRun(const std::vector<std::string>& args, const std::vector<Ref<hostgp::Parameter>>& parameters) {
    RunOptions o;
    o.tool = args[1];
    size_t next = 0;  // next position for a value given by position
    cli::Options options = RunOptionTable(o);
    options.operand = [&](const std::string& a) {
        // Stays -1 until a name matches; a value that is still at -1 below is placed by position.
        int position = -1;
        std::string value = a;
        // The first '=' splits, so a value may contain more of them. "out_folder=out/city" names a
        // parameter and gives "out/city". "out_foldr=x" looks like a name but matches none and is
        // refused. "a/b=c.shp" has a slash before the '=', cannot be a name, and is taken whole as
        // a value by position.
        if (size_t eq = a.find('='); eq != std::string::npos) {
            const Text name = Utf16(a.substr(0, eq));
            for (size_t k = 0; k < parameters.size(); ++k)
                if (parameters[k] && parameters[k]->Name() == name) position = static_cast<int>(k);
            if (position >= 0) value = a.substr(eq + 1);
            else if (LooksLikeName(a.substr(0, eq)))
                throw UsageError{"the tool has no parameter \"" + a.substr(0, eq) + "\" (see mobiletools help " +
                                 o.tool + ")"};
        }
        if (position < 0) {
            // Passes over derived parameters and those already given by name. If position 1 was
            // filled by name, two values that follow without names go to positions 0 and 2,
            // provided neither is derived.
            while (next < parameters.size() && (!parameters[next] || parameters[next]->Type() == hostgp::kDerived ||
                                                o.values.count(static_cast<int>(next))))
                ++next;
            if (next >= parameters.size()) throw UsageError{"too many values: " + a};
            position = static_cast<int>(next++);
        }
        // Catches a name given twice, and a name for a position that an earlier unnamed value has
        // filled. A value placed by position cannot fail here, because the loop above skips filled
        // positions.
        if (o.values.count(position)) throw UsageError{Utf8(parameters[position]->Name()) + " is given twice"};
        // The tool is given Windows paths, so file names are converted here. Other types stay as
        // typed: the value of a map service may be an http address, which the path functions would
        // damage by joining its double slash.
        if (IsPathType(parameters[position]->GetDataType())) {
            o.values[position] = WindowsPath(value);
            win32::NoteTypedPath(Utf8(o.values[position]), value);
        } else {
            o.values[position] = Utf16(value);
        }
        return cli::Outcome();
    };
    // Starts at index 2, after the command and the tool's name.
    options.Parse(args, 2);
    // Tested after the whole line is parsed, because the two options may stand in any order.
    if (o.quiet && o.verbose) throw UsageError{"--quiet and --verbose exclude each other"};
    return o;
}

// Messages and the progress line on stderr; every message also in the log.
class Display {
public:
    // The terminal test is for stderr, where messages and progress go; sending stdout elsewhere
    // does not change the progress line. The log is borrowed, may be null, and has to outlive the
    // Display.
    Display(const RunOptions& o, std::ofstream* log) : m_quiet(o.quiet), m_verbose(o.verbose), m_log(log),
                                                       m_tty(::isatty(2) == 1) {}

    void Line(const std::string& level, int code, const std::string& text, bool isError) {
        // A failure result given as the code reads as its HRESULT.
        char hex[16];
        // A code of -2147467259 is shown as "0x80004005", a code of 110 as "110". The sign
        // decides, because a failing HRESULT has its top bit set.
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        const std::string line =
            level + " " + (code < 0 ? std::string(hex) : std::to_string(code)) + ": " + win32::DisplayPaths(text);
        // Written before the test for --quiet, so the log also gets the lines that are not shown.
        // Flushing after each line keeps them in the file if the process ends abruptly.
        if (m_log) *m_log << line << "\n" << std::flush;
        if (m_quiet && !isError) return;
        // Erases the progress line so that the message takes its row; DrawProgress then repeats
        // the progress below it. When no progress is drawn, neither prints anything.
        ClearProgress();
        std::fprintf(stderr, "%s\n", line.c_str());
        DrawProgress();
    }

    // m_shown remembers how many messages were handled by earlier calls, so each is shown once
    // although this is called again and again during a run. That holds as long as the same list is
    // passed and it only grows.
    void Drain(const hostgp::Messages& messages) {
        for (; m_shown < messages.Count(); ++m_shown) {
            Ref<hostgp::Message> m = messages.At(m_shown);
            const char* level = "INFO";
            switch (m->Type()) {
            case hostgp::kMessageWarning: level = "WARNING"; break;
            case hostgp::kMessageError: level = "ERROR"; break;
            case hostgp::kMessageAbort: level = "CANCELLED"; break;
            default: break;
            }
            // Just the error type counts as an error here, so --quiet hides warnings and the
            // cancel message from the screen.
            Line(level, m->ErrorCode(), Utf8(m->Description()), m->Type() == hostgp::kMessageError);
        }
    }

    void Progress(const hostgp::StepProgressor& p) {
        if (m_quiet) return;
        // For a range from 20 to 40, position 30 gives 100 * 10 / 20 = 50 percent. An empty or
        // reversed range gives 0 instead of a division by zero, and the clamp covers a position
        // outside the range.
        const int span = p.maxRange - p.minRange;
        int percent = span > 0 ? static_cast<int>(100.0 * (p.position - p.minRange) / span) : 0;
        percent = std::clamp(percent, 0, 100);
        char head[16];
        std::snprintf(head, sizeof head, "[%3d%%] ", percent);
        std::string text = head + Utf8(p.message);
        if (text == m_progress || p.message.empty()) return;
        m_progress = text;
        // Without a terminal (a log or a pipe) a line at most once a second.
        const auto now = std::chrono::steady_clock::now();
        // m_wrote lets the first line through, as m_written holds no real time before that.
        if (!m_tty && m_wrote && now - m_written < std::chrono::seconds(1)) return;
        m_written = now;
        m_wrote = true;
        if (m_tty) {
            // The carriage return and the erase sequence rewrite the same row, so a shorter text
            // leaves nothing of a longer one behind. No newline follows, which is what m_drawn
            // records.
            std::fprintf(stderr, "\r\033[K%s", m_progress.c_str());
            m_drawn = true;
        } else {
            std::fprintf(stderr, "%s\n", m_progress.c_str());
        }
        std::fflush(stderr);
    }

    // Ends the row of the last progress text so that later output starts on a new line. With
    // m_drawn reset, messages that follow no longer erase or repeat the progress. It belongs after
    // the last Drain of a run.
    void EndProgress() {
        if (m_drawn) std::fprintf(stderr, "\n");
        m_drawn = false;
    }

    bool Verbose() const { return m_verbose; }
    bool Quiet() const { return m_quiet; }

private:
    void ClearProgress() {
        if (m_drawn) std::fprintf(stderr, "\r\033[K");
    }
    void DrawProgress() {
        if (m_drawn) std::fprintf(stderr, "%s", m_progress.c_str());
        std::fflush(stderr);
    }

    bool m_quiet, m_verbose;
    std::ofstream* m_log;
    bool m_tty;
    bool m_drawn = false;
    int m_shown = 0;
    std::string m_progress;
    bool m_wrote = false;
    std::chrono::steady_clock::time_point m_written;
};

// The thread's error information, shown with --verbose.
void ShowErrorInfo(Display& display, const char* call, HRESULT hr) {
    gputils::ErrorInfo info;
    // Returns before the error information is taken, so without --verbose this function does not
    // touch what the thread holds.
    if (!display.Verbose()) return;
    // The result is not tested first: information that the call left behind is shown even if it
    // succeeded. Without such information, just a failing result gives a line, with the general
    // text for that result.
    if (gputils::TakeThreadErrorInfo(info))
        display.Line("DEBUG", static_cast<int>(hr), std::string(call) + " failed: " + Utf8(info.source) + ": " +
                                                        Utf8(info.description), false);
    else if (FAILED(hr))
        display.Line("DEBUG", static_cast<int>(hr), std::string(call) + " failed: " + Utf8(gputils::HResultText(hr)),
                     false);
}

// A parameter message without the display name it may start with; further
// lines indented.
std::string MessageBody(std::string text, const std::string& display) {
    // With the display name "Output Folder", the text "Output Folder: \nnot found\nsee below"
    // becomes "not found", followed by "see below" indented by four blanks. The 2 stands for the
    // colon and the blank. The caller puts the display name in front again, so it would otherwise
    // appear twice.
    if (text.rfind(display + ": ", 0) == 0) text.erase(0, display.size() + 2);
    while (!text.empty() && text.front() == '\n') text.erase(0, 1);
    // The search goes on behind the newline just handled, so the loop moves forward although the
    // text grows.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) text.insert(at + 1, "    ");
    return text;
}

// What is said of a parameter whose message has no text: the value given,
// and the choices when it has a list of them.
std::string WithoutText(const hostgp::Parameter& p, const Text& value) {
    std::string text = "the value \"" + Utf8(value) + "\" is refused";
    if (auto codes = p.GetDomain().As<hostgp::CodedValueDomain>(); codes && codes->CodeCount() > 0) {
        text += "; the choices are ";
        for (int k = 0; k < codes->CodeCount(); ++k)
            text += (k ? ", " : "") + Utf8(codes->CodeAt(k).value->GetAsText());
    }
    return text;
}

void SetValue(const Ref<hostgp::Parameter>& p, const Text& text) {
    Ref<hostgp::Value> value;
    Ref<hostgp::Message> error;
    // Clears the parameter with a null value instead of asking its data type to make a value from
    // an empty text.
    if (text.empty()) {
        p->SetValue(nullptr);
        return;
    }
    // A boolean also takes the keywords of its choices (ERASE, NO_ERASE).
    if (auto codes = p->GetDomain().As<hostgp::CodedValueDomain>(); codes && p->GetDataType()->Name() == u"GPBoolean") {
        // A text that is no keyword falls through to CreateValue, so the other spellings the type
        // accepts still work. The coded value is cloned because the domain owns it: the parameter
        // must not share an object that belongs to the list of choices.
        if (Ref<hostgp::Value> coded = codes->FindByName(text)) {
            p->SetValue(coded->Clone());
            return;
        }
    }
    // A call that succeeds but gives no value is treated as a failure too. The error object is
    // optional, so a general code and text stand in for it. The text begins with "ERROR ", which
    // makes Main print it unchanged.
    if (FAILED(p->GetDataType()->CreateValue(text, value, &error)) || !value) {
        const int code = error ? error->ErrorCode() : hostgp::kInvalidValueCode;
        throw UsageError{"ERROR " + std::to_string(code) + " " + Utf8(p->DisplayName()) + ": " +
                         (error ? Utf8(error->Description()) : Utf8(text) + " is not a valid value.")};
    }
    p->SetValue(value);
}

// The files of a folder with their times.
std::map<fs::path, fs::file_time_type> Snapshot(const fs::path& folder) {
    std::map<fs::path, fs::file_time_type> out;
    // With an error code the iterator does not throw for a folder that is missing or cannot be
    // opened; the map is then empty. The summary relies on this when the tool has no output folder
    // and the path is empty. Subfolders are not entered.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        // Hidden files (the folder's lock) are no outputs.
        if (e.is_regular_file(ec) && e.path().filename().string().rfind('.', 0) != 0)
            out[e.path()] = e.last_write_time(ec);
    return out;
}

// With /work as the current folder, /work/out/a is shown as "out/a". For /data/a the relative form
// would begin with "..", so the full path is shown, as it is when no relative path can be found.
std::string Shown(const fs::path& p) {
    std::error_code ec;
    fs::path relative = fs::relative(p, fs::current_path(ec), ec);
    if (!ec && !relative.empty() && relative.native().rfind("..", 0) != 0) return relative.string();
    return p.string();
}

std::string Grouped(long n) { return Utf8(Text(gputils::GroupedNumber(n))); }

// One line per layer: features read, written and skipped with why, and
// its files; then how many were converted and skipped.
void ShowLayers(const std::vector<vantorq::RunLayer>& layers) {
    if (layers.empty()) return;
    // One counter for each of the five states handled below, with the state as the index. A new
    // state needs a larger array as well as its own case.
    int counts[5] = {};
    std::printf("Layers:\n");
    for (const vantorq::RunLayer& r : layers) {
        ++counts[r.state];
        std::string line = "  " + Utf8(r.layers) + ": ";
        const std::string why = r.reason.empty() ? std::string() : " (" + Utf8(r.reason) + ")";
        switch (r.state) {
        case vantorq::RunLayer::kWritten:
            // A negative count means that the number read is unknown and is left out. Read 120 and
            // written 100 gives "20 skipped" with the reason; an unknown count never exceeds the
            // number written, so nothing is said of skipped features then.
            if (r.read >= 0) line += Grouped(r.read) + " features read, ";
            line += Grouped(r.written) + " written";
            if (r.read > r.written) line += ", " + Grouped(r.read - r.written) + " skipped" + why;
            for (size_t i = 0; i < r.files.size(); ++i) line += (i ? ", " : "; ") + Shown(HostPath(r.files[i]));
            break;
        case vantorq::RunLayer::kCancelled: line += "cancelled, no table written"; break;
        case vantorq::RunLayer::kFailed: line += "failed" + why + ", no table written"; break;
        case vantorq::RunLayer::kIncomplete: line += "not completed" + why + ", no table written"; break;
        case vantorq::RunLayer::kSkipped: line += "skipped" + why; break;
        }
        std::printf("%s\n", line.c_str());
    }
    std::string total = std::to_string(counts[vantorq::RunLayer::kWritten]) + " converted, " +
                        std::to_string(counts[vantorq::RunLayer::kSkipped]) + " skipped";
    // Failed and incomplete layers are told apart in the lines above but counted together here.
    // The total names failed and cancelled layers just when there are some.
    if (const int n = counts[vantorq::RunLayer::kFailed] + counts[vantorq::RunLayer::kIncomplete])
        total += ", " + std::to_string(n) + " failed";
    if (const int n = counts[vantorq::RunLayer::kCancelled]) total += ", " + std::to_string(n) + " cancelled";
    std::printf("Layers: %s\n", total.c_str());
}

// The mobile-core library handed to the tools: the default, or the last
// --mobile-core given.
std::string& MobileCore() {
    static std::string path;
    return path;
}

// Empty until SetDefaultInstallDir is called; Run then leaves the registry alone unless
// --install-dir is given.
std::string& DefaultInstallDir() {
    static std::string dir;
    return dir;
}

void SetInstallDir(const std::string& dir) {
    // A volatile key: the setting lasts as long as this process.
    HKEY key = nullptr;
    DWORD disposition = 0;
    const std::u16string text = WindowsPath(dir);
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, &disposition) != ERROR_SUCCESS)
        throw UsageError{"--install-dir: the setting cannot be made"};
    // The size is in bytes and includes the closing zero, as REG_SZ data should: a path of 5
    // characters counts (5 + 1) * 2 = 12 bytes.
    const LONG r = RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    // Closed before the result is tested, so that the key is also freed when the throw below is
    // taken.
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) throw UsageError{"--install-dir: the setting cannot be made"};
}

// The hooks hold references to local variables of Run. Removing them in the destructor, even when
// Execute throws, keeps the server from calling into variables that are gone.
class ActivityScope {
public:
    ActivityScope(std::function<void()> f, std::function<void(const std::string&)> failures) {
        Tools().commandLine->SetActivityHooks(std::move(f), std::move(failures));
    }
    ~ActivityScope() { Tools().commandLine->SetActivityHooks(nullptr, nullptr); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
};

// The --address-locator files as Windows paths: each must exist, be a
// ".loc" or ".ls" file, and lie in the folder of the first (where the
// street tables lie too).
std::vector<std::u16string> CheckedLocators(const RunOptions& o) {
    std::vector<std::u16string> paths;
    // Without the option the list is empty for whatever tool runs; the tool's name matters just
    // when a locator was given.
    if (o.addressLocators.empty()) return paths;
    if (o.tool != "CreateMobileBasemap") throw UsageError{"--address-locator is an option of CreateMobileBasemap"};
    fs::path folder;
    for (const std::string& given : o.addressLocators) {
        const fs::path path = fs::absolute(fs::path(given)).lexically_normal();
        std::string extension = path.extension().string();
        // Lower case is used for the comparison alone, so "CITY.LOC" is accepted and the path
        // keeps its spelling.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto fail = [&](const std::string& why) {
            return UsageError{"ERROR 0 " + o.tool + ": --address-locator=" + given + ": " + why};
        };
        if (extension != ".loc" && extension != ".ls")
            throw fail("not an address locator (.loc) or lookup-index locator (.ls)");
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) throw fail("the file does not exist");
        // The first locator sets the folder and the later ones are compared with it. The
        // comparison is of normalised absolute paths as text: "a/x.loc" and "./a/y.ls" agree, but
        // a symbolic link to the same folder counts as another one.
        if (folder.empty()) folder = path.parent_path();
        else if (path.parent_path() != folder)
            throw fail("lies in another folder than " + folder.string() +
                       "; all locators lie in one folder, beside their street tables");
        paths.push_back(WindowsPath(given));
    }
    return paths;
}

// The --routing-service file as a Windows path: a ".rs" file that exists.
std::u16string CheckedService(const RunOptions& o) {
    // An empty string means no service; it is also the value with which Run resets the setting
    // afterwards.
    if (!o.routingService) return std::u16string();
    if (o.tool != "CreateMobileBasemap") throw UsageError{"--routing-service is an option of CreateMobileBasemap"};
    const fs::path path = fs::absolute(fs::path(*o.routingService)).lexically_normal();
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto fail = [&](const std::string& why) {
        return UsageError{"ERROR 0 " + o.tool + ": --routing-service=" + *o.routingService + ": " + why};
    };
    if (extension != ".rs") throw fail("not a routing service (.rs)");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw fail("the file does not exist");
    return WindowsPath(*o.routingService);
}

int Run(const std::vector<std::string>& args, const Hooks& hooks) {
    if (args.size() < 2) throw UsageError{"run needs a tool name"};
    // The tool has to exist before the arguments are parsed, since its parameters decide which
    // names are known and which values are paths.
    Tool tool = CreateTool(args[1]);
    IVantorqCommandLine& commandLine = *Tools().commandLine;
    Ref<hostgp::Array> array;
    auto parameters = ParametersOf(*tool, array);
    RunOptions o = ParseRun(args, parameters);

    std::ofstream logFile;
    if (o.log) {
        // The log never replaces a file the run reads.
        const gputils::FileKey log(*o.log);
        for (const auto& [position, text] : o.values) {
            const auto& p = parameters[static_cast<size_t>(position)];
            // Compared are the non-empty input values that name files or folders; an output
            // parameter or a plain text is passed over.
            if (text.empty() || p->Direction() != hostgp::kInput || !IsPathType(p->GetDataType())) continue;
            if (gputils::FileKey(win32::HostPath(text)).Same(log))
                throw UsageError{"--log=" + *o.log + " is the " + Utf8(p->DisplayName()) +
                                 " of the run; choose another log"};
        }
        // Opening truncates the file, so it has to come after the loop above: with --log naming
        // the map document, the document would otherwise be emptied before the tool could read it.
        logFile.open(*o.log, std::ios::trunc);
        if (!logFile) throw UsageError{"cannot write the log " + *o.log};
    }
    // Declared after logFile, to which it keeps a pointer, and so destroyed before it.
    Display display(o, o.log ? &logFile : nullptr);
    // The locators are checked before anything runs, and hold for this run
    // only (Main also runs in a test's process).
    struct LocatorsScope {
        IVantorqCommandLine& commandLine;
        ~LocatorsScope() { commandLine.SetAddressLocators({}); }
    } locatorsScope{commandLine};
    // The object that clears the locators already exists here, so each way out of Run from now on
    // resets them, a throw included. The same order is kept for the routing service below.
    commandLine.SetAddressLocators(CheckedLocators(o));
    struct ServiceScope {
        IVantorqCommandLine& commandLine;
        ~ServiceScope() { commandLine.SetRoutingService(std::u16string()); }
    } serviceScope{commandLine};
    commandLine.SetRoutingService(CheckedService(o));
    if (o.installDir) SetInstallDir(*o.installDir);
    else if (!DefaultInstallDir().empty()) SetInstallDir(DefaultInstallDir());
    if (o.mobileCore) MobileCore() = fs::absolute(*o.mobileCore).lexically_normal().string();
    commandLine.SetMobileCoreLibrary(MobileCore());
    // The limits last for this run only (Main also runs in a test's process).
    struct LimitsScope {
        // Read while limitsScope is being built, thus before any option changes the limits; the
        // destructor puts exactly this back.
        mapservice::AnswerLimits saved = AnswerLimits().get();
        ~LimitsScope() { AnswerLimits().set(saved); }
    } limitsScope;
    if (o.answerTimeout || o.answerLimit) {
        // Starts from the saved limits, so an option that was not given keeps its former value.
        // The timeout fits an int because parsing allows at most 100000.
        mapservice::AnswerLimits limits = limitsScope.saved;
        if (o.answerTimeout) limits.timeoutMs = static_cast<int>(*o.answerTimeout);
        if (o.answerLimit) limits.maxBytes = static_cast<std::size_t>(*o.answerLimit);
        AnswerLimits().set(limits);
    }

    // Validation as the tool dialog does it: the parameters others depend on
    // first, with values updated, then every value as given.
    auto environment = Make<hostgp::Environment>();
    environment->SetOverwriteOutput(o.overwrite);
    // The set drops duplicates and keeps the positions ascending. If parameters 1 and 3 both
    // depend on 0, it holds just 0, which is then set and validated before the others get their
    // values.
    std::set<int> dependedOn;
    for (const auto& p : parameters)
        for (const Text& name : p ? p->Dependencies() : std::vector<Text>{})
            for (size_t k = 0; k < parameters.size(); ++k)
                if (parameters[k] && parameters[k]->Name() == name) dependedOn.insert(static_cast<int>(k));
    // A tool that declares no dependencies is filled in as a dialog's user
    // does it, one value after the other in parameter order, each followed
    // by an update pass: choices that validation derives from an earlier
    // value (the layers of a map service) exist when a later one is checked.
    if (dependedOn.empty())
        for (const auto& entry : o.values) dependedOn.insert(entry.first);
    Ref<hostgp::Messages> messages;
    for (int position : dependedOn) {
        // A position that was not given gets no value but still an update pass, so that proposals
        // built on its default are made. A failure of these passes is just shown with --verbose;
        // the last validation decides.
        if (auto it = o.values.find(position); it != o.values.end()) SetValue(parameters[position], it->second);
        HRESULT hr = tool->Validate(array, true, environment, &messages);
        ShowErrorInfo(display, "Validate", hr);
    }
    // The values set in the loop above are set again, since an update pass may have changed them.
    // The validation that follows runs with false and judges them without another update.
    for (const auto& [position, text] : o.values) SetValue(parameters[position], text);
    HRESULT hr = tool->Validate(array, false, environment, &messages);
    if (FAILED(hr) || !messages) {
        gputils::ErrorInfo info;
        std::string why = gputils::TakeThreadErrorInfo(info) ? Utf8(info.description) : Utf8(gputils::HResultText(hr));
        throw UsageError{"ERROR 0 " + o.tool + ": " + why};
    }
    bool invalid = false;
    // Message i belongs to parameter i, which is how the display name and the given value are
    // found. The second bound guards the vector if there are more messages than parameters.
    for (int i = 0; i < messages->Count() && i < static_cast<int>(parameters.size()); ++i) {
        Ref<hostgp::Message> m = messages->At(i);
        if (!m || m->Type() == hostgp::kMessageInformative) continue;
        const bool error = m->Type() == hostgp::kMessageError;
        // Collected instead of returned at once, so that one attempt shows the errors of all
        // parameters.
        invalid |= error;
        if (error || !o.quiet) {
            const auto& p = parameters[static_cast<size_t>(i)];
            const std::string display = Utf8(p->DisplayName());
            std::string body = win32::DisplayPaths(MessageBody(Utf8(m->Description()), display));
            if (body.find_first_not_of(" \n") == std::string::npos) {
                // Shows the text as the user gave it if there is one, otherwise the value the
                // parameter now holds, otherwise an empty text.
                auto given = o.values.find(i);
                body = WithoutText(*p, given != o.values.end() ? given->second
                                       : p->GetValue()           ? p->GetValue()->GetAsText()
                                                                 : Text());
            }
            const std::string line = std::string(error ? "ERROR " : "WARNING ") + std::to_string(m->ErrorCode()) + " " +
                                     display + ": " + body;
            std::fprintf(stderr, "%s\n", line.c_str());
            if (o.log) logFile << line << "\n" << std::flush;
        }
    }
    if (invalid) return kExitUsage;

    // The tool returns silently when its document does not open or its
    // frame is not found: both are checked here first.
    for (size_t i = 0; i < parameters.size(); ++i) {
        const auto& p = parameters[i];
        if (!p || !p->GetDataType() || p->GetDataType()->Name() != u"DEMapDocument" || !p->GetValue()) continue;
        auto document = NewMapDocument();
        if (FAILED(document->Open(p->GetValue()->GetAsText()))) {
            std::fprintf(stderr, "ERROR 110 %s: %s\n", Utf8(p->DisplayName()).c_str(),
                         win32::DisplayPaths(Utf8(document->LastError())).c_str());
            return kExitUsage;
        }
        // The data frame parameter is recognised by its shape, not by its name: a GPString whose
        // one dependency is the map document.
        for (const auto& f : parameters) {
            if (!f || f->Dependencies() != std::vector<Text>{p->Name()} || !f->GetDataType() ||
                f->GetDataType()->Name() != u"GPString")
                continue;
            const Text frame = f->GetValue() ? f->GetValue()->GetAsText() : Text();
            // An empty name stands for the active data frame and is accepted if the document has
            // one. A given name has to equal that of one of the document's maps.
            bool found = frame.empty() ? static_cast<bool>(document->FocusMap()) : false;
            for (int k = 0; k < document->MapCount(); ++k) found |= document->MapAt(k)->GetName() == frame;
            if (!found) {
                std::fprintf(stderr, "ERROR 110 %s: %s does not exist or is not supported.\n",
                             Utf8(f->DisplayName()).c_str(), Utf8(frame).c_str());
                return kExitUsage;
            }
        }
    }

    // The output folder's files before the run, for the summary.
    fs::path outFolder;
    // Takes the first input parameter of type DEFolder that has a value; the last condition keeps
    // later ones from replacing it. Without such a parameter the path stays empty, and no folder
    // is made or locked.
    for (const auto& p : parameters)
        if (p && p->Direction() == hostgp::kInput && p->GetDataType() && p->GetDataType()->Name() == u"DEFolder" &&
            p->GetValue() && outFolder.empty())
            outFolder = win32::HostPath(p->GetValue()->GetAsText());

    // A missing output folder is made; one run at a time writes into it.
    bool made = false;
    FolderLock lock;
    auto removeMade = [&] {
        // The lock has to go first: its file lies in the folder, which would otherwise never be
        // empty. A folder that was there before the run is kept even if it is empty, because made
        // is then false.
        lock.Release();
        std::error_code ec;
        if (made && fs::is_empty(outFolder, ec)) fs::remove(outFolder, ec);
    };
    if (!outFolder.empty()) {
        std::error_code ec;
        if (!fs::exists(outFolder, ec)) made = fs::create_directories(outFolder, ec);
        long holder = 0;
        std::string why;
        // If the folder could not be made, the lock is not tried and the reason comes from ec;
        // otherwise it comes from Take.
        const FolderLock::Result taken = ec ? FolderLock::Result::kFailed : lock.Take(outFolder.string(), holder, why);
        if (taken != FolderLock::Result::kTaken) {
            removeMade();
            const std::string text =
                taken == FolderLock::Result::kHeld
                    ? outFolder.string() + " is in use by another run" +
                          (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                          "; try again when it has ended"
                    : outFolder.string() + " cannot be written: " + (ec ? ec.message() : why);
            throw UsageError{"ERROR 0 " + o.tool + ": " + text};
        }
    }
    // Taken once the lock is held, so that files from another run that was just finishing count as
    // old and not as this run's outputs.
    const auto before = outFolder.empty() ? std::map<fs::path, fs::file_time_type>{} : Snapshot(outFolder);

    auto tracker = Make<hostgp::TrackCancel>();
    auto runMessages = Make<hostgp::Messages>();
    // The server keeps its record of layers and outputs between runs; without this, a run that
    // stops early could show those of the run before.
    commandLine.ClearLastRun();
    // A signal that came before the run cancels it before its first step.
    if (g_interrupted) tracker->Cancel();
    {
        // The caller's hook comes first, so an interrupt that arrives during it is passed to the
        // tracker in the same call. Messages are drained before the progress is drawn, which keeps
        // them in order on the screen.
        ActivityScope scope([&] {
            if (hooks.onActivity) hooks.onActivity();
            if (g_interrupted) tracker->Cancel();
            display.Drain(*runMessages);
            display.Progress(*tracker->Progressor());
        }, [&](const std::string& failure) {
            if (display.Verbose()) display.Line("DEBUG", 0, "host call failed: " + failure, false);
        });
        hr = tool->Execute(array, tracker, environment, runMessages);
        // Picks up the messages added after the last activity call, which no hook would show any
        // more.
        display.Drain(*runMessages);
        display.EndProgress();
    }
    ShowErrorInfo(display, "Execute", hr);

    // An interrupt counts even if the tool finished with success, so a caller that sent a signal
    // gets the exit code for a cancelled run.
    const bool cancelled = g_interrupted || hr == E_ABORT;
    // The order decides: cancelled comes before success, and a failure counts as the tool's own
    // error just if it left an error message. A failing result without one gives the code for an
    // internal fault.
    int exit = cancelled                  ? kExitCancelled
               : SUCCEEDED(hr)            ? kExitOk
               : runMessages->HasError() ? kExitToolError
                                          : kExitInternal;

    // The summary: each layer, then what was written.
    if (!o.quiet) {
        std::set<fs::path> written;
        for (const auto& [file, time] : Snapshot(outFolder)) {
            // New files and files with another modification time count as written; a file that the
            // run deleted is not mentioned.
            auto it = before.find(file);
            if (it == before.end() || it->second != time) written.insert(file);
        }
        const std::vector<vantorq::RunLayer> layers = commandLine.LastRunLayers();
        const std::vector<vantorq::RunOutput> outputs = commandLine.LastRunOutputs();
        ShowLayers(layers);
        // A table whose layer was not written in full is no output.
        for (const vantorq::RunOutput& out : outputs) {
            if (out.kind != vantorq::RunOutput::kTable) continue;
            // Compared without extension, so that the several files of one table, which differ
            // just in the extension, are treated as one. The folder stays part of the comparison.
            const fs::path stem = fs::path(HostPath(out.path)).replace_extension();
            bool whole = false;
            for (const vantorq::RunLayer& r : layers)
                for (const auto& f : r.files) whole |= fs::path(HostPath(f)).replace_extension() == stem;
            if (whole) continue;
            for (auto it = written.begin(); it != written.end();)
                it = fs::path(*it).replace_extension() == stem ? written.erase(it) : std::next(it);
        }
        bool documentMissing = false;
        for (const vantorq::RunOutput& out : outputs) {
            const fs::path file = HostPath(out.path);
            // An output can be announced without its file existing; for a map document this is
            // remembered for the closing line.
            if (out.kind == vantorq::RunOutput::kMapDocument && !fs::exists(file)) documentMissing = true;
            if (fs::exists(file) && !before.count(file)) written.insert(file);
        }
        if (!written.empty()) {
            std::printf("Outputs written:\n");
            for (const auto& file : written) std::printf("  %s\n", Shown(file).c_str());
        } else {
            std::printf("No outputs written.\n");
        }
        // Said after success alone, since a failed or cancelled run may lack the document for
        // other reasons.
        if (exit == kExitOk && documentMissing) std::printf("no map document written: every layer was extracted\n");
    }
    // Comes after the summary, so the folder stays locked while its files are listed and no other
    // run that takes the lock can add to them.
    removeMade();
    return exit;
}

}  // namespace

void SetDefaultInstallDir(std::string dir) { DefaultInstallDir() = std::move(dir); }

// Takes effect just before the first command that needs the tools; once Tools() has loaded a
// library, it keeps that one.
void SetToolsLibrary(std::string path) { ServerLibrary() = std::move(path); }

// Shares its storage with --mobile-core, so an option given in a run replaces this default for
// later runs in the process too.
void SetDefaultMobileCore(std::string path) { MobileCore() = std::move(path); }

int Main(const std::vector<std::string>& args, const Hooks& hooks) {
    // Stands outside the try block so that the signals stay caught while the handlers below print
    // their messages.
    const SignalScope signals;
    try {
        if (args.empty()) throw UsageError{"a command is needed"};
        const std::string& command = args[0];
        // Help and version are answered without a call of Tools(), so they work even if the tools'
        // library cannot be loaded.
        if (command == "--help" || command == "-h") {
            std::printf("%s", UsageText().c_str());
            return kExitOk;
        }
        if (command == "--version") {
            cli::PrintVersion("mobiletools");
            return kExitOk;
        }
        if (command == "list") return List();
        if (command == "help") {
            if (args.size() != 2) throw UsageError{"help needs one tool name"};
            return Help(args[1]);
        }
        if (command == "run") return Run(args, hooks);
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& e) {
        const std::string text = win32::DisplayPaths(e.text);
        // Texts that carry their own "ERROR " and code come from checking values and are complete;
        // the others concern the command line, where the hint at --help is of use.
        if (text.rfind("ERROR ", 0) == 0)
            std::fprintf(stderr, "%s\n", text.c_str());
        else
            std::fprintf(stderr, "mobiletools: %s (see mobiletools --help)\n", text.c_str());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mobiletools: internal fault: %s\n", e.what());
        return kExitInternal;
    } catch (...) {
        // Whatever does not derive from std::exception ends here, so that Main returns an exit
        // code instead of letting it pass to the caller.
        std::fprintf(stderr, "mobiletools: internal fault\n");
        return kExitInternal;
    }
}

}  // namespace mobiletools

// cadastral: converts, describes, computes and adjusts cadastral jobs: text
// job files (.acs) and XML packets (any other extension).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cadastral/adjust/Adjustment.h"
#include "cadastral/adjust/ListingPaths.h"
#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "cadastral/textjob/Units.h"
#include "cadastral/xml/PacketXml.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/codepage.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

namespace fs = std::filesystem;

// The exit codes that Usage lists; the steps below also return them to main.
constexpr int kOk = 0, kRefused = 1, kUsage = cli::kUsage, kInputOutput = 3, kAdjustmentFailed = 4;

// Set by Ctrl-C; the run's cancel check and each step of the program read it.
std::atomic<bool> interrupted{false};
// Does nothing but set the flag, as little else is allowed in a signal handler. QueryContinue,
// Adjust, Install and main poll it and do the cleaning up.
extern "C" void OnInterrupt(int) { interrupted = true; }


std::string Narrow(const std::u16string& text);

// The engine's text of a path the user typed (absolute, so that messages
// naming it show it as typed), noted for the messages.
std::u16string EnginePath(const std::string& typed) {
    // Dot segments are folded by text alone: links are not resolved and the file need not exist
    // yet, which output paths rely on.
    const std::u16string engine = win32::FromHostPath(fs::absolute(fs::path(typed)).lexically_normal().string());
    win32::NoteTypedPath(Narrow(engine), typed);
    return engine;
}

// cli::Error shows the message's paths in the user's form.
void Error(const std::string& text) { cli::Error(text); }

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: cadastral [--help] [--version]\n"
                 "       cadastral convert [--keep-going] [--progress] IN OUT\n"
                 "       cadastral info [--keep-going] JOB\n"
                 "       cadastral compute [--keep-going] JOB [-o OUT]\n"
                 "       cadastral adjust [--keep-going] [--progress] JOB --listing RUN.lst\n"
                 "                 [--accept OUT.acs] [--hold-boundary] [--listing-level N] [--units M|F|L]\n"
                 "\n"
                 "A job is a text job file (.acs) or an XML packet (.xml).\n"
                 "convert reads a job and writes it in the format of OUT; info tells what a job holds;\n"
                 "compute lists each parcel's closure (bearing, distance, ratio, perimeter), area\n"
                 "and centroid, and with -o writes the job with the centroids to OUT.\n"
                 "adjust fits the parcel corners to their plans by least squares, holding the\n"
                 "active control points, prints the summary and the messages, and writes the\n"
                 "listing beside RUN.lst (extension .tmp); --accept puts the listing at RUN.lst\n"
                 "and writes the adjusted job to OUT.acs, both or neither. Ctrl-C cancels the run\n"
                 "at any step: nothing is written and no temporary is left.\n"
                 "A record that cannot be read stops the reading unless --keep-going is given,\n"
                 "which passes over it; each such record is named on the standard error.\n"
                 "\n"
                 "Exit status: 0 done, 1 records refused, 2 bad usage, 3 a file cannot be read\n"
                 "or written, or the run was cancelled, 4 the adjustment failed (the messages say why).\n");
}

// Encodes UTF-8 one UTF-16 unit at a time, in one, two or three bytes by its size: U+00E9 becomes
// C3 A9 and U+20AC becomes E2 82 AC.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

// The job's owner on the command line: its spatial reference and progress.
class CliOwner : public cadastral::JobOwner {
public:
    // Progress takes a quiet flag, hence the negation; when quiet, its counter starts past the
    // last step and nothing is printed.
    explicit CliOwner(bool progress) : progress_(!progress) {}
    HRESULT PutModified(VARIANT_BOOL v) override {
        modified_ = v;
        return S_OK;
    }
    HRESULT GetModified(VARIANT_BOOL* v) override {
        *v = modified_;
        return S_OK;
    }
    HRESULT DeleteParcel(int32_t) override { return S_FALSE; }
    HRESULT SetLinkedObjectValues(int32_t, int32_t) override { return S_OK; }
    // The value is a percentage: 50 is passed on as 0.5, which prints the steps up to "50..." that
    // are not yet shown.
    HRESULT SetLinkedObjectValue(int32_t value) override {
        progress_(value / 100.0);
        return S_OK;
    }
    // Answers only while cancellable is set; otherwise it returns S_FALSE and leaves goOn
    // untouched. During the run an interrupt turns the answer to VARIANT_FALSE.
    HRESULT QueryContinue(VARIANT_BOOL* goOn) override {
        if (!cancellable) return S_FALSE;
        *goOn = interrupted ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT GetSpatialReference(IUnknown** out) override {
        *out = nullptr;
        if (!reference) return S_FALSE;
        // The caller receives a counted pointer of its own to release, while the member keeps its
        // reference. Without a reference the result is null and S_FALSE.
        reference.GetInterfacePtr()->AddRef();
        *out = reference.GetInterfacePtr();
        return S_OK;
    }
    // Brings the progress to 100; a second call prints nothing, as the counter has passed its end.
    void Done() { progress_(1.0); }

    // Set while the job is read, from the packet or from a text job's projection, and handed on
    // when an XML packet is written. It stays null for a job that has none.
    _com_ptr_t<IHostSpatialReference> reference;
    // True just around RunAdjustment in Adjust.
    bool cancellable = false;

private:
    VARIANT_BOOL modified_ = VARIANT_FALSE;
    cli::Progress progress_;
};

// Why a job file that the reader refused cannot be read, as the system says.
std::string ReadCause(const std::string& path) {
    // Asks the file system after the reader has failed. If status itself fails, the system's
    // message is the cause; a folder is told apart because its status succeeds.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) return ec.message();
    return std::filesystem::is_directory(st) ? "it is a folder" : "its lines cannot be read";
}

// The extension includes its dot, hence the size of 4, and | 0x20 folds ASCII capitals, so ".ACS"
// matches as well.
bool IsTextJob(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext.size() == 4 && (ext[1] | 0x20) == 'a' && (ext[2] | 0x20) == 'c' && (ext[3] | 0x20) == 's';
}
// Checks output names only; on input, whatever is not a text job is read as a packet.
bool IsPacket(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext.size() == 4 && (ext[1] | 0x20) == 'x' && (ext[2] | 0x20) == 'm' && (ext[3] | 0x20) == 'l';
}

// Reads an XML packet; kOk or kRefused with the reader's message.
int ReadPacket(cadastral::CadastralJob& job, CliOwner& owner, const std::string& path) {
    const std::u16string win = EnginePath(path);
    std::u16string error;
    IUnknown* reference = nullptr;
    const HRESULT hr = cadastral::ReadPacketXml(&job, &win, nullptr, &reference, error);
    if (reference != nullptr) {
        // The smart pointer takes a reference of its own, so the one the reader returned is
        // released. This comes before the check of hr, so that a refused packet does not leak it.
        owner.reference = _com_ptr_t<IHostSpatialReference>(reference);
        reference->Release();
    }
    if (hr != S_OK) {
        // Opening the file again tells a file that cannot be read (exit 3) from a packet whose
        // content was refused (exit 1).
        if (!std::ifstream(path, std::ios::binary)) {
            Error(path + ": cannot be read: " + ReadCause(path));
            return kInputOutput;
        }
        while (!error.empty() && error.back() == u'\n') error.pop_back();
        Error(path + ": " + (error.empty() ? std::string("the packet cannot be read") : Narrow(error)));
        return kRefused;
    }
    return kOk;
}

// Reads the job; kOk, kRefused (records passed over) or a failure code.
int Read(cadastral::CadastralJob& job, CliOwner& owner, const std::string& path) {
    if (!IsTextJob(path)) return ReadPacket(job, owner, path);
    std::u16string win = EnginePath(path);
    std::u16string wkt;
    // Each UTF-16 unit of the projection text is cut to one char, which leaves ASCII as it is.
    if (cadastral::ReadJobProjection(&job, win, wkt) > 0)
        owner.reference = host::ReferenceFromText(std::string(wkt.begin(), wkt.end()));
    cadastral::TextJobReport report;
    int rc = cadastral::OpenTextJob(&job, win, 0, &report);
    // Printed before rc is looked at, so that the refused records are named even when the reading
    // stopped at one.
    for (const std::u16string& r : report.refusals) std::fprintf(stderr, "%s\n", win32::DisplayPaths(Narrow(r)).c_str());
    if (rc == 1) {
        Error(path + ": cannot be read: " + ReadCause(path));
        return kInputOutput;
    }
    if (rc == 2) {
        Error(path + ": reading stopped at a refused record (--keep-going passes over such records)");
        return kRefused;
    }
    // Here kRefused means that the job was read with some records passed over. main goes on with
    // such a job under --keep-going, and the exit status stays 1 unless adjust or a failed write
    // replaces it.
    return report.refusals.empty() ? kOk : kRefused;
}

int Info(cadastral::CadastralJob& job, const std::string& path) {
    int32_t points = 0, layers = 0;
    int32_t n = 0;
    // n carries the position from one call to the next; the walk starts from 0 and ends at null.
    for (auto* p = cadastral::NextUsedPointAfter(&job, n); p; p = cadastral::NextUsedPointAfter(&job, n)) ++points;
    for (auto* l = job.layers; l; l = l->next) ++layers;
    // The datum, zone and extent calls below take no job and work on the current one, which this
    // scope sets.
    cadastral::CurrentJobScope scope(&job);
    std::printf("%s\n", path.c_str());
    std::printf("  datum: %s  zone: %s  units: %s\n", Narrow(cadastral::GetJobDatumName()).c_str(),
                Narrow(cadastral::GetJobZoneName()).c_str(), job.unitsFlag ? "USA" : "Metric");
    std::printf("  points: %d  highest number: %d  layers: %d\n", points, job.points.highest, layers);
    double x0, y0, x1, y1;
    cadastral::PointsExtent(x0, y0, x1, y1);
    // Without points there is no extent to show, so the bounds are not printed.
    if (points > 0) std::printf("  extent: %.3f %.3f  %.3f %.3f\n", x0, y0, x1, y1);
    std::size_t kept = 0;
    // Counts line ends, so the text's last line counts if it ends in one; a null pointer gives 0.
    for (const char16_t* c = job.keptUnknownSections; c && *c; ++c) kept += *c == u'\n';
    std::printf("  lines kept as they stand: %zu\n", kept);
    return kOk;
}

std::string Dms(double bearing) {
    char16_t text[64] = {};
    cadastral::FormatBearing(bearing, text, 0);
    return Narrow(text);
}

// Every parcel's figure from its first corner: closure, area and centroid
// (the centroid is kept in the parcel).
int Compute(cadastral::CadastralJob& job) {
    cadastral::CurrentJobScope scope(&job);
    std::printf("%-24s %12s %10s %10s %10s %14s %14s %14s\n", "parcel", "bearing", "misclose", "ratio",
                "perimeter", "area", "centroid E", "centroid N");
    for (cadastral::ParcelRecord* p = job.parcels(); p != nullptr; p = p->next) {
        char16_t label[cadastral::kParcelLabelRoom];
        cadastral::ParcelLabel(p, label, cadastral::kParcelLabelRoom);
        // Comes before the closure is read below, so that the figures printed belong to this
        // traverse from the first corner.
        cadastral::ComputePlanFigureAtFirstCorner(p);
        std::printf("%-24s", Narrow(label).c_str());
        const cadastral::MiscloseRecord* c = p->misclose;
        // A closure is shown if the record exists, ends at the corner it started from and has a
        // perimeter. Otherwise "unclosed" and dashes fill the same widths and keep the columns
        // aligned.
        if (c != nullptr && c->from == c->to && cadastral::IsSet(c->perimeter)) {
            // Perimeter per unit of misclose: 250 with a misclose of 0.025 gives 10000. Below
            // 0.001 a fixed 100000 is shown, which also avoids dividing by zero.
            double ratio = c->distance < 0.001 ? 100000.0 : c->perimeter / c->distance;
            std::printf(" %12s %10.4f %10.0f %10.3f", Dms(c->bearing).c_str(), c->distance, ratio, c->perimeter);
        } else {
            std::printf(" %12s %10s %10s %10s", "unclosed", "-", "-", "-");
        }
        double area = cadastral::ParcelArea(p);
        if (cadastral::IsSet(area)) std::printf(" %14.4f", area);
        else std::printf(" %14s", "-");
        cadastral::Vec2 centre;
        if (cadastral::ComputeParcelCentroid(&job, p, centre) == 0) {
            // Stored in the job and not just printed, because compute -o saves the job afterwards.
            p->centroidX = centre.x;
            p->centroidY = centre.y;
            std::printf(" %14.3f %14.3f\n", centre.x, centre.y);
        } else {
            std::printf(" %14s %14s\n", "-", "-");
        }
    }
    return kOk;
}

// What the command line asks of adjust. main has checked the level (-1 to 9) and the units (M, F
// or L); with a level below 0 Install leaves listing files alone when it keeps or restores them,
// and an empty accept means that nothing is installed.
struct AdjustRequest {
    std::string listing, accept;
    bool holdBoundary = false;
    int listingLevel = 1;
    char units = 'M';
};

// The temporary listing of a run, for the messages that name it.
std::u16string ListingTemp(const cadastral::CadastralJob& job) {
    const cadastral::AdjustmentOptions* options = job.adjustmentOptions();
    return options != nullptr ? std::u16string(options->ListingTempPath) : std::u16string();
}

// Serves as cleanup: a file that is absent or cannot be removed is no error, and the callers
// ignore the result.
bool Remove(const std::u16string& engine) {
    std::error_code ec;
    return fs::remove(win32::HostPath(engine), ec);
}

// Installs the accepted run: the adjusted job and the listing both, or
// neither. The job is written whole beside its target first; then the
// listing takes its place (the older one kept aside), then the job; a failed
// step puts the older listing back. kOk or kInputOutput (named).
int Install(cadastral::CadastralJob& job, const cadastral::PointSnapshot& after, const std::string& accept) {
    std::u16string error;
    // The adjusted points go into the job first, since the save below writes the job as it stands.
    // The comma reports the error and then yields the exit code, a form used throughout the
    // returns below.
    if (cadastral::adjust::ApplyAdjustment(&job, after, error) != 0) return Error(Narrow(error)), kInputOutput;
    const std::u16string target = EnginePath(accept);
    // Lies in the target's own folder, so that the final rename stays within one file system:
    // OUT.acs is first OUT.acs.part~.
    const std::u16string part = target + u".part~";
    if (cadastral::SaveTextJob(&job, part, 0, &error) != 0) return Error(accept + ": " + Narrow(error)), kInputOutput;
    const fs::path partFile = win32::HostPath(part), targetFile = win32::HostPath(target);
    // The last look at the flag: from here on Ctrl-C no longer stops the install, which would
    // otherwise end with one file of the two replaced.
    if (interrupted) return Remove(part), Remove(ListingTemp(job)), Error("cancelled: nothing was written"), kInputOutput;
    const cadastral::AdjustmentOptions* options = job.adjustmentOptions();
    const fs::path listing = win32::HostPath(std::u16string(options->ListingPath));
    const fs::path kept = listing.string() + ".old~";
    std::error_code ec;
    // A copy left by an earlier run would make the hard link below fail, as its name must be free.
    fs::remove(kept, ec);
    const bool hadListing = options->ListingLevel >= 0 && fs::exists(listing, ec);
    if (hadListing) {
        // Gives the older listing a second name without moving it, so a failure here leaves it in
        // its place.
        fs::create_hard_link(listing, kept, ec);
        if (ec) {
            Remove(part);
            return Error(listing.string() + ": cannot be kept aside: " + ec.message()), kInputOutput;
        }
    }
    // The listing goes before the job because it can be undone: the older one is still at kept,
    // while no copy of the old job file exists once the rename below has replaced it.
    if (cadastral::adjust::AcceptListing(&job, error) != 0) {
        Remove(part);
        fs::remove(kept, ec);
        return Error(Narrow(error)), kInputOutput;
    }
    fs::rename(partFile, targetFile, ec);
    if (ec) {
        // Copied now because the renames that follow reuse ec and would overwrite the cause.
        const std::string cause = ec.message();
        // The new listing goes back under its temporary name, the older one
        // back in place.
        if (options->ListingLevel >= 0) fs::rename(listing, win32::HostPath(ListingTemp(job)), ec);
        if (hadListing) fs::rename(kept, listing, ec);
        Remove(part);
        return Error(accept + ": cannot replace the old file: " + cause), kInputOutput;
    }
    // The second name of the older listing is dropped only after both files are in place.
    fs::remove(kept, ec);
    return kOk;
}

// The adjustment; kOk when it completed (and was accepted when asked).
int Adjust(cadastral::CadastralJob& job, CliOwner& owner, const AdjustRequest& request, bool progress) {
    cadastral::AdjustmentOptions* options = job.adjustmentOptions();
    std::u16string listing = EnginePath(request.listing);
    if (cadastral::adjust::SetListingPaths(&job, listing) != S_OK) {
        // The reason for a refused path is found in the job's messages; a plain text stands in if
        // there is none.
        const cadastral::Message* m = job.messages();
        return Error(request.listing + ": " + Narrow(m && m->text ? m->text : u"not a listing path")), kUsage;
    }
    // The run names its temporary in the engine's form; this lets messages show it as the user
    // typed the listing, with "run.lst" giving "run.tmp".
    win32::NoteTypedPath(Narrow(ListingTemp(job)),
                win32::HostPath(cadastral::ChangeExtension(win32::FromHostPath(request.listing), u".tmp")));
    // Drops the messages that reading the job may have left, so that they do not mix with those of
    // the run.
    cadastral::ClearMessages(&job);
    options->HoldBoundary = request.holdBoundary ? 1 : 0;
    options->ListingLevel = request.listingLevel;
    options->DistanceUnits = cadastral::LinearUnitCode(static_cast<char16_t>(request.units));
    options->DirectionFormat = 1;
    // M has an area code of its own, while F and L share one.
    options->AreaUnits = request.units == 'M' ? 2 : 9;
    owner.cancellable = true;
    cadastral::PointSnapshot before, after;
    std::u16string output;
    const int rc = cadastral::adjust::RunAdjustment(&job, output, before, after);
    owner.cancellable = false;
    // Looked at before rc, so that a cancelled run is reported as cancelled whatever code it
    // returned.
    if (interrupted) {
        // A cancelled run leaves nothing behind, its listing included.
        Remove(ListingTemp(job));
        return Error("cancelled: nothing was written"), kInputOutput;
    }
    // Finishes the progress line before the summary goes to the same stream.
    if (progress) owner.Done();
    std::string text = Narrow(output);
    std::string printed;
    // Carriage returns are dropped, so "a\r\nb" is printed as "a\nb".
    for (char c : text)
        if (c != '\r') printed.push_back(c);
    std::fputs(win32::DisplayPaths(printed).c_str(), stdout);
    // Tested ahead of the general failure because it is a file error, exit 3, and not a failed
    // adjustment, exit 4.
    if (rc == cadastral::adjust::kListingNotWritten)
        return Error(Narrow(ListingTemp(job)) + ": the listing cannot be written"), kInputOutput;
    if (rc != 0) return kAdjustmentFailed;
    // Catches a Ctrl-C that came while the summary was printed.
    if (interrupted) return Remove(ListingTemp(job)), Error("cancelled: nothing was written"), kInputOutput;
    // Without --accept the run ends here and its temporary listing stays as the result.
    if (request.accept.empty()) return kOk;
    return Install(job, after, request.accept);
}

}  // namespace

// Refuses bad arguments before a job is set up, then reads the job, runs one command on it and
// saves it if an output was named. Past InitJob every path reaches FreeJob.
int main(int argc, char** argv) {
    cli::Program() = "cadastral";
    // Must come before the first output, as setvbuf may not be called on a stream already in use.
    cli::LineBuffered();
    std::vector<std::string> operands;
    std::string computed;
    // adjusting is set by the options that belong to adjust alone, so that they are refused with
    // another command.
    bool keepGoing = false, progress = false, adjusting = false;
    AdjustRequest request;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but stands last matches no branch of its own and is
        // reported as unknown. The value is taken whatever it looks like, which lets
        // "--listing-level -1" work.
        const bool value = i + 1 < argc;
        if (a == "--keep-going") keepGoing = true;
        else if (a == "-o" && value) computed = argv[++i];
        else if (a == "--listing" && value) request.listing = argv[++i], adjusting = true;
        else if (a == "--accept" && value) request.accept = argv[++i], adjusting = true;
        else if (a == "--hold-boundary") request.holdBoundary = adjusting = true;
        else if (a == "--listing-level" && value) {
            const std::string n = argv[++i];
            char* end = nullptr;
            const long level = std::strtol(n.c_str(), &end, 10);
            // "3x" is refused because end stops at the x. An empty text leaves *end at 0, so it
            // needs its own test.
            if (n.empty() || *end != 0 || level < -1 || level > 9)
                return cli::Error("--listing-level takes a whole number from -1 to 9"), kUsage;
            request.listingLevel = static_cast<int>(level);
            adjusting = true;
        } else if (a == "--units" && value) {
            const std::string u = argv[++i];
            if (u != "M" && u != "F" && u != "L") return cli::Error("--units takes M, F or L"), kUsage;
            request.units = u[0];
            adjusting = true;
        }
        else if (a == "--progress") progress = true;
        else if (a == "--help") return Usage(stdout), kOk;
        else if (a == "--version") return cli::PrintVersion(cli::Program()), kOk;
        else if (a.size() > 1 && a[0] == '-') return cli::Error("unknown option " + a), Usage(stderr), kUsage;
        else operands.push_back(a);
    }
    if (operands.empty()) return Usage(stderr), kUsage;
    const std::string command = operands[0];
    // Accepts a known command with its exact count of operands, -o just with compute, the adjust
    // options just with adjust, and adjust only with a listing.
    if (!((command == "convert" && operands.size() == 3) || (command == "info" && operands.size() == 2) ||
          (command == "compute" && operands.size() == 2) || (command == "adjust" && operands.size() == 2)) ||
        (!computed.empty() && command != "compute") || (adjusting && command != "adjust") ||
        (command == "adjust" && request.listing.empty()))
        return Usage(stderr), kUsage;
    // As a third operand the -o file goes through the same checks and the same saving as the
    // output of convert.
    if (command == "compute" && !computed.empty()) operands.push_back(computed);
    if (command == "adjust") {
        const std::u16string input = win32::FromHostPath(operands[1]);
        const std::u16string listing = win32::FromHostPath(request.listing);
        // The run writes its listing under the .tmp name first, so that name is compared too:
        // input run.tmp with --listing run.lst is refused.
        if (listing == input || cadastral::ChangeExtension(listing, u".tmp") == input)
            return cli::Error(request.listing + ": the listing would overwrite the input"), kUsage;
    }
    if (command == "adjust" && !request.accept.empty()) {
        const std::string& out = request.accept;
        // The size is tested first because size() - 4 would wrap around for a shorter name.
        if (out.size() < 4 || out.compare(out.size() - 4, 4, ".acs") != 0)
            return cli::Error(out + ": the output must be a .acs file"), kUsage;
        if (win32::FromHostPath(out) == win32::FromHostPath(operands[1]))
            return cli::Error(out + ": the output would overwrite the input"), kUsage;
    }
    if (operands.size() == 3) {
        const std::string& out = operands[2];
        if (!IsTextJob(out) && !IsPacket(out))
            return cli::Error(out + ": the output must be a .acs or an .xml file"), kUsage;
        if (win32::FromHostPath(out) == win32::FromHostPath(operands[1]))
            return cli::Error(out + ": the output would overwrite the input"), kUsage;
    }
    // Answers the library's questions without a window, and must be set before the job is read.
    // Yes/no questions get yes under --keep-going, which passes over a refused record, and no
    // otherwise, which stops the reading; other boxes get OK.
    win32::SetMessageBoxPolicy([keepGoing](HWND, std::u16string_view, std::u16string_view, UINT type) {
        if ((type & MB_TYPEMASK) == MB_YESNOCANCEL || (type & MB_TYPEMASK) == MB_YESNO) return keepGoing ? IDYES : IDNO;
        return IDOK;
    });
    // Ctrl-C is honoured from here on, also where the shell set it aside.
    std::signal(SIGINT, OnInterrupt);
    // Declared before the job, which is given its address, so that it is destroyed after it.
    CliOwner owner(progress);
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 20000, &owner, nullptr) != 0) return cli::Error("out of memory"), kInputOutput;
    cadastral::ResetJobToDefaults(&job);
    int rc = Read(job, owner, operands[1]);
    // An interrupt during reading outranks the reader's own result, and the command is not run.
    if (interrupted) {
        Error("cancelled: nothing was written");
        rc = kInputOutput;
    } else if (rc == kOk || (rc == kRefused && keepGoing)) {
        // The results of Info and Compute are dropped so that a kRefused from reading survives;
        // that of Adjust replaces it.
        if (command == "info") Info(job, operands[1]);
        if (command == "compute") Compute(job);
        if (command == "adjust") rc = Adjust(job, owner, request, progress);
        // One more look at the flag before saving, for convert and for compute with -o.
        if (operands.size() == 3 && interrupted) {
            Error("cancelled: nothing was written");
            rc = kInputOutput;
        } else if (operands.size() == 3) {
            std::u16string error;
            const std::u16string target = EnginePath(operands[2]);
            const bool failed = IsTextJob(operands[2])
                                    ? cadastral::SaveTextJob(&job, target, 0, &error) != 0
                                    : cadastral::WritePacketXml(&target, nullptr, &job, owner.reference.GetInterfacePtr(),
                                                                &error) != S_OK;
            if (failed) {
                Error(operands[2] + ": " + Narrow(error));
                rc = kInputOutput;
            }
        }
        // Adjust has closed its own progress, and after a file error the line is left short of
        // "done".
        if (progress && rc != kInputOutput && command != "adjust") owner.Done();
    }
    cadastral::FreeJob(&job);
    return rc;
}

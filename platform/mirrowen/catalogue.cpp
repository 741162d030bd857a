// The compiled-in message catalogue "Mirrowen".
//
// String ids 152 and up are the messages of the engine's negative codes
// (151 - code). Codes the engine does not raise have no string, so their
// message is the empty text. String 170 is both the message of code -19 and
// the text of a failed internet request, so it is worded to fit both.
#include "platform/mirrowen/mirrowen.h"

#include <iterator>

namespace mirrowen {
namespace {

// Sorted by id.
const win32::StringEntry kStrings[] = {
    {kGeodeticEllipsoidName, u"World Geodetic System (WGS) 84 Ellipsoid"},
    {kFirstEllipsoidName, u"Clarke 1866 Ellipsoid"},
    {kOutOfMemory, u"Out of memory."},
    {kUnnamedFile, u"(unnamed file)"},
    {EngineMessageId(-1), u"The operation failed."},
    {EngineMessageId(-3), u"Out of memory."},
    {EngineMessageId(-5), u"The operation is not supported."},
    {EngineMessageId(-7), u"Unexpected end of data."},
    {EngineMessageId(-9), u"Invalid argument, parameter or code."},
    {EngineMessageId(-10), u"The data is damaged or has an unexpected format."},
    {EngineMessageId(-11), u"The file is of an unknown kind or could not be read or written."},
    {EngineMessageId(-12), u"A required resource is not available."},
    {EngineMessageId(-13), u"The operation was cancelled."},
    {EngineMessageId(-14), u"The file does not exist."},
    {EngineMessageId(-15), u"The disk is full."},
    {EngineMessageId(-16), u"The data could not be opened or converted."},
    {EngineMessageId(-17), u"The internet request failed."},
    {EngineMessageId(-19), u"The descriptor or remote data could not be read or parsed."},
};
static_assert(EngineMessageId(-19) == kInternetFailure, "code -19 and the internet failure share one string");

HMODULE Register() {
    HMODULE module = win32::RegisterModule(kModuleName);
    win32::RegisterStringTable(module, kStrings, std::size(kStrings));
    return module;
}

}  // namespace

HMODULE EnsureRegistered() {
    static const HMODULE module = Register();
    return module;
}

namespace {
// Registers at start-up as well, for code that looks the module up by name
// without touching EnsureRegistered (once this object is linked in).
[[maybe_unused]] const HMODULE g_registeredAtStartUp = EnsureRegistered();
}  // namespace

}  // namespace mirrowen

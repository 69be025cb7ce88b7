#include "services/RunningCopy.h"
#include "services/LiveKeyValueStore.h"

#include <CoreFoundation/CoreFoundation.h>
#include <cstring>
#include <libproc.h>
#include <string>
#include <sys/proc.h>
#include <sys/proc_info.h>

namespace qrvn {

namespace {

// The bundle identifier of the application whose executable is at `executable`
// (<name>.app/Contents/MacOS/<name>); empty when it is not inside an application bundle.
std::string bundleIdentifierOfExecutable(const std::string& executable) {
    const auto macOS = executable.rfind("/Contents/MacOS/");
    if (macOS == std::string::npos)
        return {};
    const std::string bundlePath = executable.substr(0, macOS);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundlePath.data()),
        CFIndex(bundlePath.size()), true);
    if (!url)
        return {};
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (!bundle)
        return {};
    std::string identifier;
    if (CFStringRef id = CFBundleGetIdentifier(bundle)) {
        char buffer[512];
        if (CFStringGetCString(id, buffer, sizeof buffer, kCFStringEncodingUTF8))
            identifier = buffer;
    }
    CFRelease(bundle);
    return identifier;
}

} // namespace

// The running application with that id: alive (not a zombie) and carrying this application's
// bundle identifier.
bool isRunningCopyOfThisApplication(int32_t pid) {
    if (pid <= 0)
        return false;
    proc_bsdinfo info{};
    if (proc_pidinfo(pid, PROC_PIDTBSDINFO, 0, &info, sizeof info) != int(sizeof info))
        return false;
    if (info.pbi_status == SZOMB)
        return false;
    char path[PROC_PIDPATHINFO_MAXSIZE] = {};
    if (proc_pidpath(pid, path, sizeof path) <= 0)
        return false;
    const std::string identifier = bundleIdentifierOfExecutable(path);
    return !identifier.empty() && identifier == bundleIdentifier();
}

} // namespace qrvn

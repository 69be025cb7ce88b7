// On a Mac: the effective look follows the global "AppleInterfaceStyle" preference ("Dark"
// while the dark look is on, absent otherwise; the application sets no look of its own), and
// reduced motion is the accessibility preference "reduceMotion". Both are read through Core
// Foundation's preference calls, which see the values the system has in effect.

#ifdef __APPLE__

#include "views/SystemAppearance.h"

#include <CoreFoundation/CoreFoundation.h>

namespace qrvn {

namespace {

std::optional<std::string> globalString(CFStringRef key) {
    CFPropertyListRef value = CFPreferencesCopyAppValue(key, kCFPreferencesAnyApplication);
    if (!value)
        return std::nullopt;
    std::optional<std::string> result;
    if (CFGetTypeID(value) == CFStringGetTypeID()) {
        char buffer[64];
        if (CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer,
                               kCFStringEncodingUTF8))
            result = std::string(buffer);
    }
    CFRelease(value);
    return result;
}

} // namespace

SystemAppearance readSystemAppearance() {
    SystemAppearance result;
    CFPreferencesAppSynchronize(kCFPreferencesAnyApplication); // values changed since start
    result.scheme = colorSchemeForInterfaceStyle(globalString(CFSTR("AppleInterfaceStyle")));
    CFPreferencesAppSynchronize(CFSTR("com.apple.universalaccess"));
    Boolean valid = false;
    Boolean reduce = CFPreferencesGetAppBooleanValue(CFSTR("reduceMotion"),
                                                     CFSTR("com.apple.universalaccess"), &valid);
    result.reduceMotion = valid && reduce;
    return result;
}

} // namespace qrvn

#endif

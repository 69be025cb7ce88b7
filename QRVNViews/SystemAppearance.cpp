/*
 * Brings the system's look and motion setting into an Appearance. With preference files, each file
 * is read up to a size cap and parsed, and one key is taken from it; whatever cannot be read keeps
 * its default. followSystemAppearance instead applies what readSystemAppearance returns, at once
 * and at each activation.
 */
#include "views/SystemAppearance.h"

#include "support/PropertyList.h"

#include <QGuiApplication>

#include <fstream>
#include <iterator>

namespace qrvn {

namespace {

// The file's bytes, at most one byte more than a property list may have (so that an
// oversized file is refused by the parser, not cut into something that parses).
std::string readCapped(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::string bytes(kMaxPropertyListBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file ends the read early, but gcount still tells how much arrived: a 300-byte file
    // is cut to 300 bytes, without the zero padding.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

PropertyList readPropertyList(const std::filesystem::path& file) {
    return parsePropertyList(readCapped(file));
}

} // namespace

ColorScheme colorSchemeForInterfaceStyle(const std::optional<std::string>& interfaceStyle) {
    // The comparison is exact, so "dark" in lower case gives light.
    return interfaceStyle && *interfaceStyle == "Dark" ? ColorScheme::dark : ColorScheme::light;
}

SystemAppearance appearanceFromPreferenceFiles(const std::filesystem::path& preferencesFolder) {
    SystemAppearance result;
    // The two files are read independently, so a damaged one does not affect the setting taken
    // from the other.
    if (auto global = readPropertyList(preferencesFolder / ".GlobalPreferences.plist"))
        result.scheme =
            colorSchemeForInterfaceStyle(propertyListString(global.get(), "AppleInterfaceStyle"));
    if (auto access = readPropertyList(preferencesFolder / "com.apple.universalaccess.plist")) {
        // The root must be a dictionary before a key is looked up. The node still belongs to
        // `access`, so it is not freed here.
        plist_t node = plist_get_node_type(access.get()) == PLIST_DICT
                           ? plist_dict_get_item(access.get(), "reduceMotion")
                           : nullptr;
        // Only a true boolean counts; an integer 1 leaves motion on.
        if (node && plist_get_node_type(node) == PLIST_BOOLEAN) {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            result.reduceMotion = value != 0;
        }
    }
    return result;
}

void followSystemAppearance(Appearance& appearance) {
    auto apply = [&appearance] {
        auto system = readSystemAppearance();
        appearance.set(system.scheme, system.reduceMotion);
    };
    apply();
    // `appearance` is the connection's context, so the connection ends with it and the captured
    // reference is not used afterwards.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, &appearance,
                         [apply](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 apply();
                         });
}

} // namespace qrvn

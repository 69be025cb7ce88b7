// Property lists as the engine reads them: SystemVersion.plist, Xcode's and a JDK's plists and
// the settings file, in XML or binary.
#include "probing/JdkReleaseFileReader.h"
#include "services/ProcessInfo.h"
#include "support/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qrvn::PropertyList root = qrvn::parsePropertyList(bytes);
    if (root) {
        qrvn::propertyListTextsAreWhole(root.get());
        qrvn::propertyListString(root.get());
        for (const char* key : {"ProductVersion", "licenseID", "CFBundleShortVersionString"})
            qrvn::propertyListString(root.get(), key);
        if (plist_get_node_type(root.get()) == PLIST_DICT)
            qrvn::propertyListString(plist_dict_get_item(root.get(), "JavaVM"), "JVMVersion");
        // The settings store writes back what it read whole.
        if (plist_get_node_type(root.get()) == PLIST_DICT &&
            qrvn::propertyListTextsAreWhole(root.get())) {
            char* xml = nullptr;
            std::uint32_t length = 0;
            plist_to_xml(root.get(), &xml, &length);
            plist_to_xml_free(xml);
        }
    }
    qrvn::ProcessInfo::parseSystemVersion(bytes);
    return 0;
}

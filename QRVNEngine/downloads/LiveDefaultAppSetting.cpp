/*
 * Makes an app the default for file types by editing the Launch Services handler list as a
 * property list. setDefaultApp maps the extensions to declared types, reads the app's bundle
 * identifier, loads or creates the list, sets an entry for each type through setHandler and writes
 * the whole list back. The checks come before the write, so a failure up to then leaves the file
 * as it was. The only lasting state is the file system object; the tree lives for one call.
 */
#include "downloads/LiveDefaultAppSetting.h"

#include "support/PlatformError.h"
#include "support/PropertyList.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

namespace qrvn {

namespace {

constexpr const char* handlersKey = "LSHandlers";
constexpr const char* contentTypeKey = "LSHandlerContentType";
// Used at two levels: in an entry it holds the app's identifier, and inside the preferred-versions
// dictionary it holds "-".
constexpr const char* roleKey = "LSHandlerRoleAll";
constexpr const char* versionsKey = "LSHandlerPreferredVersions";

// The types this Mac declares for the extensions the catalogue's apps open. An extension that
// is not here would get a dynamic type ("dyn.…"), which no handler entry can name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> declaredTypes{{
    {"md", "net.daringfireball.markdown"},
    {"markdown", "net.daringfireball.markdown"},
    {"mdown", "net.daringfireball.markdown"},
    {"mkd", "net.daringfireball.markdown"},
    {"mkdn", "net.daringfireball.markdown"},
    {"txt", "public.plain-text"},
    {"text", "public.plain-text"},
    {"html", "public.html"},
    {"htm", "public.html"},
    {"json", "public.json"},
    {"xml", "public.xml"},
    {"yaml", "public.yaml"},
    {"yml", "public.yaml"},
    {"csv", "public.comma-separated-values-text"},
    {"py", "public.python-script"},
    {"sh", "public.shell-script"},
    {"swift", "public.swift-source"},
    {"rtf", "public.rtf"},
    {"pdf", "com.adobe.pdf"},
    {"ipynb", "org.jupyter.ipynb"},
}};

[[noreturn]] void fail(int code, const std::string& description, const std::string& path = {}) {
    throw PlatformError(code, description, path);
}

// An unreadable property list, a missing or empty identifier and one holding a NUL all end in the
// same error. The NUL matters because the identifier is later passed to libplist as a C string,
// which would cut it short.
std::string bundleIdentifier(FileSystemOperating& fs, const std::filesystem::path& app) {
    const auto infoFile = app / "Contents" / "Info.plist";
    const auto data = fs.readData(infoFile);
    const auto info = parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    auto identifier = info ? propertyListString(info.get(), "CFBundleIdentifier") : std::nullopt;
    if (!identifier || identifier->empty() || identifier->find('\0') != std::string::npos)
        fail(EINVAL, "The app has no bundle identifier.", infoFile.string());
    return *identifier;
}

// plist_dict_set_item hands each value over to its dictionary, so nothing is freed here. The
// returned entry has no owner until the caller puts it into the array.
plist_t handlerEntry(const std::string& type, const std::string& identifier) {
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, contentTypeKey, plist_new_string(type.c_str()));
    plist_dict_set_item(entry, roleKey, plist_new_string(identifier.c_str()));
    plist_t versions = plist_new_dict();
    plist_dict_set_item(versions, roleKey, plist_new_string("-"));
    plist_dict_set_item(entry, versionsKey, versions);
    return entry;
}

// Points the entry for the type at the app, or appends one. Types compare without case, as
// the system compares them.
void setHandler(plist_t handlers, const std::string& type, const std::string& identifier) {
    const auto wanted = lowercased(type);
    const auto count = plist_array_get_size(handlers);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t entry = plist_array_get_item(handlers, i);
        // Entries of another shape, and dictionaries without a content type, are passed over and
        // stay in the list.
        if (plist_get_node_type(entry) != PLIST_DICT)
            continue;
        const auto existing = propertyListString(entry, contentTypeKey);
        if (!existing || lowercased(*existing) != wanted)
            continue;
        // Just the role and the preferred versions are replaced, so whatever else the entry holds
        // stays.
        plist_dict_set_item(entry, roleKey, plist_new_string(identifier.c_str()));
        plist_t versions = plist_new_dict();
        plist_dict_set_item(versions, roleKey, plist_new_string("-"));
        plist_dict_set_item(entry, versionsKey, versions);
        return;
    }
    plist_array_append_item(handlers, handlerEntry(type, identifier));
}

} // namespace

// The extension comes without its dot: "MD" matches "md", while ".md" matches nothing.
std::optional<std::string> LiveDefaultAppSetting::contentType(const std::string& extension) {
    const auto key = lowercased(extension);
    for (const auto& [name, type] : declaredTypes)
        if (name == key)
            return std::string(type);
    return std::nullopt;
}

std::filesystem::path LiveDefaultAppSetting::handlersFile() const {
    return fs_->homeDirectory() / "Library" / "Preferences" / "com.apple.LaunchServices" /
           "com.apple.launchservices.secure.plist";
}

void LiveDefaultAppSetting::setDefaultApp(const std::filesystem::path& appLocation,
                                          const std::vector<std::string>& extensions) {
    std::vector<std::string> types;
    // Several extensions can share a type, and each type is wanted once: {"md", "markdown", "TXT"}
    // gives net.daringfireball.markdown and public.plain-text.
    for (const auto& extension : extensions) {
        const auto type = contentType(extension);
        if (type && std::find(types.begin(), types.end(), *type) == types.end())
            types.push_back(*type);
    }
    if (types.empty())
        fail(EINVAL, "None of the file types has a type declared on this Mac.");
    const auto identifier = bundleIdentifier(*fs_, appLocation);

    const auto file = handlersFile();
    // Owns the whole tree and frees it on each way out, the throwing ones included.
    PropertyList root;
    if (fs_->fileExists(file.string())) {
        const auto data = fs_->readData(file);
        root = parsePropertyList(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        // A list that cannot be read whole is left as it is, never replaced by a shorter one.
        if (!root || plist_get_node_type(root.get()) != PLIST_DICT ||
            !propertyListTextsAreWhole(root.get()))
            fail(EINVAL, "The list of default apps couldn't be read.", file.string());
    } else {
        root.reset(plist_new_dict());
    }
    // The pointer is borrowed from root, and so is a new array once it is set there, so it must
    // not be freed separately.
    plist_t handlers = plist_dict_get_item(root.get(), handlersKey);
    if (!handlers) {
        handlers = plist_new_array();
        plist_dict_set_item(root.get(), handlersKey, handlers);
    } else if (plist_get_node_type(handlers) != PLIST_ARRAY) {
        fail(EINVAL, "The list of default apps couldn't be read.", file.string());
    }
    for (const auto& type : types)
        setHandler(handlers, type, identifier);

    char* xml = nullptr;
    uint32_t length = 0;
    // The pointer stays null when the conversion fails, so it serves as the success test. The text
    // is libplist's own allocation and is copied before plist_to_xml_free releases it.
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        fail(EIO, "The list of default apps couldn't be written.", file.string());
    const std::vector<std::uint8_t> bytes(xml, xml + length);
    plist_to_xml_free(xml);
    // The folder may not exist yet when the list is new.
    fs_->createDirectory(file.parent_path(), true);
    fs_->writePrivateData(bytes, file);
}

} // namespace qrvn

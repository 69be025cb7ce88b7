/*
 * Wraps a file system and gives a callback the chance to throw ahead of the operations that change
 * items, list directories or read contents. A callback that returns normally lets the call go on
 * to the wrapped object with its arguments unchanged; one that throws leaves that object uncalled.
 * Existence and permission checks, path lookups and attribute reads are forwarded without asking.
 * The class adds no locking, so a callback that keeps state must suit the threads its caller uses.
 */
#pragma once
// A file system that passes every operation to another one, except where the test makes an
// operation fail: before each operation `fault` is asked with the operation's name and its
// location (for moveItem, the source), and what it throws is thrown instead of the operation.

#include "services/FileSystemOperating.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qrvn::test {

class FaultInjectingFileSystem : public FileSystemOperating {
public:
    using Fault = std::function<void(std::string_view operation, const std::string& path)>;

    // Both arguments must be usable: inner is dereferenced unchecked, and an empty Fault makes
    // each operation that asks it throw std::bad_function_call.
    FaultInjectingFileSystem(std::shared_ptr<FileSystemOperating> inner, Fault fault)
        : inner_(std::move(inner)), fault_(std::move(fault)) {}

    bool fileExists(const std::string& path) const override { return inner_->fileExists(path); }
    std::pair<bool, bool> fileExistsIsDirectory(const std::string& path) const override {
        return inner_->fileExistsIsDirectory(path);
    }
    bool isExecutableFile(const std::string& path) const override {
        return inner_->isExecutableFile(path);
    }
    bool isWritableFile(const std::string& path) const override {
        return inner_->isWritableFile(path);
    }
    Location homeDirectory() const override { return inner_->homeDirectory(); }
    std::string resolvingSymlinksInPath(const std::string& path) const override {
        return inner_->resolvingSymlinksInPath(path);
    }
    Location urlForDirectory(SearchPathDirectory directory, SearchPathDomain domain,
                             const std::optional<Location>& appropriateFor, bool create) override {
        // The fault is not asked even when `create` is true, so a fault on "createDirectory" does
        // not cover this call.
        return inner_->urlForDirectory(directory, domain, appropriateFor, create);
    }
    void createDirectory(const Location& location, bool withIntermediateDirectories) override {
        fault_("createDirectory", location.string());
        inner_->createDirectory(location, withIntermediateDirectories);
    }
    std::vector<std::string> contentsOfDirectory(const std::string& path) const override {
        fault_("contentsOfDirectory", path);
        return inner_->contentsOfDirectory(path);
    }
    FileAttributes attributesOfItem(const std::string& path) const override {
        // Reading attributes cannot be made to fail here, while setAttributes can.
        return inner_->attributesOfItem(path);
    }
    void setAttributes(const FileAttributeChanges& attributes, const std::string& path) override {
        fault_("setAttributes", path);
        inner_->setAttributes(attributes, path);
    }
    void removeItem(const Location& location) override {
        fault_("removeItem", location.string());
        inner_->removeItem(location);
    }
    void moveItem(const Location& from, const Location& to) override {
        // Moving /a/x to /a/y asks about /a/x only, so a fault that looks for the destination path
        // does not match.
        fault_("moveItem", from.string());
        inner_->moveItem(from, to);
    }
    std::string readString(const Location& location) const override {
        fault_("readString", location.string());
        return inner_->readString(location);
    }
    std::vector<std::uint8_t> readData(const Location& location) const override {
        fault_("readData", location.string());
        return inner_->readData(location);
    }
    void writeData(const std::vector<std::uint8_t>& data, const Location& location,
                   bool atomically) override {
        fault_("writeData", location.string());
        inner_->writeData(data, location, atomically);
    }
    void writeString(const std::string& text, const Location& location, bool atomically) override {
        fault_("writeString", location.string());
        // Goes to the inner writeString, not through writeData above. A fault meant to stop both
        // kinds of write has to match both names; the same holds for "writePrivateData" and
        // "createFile".
        inner_->writeString(text, location, atomically);
    }
    void writePrivateData(const std::vector<std::uint8_t>& data,
                          const Location& location) override {
        fault_("writePrivateData", location.string());
        inner_->writePrivateData(data, location);
    }
    void createFile(const std::vector<std::uint8_t>& data, const Location& location,
                    unsigned permissions) override {
        fault_("createFile", location.string());
        inner_->createFile(data, location, permissions);
    }

private:
    // Shared, so a test can keep its own pointer and prepare or inspect files without passing
    // through the fault.
    std::shared_ptr<FileSystemOperating> inner_;
    Fault fault_;
};

} // namespace qrvn::test

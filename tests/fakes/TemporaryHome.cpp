#include "fakes/TemporaryHome.h"

#include "support/TemporaryFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qrvn::test {

TemporaryHome::TemporaryHome()
    : path_(std::filesystem::canonical(makeTemporaryFolder("qrvn-home-"))) {
    if (const char* home = std::getenv("HOME"))
        savedHome_ = home;
    setenv("HOME", path_.c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    if (savedHome_)
        setenv("HOME", savedHome_->c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryHome::write(const std::string& relative, const std::string& contents,
                                           unsigned mode) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
    ::chmod(file.c_str(), mode);
    return file;
}

std::optional<std::string> TemporaryHome::read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace qrvn::test

#pragma once
// The zsh start-up files as the application configures them: a managed block in ~/.zprofile,
// one in ~/.zshrc that loads ~/.env, and the private ~/.env file.

#include "services/FileSystemOperating.h"

#include <memory>
#include <string_view>

namespace qrvn {

struct ShellConfigurator {
    // The line of the ~/.zprofile block that marks it as written.
    static constexpr std::string_view zprofileBlockNeedle = "typeset -U path PATH";
    // The line of the ~/.zshrc block that marks it as written.
    static constexpr std::string_view zshrcBlockNeedle = "source \"$HOME/.env\"";

    std::shared_ptr<FileSystemOperating> fs;

    // Whether an active line of ~/.zprofile holds the first needle, an active line of ~/.zshrc
    // the second, and ~/.env exists. Never fails; reads nothing else.
    bool isConfigured() const;
};

} // namespace qrvn

#include "model/TypedKeyBlanking.h"

#include "configuration/MCPConfigWriter.h"
#include "support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qrvn {

namespace {

// The text between the quotes of a quoted string.
std::string unquoted(const std::string& quoted) {
    return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
}

} // namespace

std::vector<std::string> typedMCPKeys(const std::vector<SetupRemediation>& remediations) {
    std::vector<std::string> forms;
    const auto add = [&](std::string form) {
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    };
    for (const auto& remedy : remediations) {
        const auto* mcp = remedy.as<SetupRemediation::AddMCPServer>();
        if (!mcp || !mcp->apiKey)
            continue;
        const std::string key = trimmed(*mcp->apiKey);
        if (key.empty())
            continue;
        add(key);
        for (const bool asciiOnly : {false, true}) {
            try {
                add(unquoted(nlohmann::json(key).dump(-1, ' ', asciiOnly)));
            } catch (const nlohmann::json::exception&) {
                // Not UTF-8: no JSON file can hold it.
            }
        }
        add(unquoted(tomlQuoted(key)));
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return forms;
}

std::string blankedMCPKeys(std::string_view text, const std::vector<std::string>& keys) {
    if (keys.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto match = std::find_if(keys.begin(), keys.end(), [&](const std::string& key) {
            return !key.empty() && text.compare(at, key.size(), key) == 0;
        });
        if (match == keys.end()) {
            out += text[at++];
            continue;
        }
        out += kBlankedKey;
        at += match->size();
    }
    return out;
}

std::string blankedMCPKeys(std::string_view text,
                           const std::vector<SetupRemediation>& remediations) {
    return blankedMCPKeys(text, typedMCPKeys(remediations));
}

} // namespace qrvn

#pragma once
// The free-apps edition's prober and the installed-apps detection behind it. An app is on the
// Mac when one of its bundles is in /Applications or in the user's Applications folder, or, for
// a command-line tool, when its command is in Homebrew's bin folder. Nothing is cached: every
// call looks at the disk again, at most two existence checks per bundle name and one per
// command; a check that fails for any reason counts as not present.

#include "editions/apps/Catalogue.h"
#include "probing/FoundationProber.h"
#include "probing/SetupProber.h"
#include "services/FileSystemOperating.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

// The slugs of the categories' apps found on the Mac (projects are not apps).
std::set<std::string> detectInstalledApps(const std::vector<CatalogueCategory>& categories,
                                          const FileSystemOperating& fs);

// The first of the app's bundle names found in an Applications folder; its command is not
// considered.
std::optional<std::string> installedBundleName(const CatalogueApp& app,
                                               const FileSystemOperating& fs);

// The foundation probe, with `catalogueInstalled` replaced by the installed catalogue apps.
class AppsSetupProber final : public SetupProber {
public:
    SetupProbeBundle probe(const ShellRunner& shell,
                           const std::shared_ptr<FileSystemOperating>& fs) const override;

private:
    FoundationProber foundation_;
};

} // namespace qrvn

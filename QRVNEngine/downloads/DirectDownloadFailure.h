#pragma once
// What can go wrong in a direct download, in the order the installer reports them. The stages
// after the download (unpacking, checks, placement) answer with these cases; the installer owns
// their raw values and sentences.

namespace qrvn {

enum class DirectDownloadFailure {
    feedFailed,
    downloadFailed,
    unpackFailed,
    signatureInvalid,
    teamMismatch,
    notNotarized,
    noInstallFolder,
    defaultAppFailed,
    commandLinkFailed,
    licencePrompt,
};

} // namespace qrvn

/*
 * Builds the default headline and detail texts of the shared diagnoses and hands out one read-only
 * object. Each State is filled in the order headline, detail. An edition that wants other wording
 * has to copy the object and replace fields in its copy, since the shared one is const.
 */
#include "model/SharedDomainCopy.h"

#include "services/DefaultAddresses.h"

namespace qrvn {

const SharedDomainCopy& SharedDomainCopy::standard() {
    // The lambda runs on the first call only, and C++ makes that initialisation thread-safe. The
    // Homebrew address is copied into a text at that moment, so a later change to the addresses
    // would not show here.
    static const SharedDomainCopy copy = [] {
        const auto& addresses = DefaultAddresses::shared();
        SharedDomainCopy copy;
        copy.cltReady = {"Command Line Tools are installed",
                         "Apple's Command Line Tools are present — required for Homebrew and Git."};
        copy.cltFixable = {"Install Apple's Command Line Tools",
                           "Homebrew and Git need Apple's Command Line Tools. We'll open Apple's "
                           "installer; it takes a few minutes."};
        // This text promises that the step can still be tried, because the account check may be
        // wrong. A screen that shows it must therefore keep the install action available.
        copy.cltNotAdmin = {
            "Installing these tools needs an administrator account",
            "You're logged in to a standard account, and installing Apple's Command Line Tools "
            "needs an administrator's password. If you have an administrator account on this Mac, "
            "log out, log in to it and open this app again. If the Mac belongs to someone else or "
            "to your work, ask the person who looks after it to install the tools for you. They "
            "can type xcode-select --install in a terminal. You can still try below, in case this "
            "check is wrong."};
        copy.homebrewReady = {"Homebrew is installed",
                              "Homebrew is present — we'll use it to install your tools coherently "
                              "and keep them updatable."};
        copy.homebrewFixable = {"Homebrew isn't installed",
                                "We'll install Homebrew first — it's how we install your tools as "
                                "one coherent, updatable, removable setup."};
        // The address is joined in at run time. The literal before it ends with a space and the
        // one after it starts with the full stop, which keeps the sentence whole.
        copy.homebrewNotAdmin = {
            "Installing Homebrew needs an administrator account",
            "You're logged in to a standard account, and installing Homebrew needs an "
            "administrator's password. If you have an administrator account on this Mac, log out, "
            "log in to it and open this app again. If the Mac belongs to someone else or to your "
            "work, ask the person who looks after it to install Homebrew from " +
                addresses.homebrewWebsite +
                ". You can still try below, in case this check is wrong."};
        copy.warpReady = {"Warp is installed", "You already have Warp."};
        copy.warpFixable = {"Try Warp — the AI-assisted terminal",
                            "Warp is a modern macOS terminal we recommend."};
        copy.javaReady = {"Java is set up correctly",
                          "A current Java is installed, and other tools can find it."};
        copy.javaAbsent = {
            "Java isn't installed",
            "This step installs Eclipse Temurin, a free, well-maintained version of Java. It also "
            "sets JAVA_HOME, a setting that tells other tools where Java is."};
        // Unlike the absent case, this one promises that the old Java stays in place, so its
        // remedy must not remove anything.
        copy.javaLegacyOnly = {"Java is installed, but it's an old version",
                               "Most current software needs a newer Java. This step installs a "
                               "current version (Eclipse Temurin) next to the old one, which stays "
                               "where it is, and points JAVA_HOME at the new one."};
        // Promises a backup and no download, so this state suits a remedy that only sets the
        // variable.
        copy.javaHomeUnset = {
            "Java is installed, but other tools can't find it",
            "A setting called JAVA_HOME tells other tools where Java is, and it isn't set yet. "
            "This step adds one line to ~/.zprofile, after backing it up. Nothing is downloaded."};
        return copy;
    }();
    return copy;
}

} // namespace qrvn

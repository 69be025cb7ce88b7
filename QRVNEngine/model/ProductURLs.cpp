/*
 * Builds web addresses by joining text to the roots and campaign settings held in
 * DefaultAddresses::shared(), or to a base the caller passes. Nothing is percent-encoded, so paths
 * and content have to arrive ready for a URL.
 */
#include "model/ProductURLs.h"

#include "services/DefaultAddresses.h"

namespace qrvn {

const std::string& developerSetupArticleURL() {
    // Kept for the program's life. guideSiteRoot has to end in "/" itself, as no slash is added
    // here.
    static const std::string url = DefaultAddresses::shared().guideSiteRoot + "developer-setup/";
    return url;
}

std::string guideSiteAddress(std::string_view path) {
    std::string root = DefaultAddresses::shared().guideSiteRoot;
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return root + "/" + std::string(path);
}

std::string warpAffiliateAddress(std::string_view content, WarpCampaign campaign) {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    const std::string campaignValue = campaign == WarpCampaign::dated
                                          ? addresses.warpUTMSource + "_20260516"
                                          : addresses.warpUTMCampaign;
    return addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
           "&utm_medium=app&utm_campaign=" + campaignValue + "&utm_content=" + std::string(content);
}

std::string articleAddress(std::string_view articleBase, std::string_view path) {
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    std::string address(articleBase);
    if (path.empty())
        return address;
    // An existing final slash is kept: "g/" with "/x" and "g" with "x" both give "g/x".
    if (address.empty() || address.back() != '/')
        address.push_back('/');
    return address.append(path);
}

} // namespace qrvn

#include "model/ProductURLs.h"

#include "services/DefaultAddresses.h"

namespace qrvn {

const std::string& developerSetupArticleURL() {
    static const std::string url = DefaultAddresses::shared().guideSiteRoot + "developer-setup/";
    return url;
}

} // namespace qrvn

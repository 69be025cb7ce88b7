// The listing of "softwareupdate -l" and the sentences made from it.
#include "FuzzInput.h"
#include "runner/SoftwareUpdateListing.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    // The order of these reads decides which bytes become the limit, the listing and the other
    // text.
    const std::size_t limit = input.flags();
    const std::string listing(input.piece());
    const std::string other(input.piece());
    qrvn::commandLineToolsLabel(listing);
    qrvn::softwareUpdateListingExcerpt(listing, limit);
    // A fixed limit is tried too, whatever limit the input chose.
    qrvn::softwareUpdateListingExcerpt(listing, 700);
    if (const auto update = qrvn::offeredMacOSUpdate(listing))
        qrvn::macOSUpdateRequiredText(*update);
    qrvn::softwareUpdateLabelPrecedes(listing, other);
    // The two number lists come from independent texts, so they can differ in length or be empty.
    qrvn::versionNumbersAreHigher(qrvn::leadingVersionNumbers(listing),
                                  qrvn::leadingVersionNumbers(other));
    qrvn::digitRunValues(other);
    return 0;
}

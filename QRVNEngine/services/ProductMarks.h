#pragma once
// What services/ show or write in the product's name: the title of the password dialog and
// the comment above every line added to a shell start-up file. The product configuration sits
// floors above services/, so services/ take these as parameters (`PrivilegedExecutor::
// dialogTitle`, `FileAppendWriter::markerComment`); their defaults are the marks that the
// composition root installs at launch, which read the edition in force at each use.

#include <chrono>
#include <functional>
#include <string>

namespace qrvn {

struct ProductMarks {
    // The title of the password dialog.
    using DialogTitle = std::function<std::string()>;
    // The comment line put above an added line, from its label and the day it is written.
    using MarkerComment = std::function<std::string(const std::string& label,
                                                    std::chrono::system_clock::time_point date)>;

    DialogTitle dialogTitle;
    MarkerComment markerComment;

    // The marks in force. Until others are installed: an empty title and "# <label>".
    // Safe from any thread.
    static ProductMarks installed();
    // Makes `marks` the marks in force for services built afterwards. Absent functions keep
    // the plain ones.
    static void install(ProductMarks marks);
};

} // namespace qrvn

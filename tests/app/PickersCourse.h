#pragma once
// The pickers of a test edition, end to end (included by AppWindowEndToEnd.cpp, whose App, Run and waits it uses).

namespace {

void pickersCourse(const Run& run) {
    fail(QStringLiteral("the course for %1 is not written").arg(run.scenario));
}

} // namespace

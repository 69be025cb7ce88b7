#pragma once
// The stage screens, their installs and the category list, end to end (included by AppWindowEndToEnd.cpp, whose App, Run and waits it uses).

namespace {

void stagesCourse(const Run& run) {
    fail(QStringLiteral("the course for %1 is not written").arg(run.scenario));
}

} // namespace

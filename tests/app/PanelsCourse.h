#pragma once
// The panels over a stage, end to end (included by AppWindowEndToEnd.cpp, whose App, Run and waits it uses).

namespace {

void panelsCourse(const Run& run) {
    fail(QStringLiteral("the course for %1 is not written").arg(run.scenario));
}

} // namespace

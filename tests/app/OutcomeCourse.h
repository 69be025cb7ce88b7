#pragma once
// The outcome screen and the road to it, end to end (included by AppWindowEndToEnd.cpp, whose App, Run and waits it uses).

namespace {

void outcomeCourse(const Run& run) {
    fail(QStringLiteral("the course for %1 is not written").arg(run.scenario));
}

} // namespace

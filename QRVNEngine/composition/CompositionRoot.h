#pragma once
// The composition root: the one place that chooses the edition in force and wires the live
// services to it. Every floor below takes what it needs as a parameter or reads the
// configuration in force; none of them picks an edition. The application calls this at launch,
// before any screen or background work exists; the test programs and the benchmarks call it
// before their first test.

namespace qrvn {

// Installs this build's edition as the configuration in force (`ProductConfig::install`) and
// the marks that services/ show and write in its name (`ProductMarks::install`: the dialog
// title and the shell marker comment, read from the configuration in force at each use) and
// what telemetry reports of the edition (`TelemetryEdition::install`), and the verifier of a
// run whose edition has none (`SetupFlowModel::installFallbackVerifier`). The
// live services themselves are `AppServices::live()`, built on first use. Call it once, from one
// thread, before anything reads the configuration; calling it again installs the edition afresh.
void composeApplication();

} // namespace qrvn

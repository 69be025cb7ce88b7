#pragma once
// The services of a run for flow-model tests: an in-memory file system with a home folder,
// recorded user defaults, free space of one fake volume and a process runner with no scripted
// answers (every program fails to start unless a test scripts it).

#include "fakes/FakeProcessRunner.h"
#include "fakes/FakeVolumeSpace.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/RecordingWorkspace.h"
#include "services/AppServices.h"

#include <memory>

namespace qrvn::test {

struct FlowServices {
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    std::shared_ptr<RecordingKeyValueStore> store = std::make_shared<RecordingKeyValueStore>();
    std::shared_ptr<FakeVolumeSpace> volume = std::make_shared<FakeVolumeSpace>();
    std::shared_ptr<FakeProcessRunner> processes = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    bool fixtureMode = false;

    AppServices services() const {
        AppServices services;
        services.processRunner = processes;
        services.fs = fs;
        services.store = store;
        services.volumeSpace = volume;
        services.urlOpener = opener;
        services.workspace = workspace;
        services.isFixtureMode = fixtureMode;
        return services;
    }
};

} // namespace qrvn::test

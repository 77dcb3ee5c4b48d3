// SPDX-License-Identifier: Apache-2.0
// A small fixture: one engine's storage and a helper that runs an operation.
#pragma once

#include "engine/core.hpp"
#include "engine/engine_access.hpp"

#include <fmana/engine.hpp>

#include <gtest/gtest.h>

namespace fmana::test {

class EngineTest : public ::testing::Test {
protected:
    Engine engine;
    Storage& storage = engine_storage(engine);

    // Runs an operation by its one-letter code, defined or not.
    EngineResult& run(char code) {
        fm_analysis_core(storage.work, storage.params, storage.result, code, storage.input);
        return storage.result;
    }
    EngineResult& run(Operation operation) { return run(static_cast<char>(operation)); }
};

}  // namespace fmana::test

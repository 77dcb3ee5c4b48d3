// SPDX-License-Identifier: Apache-2.0
// The working storage of an Engine, for fmana's own entry points, tests and
// benchmarks. The installed header names only the friend class, so a user of
// the library sees an engine without its storage.
#pragma once

#include "engine/storage.hpp"

#include <fmana/engine.hpp>

namespace fmana {

class EngineAccess {
public:
    [[nodiscard]] static Storage& storage(Engine& engine) noexcept { return *engine.storage_; }
};

/// The engine's working storage (allocated with the engine, never null).
[[nodiscard]] inline Storage& engine_storage(Engine& engine) noexcept {
    return EngineAccess::storage(engine);
}

}  // namespace fmana

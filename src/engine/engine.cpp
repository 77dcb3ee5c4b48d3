// SPDX-License-Identifier: Apache-2.0
#include <fmana/engine.hpp>

#include "engine/storage.hpp"

namespace fmana {

// make_unique value-initialises, so the storage starts zeroed.
Engine::Engine() : storage_(std::make_unique<Storage>()) {}
Engine::~Engine() = default;

}  // namespace fmana

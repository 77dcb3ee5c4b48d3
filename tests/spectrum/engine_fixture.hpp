// An engine with default working parameters and a helper that runs one
// operation on its input buffer.
#pragma once

#include "engine/core.hpp"
#include "engine/storage.hpp"

#include <fmana/engine.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace fmana::test {

class OperationTest : public ::testing::Test {
protected:
    Engine engine;
    Storage& storage = engine.storage();
    ParamFields& params = storage.params.named;
    EngineInput& input = storage.input;
    EngineResult& result = storage.result;

    void SetUp() override {
        run('p');
        storage.params = storage.result.params;
    }

    EngineResult& run(char code) {
        storage.work.constants.init();
        fm_analysis_core(storage.work, storage.params, storage.result, code, storage.input);
        return storage.result;
    }

    void set_window(std::string_view name) {
        std::memset(params.windowName, ' ', sizeof params.windowName);
        std::memcpy(params.windowName, name.data(), name.size());
        params.windowNameLen = static_cast<double>(name.size());
    }

    [[nodiscard]] std::string message() const { return {result.message, static_cast<std::size_t>(result.message_len)}; }
};

}  // namespace fmana::test

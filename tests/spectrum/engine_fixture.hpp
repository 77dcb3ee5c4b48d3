// SPDX-License-Identifier: Apache-2.0
// An engine with default working parameters, for the tests of one operation
// on its input buffer.
#pragma once

#include "engine/message.hpp"
#include "support/engine_test.hpp"

#include <cstring>
#include <string>
#include <string_view>

namespace fmana::test {

class OperationTest : public EngineTest {
protected:
    ParamFields& params = storage.params.named;
    EngineInput& input = storage.input;
    EngineResult& result = storage.result;

    void SetUp() override {
        run(Operation::defaults);
        storage.params = storage.result.params;
    }

    void set_window(std::string_view name) {
        std::memset(params.windowName, ' ', sizeof params.windowName);
        std::memcpy(params.windowName, name.data(), name.size());
        params.windowNameLen = static_cast<double>(name.size());
    }

    [[nodiscard]] std::string message() const { return std::string(message_text(result)); }
};

}  // namespace fmana::test

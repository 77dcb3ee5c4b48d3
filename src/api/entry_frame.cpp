// SPDX-License-Identifier: Apache-2.0
#include "api/entry_frame.hpp"

#include "engine/core.hpp"
#include "engine/defaults.hpp"
#include "engine/load_input.hpp"
#include "engine/merge.hpp"
#include "engine/message.hpp"

#include <cstring>

namespace fmana {

bool sample_arrays_present(const InputDataStruct& in, SampleArrays arrays) {
    if (arrays == SampleArrays::audio) {
        return in.firstArray != nullptr || in.secondArray != nullptr;
    }
    return in.firstArray != nullptr && (in.arrayMode != 0.0 || in.secondArray != nullptr);
}

bool operation_succeeded(const EngineResult& result) {
    return !(result.status < 1.0);
}

namespace {

void reset_params_and_result(Storage& storage) {
    clear_block(storage.params);
    write_defaults_result(storage.result);
}

}  // namespace

void run_defaults(Storage& storage) {
    clear_block(storage.input);
    reset_params_and_result(storage);
}

void run_defaults_and_load(Storage& storage, const InputDataStruct& in) {
    reset_params_and_result(storage);
    reload_input(storage.input, in);  // the cleared block with the samples, each byte written once
}

EntryFrame::EntryFrame(Storage& storage, FmAnaRes& res, const InputDataStruct& in, const ParamStruct& caller,
                       ExtraBlocks extra)
    : storage_(storage), res_(res) {
    // 'p' reads no input, so the samples can be loaded after it.
    run_defaults_and_load(storage_, in);
    storage_.params = storage_.result.params;

    if (extra.stereo) {
        clear_block(storage_.stereo);
    }
    if (extra.split_input) {
        clear_block(storage_.split_input);
    }
    if (extra.chunk) {
        clear_block(storage_.chunk);
    }
    if (extra.auto_params) {
        clear_block(storage_.auto_params);
    }

    std::memcpy(res_.version, storage_.result.version, sizeof res_.version);
    res_.versionEnd = '\0';

    merge_params(storage_.params, caller);
}

bool EntryFrame::run(Operation operation, EngineResult& result, const EngineInput& input) {
    fm_analysis_core(storage_.work, storage_.params, result, operation, input);
    return operation_succeeded(result);
}

Status EntryFrame::fail(Status status, const EngineResult& result) {
    bounded_copy(res_.message, result.message);
    return status;
}

Status EntryFrame::succeed() {
    res_.params = storage_.params;
    res_.status = 1.0;
    return Status::ok;
}

}  // namespace fmana

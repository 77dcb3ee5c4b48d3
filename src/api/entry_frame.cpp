// SPDX-License-Identifier: Apache-2.0
#include "api/entry_frame.hpp"

#include "common/text_field.hpp"
#include "engine/array_modes.hpp"
#include "engine/core.hpp"
#include "engine/defaults.hpp"
#include "engine/load_input.hpp"
#include "engine/merge.hpp"
#include "engine/message.hpp"

#include <cstring>

namespace fmana {

// Opens, runs and closes an analysis call on one engine's shared storage. The public constructor
// resets the blocks, runs the defaults and merges the caller's parameters over them; run() hands
// the frame's parameters and an input block to the core, and fail() or succeed() writes the
// outcome into the caller's record. Which parameter set the operations get is fixed when the frame
// is built.
bool sample_arrays_present(const InputDataStruct& in, SampleArrays arrays) {
    if (arrays == SampleArrays::audio) {
        return in.firstArray != nullptr || in.secondArray != nullptr;
    }
    return in.firstArray != nullptr && (in.arrayMode != kArrayModeTwoArrays || in.secondArray != nullptr);
}

// The negated comparison matters: status >= 1.0 would turn a NaN status into a failure.
bool operation_succeeded(const EngineResult& result) {
    return !(result.status < 1.0);
}

namespace {

void reset_params_and_result(Storage& storage) {
    clear_block(storage.params);
    // The defaults land in the result block; the working parameters stay cleared until
    // result.params is copied over them.
    emulate_defaults_operation(storage.result);
}

// run_defaults, then load_input(storage.input, in, 0): the same blocks, with
// each byte of the input block written once.
void run_defaults_and_load(Storage& storage, const InputDataStruct& in) {
    reset_params_and_result(storage);
    reload_input(storage.input, in);  // the cleared block with the samples, each byte written once
}

void stamp_version(FmAnaRes& res, const EngineResult& result) {
    // Copies the field's full width whatever the text's length, so the terminator goes into a
    // field of its own.
    std::memcpy(res.version, result.version, sizeof res.version);
    res.versionEnd = '\0';
}

}  // namespace

void run_defaults(Storage& storage) {
    clear_block(storage.input);
    reset_params_and_result(storage);
}

// The delegated constructor only binds references, so params_ sees the defaults and merged values
// written to storage.params below.
EntryFrame::EntryFrame(Storage& storage, FmAnaRes& res, const InputDataStruct& in, const ParamStruct& caller,
                       FrameSettings settings)
    : EntryFrame(storage, res, storage.params, settings.failure) {
    // 'p' reads no input, so the samples can be loaded after it.
    if (settings.samples == FrameSamples::load) {
        run_defaults_and_load(storage_, in);
    } else {
        run_defaults(storage_);
    }
    // Must come before merge_params, or the defaults would overwrite the caller's values.
    storage_.params = storage_.result.params;

    const ExtraBlocks& extra = settings.clear;
    if (extra.stereo) {
        clear_block(storage_.stereo);
    }
    if (extra.split_input) {
        clear_block(storage_.split_input);
    }
    if (extra.chunk) {
        clear_block(storage_.chunk);
    }
    if (settings.stamp_version) {
        stamp_version(res_, storage_.result);
    }
    merge_params(storage_.params, caller);
}

// Resets the working parameters too, so inside a running call nested_probe is the one to use.
EntryFrame EntryFrame::probe(Storage& storage, FmAnaRes& res, const InputDataStruct& in) {
    run_defaults_and_load(storage, in);
    storage.auto_params = storage.result.params;
    stamp_version(res, storage.result);
    return EntryFrame(storage, res, storage.auto_params, FrameFailure::message_only);
}

// Copies the working parameters, not outer's own set. A further probe on this storage overwrites
// auto_params, which this frame still refers to.
EntryFrame EntryFrame::nested_probe(EntryFrame& outer) {
    Storage& storage = outer.storage_;
    storage.auto_params = storage.params;
    return EntryFrame(storage, outer.res_, storage.auto_params, outer.failure_);
}

bool EntryFrame::run(Operation operation, EngineResult& result, const EngineInput& input) {
    fm_analysis_core(storage_.work, params_, result, operation, input);
    return operation_succeeded(result);
}

Status EntryFrame::fail(Status status, const EngineResult& result) {
    bounded_copy(res_.message, result.message);
    if (failure_ == FrameFailure::status_and_length) {
        res_.status = 0.0;
        // The length comes from the result block, not from the number of characters copied into
        // res.
        res_.messageLength = result.message_len;
    }
    return status;
}

Status EntryFrame::fail(Status status, std::string_view text) {
    const std::size_t length = put_text(res_.message, text);
    if (failure_ == FrameFailure::status_and_length) {
        res_.status = 0.0;
        res_.messageLength = static_cast<double>(length);
    }
    return status;
}

Status EntryFrame::succeed() {
    // Publishes the working parameters even from a probe, whose operations ran with auto_params.
    res_.params = storage_.params;
    res_.status = 1.0;
    return Status::ok;
}

}  // namespace fmana

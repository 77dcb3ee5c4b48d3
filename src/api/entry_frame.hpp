// SPDX-License-Identifier: Apache-2.0
// The frame every analysis entry point shares: argument checks, reset of the
// working storage, load of the caller's samples, defaults, version stamp,
// merge of the caller's parameters, and the reporting of failure or success.
#pragma once

#include "engine/core.hpp"
#include "engine/message.hpp"
#include "engine/storage.hpp"

#include <fmana/fmana.h>
#include <fmana/engine.hpp>

namespace fmana {

// Which sample arrays an entry point needs from the caller.
enum class SampleArrays {
    iq,    // the first array, and the second too when the array mode is 0
    audio  // at least one of the two
};

// True when the arrays that the entry point needs are present (the record
// pointers themselves are checked where the exports take them).
[[nodiscard]] bool sample_arrays_present(const InputDataStruct& in, SampleArrays arrays);

// An operation succeeded when its status is not below 1.0; a NaN status
// counts as success, a pending warning (-1) as failure.
[[nodiscard]] bool operation_succeeded(const EngineResult& result);

// Which blocks besides the working parameters, input and result a call uses;
// they are cleared at the start.
struct ExtraBlocks {
    bool stereo = false;
    bool split_input = false;
    bool chunk = false;
    bool auto_params = false;
};

class EntryFrame {
public:
    // Runs the start of the frame: clears the blocks, loads the samples from
    // index 0, runs 'p' into the working parameters, stamps the version into
    // res and merges the caller's parameters. The arguments must have passed
    // sample_arrays_present.
    EntryFrame(Storage& storage, FmAnaRes& res, const InputDataStruct& in, const ParamStruct& caller,
               ExtraBlocks extra = {});

    // Runs one operation with the working parameters. Returns true when it
    // succeeded (status not below 1.0; a NaN status counts as success).
    bool run(Operation operation, EngineResult& result, const EngineInput& input);
    bool run(Operation operation) { return run(operation, storage_.result, storage_.input); }

    // Copies the message of a failed operation into res and returns status.
    Status fail(Status status, const EngineResult& result);
    Status fail(Status status) { return fail(status, storage_.result); }

    // Publishes the working parameters, sets res status to 1.0, returns ok.
    Status succeed();

    [[nodiscard]] Storage& storage() { return storage_; }
    [[nodiscard]] FmAnaRes& res() { return res_; }

private:
    Storage& storage_;
    FmAnaRes& res_;
};

// Resets the working parameters, input and result blocks and runs 'p' into
// the result block (the start of every entry point), leaving the engine's
// scratch arrays to the next operation, which clears them.
void run_defaults(Storage& storage);

// run_defaults, then load_input(storage.input, in, 0): the same blocks, with
// each byte of the input block written once.
void run_defaults_and_load(Storage& storage, const InputDataStruct& in);

}  // namespace fmana

// SPDX-License-Identifier: Apache-2.0
// The frame every analysis entry point shares: argument checks, reset of the
// working storage, load of the caller's samples, defaults, version stamp,
// merge of the caller's parameters, and the reporting of failure or success.
//
// Nested calls. The FM and RDS entry points call the audio entry points, and
// the pilot probes run inside other calls, all on one engine's storage. They
// share it by one rule:
//  - An entry point nested in another (an audio entry point called by an FM
//    or RDS entry point) starts a frame of its own, and so resets the working
//    parameters, the input and the result block, and clears split_input when
//    it measures two channels. It reads its samples through the record it is
//    given, which points into audio_samples (the record itself lives in
//    audio_in), and leaves stereo, chunk, auto_params, audio_in,
//    audio_samples and rds_joined alone: those belong to the outer call.
//  - So the outer call holds nothing in the working parameters, the input or
//    the result block across a nested entry point: what it still needs of
//    the working parameters (the RDS entry: the demodulator's continuation
//    for the next block) it keeps aside in a KeptWorkingParams, which puts
//    them back when the nested calls are done. What the nested entry point
//    published (res.params, res.status, its areas) stays in the caller's
//    record; an outer succeed() publishes the working parameters as the
//    nested call left them.
//  - A probe runs with parameters of its own in auto_params: the defaults
//    (EntryFrame::probe) or a copy of the outer call's working parameters
//    (EntryFrame::nested_probe). It uses the input and the result block and
//    never writes the working parameters.
#pragma once

#include "engine/core.hpp"
#include "engine/message.hpp"
#include "engine/storage.hpp"

#include <fmana/fmana.h>
#include <fmana/engine.hpp>

#include <string_view>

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
};

// Where the caller's samples go at the start.
enum class FrameSamples {
    load,      // loaded from index 0 into the input block
    per_block  // the input block is cleared; the entry point loads its blocks itself
};

// What a failure writes into the caller's record besides the message.
enum class FrameFailure {
    message_only,      // the status and the message length stay as they are
    status_and_length  // status 0 and the message length too (the RDS entry)
};

// The options of an entry point's frame; the defaults are those of most.
struct FrameSettings {
    ExtraBlocks clear{};
    FrameSamples samples = FrameSamples::load;
    bool stamp_version = true;  // the version text into res at the start
    FrameFailure failure = FrameFailure::message_only;
};

class EntryFrame {
public:
    // Runs the start of the frame: clears the blocks, loads the samples (by
    // settings.samples), runs 'p' into the working parameters, stamps the
    // version into res (by settings.stamp_version) and merges the caller's
    // parameters. Loaded samples must have passed sample_arrays_present.
    EntryFrame(Storage& storage, FmAnaRes& res, const InputDataStruct& in, const ParamStruct& caller,
               FrameSettings settings = {});

    // A probe on its own: the frame's start with the defaults in auto_params
    // as its parameters, the caller's parameters not read and the working
    // parameters left cleared; the samples loaded, the version stamped.
    [[nodiscard]] static EntryFrame probe(Storage& storage, FmAnaRes& res, const InputDataStruct& in);

    // A probe inside outer: a copy of outer's working parameters in
    // auto_params as its parameters; nothing is cleared or loaded, and a
    // failure is reported as outer reports it.
    [[nodiscard]] static EntryFrame nested_probe(EntryFrame& outer);

    // Runs one operation with the frame's parameters. Returns true when it
    // succeeded (status not below 1.0; a NaN status counts as success).
    bool run(Operation operation, EngineResult& result, const EngineInput& input);
    bool run(Operation operation) { return run(operation, storage_.result, storage_.input); }

    // Writes the message of a failed operation, or text, into res (with the
    // status and length by the frame's failure setting) and returns status.
    Status fail(Status status, const EngineResult& result);
    Status fail(Status status) { return fail(status, storage_.result); }
    Status fail(Status status, std::string_view text);

    // Publishes the working parameters, sets res status to 1.0, returns ok.
    Status succeed();

    // The parameters the frame's operations run with: the working parameters,
    // or auto_params for a probe.
    [[nodiscard]] ParamFields& params() { return params_.named; }
    [[nodiscard]] Storage& storage() { return storage_; }
    [[nodiscard]] FmAnaRes& res() { return res_; }

private:
    EntryFrame(Storage& storage, FmAnaRes& res, ParamStruct& params, FrameFailure failure)
        : storage_(storage), res_(res), params_(params), failure_(failure) {}

    Storage& storage_;
    FmAnaRes& res_;
    ParamStruct& params_;
    FrameFailure failure_;
};

// Keeps the working parameters aside while nested entry points reset them,
// and puts them back when it goes out of scope.
class KeptWorkingParams {
public:
    explicit KeptWorkingParams(Storage& storage) : storage_(storage), kept_(storage.params) {}
    ~KeptWorkingParams() { storage_.params = kept_; }
    KeptWorkingParams(const KeptWorkingParams&) = delete;
    KeptWorkingParams& operator=(const KeptWorkingParams&) = delete;
    KeptWorkingParams(KeptWorkingParams&&) = delete;
    KeptWorkingParams& operator=(KeptWorkingParams&&) = delete;

private:
    Storage& storage_;
    ParamStruct kept_;
};

// Resets the working parameters, input and result blocks and runs 'p' into
// the result block (the start of every entry point), leaving the engine's
// scratch arrays to the next operation, which clears them.
void run_defaults(Storage& storage);

}  // namespace fmana

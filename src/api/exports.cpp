// SPDX-License-Identifier: Apache-2.0
// The C exports, generated from the one list in fmana.h. They share one
// process-wide engine; a mutex serialises calls, so overlapping calls from
// several threads wait for each other instead of corrupting the shared
// storage. Each export turns its pointers into the references the Engine
// method of the same name takes (a null pointer is refused with
// FMANA_ERR_ARGUMENT before anything is touched). Nothing is thrown across
// this boundary.
#include "common/text_field.hpp"

#include <fmana/fmana.h>
#include <fmana/engine.hpp>

#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <string_view>

namespace fmana {
namespace {

constexpr std::string_view kNoMemory = "fmana: not enough memory for the analysis engine's working storage";
constexpr std::string_view kUnavailable = "fmana: the analysis engine could not be reached";

std::mutex& engine_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Made on first use; if its storage cannot be allocated the call fails and
// the next call tries again.
Engine& shared_engine() {
    static Engine engine;
    return engine;
}

// How a C argument becomes the parameter of the Engine method: a record
// pointer becomes a reference and must not be null; the version buffer
// becomes a span of its 25 bytes.
template <typename Param>
struct Argument;

template <typename Record>
struct Argument<Record&> {
    static bool present(Record* pointer) { return pointer != nullptr; }
    static Record& get(Record* pointer) { return *pointer; }
};

template <std::size_t N>
struct Argument<std::span<char, N>> {
    static bool present(char* pointer) { return pointer != nullptr; }
    static std::span<char, N> get(char* pointer) { return std::span<char, N>(pointer, N); }
};

// A pointer that may be null (the Engine method takes the pointer), and a
// value such as the RDS analysis type, are passed on as they are.
template <typename Record>
struct Argument<Record*> {
    static bool present(Record* /*pointer*/) { return true; }
    static Record* get(Record* pointer) { return pointer; }
};

template <>
struct Argument<std::int32_t> {
    static bool present(std::int32_t /*value*/) { return true; }
    static std::int32_t get(std::int32_t value) { return value; }
};

// A failure of the engine itself is reported in the caller's result record,
// when the export has one.
void note_failure(FmAnaRes* res, std::string_view text) {
    if (res != nullptr) {
        put_text(res->message, text);
    }
}
template <typename Other>
void note_failure(Other /*argument*/, std::string_view /*text*/) {}

template <typename... Params, typename... Raw>
int call_export(Status (Engine::*method)(Params...) noexcept, Raw... raw) noexcept {
    static_assert(sizeof...(Params) == sizeof...(Raw));
    if (!(Argument<Params>::present(raw) && ...)) {
        return FMANA_ERR_ARGUMENT;
    }
    try {
        const std::lock_guard lock(engine_mutex());
        return static_cast<int>((shared_engine().*method)(Argument<Params>::get(raw)...));
    } catch (const std::bad_alloc&) {
        (note_failure(raw, kNoMemory), ...);
    } catch (...) {
        (note_failure(raw, kUnavailable), ...);
    }
    return FMANA_ERR_MEMORY;
}

}  // namespace
}  // namespace fmana

extern "C" {

#define FMANA_DEFINE_EXPORT(name, parameters, arguments)                          \
    FMANA_API int FMANA_CALL name parameters {                                    \
        return fmana::call_export(&fmana::Engine::name, FMANA_UNPAREN arguments); \
    }
#define FMANA_UNPAREN(...) __VA_ARGS__
FMANA_EXPORTS(FMANA_DEFINE_EXPORT)
#undef FMANA_DEFINE_EXPORT
#undef FMANA_UNPAREN

}  // extern "C"

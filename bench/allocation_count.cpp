// SPDX-License-Identifier: Apache-2.0
// The replaced global operator new and delete live in their own translation
// unit: seen together with their callers, the compiler takes the
// malloc/free pair for a mismatch.
#include "allocation_count.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}

namespace fmana::bench {

long allocation_count() noexcept {
    return g_allocations.load(std::memory_order_relaxed);
}

}  // namespace fmana::bench

// SPDX-License-Identifier: Apache-2.0
// The whole result block, byte for byte, after an engine call: an image built
// here from raw byte offsets (not from the record types) must match it.
#include "support/default_table.hpp"
#include "support/engine_test.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::test {
namespace {

constexpr std::size_t kResultBytes = 599456;
constexpr std::size_t kEchoOffset = 360;

class ResultImage {
public:
    ResultImage() : bytes_(kResultBytes, 0) {}

    void number(std::size_t offset, double value) { put(offset, &value, sizeof value); }
    void text(std::size_t offset, std::string_view value) { put(offset, value.data(), value.size()); }
    [[nodiscard]] const unsigned char* data() const { return bytes_.data(); }

private:
    void put(std::size_t offset, const void* source, std::size_t n) {
        if (offset + n > bytes_.size()) {
            throw std::out_of_range("outside the result block");
        }
        std::memcpy(bytes_.data() + offset, source, n);
    }

    std::vector<unsigned char> bytes_;
};

// The start-up contents of the result block: everything zero except these.
ResultImage startup_image(bool with_names) {
    ResultImage image;
    // Version literal with two blanks, its 24th character replaced by a zero.
    image.text(320, "1.2.15 (2009-09-29) QVT");
    image.text(344, " ");
    image.number(352, 23.0);

    // Parameter echo: the default record; the names, windowNameLen and
    // weightFilter2Param only after 'p', and weightFilter3Param 50 before it.
    for (const auto& [slot, value] : nonzero_default_slots()) {
        if (!with_names && (slot == 500 || slot == 516)) {
            continue;
        }
        image.number(kEchoOffset + 8 * slot, value);
    }
    if (!with_names) {
        image.number(kEchoOffset + std::size_t{8} * 521, 50.0);
    }
    for (const TextDefault& t : text_defaults()) {
        if (with_names || t.offset_bytes == 960) {
            image.text(kEchoOffset + t.offset_bytes, t.text);
        }
    }

    image.number(528848, 32768.0);
    image.number(546520, 2080.0);
    image.text(574832, "United States");
    image.number(574848, 13.0);
    image.text(576056, std::string(79, ' '));
    image.number(576136, -1.0);
    for (std::size_t offset : {576160u, 576200u, 576216u}) {
        image.number(offset, 4.0);
    }
    image.number(576224, 20.0);
    image.number(577912, -10000.0);
    image.number(577920, -10000.0);
    for (std::size_t offset : {578736u, 578744u, 578752u}) {
        image.number(offset, -1e-8);
    }
    image.number(578760, -1000.0);
    image.number(579968, -1000.0);
    const double order[54] = {1,  11, 13, 14, 4,  6,  19, 20, 21, 22, 5,  10, 15, 26, 27, 28, 29, 30,
                              3,  7,  18, 23, 32, 34, 35, 36, 37, 38, 9,  12, 16, 25, 31, 40, 41, 42,
                              43, 44, 45, 46, 2,  8,  17, 24, 33, 39, 47, 48, 49, 50, 51, 52, 53, 54};
    for (std::size_t k = 0; k < 54; ++k) {
        image.number(583176 + 8 * k, order[k]);
    }
    image.number(584960, -1.0);
    image.text(584992, "mean");
    return image;
}

// The first byte where the block differs from the image, or the size.
std::size_t first_difference(const EngineResult& result, const ResultImage& image) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&result);
    for (std::size_t k = 0; k < kResultBytes; ++k) {
        if (bytes[k] != image.data()[k]) {
            return k;
        }
    }
    return kResultBytes;
}

TEST_F(EngineTest, UndefinedCodeLeavesExactlyTheStartUpBlockAndItsMessage) {
    std::memset(static_cast<void*>(&storage.result), 0x7f, sizeof storage.result);
    const EngineResult& result = run('e');
    ResultImage image = startup_image(false);
    image.text(8, "ERROR: Unknown analysis option! ");
    image.number(312, 32.0);
    EXPECT_EQ(first_difference(result, image), kResultBytes);
}

TEST_F(EngineTest, DefaultsOperationLeavesTheStartUpBlockWithTheFullEcho) {
    std::memset(static_cast<void*>(&storage.result), 0x7f, sizeof storage.result);
    const EngineResult& result = run('p');
    ResultImage image = startup_image(true);
    image.number(0, 1.0);
    EXPECT_EQ(first_difference(result, image), kResultBytes);
}

}  // namespace
}  // namespace fmana::test

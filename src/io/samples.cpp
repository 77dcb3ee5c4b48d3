#include "samples.hpp"

#include "atomic_file.hpp"
#include "common/number_text.hpp"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace fmana::io::detail {
namespace {

// The centre of the unsigned 8-bit range (see capture.hpp).
constexpr double kU8Centre = 127.5;

std::size_t value_bytes(SampleType type) {
    return sample_bytes(type) / 2;
}

void put_value(std::vector<std::uint8_t>& out, double x, SampleType type, WriteReport& report) {
    switch (type) {
        case SampleType::cf32: {
            const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(x));
            for (int b = 0; b < 4; ++b) {
                out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
            }
            return;
        }
        case SampleType::ci16: {
            const auto bits = static_cast<std::uint16_t>(int16_from_value(x, report));
            out.push_back(static_cast<std::uint8_t>(bits));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            return;
        }
        case SampleType::cu8: {
            // Byte b stands for (b - 127.5)/127.5: ±1 are 0 and 255.
            double level = std::round(x * kU8Centre + kU8Centre);
            if (level < 0.0 || level > 255.0) {
                level = level < 0.0 ? 0.0 : 255.0;
                ++report.clipped;
            }
            out.push_back(static_cast<std::uint8_t>(level));
            return;
        }
    }
}

double get_value(const std::uint8_t* p, SampleType type) {
    switch (type) {
        case SampleType::cf32: {
            std::uint32_t bits = 0;
            for (int b = 0; b < 4; ++b) {
                bits |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            }
            return std::bit_cast<float>(bits);
        }
        case SampleType::ci16: {
            const auto bits = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
            return static_cast<std::int16_t>(bits) / kInt16FullScale;
        }
        case SampleType::cu8:
            return (p[0] - kU8Centre) / kU8Centre;
    }
    return 0.0;
}

}  // namespace

void check_sample(const std::filesystem::path& file, std::size_t index, std::initializer_list<double> values,
                  bool as_float) {
    for (const double x : values) {
        if (!std::isfinite(x)) {
            throw CaptureError(file, "sample " + std::to_string(index) + " is not a finite number");
        }
    }
    for (const double x : values) {
        if (as_float && !fits_float(x)) {
            throw CaptureError(file, "sample " + std::to_string(index) + " is beyond the range of 32-bit float");
        }
    }
}

std::int16_t int16_from_value(double x, WriteReport& report) {
    double scaled = std::round(x * kInt16FullScale);
    if (std::abs(scaled) > kInt16FullScale) {
        scaled = std::copysign(kInt16FullScale, scaled);
        ++report.clipped;
    }
    return static_cast<std::int16_t>(scaled);
}

std::vector<std::uint8_t> encode_samples(const std::filesystem::path& file,
                                         std::span<const std::complex<double>> samples, SampleType type,
                                         WriteReport& report) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * sample_bytes(type));
    for (std::size_t n = 0; n < samples.size(); ++n) {
        check_sample(file, n, {samples[n].real(), samples[n].imag()}, type == SampleType::cf32);
        put_value(bytes, samples[n].real(), type, report);
        put_value(bytes, samples[n].imag(), type, report);
    }
    report.samples = samples.size();
    return bytes;
}

std::vector<std::complex<double>> decode_samples(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                                 SampleType type) {
    const std::string name(sigmf_datatype(type));
    const std::size_t width = value_bytes(type);
    if (bytes.size() % width != 0) {
        throw CaptureError(file, "truncated: " + std::to_string(bytes.size()) + " bytes is not a whole number of " +
                                     name + " values (" + std::to_string(width) + " bytes each)");
    }
    const std::size_t values = bytes.size() / width;
    if (values % 2 != 0) {
        throw CaptureError(
            file, "odd length: " + std::to_string(values) + " " + name + " values do not pair into I/Q samples");
    }
    if (values == 0) {
        throw CaptureError(file, "contains no samples");
    }
    std::vector<std::complex<double>> samples(values / 2);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const std::uint8_t* p = bytes.data() + 2 * n * width;
        samples[n] = {get_value(p, type), get_value(p + width, type)};
    }
    return samples;
}

void check_rate(const std::filesystem::path& file, double rate_hz) {
    if (!std::isfinite(rate_hz)) {
        throw CaptureError(file, "sample rate is not a number");
    }
    if (rate_hz <= 0.0) {
        throw CaptureError(file, "sample rate must be positive, not " + number_text(rate_hz));
    }
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw CaptureError(file, std::string("cannot open: ") + std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw CaptureError(file, "read error");
    }
    return bytes;
}

void write_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    AtomicFile atomic(file);
    {
        std::ofstream out(atomic.temporary(), std::ios::binary | std::ios::trunc);
        if (!out) {
            throw CaptureError(file, std::string("cannot create: ") + std::strerror(errno));
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            throw CaptureError(file, "write error (disk full?)");
        }
    }
    atomic.commit();
}

}  // namespace fmana::io::detail

// fmana rds CAPTURE [--json] [--ref TEXT] [--rbds]: what fm_vsa_RDS_analysis
// decodes from an I/Q capture at 639375 Hz (one call takes the first 327680
// samples, 0.51 s): PI code, programme type, RadioText, RBDS E-message text
// and the bit-error rate against the reference transmission of --ref TEXT.
// With --rbds the programme type is named by the North American table and
// the call letters are shown; without it the European table names it. The
// record itself always carries the North American names, as the library
// writes them.
#include "commands.hpp"
#include "rds/call_letters.hpp"
#include "rds/rds_area_read.hpp"
#include "rds/rds_names.hpp"
#include "report.hpp"

#include <fmana/capture.hpp>
#include <fmana/engine.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fmana::cli {
namespace {

constexpr std::size_t kMaxSamples = 327680;  // what one RDS analysis takes
constexpr double kCaptureRate_hz = 639375.0;

// Programme types of RDS (IEC 62106, annex F, table F.1: the European codes).
constexpr std::array<std::string_view, 32> kPtyRds = {"None",
                                                      "News",
                                                      "Current Affairs",
                                                      "Information",
                                                      "Sport",
                                                      "Education",
                                                      "Drama",
                                                      "Culture",
                                                      "Science",
                                                      "Varied",
                                                      "Pop Music",
                                                      "Rock Music",
                                                      "Easy Listening",
                                                      "Light Classical",
                                                      "Serious Classical",
                                                      "Other Music",
                                                      "Weather",
                                                      "Finance",
                                                      "Children's Programmes",
                                                      "Social Affairs",
                                                      "Religion",
                                                      "Phone-in",
                                                      "Travel",
                                                      "Leisure",
                                                      "Jazz Music",
                                                      "Country Music",
                                                      "National Music",
                                                      "Oldies Music",
                                                      "Folk Music",
                                                      "Documentary",
                                                      "Alarm Test",
                                                      "Alarm"};

struct RdsOptions {
    std::string path;
    bool json = false;
    std::optional<std::string> ref;
    bool rbds = false;
    std::string raw_type;
    std::optional<double> raw_rate_hz;
};

struct Decoded {
    std::size_t samples = 0;
    double rate_hz = 0.0;
    std::optional<std::uint16_t> pi;
    std::optional<unsigned> pty;
    std::string call_letters;
    std::vector<std::string> pi_strings;
    std::string radiotext;
    std::string e_text;
    bool ber_computed = false;
    double ber = 0.0;
    std::string ber_message;
};

std::string field_text(const char* field, std::size_t size) {
    return {field, strnlen(field, size)};
}

// PI and programme type of the first group that holds an A block, from its
// decoded blocks (the record names the type but does not keep its code).
void read_first_group(const RdsArea& area, Decoded& out) {
    const AreaBlocks blocks = rds_area_blocks(area);
    if (blocks.first_a == 0) {
        return;
    }
    const RdsBlock& a = blocks.blocks[blocks.first_a - 1];
    if (a.status != BlockStatus::uncorrectable) {
        out.pi = a.info;
    }
    if (blocks.first_a < blocks.count) {
        const RdsBlock& b = blocks.blocks[blocks.first_a];
        if (b.type == BlockType::B && b.status != BlockStatus::uncorrectable) {
            out.pty = rds_field<7, 5>(b.info);
        }
    }
}

Decoded decode(const RdsOptions& options) {
    std::optional<io::SampleType> type;
    if (!options.raw_type.empty()) {
        type = io::parse_sample_type(options.raw_type);
        if (!type) {
            throw std::runtime_error("unknown sample type '" + options.raw_type + "' (cf32, ci16, cu8)");
        }
    }
    const io::IqCapture capture =
        io::read_capture(options.path, type, options.raw_rate_hz, io::ReadLimit{kMaxSamples, true});
    if (capture.samples.empty()) {
        throw std::runtime_error(options.path + ": the capture holds no samples");
    }
    std::vector<double> i(capture.samples.size());
    std::vector<double> q(capture.samples.size());
    std::transform(capture.samples.begin(), capture.samples.end(), i.begin(), [](auto s) { return s.real(); });
    std::transform(capture.samples.begin(), capture.samples.end(), q.begin(), [](auto s) { return s.imag(); });

    Engine engine;
    const auto res = std::make_unique<FmAnaRes>();
    const auto params = std::make_unique<ParamStruct>();
    engine.setting_param_default(*params);
    InputDataStruct in{static_cast<double>(i.size()), capture.rate_hz, 0.0, i.data(), q.data()};
    RdsRefStringStruct ref{};
    if (options.ref) {
        const std::size_t n = std::min(options.ref->size(), sizeof ref.refText - 1);
        std::copy_n(options.ref->begin(), n, ref.refText);
        ref.refTextLen = static_cast<double>(n + 1);
    }
    const Status status = engine.fm_vsa_RDS_analysis(*res, in, *params, nullptr, 0, options.ref ? &ref : nullptr);
    if (status != Status::ok) {
        std::string why = field_text(res->message, sizeof res->message);
        if (capture.rate_hz != kCaptureRate_hz) {
            why += " (RDS needs a capture at 639375 Hz)";
        }
        throw std::runtime_error(options.path + ": no RDS decoded (code " + std::to_string(static_cast<int>(status)) +
                                 "): " + why);
    }

    Decoded out;
    out.samples = i.size();
    out.rate_hz = capture.rate_hz;
    const auto area = std::make_unique<RdsArea>();
    std::memcpy(static_cast<void*>(area.get()), &res->rds, sizeof(RdsArea));
    read_first_group(*area, out);
    if (out.pi && options.rbds) {
        const CallLetters call = rds_call_letters(*out.pi);
        if (call.valid) {
            out.call_letters = std::string(call.letters.data(), strnlen(call.letters.data(), call.letters.size()));
        }
    }
    const FmRdsTextArea& text = res->rdsText;
    const int count = std::clamp(text.pi_string_count, 0, 20);
    for (int j = 0; j < count; ++j) {
        out.pi_strings.push_back(field_text(text.pi_strings[j], 5));
    }
    out.radiotext = field_text(text.radiotext, sizeof text.radiotext);
    out.e_text = field_text(text.e_text, sizeof text.e_text);
    out.ber_computed = text.ber_computed == 1;
    out.ber = text.bit_error_rate;
    out.ber_message = field_text(text.ber_message, sizeof text.ber_message);
    return out;
}

std::string hex4(std::uint16_t value) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string s(4, '0');
    for (std::size_t k = 0; k < 4; ++k) {
        s[k] = kDigits[(value >> (12 - 4 * k)) & 0xFU];
    }
    return s;
}

std::string pty_name(const RdsOptions& options, unsigned code) {
    return std::string(options.rbds ? rds_pty_name_rbds(code) : kPtyRds.at(code));
}

// How the rate is counted, printed beside it: the reader must not take it for
// the raw channel's bit-error rate.
constexpr std::string_view kBerNote =
    "bit errors left after block correction, over the information bits of this capture; when no group's "
    "segment address arrived intact, the group order with the fewest differing bits is taken, which biases "
    "the rate down";

void print_text(const RdsOptions& options, const Decoded& d) {
    std::cout << "RDS of " << options.path << "\n  " << d.samples << " samples at " << fixed_text(d.rate_hz, 1)
              << " Hz analysed (" << fixed_text(static_cast<double>(d.samples) / d.rate_hz * 1000.0, 1)
              << " ms; one analysis takes at most " << kMaxSamples << ")\n\n";
    std::cout << "  PI            " << (d.pi ? hex4(*d.pi) : std::string("n/a")) << '\n';
    if (options.rbds) {
        std::cout << "  call letters  " << (d.call_letters.empty() ? std::string("n/a") : d.call_letters) << '\n';
    }
    std::cout << "  programme     "
              << (d.pty ? std::to_string(*d.pty) + " " + pty_name(options, *d.pty) + (options.rbds ? " (RBDS)" : "")
                        : std::string("n/a"))
              << '\n';
    std::cout << "  groups        " << d.pi_strings.size() << " complete\n";
    std::cout << "  RadioText     \"" << d.radiotext << "\"\n";
    if (!d.e_text.empty()) {
        std::cout << "  E messages    \"" << d.e_text << "\"\n";
    }
    if (d.ber_computed) {
        std::cout << "  bit-error rate " << number_text(d.ber) << " (" << kBerNote << ")\n";
    } else {
        std::cout << "  bit-error rate n/a: " << d.ber_message << (options.ref ? "" : " (give --ref TEXT)") << '\n';
    }
}

void print_json(const RdsOptions& options, const Decoded& d) {
    nlohmann::ordered_json json = {{"file", options.path}, {"rate_hz", d.rate_hz}, {"samples_used", d.samples}};
    json["pi"] = d.pi ? nlohmann::ordered_json(hex4(*d.pi)) : nlohmann::ordered_json(nullptr);
    if (options.rbds) {
        json["call_letters"] =
            d.call_letters.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(d.call_letters);
    }
    if (d.pty) {
        json["pty"] = {{"code", *d.pty}, {"name", pty_name(options, *d.pty)}, {"table", options.rbds ? "RBDS" : "RDS"}};
    } else {
        json["pty"] = nullptr;
    }
    json["pi_strings"] = d.pi_strings;
    json["radiotext"] = d.radiotext;
    json["e_messages"] = d.e_text;
    json["ber"] = {{"computed", d.ber_computed},
                   {"rate", d.ber_computed ? nlohmann::ordered_json(d.ber) : nlohmann::ordered_json(nullptr)},
                   {"message", d.ber_message},
                   {"note", kBerNote}};
    std::cout << json.dump(2) << '\n';
}

}  // namespace

void add_rds_command(CLI::App& app) {
    auto options = std::make_shared<RdsOptions>();
    auto* cmd = app.add_subcommand("rds", "RDS/RBDS data and bit-error rate of a capture at 639375 Hz");
    cmd->add_option("capture", options->path, "SigMF, WAV (I and Q channels) or raw I/Q capture")->required();
    cmd->add_flag("--json", options->json, "Print JSON instead of a readable report");
    cmd->add_option("--ref", options->ref, "Reference RadioText of the test transmission (up to 15 characters)");
    cmd->add_flag("--rbds", options->rbds, "North American programme types and call letters (RBDS)");
    cmd->add_option("--type", options->raw_type, "Sample type of a raw capture: cf32, ci16 or cu8");
    cmd->add_option("--rate", options->raw_rate_hz, "Sampling rate of a raw capture, Hz (not for SigMF or WAV)");
    cmd->callback([options] {
        const Decoded decoded = decode(*options);
        if (options->json) {
            print_json(*options, decoded);
        } else {
            print_text(*options, decoded);
        }
    });
}

}  // namespace fmana::cli

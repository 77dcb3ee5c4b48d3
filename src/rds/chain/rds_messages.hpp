// SPDX-License-Identifier: Apache-2.0
// The RDS chain's failure messages, exactly as callers read them.
#pragma once

#include <string_view>

namespace fmana::rds_message {

inline constexpr std::string_view kUnsupportedRate = "RDS: unsupported sampling rate!";
inline constexpr std::string_view kDetectRate = "rbds detect: invalid sampling rate!";
inline constexpr std::string_view kDetectTooShort = "insufficient data to process rbds data";
inline constexpr std::string_view kDetectNoData = "rbds detect: no valid RBDS data!";
inline constexpr std::string_view kSyncTooShort = "RDS: not enough data for synchronization!";
inline constexpr std::string_view kNoSync = "RDS: no synchronization!";
inline constexpr std::string_view kSyncError = "RDS: error occured in synchronization";
inline constexpr std::string_view kInsufficientData = "ERROR: insufficient data for RDS analysis. ";
// Bit-error rate against the reference transmission.
inline constexpr std::string_view kBerTooFewBlocks = "Not enough data to align bits for BER computation!";
inline constexpr std::string_view kBerNoGroup = "No valid group contained, can not compute BER!";
inline constexpr std::string_view kBerNoCharacters = "Number of used characters in TX must be at least 1!";
// Refusals of values that must not reach the kernels.
inline constexpr std::string_view kNotBits = "RDS: bit input holds a value other than 0 and 1!";
inline constexpr std::string_view kBadCount = "RDS: number of input values is not a valid count!";
inline constexpr std::string_view kBadRate = "RDS: sampling rate is not a finite number!";

}  // namespace fmana::rds_message

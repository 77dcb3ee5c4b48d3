/* SPDX-License-Identifier: Apache-2.0 */
/* fmana — measurement library for FM broadcast signals.
 *
 * The records that cross the library boundary and the exported functions.
 * Every record is a plain fixed-layout structure of little-endian IEEE 754
 * doubles and fixed-width character fields; counts and flags are doubles too.
 * The byte offsets below are the external interface: existing callers rely on
 * them, so each one is pinned by a compile-time assertion. Pointer fields are
 * 4 bytes wide in 32-bit builds and 8 bytes wide in 64-bit builds; every other
 * offset is the same in both widths.
 */
#ifndef FMANA_FMANA_H
#define FMANA_FMANA_H

#include <stddef.h>
#include <stdint.h>

/* On Windows the functions come from fmana.dll: a caller's declarations
 * import them (dllimport), the DLL's own build (FMANA_BUILDING_DLL) exports
 * them, and FMANA_STATIC declares them plain, for a caller that links the
 * code itself. Every export uses the C calling convention, __cdecl, which is
 * what 32-bit callers of the DLL expect. */
#if defined(_WIN32)
#if defined(FMANA_BUILDING_DLL)
#define FMANA_API __declspec(dllexport)
#elif defined(FMANA_STATIC)
#define FMANA_API
#else
#define FMANA_API __declspec(dllimport)
#endif
#define FMANA_CALL __cdecl
#else
#define FMANA_API __attribute__((visibility("default")))
#define FMANA_CALL
#endif

#ifdef __cplusplus
#define FMANA_LAYOUT(cond, what) static_assert(cond, what)
extern "C" {
#else
#define FMANA_LAYOUT(cond, what) _Static_assert(cond, what)
#endif

/* Field-offset check used beside every pinned field. */
#define FMANA_AT(type, field, offset) FMANA_LAYOUT(offsetof(type, field) == (offset), #type "." #field " at " #offset)
/* The same for a parameter slot: slot N lives at byte 8*N. */
#define FMANA_AT_SLOT(type, field, slot) FMANA_AT(type, field, (size_t)(slot) * sizeof(double))
#define FMANA_SIZE(type, size) FMANA_LAYOUT(sizeof(type) == (size), "sizeof " #type " is " #size)
/* Width of a character field. */
#ifdef __cplusplus
#define FMANA_FIELD_BYTES(type, field) sizeof(type::field)
#else
#define FMANA_FIELD_BYTES(type, field) sizeof(((type*)0)->field)
#endif
#define FMANA_WIDTH(type, field, size) \
    FMANA_LAYOUT(FMANA_FIELD_BYTES(type, field) == (size), #type "." #field " is " #size " bytes")

enum {
    FMANA_MAX_INPUT_SAMPLES = 65536, /* samples per engine call */
    FMANA_HALF_ARRAY = 32768,        /* one half of the main array; largest spectrum */
    FMANA_MAX_TONES = 50,            /* entries of every tone list */
    FMANA_PARAM_SLOTS = 525,         /* eight-byte slots of a ParamStruct */
    FMANA_MESSAGE_BYTES = 300,       /* message field of results */
    FMANA_VERSION_BYTES = 24         /* version text and its terminating zero */
};

/* ---- Caller's samples ---------------------------------------------------- */

/* Filled by the caller. The audio entry points rewrite the mode and the two
 * pointers (mono: mode 1, the present array moved to the first place). */
typedef struct InputDataStruct {
    double sampleCount;  /* samples in each array */
    double samplingRate; /* Hz */
    double arrayMode;    /* I/Q: 0 both arrays, other: first only; stereo audio: 0 left, 1 right, other both */
    double* firstArray;  /* I samples, or mono / left audio */
    double* secondArray; /* Q samples, or right audio; may be null when unused */
} InputDataStruct;

FMANA_AT(InputDataStruct, sampleCount, 0);
FMANA_AT(InputDataStruct, samplingRate, 8);
FMANA_AT(InputDataStruct, arrayMode, 16);
FMANA_AT(InputDataStruct, firstArray, 24);
FMANA_AT(InputDataStruct, secondArray, 24 + sizeof(double*));
FMANA_SIZE(InputDataStruct, 24 + 2 * sizeof(double*));

/* ---- Caller's tone list -------------------------------------------------- */

enum { FMANA_USER_TONE_PLACES = 60 };

typedef struct FmAnaUserSettingsStruct {
    int32_t toneCount; /* used only when 1..29; otherwise tones are detected */
    char reserved4[4];
    double toneFreq[FMANA_USER_TONE_PLACES];    /* Hz */
    double toneChannel[FMANA_USER_TONE_PLACES]; /* 0 left, 1 right, -1 both, other: dropped */
} FmAnaUserSettingsStruct;

FMANA_AT(FmAnaUserSettingsStruct, toneCount, 0);
FMANA_AT(FmAnaUserSettingsStruct, toneFreq, 8);
FMANA_AT(FmAnaUserSettingsStruct, toneChannel, 488);
FMANA_SIZE(FmAnaUserSettingsStruct, 968);

/* ---- Parameters ---------------------------------------------------------- */

/* The named view of the 525 parameter slots. Slot N lives at byte 8*N. */
typedef struct ParamFields {
    double ifFilterBw;                 /* 0: channel filter before demodulation, <= 0 none */
    double demodFs;                    /* 1: demodulator output rate, 127875 or 213125 Hz */
    double demodHistory[100];          /* 2..101: decimation history from a previous block */
    double demodHistoryLen;            /* 102 */
    double demodDecimOffset;           /* 103: decimation phase from a previous block */
    double demodLastPhase;             /* 104: rad; above 100: no previous block */
    double startSample;                /* 105: first sample of the analyzed range, from 1 */
    double stopSample;                 /* 106: last sample of the analyzed range */
    double stereoDiffGain;             /* 107 */
    double subcarrierPhaseMode;        /* 108: 0 adds pi/2 to the regenerated 38 kHz */
    double stereoFs;                   /* 109: Hz */
    double forceStereo;                /* 110: >= 1 declares stereo */
    double rdsCarrierPhaseOffset;      /* 111: rad, added to the pilot-derived carrier */
    double rdsCarrierFromPll;          /* 112: non-zero: carrier from the PLL */
    double rdsPllGain;                 /* 113: < 0 picks the gain by rate */
    double unusedSlot114;              /* 114: echoed only */
    double rdsHighPass;                /* 115: non-zero inserts the high-pass */
    double pilotRdsSidebandExcess_db;  /* 116 */
    double pilotRdsSidebandBalance_db; /* 117 */
    double rdsBitInput;                /* 118: > 0 input holds bits */
    double rdsSearchE;                 /* 119: >= 1 searches RBDS E blocks */
    char rdsEHeader[8];                /* 120 (bytes 960..967): two header characters and a zero */
    double rdsPilotPhase;              /* 121: rad */
    double rdsPilotFreqOffset;         /* 122: Hz */
    double pilotMinProminence_db;      /* 123 */
    double audioMode;                  /* 124: 1 single tone, < 1 several, > 1 two tones */
    double maxHarmonic;                /* 125 */
    double toneRegionWidth_hz;         /* 126: < 0 follows the tone skirt */
    double toneKeepWithin_db;          /* 127: <= 0 keeps every candidate */
    double toneScanRise_db;            /* 128 */
    double audFreqL;                   /* 129: lower audio band edge, Hz */
    double audFreqH;                   /* 130: upper audio band edge, Hz */
    double toneFloorSmoothing;         /* 131 */
    double toneRunThreshold_db;        /* 132 */
    double toneSortKey;                /* 133 */
    double freqReportStep_hz;          /* 134 */
    double userToneFreq[50];           /* 135..184 */
    double userToneCount;              /* 185 */
    double freqTolerance;              /* 186: Hz */
    double listedToneFreq[50];         /* 187..236 */
    double listedToneLevel[50];        /* 237..286: dB */
    double listedToneCount;            /* 287 */
    double tonePeakWidthFactor;        /* 288 */
    double toneSlopeFactor;            /* 289 */
    double footSlopeFactor;            /* 290 */
    double lastResBw_hz;               /* 291 */
    double delta_freq;                 /* 292: spectrum point spacing, Hz */
    double lastNoiseBw_hz;             /* 293: equivalent noise bandwidth */
    double leftToneFreq[50];           /* 294..343 */
    double leftToneCount;              /* 344 */
    double leftToneLevel[50];          /* 345..394 */
    double rightToneFreq[50];          /* 395..444 */
    double rightToneCount;             /* 445 */
    double rightToneLevel[50];         /* 446..495 */
    double crosstalkWindow;            /* 496: dB */
    char windowName[20];               /* bytes 3976..3995 */
    char windowNamePad[4];             /* bytes 3996..3999 */
    double windowNameLen;              /* 500 */
    double resBw;                      /* 501: Hz */
    double fftPoints;                  /* 502 */
    double fftOversampling;            /* 503 */
    double toneDetect;                 /* 504 */
    double emissionMask;               /* 505 */
    double weightFilterCount;          /* 506 */
    char weightFilter1Name[32];        /* bytes 4056..4087 */
    double weightFilter1Param;         /* 511 */
    char weightFilter2Name[32];        /* bytes 4096..4127 */
    double weightFilter2Param;         /* 516 */
    char weightFilter3Name[32];        /* bytes 4136..4167 */
    double weightFilter3Param;         /* 521 */
    double spectrumInvert;             /* 522 */
    double obwPercent;                 /* 523 */
    double channelBw;                  /* 524: Hz */
} ParamFields;

/* 4200-byte parameter record: named fields and the slot view of the same bytes. */
typedef union ParamStruct {
    ParamFields named;
    double slot[FMANA_PARAM_SLOTS];
} ParamStruct;

FMANA_SIZE(ParamFields, 4200);
FMANA_SIZE(ParamStruct, 4200);
FMANA_AT_SLOT(ParamFields, ifFilterBw, 0);
FMANA_AT_SLOT(ParamFields, demodFs, 1);
FMANA_AT_SLOT(ParamFields, demodHistory, 2);
FMANA_AT_SLOT(ParamFields, demodHistoryLen, 102);
FMANA_AT_SLOT(ParamFields, demodDecimOffset, 103);
FMANA_AT_SLOT(ParamFields, demodLastPhase, 104);
FMANA_AT_SLOT(ParamFields, startSample, 105);
FMANA_AT_SLOT(ParamFields, stopSample, 106);
FMANA_AT_SLOT(ParamFields, stereoDiffGain, 107);
FMANA_AT_SLOT(ParamFields, subcarrierPhaseMode, 108);
FMANA_AT_SLOT(ParamFields, stereoFs, 109);
FMANA_AT_SLOT(ParamFields, forceStereo, 110);
FMANA_AT_SLOT(ParamFields, rdsCarrierPhaseOffset, 111);
FMANA_AT_SLOT(ParamFields, rdsCarrierFromPll, 112);
FMANA_AT_SLOT(ParamFields, rdsPllGain, 113);
FMANA_AT_SLOT(ParamFields, unusedSlot114, 114);
FMANA_AT_SLOT(ParamFields, rdsHighPass, 115);
FMANA_AT_SLOT(ParamFields, pilotRdsSidebandExcess_db, 116);
FMANA_AT_SLOT(ParamFields, pilotRdsSidebandBalance_db, 117);
FMANA_AT_SLOT(ParamFields, rdsBitInput, 118);
FMANA_AT_SLOT(ParamFields, rdsSearchE, 119);
FMANA_AT(ParamFields, rdsEHeader, 960);
FMANA_AT_SLOT(ParamFields, rdsPilotPhase, 121);
FMANA_AT_SLOT(ParamFields, rdsPilotFreqOffset, 122);
FMANA_AT_SLOT(ParamFields, pilotMinProminence_db, 123);
FMANA_AT_SLOT(ParamFields, audioMode, 124);
FMANA_AT_SLOT(ParamFields, maxHarmonic, 125);
FMANA_AT_SLOT(ParamFields, toneRegionWidth_hz, 126);
FMANA_AT_SLOT(ParamFields, toneKeepWithin_db, 127);
FMANA_AT_SLOT(ParamFields, toneScanRise_db, 128);
FMANA_AT_SLOT(ParamFields, audFreqL, 129);
FMANA_AT_SLOT(ParamFields, audFreqH, 130);
FMANA_AT_SLOT(ParamFields, toneFloorSmoothing, 131);
FMANA_AT_SLOT(ParamFields, toneRunThreshold_db, 132);
FMANA_AT_SLOT(ParamFields, toneSortKey, 133);
FMANA_AT_SLOT(ParamFields, freqReportStep_hz, 134);
FMANA_AT_SLOT(ParamFields, userToneFreq, 135);
FMANA_AT_SLOT(ParamFields, userToneCount, 185);
FMANA_AT_SLOT(ParamFields, freqTolerance, 186);
FMANA_AT_SLOT(ParamFields, listedToneFreq, 187);
FMANA_AT_SLOT(ParamFields, listedToneLevel, 237);
FMANA_AT_SLOT(ParamFields, listedToneCount, 287);
FMANA_AT_SLOT(ParamFields, tonePeakWidthFactor, 288);
FMANA_AT_SLOT(ParamFields, toneSlopeFactor, 289);
FMANA_AT_SLOT(ParamFields, footSlopeFactor, 290);
FMANA_AT_SLOT(ParamFields, lastResBw_hz, 291);
FMANA_AT_SLOT(ParamFields, delta_freq, 292);
FMANA_AT_SLOT(ParamFields, lastNoiseBw_hz, 293);
FMANA_AT_SLOT(ParamFields, leftToneFreq, 294);
FMANA_AT_SLOT(ParamFields, leftToneCount, 344);
FMANA_AT_SLOT(ParamFields, leftToneLevel, 345);
FMANA_AT_SLOT(ParamFields, rightToneFreq, 395);
FMANA_AT_SLOT(ParamFields, rightToneCount, 445);
FMANA_AT_SLOT(ParamFields, rightToneLevel, 446);
FMANA_AT_SLOT(ParamFields, crosstalkWindow, 496);
FMANA_AT(ParamFields, windowName, 3976);
FMANA_WIDTH(ParamFields, windowName, 20);
FMANA_AT_SLOT(ParamFields, windowNameLen, 500);
FMANA_AT_SLOT(ParamFields, resBw, 501);
FMANA_AT_SLOT(ParamFields, fftPoints, 502);
FMANA_AT_SLOT(ParamFields, fftOversampling, 503);
FMANA_AT_SLOT(ParamFields, toneDetect, 504);
FMANA_AT_SLOT(ParamFields, emissionMask, 505);
FMANA_AT_SLOT(ParamFields, weightFilterCount, 506);
FMANA_AT(ParamFields, weightFilter1Name, 4056);
FMANA_AT_SLOT(ParamFields, weightFilter1Param, 511);
FMANA_AT(ParamFields, weightFilter2Name, 4096);
FMANA_AT_SLOT(ParamFields, weightFilter2Param, 516);
FMANA_AT(ParamFields, weightFilter3Name, 4136);
FMANA_AT_SLOT(ParamFields, weightFilter3Param, 521);
FMANA_AT_SLOT(ParamFields, spectrumInvert, 522);
FMANA_AT_SLOT(ParamFields, obwPercent, 523);
FMANA_AT_SLOT(ParamFields, channelBw, 524);

/* ---- Result areas (shared by the engine's result block and FmAnaRes) ----- */

/* FM demodulator: deviation statistics and the state that continues the next
 * block; the last 103 values are laid out like parameter slots 2..104. */
typedef struct FmDemodArea {
    double max_deviation_hz;
    double min_deviation_hz;
    double half_peak_to_peak_hz;
    double rms_deviation_hz;
    double mean_deviation_hz;
    double history[100];
    double history_len;
    double decim_offset;
    double last_phase_rad;
} FmDemodArea;

FMANA_SIZE(FmDemodArea, 864);
FMANA_AT(FmDemodArea, max_deviation_hz, 0);
FMANA_AT(FmDemodArea, min_deviation_hz, 8);
FMANA_AT(FmDemodArea, half_peak_to_peak_hz, 16);
FMANA_AT(FmDemodArea, rms_deviation_hz, 24);
FMANA_AT(FmDemodArea, mean_deviation_hz, 32);
FMANA_AT(FmDemodArea, history, 40);
FMANA_AT(FmDemodArea, history_len, 840);
FMANA_AT(FmDemodArea, decim_offset, 848);
FMANA_AT(FmDemodArea, last_phase_rad, 856);

/* RF measurements of a spectrum. */
typedef struct FmRfArea {
    double occupied_bw_hz;
    double occupied_high_hz;
    double occupied_low_hz;
    double mean_frequency_hz;
    double occupied_fraction;
    double total_power_db;
    double channel_power_db;
    double occupied_power_db;
    double total_vs_outside_channel_db;
    double total_vs_outside_occupied_db;
    double total_vs_below_edge_db;
    double signal_half_width_hz;
} FmRfArea;

FMANA_SIZE(FmRfArea, 96);
FMANA_AT(FmRfArea, occupied_bw_hz, 0);
FMANA_AT(FmRfArea, occupied_high_hz, 8);
FMANA_AT(FmRfArea, occupied_low_hz, 16);
FMANA_AT(FmRfArea, mean_frequency_hz, 24);
FMANA_AT(FmRfArea, occupied_fraction, 32);
FMANA_AT(FmRfArea, total_power_db, 40);
FMANA_AT(FmRfArea, channel_power_db, 48);
FMANA_AT(FmRfArea, occupied_power_db, 56);
FMANA_AT(FmRfArea, total_vs_outside_channel_db, 64);
FMANA_AT(FmRfArea, total_vs_outside_occupied_db, 72);
FMANA_AT(FmRfArea, total_vs_below_edge_db, 80);
FMANA_AT(FmRfArea, signal_half_width_hz, 88);

/* Stereo decoder. */
typedef struct FmStereoArea {
    double stereo_flag; /* 1.0 when a stereo signal was decoded */
    double pilot_phase_rad;
    double pilot_offset_hz; /* pilot frequency minus 19000 Hz */
    double pilot_level_db;
} FmStereoArea;

FMANA_SIZE(FmStereoArea, 32);
FMANA_AT(FmStereoArea, stereo_flag, 0);
FMANA_AT(FmStereoArea, pilot_phase_rad, 8);
FMANA_AT(FmStereoArea, pilot_offset_hz, 16);
FMANA_AT(FmStereoArea, pilot_level_db, 24);

/* RDS results of fm_vsa_RDS_analysis (the fields the pilot detection and the
 * defaults write carry start-up values in the other exports). Tables have a
 * row per group (or per E message) and are stored column by column: character
 * k (from 0) of row r (from 0) of a table of C columns is at [k * ROWS + r],
 * ROWS being FMANA_RDS_MAX_GROUPS or FMANA_RDS_MAX_E_MESSAGES. The reserved
 * places lie between fields and are never written. */
#define FMANA_RDS_MAX_BITS 2080     /* room for decoded bits */
#define FMANA_RDS_INFO_BITS 16      /* information bits of a block */
#define FMANA_RDS_MAX_BLOCKS 80     /* FMANA_RDS_MAX_BITS / 26 */
#define FMANA_RDS_MAX_GROUPS 20     /* rows of the per-group tables */
#define FMANA_RDS_MAX_E_MESSAGES 20 /* rows of the E-message tables */
#define FMANA_RDS_E_TEXT_CHARS 8    /* text characters kept per E message */
typedef struct FmRdsArea {
    double subcarrier_flag;                    /* the pilot detection's RDS flag; 1.0 after a successful chain */
    double bits[FMANA_RDS_MAX_BITS];           /* differentially decoded bits, 0 or 1 */
    double bit_count;                          /* bits decoded */
    double bit_capacity;                       /* 2080 (start-up value) */
    double soft[FMANA_RDS_MAX_BITS];           /* soft symbol per bit, normalised by the front end */
    double soft_error_power_db;                /* quality figure of the soft symbols */
    double block_count;                        /* blocks found */
    double uncorrectable_count;                /* blocks with status 1 */
    double block_status[FMANA_RDS_MAX_BLOCKS]; /* -1 clean, 0 corrected, 1 uncorrectable */
    double block_type[FMANA_RDS_MAX_BLOCKS];   /* 1 A .. 6 E */
    double first_a_block;                      /* index from 1, -1 none */
    double first_bit;                          /* position from 1 of block 1's first bit, -1 on failure */
    double complete_groups;
    double all_groups;                                            /* including a partial last group */
    double block_bits[FMANA_RDS_MAX_BLOCKS][FMANA_RDS_INFO_BITS]; /* information bits, first transmitted first */
    char call_letters[(4) * (FMANA_RDS_MAX_GROUPS)];              /* per group, column by column (see above) */
    double call_letter_count;                                     /* 3 or 4 */
    char country_zone[16];                                        /* 13 characters used */
    double country_zone_len;
    char pty_names[(20) * (FMANA_RDS_MAX_GROUPS)]; /* per group, column by column (see above) */
    unsigned char reserved45392[240];
    double pty_name_lens[FMANA_RDS_MAX_GROUPS]; /* characters of each group's programme-type name */
    double group_type[FMANA_RDS_MAX_GROUPS];
    double group_version[FMANA_RDS_MAX_GROUPS];         /* 0 A, 1 B */
    char pi_hex[(4) * (FMANA_RDS_MAX_GROUPS)];          /* per group, column by column (see above) */
    char radiotext_chars[(4) * (FMANA_RDS_MAX_GROUPS)]; /* characters 1..4 of each group's RadioText places; per group,
                                                           column by column */
    double e_indicator;                                 /* -1 no E block, 1 all E, 0 mixed */
    double carrier_offset_hz;                           /* offset of the 57 kHz carrier used for mixing */
    char summary_pi[8];      /* PI of the first group holding an A block: 4 hexadecimal digits */
    double pi_text_len;      /* 4 (start-up value) */
    char summary_pty[32];    /* its programme-type name, up to 20 characters */
    double pty_name_len;     /* characters of summary_pty */
    char summary_call[8];    /* its call letters (RBDS) */
    double call_letters_len; /* 4 (start-up value) */
    double matrix_rows;      /* 20 (start-up value) */
    double summary_group;    /* number of that group */
    double non_e_blocks;
    double five_types_only; /* > 0: the E offset is not searched */
    double e_block_count;
    double e_message_count;                    /* E positions that are multiples of 4 */
    char e_code[(4) * (FMANA_RDS_MAX_GROUPS)]; /* its first row's columns 0 and 1 carry the configured header on entry;
                                                  per group, column by column */
    unsigned char reserved46488[24];
    double e_running_number[FMANA_RDS_MAX_E_MESSAGES];
    double e_header_block[FMANA_RDS_MAX_E_MESSAGES];
    double first_e_header_block;
    char e_service[(15) * (FMANA_RDS_MAX_GROUPS)]; /* "Service"/"Test", then from column 8 "Traffic"/"EWS"; per group,
                                                      column by column */
    unsigned char reserved47140[20];
    double e_value3[FMANA_RDS_MAX_E_MESSAGES];
    char e_coding[(17) * (FMANA_RDS_MAX_GROUPS)]; /* "ASCII" or "Translation Table"; per group, column by column */
    unsigned char reserved47660[20];
    double e_value7[FMANA_RDS_MAX_E_MESSAGES];
    char e_text[(FMANA_RDS_E_TEXT_CHARS) *
                (FMANA_RDS_MAX_E_MESSAGES)]; /* text characters 1..8; per group, column by column */
    double e_header_count;
    char summary_e_code[5];
    char summary_e_service[7];
    char summary_e_traffic[7];
    char summary_e_coding[17];
    unsigned char reserved48044[4];
} FmRdsArea;

FMANA_SIZE(FmRdsArea, 48048);
FMANA_AT(FmRdsArea, subcarrier_flag, 0);
FMANA_AT(FmRdsArea, bits, 8);
FMANA_AT(FmRdsArea, bit_count, 16648);
FMANA_AT(FmRdsArea, bit_capacity, 16656);
FMANA_AT(FmRdsArea, block_count, 33312);
FMANA_AT(FmRdsArea, country_zone, 44968);
FMANA_AT(FmRdsArea, country_zone_len, 44984);
FMANA_AT(FmRdsArea, radiotext_chars, 46192);
FMANA_AT(FmRdsArea, e_indicator, 46272);
FMANA_AT(FmRdsArea, summary_pi, 46288);
FMANA_AT(FmRdsArea, pi_text_len, 46296);
FMANA_AT(FmRdsArea, pty_name_len, 46336);
FMANA_AT(FmRdsArea, call_letters_len, 46352);
FMANA_AT(FmRdsArea, matrix_rows, 46360);
FMANA_AT(FmRdsArea, summary_e_coding, 48027);

/* Audio analysis of one channel. */
typedef struct FmAudioArea {
    double sinad_db;
    double snr_db;
    double tone_freq_hz[50];
    double signal_level_db;
    unsigned char reserved424[392];
    double single_tone_marker;
    double thd_db;
    double nonharmonic_db;
    double noise_to_signal_ratio;
    double harmonic_count;
    double harmonic_freq_hz[50];
    double harmonic_level_db[50];
    double harmonic_number_minus_one[50];
    double nonharmonic_count;
    double nonharmonic_freq_hz[50];
    double nonharmonic_level_db[50];
    unsigned char reserved2864[2400];
    double index_list[54];
} FmAudioArea;

FMANA_SIZE(FmAudioArea, 5696);
FMANA_AT(FmAudioArea, sinad_db, 0);
FMANA_AT(FmAudioArea, snr_db, 8);
FMANA_AT(FmAudioArea, tone_freq_hz, 16);
FMANA_AT(FmAudioArea, signal_level_db, 416);
FMANA_AT(FmAudioArea, single_tone_marker, 816);
FMANA_AT(FmAudioArea, thd_db, 824);
FMANA_AT(FmAudioArea, nonharmonic_db, 832);
FMANA_AT(FmAudioArea, noise_to_signal_ratio, 840);
FMANA_AT(FmAudioArea, harmonic_count, 848);
FMANA_AT(FmAudioArea, harmonic_freq_hz, 856);
FMANA_AT(FmAudioArea, harmonic_level_db, 1256);
FMANA_AT(FmAudioArea, harmonic_number_minus_one, 1656);
FMANA_AT(FmAudioArea, nonharmonic_count, 2056);
FMANA_AT(FmAudioArea, nonharmonic_freq_hz, 2064);
FMANA_AT(FmAudioArea, nonharmonic_level_db, 2464);
FMANA_AT(FmAudioArea, index_list, 5264);

/* Left/right crosstalk. */
typedef struct FmCrosstalkArea {
    double value[152];
} FmCrosstalkArea;

FMANA_SIZE(FmCrosstalkArea, 1216);

/* Figures of the last spectrum: analyzer, detected tones, emission mask. */
typedef struct SpectrumSummary {
    char message[104]; /* analyzer failure message, not terminated */
    double message_len;
    double points;
    double rbw_hz;
    double noise_bw_hz;     /* equivalent noise bandwidth of the window */
    double windowed_marker; /* -1 for the windowed types */
    double first_freq_hz;
    double last_freq_hz;
    double bin_width_hz;
    char statistic[8]; /* "mean" */
    double fft_ratio;  /* N over the RBW-based FFT length */
    double bw_correction_db;
    double zero_marker;
    double tone_freq_hz[50];
    double tone_level_db[50];
    double tone_prominence_db[50];
    double tone_count;
    double second_freq_hz[50];
    double second_count;
    unsigned char reserved1816[1024];
    double mask_freq_hz[672];
    double mask_level_db[800];
    double mask_count;
    double unwindowed_flag; /* 1.0 when the unwindowed path ran */
} SpectrumSummary;

FMANA_SIZE(SpectrumSummary, 14632);
FMANA_AT(SpectrumSummary, message, 0);
FMANA_AT(SpectrumSummary, message_len, 104);
FMANA_AT(SpectrumSummary, points, 112);
FMANA_AT(SpectrumSummary, rbw_hz, 120);
FMANA_AT(SpectrumSummary, noise_bw_hz, 128);
FMANA_AT(SpectrumSummary, windowed_marker, 136);
FMANA_AT(SpectrumSummary, first_freq_hz, 144);
FMANA_AT(SpectrumSummary, last_freq_hz, 152);
FMANA_AT(SpectrumSummary, bin_width_hz, 160);
FMANA_AT(SpectrumSummary, statistic, 168);
FMANA_AT(SpectrumSummary, fft_ratio, 176);
FMANA_AT(SpectrumSummary, bw_correction_db, 184);
FMANA_AT(SpectrumSummary, zero_marker, 192);
FMANA_AT(SpectrumSummary, tone_freq_hz, 200);
FMANA_AT(SpectrumSummary, tone_level_db, 600);
FMANA_AT(SpectrumSummary, tone_prominence_db, 1000);
FMANA_AT(SpectrumSummary, tone_count, 1400);
FMANA_AT(SpectrumSummary, second_freq_hz, 1408);
FMANA_AT(SpectrumSummary, second_count, 1808);
FMANA_AT(SpectrumSummary, mask_freq_hz, 2840);
FMANA_AT(SpectrumSummary, mask_level_db, 8216);
FMANA_AT(SpectrumSummary, mask_count, 14616);
FMANA_AT(SpectrumSummary, unwindowed_flag, 14624);

/* ---- Blocks of the caller's result record -------------------------------- */

/* A signal with its time axis: time[k] = (k+1)/rate for k < count. */
typedef struct SignalBlock {
    double time[FMANA_HALF_ARRAY];
    double samples[FMANA_HALF_ARRAY];
    double engineValue; /* copied from the engine; not meaningful */
    double rate;        /* Hz */
    double count;
} SignalBlock;

FMANA_SIZE(SignalBlock, 524312);
FMANA_AT(SignalBlock, time, 0);
FMANA_AT(SignalBlock, samples, 262144);
FMANA_AT(SignalBlock, engineValue, 524288);
FMANA_AT(SignalBlock, rate, 524296);
FMANA_AT(SignalBlock, count, 524304);

/* A dB spectrum with the figures of the spectrum operation; the audio blocks
 * also carry a tone list (the RF block leaves those places alone). */
typedef struct SpectrumBlock {
    double valid;                       /* 1.0 once filled */
    double frequency[FMANA_HALF_ARRAY]; /* Hz */
    double level[FMANA_HALF_ARRAY];     /* dB */
    double engineValue;                 /* meaningful in the RF block only */
    double rate;                        /* Hz */
    double points;
    SpectrumSummary summary;
    double toneFrequency[FMANA_MAX_TONES];
    double toneLevel[FMANA_MAX_TONES];
    double toneCount;
} SpectrumBlock;

FMANA_SIZE(SpectrumBlock, 539760);
FMANA_AT(SpectrumBlock, valid, 0);
FMANA_AT(SpectrumBlock, frequency, 8);
FMANA_AT(SpectrumBlock, level, 262152);
FMANA_AT(SpectrumBlock, engineValue, 524296);
FMANA_AT(SpectrumBlock, rate, 524304);
FMANA_AT(SpectrumBlock, points, 524312);
FMANA_AT(SpectrumBlock, summary, 524320);
FMANA_AT(SpectrumBlock, toneFrequency, 538952);
FMANA_AT(SpectrumBlock, toneLevel, 539352);
FMANA_AT(SpectrumBlock, toneCount, 539752);

/* RDS text and bit-error-rate fields at the end of the result record. The
 * reserved places lie between the fields and are never written. */
typedef struct FmRdsTextArea {
    char pi_strings[20][5]; /* PI of each complete group: four hexadecimal digits and a zero */
    int32_t pi_string_count;
    char radiotext[50]; /* RadioText of the groups of type 2, zero-terminated */
    unsigned char reserved154[6];
    double radiotext_last_index; /* RadioText characters minus one */
    char e_text[50];             /* text of the RBDS E-block messages, zero-terminated */
    unsigned char reserved218[2];
    int32_t e_text_last_index; /* E-block text characters minus one */
    int32_t ber_computed;      /* 1 when the bit-error rate was computed */
    unsigned char reserved228[4];
    double bit_error_rate; /* bit errors / compared bits; 0 when not computed */
    char ber_message[61];  /* why the rate was not computed; empty when it was */
    unsigned char reserved301[3];
} FmRdsTextArea;

FMANA_SIZE(FmRdsTextArea, 304);
FMANA_AT(FmRdsTextArea, pi_strings, 0);
FMANA_AT(FmRdsTextArea, pi_string_count, 100);
FMANA_AT(FmRdsTextArea, radiotext, 104);
FMANA_AT(FmRdsTextArea, radiotext_last_index, 160);
FMANA_AT(FmRdsTextArea, e_text, 168);
FMANA_AT(FmRdsTextArea, e_text_last_index, 220);
FMANA_AT(FmRdsTextArea, ber_computed, 224);
FMANA_AT(FmRdsTextArea, bit_error_rate, 232);
FMANA_AT(FmRdsTextArea, ber_message, 240);

/* ---- The caller's result record ------------------------------------------ */

typedef struct FmAnaRes {
    double status;                     /* 1.0 after success */
    char message[FMANA_MESSAGE_BYTES]; /* engine message of the failing operation */
    char reserved308[4];
    double messageLength;
    char version[FMANA_VERSION_BYTES]; /* "1.2.15 (2009-09-29) QVT" and a zero */
    char versionEnd;                   /* zero byte after the version text */
    char reserved345[15];
    ParamStruct params; /* effective working parameters */
    FmDemodArea demod;
    FmRfArea rf;
    FmStereoArea stereo;
    FmRdsArea rds;
    FmAudioArea audioMono;
    FmAudioArea audioLeft;
    FmAudioArea audioRight;
    FmCrosstalkArea crosstalk;
    SignalBlock rdsBaseband;
    SignalBlock multiplex;
    SignalBlock left;
    SignalBlock right;
    SpectrumBlock mainSpectrum;
    SpectrumBlock leftSpectrum;
    SpectrumBlock rightSpectrum;
    SpectrumBlock rfSpectrum;
    FmRdsTextArea rdsText;
} FmAnaRes;

FMANA_SIZE(FmAnaRes, 4328496);
FMANA_AT(FmAnaRes, status, 0);
FMANA_AT(FmAnaRes, message, 8);
FMANA_WIDTH(FmAnaRes, message, 300);
FMANA_AT(FmAnaRes, messageLength, 312);
FMANA_AT(FmAnaRes, version, 320);
FMANA_WIDTH(FmAnaRes, version, 24);
FMANA_AT(FmAnaRes, versionEnd, 344);
FMANA_AT(FmAnaRes, params, 360);
FMANA_AT(FmAnaRes, demod, 4560);
FMANA_AT(FmAnaRes, rf, 5424);
FMANA_AT(FmAnaRes, stereo, 5520);
FMANA_AT(FmAnaRes, rds, 5552);
FMANA_AT(FmAnaRes, audioMono, 53600);
FMANA_AT(FmAnaRes, audioLeft, 59296);
FMANA_AT(FmAnaRes, audioRight, 64992);
FMANA_AT(FmAnaRes, crosstalk, 70688);
FMANA_AT(FmAnaRes, rdsBaseband, 71904);
FMANA_AT(FmAnaRes, multiplex, 596216);
FMANA_AT(FmAnaRes, left, 1120528);
FMANA_AT(FmAnaRes, right, 1644840);
FMANA_AT(FmAnaRes, mainSpectrum, 2169152);
FMANA_AT(FmAnaRes, leftSpectrum, 2708912);
FMANA_AT(FmAnaRes, rightSpectrum, 3248672);
FMANA_AT(FmAnaRes, rfSpectrum, 3788432);
FMANA_AT(FmAnaRes, rdsText, 4328192);

/* ---- RDS-only arguments --------------------------------------------------- */

typedef struct RdsRefStringStruct {
    char refText[16];  /* reference RDS text; up to 15 characters are used */
    double refTextLen; /* reference characters plus one */
} RdsRefStringStruct;

FMANA_AT(RdsRefStringStruct, refText, 0);
FMANA_AT(RdsRefStringStruct, refTextLen, 16);
FMANA_SIZE(RdsRefStringStruct, 24);

typedef int32_t FM_ANALYSIS_TYPE; /* 0 RDS only, 1 + mono, 2 + stereo, 3 + automatic */

/* ---- Return codes ---------------------------------------------------------- */

enum {
    FMANA_OK = 0,
    FMANA_ERR_SPECTRUM = 1,  /* spectrum or RF operation failed */
    FMANA_ERR_DEMOD = 2,     /* FM demodulation failed */
    FMANA_ERR_AUDIO = 3,     /* audio spectrum/analysis failed or no tone */
    FMANA_ERR_STEREO = 4,    /* demultiplexer, right spectrum or crosstalk failed */
    FMANA_ERR_RDS = 9,       /* invalid analysis type or RDS analysis failed */
    FMANA_ERR_ARGUMENT = 10, /* null record pointer or missing sample array */
    FMANA_ERR_PILOT = 11,    /* pilot detection failed */
    FMANA_ERR_MEMORY = 12    /* the working storage of the shared engine could not be allocated */
};

/* ---- Exports ------------------------------------------------------------- */

/* The exports, one entry each: name, parameters, arguments. This one list
 * declares the functions, defines them over the fmana::Engine methods of the
 * same name and drives the tests of the library's symbols and of its C
 * boundary. Every export returns one of the codes above.
 *
 * get_api_version: writes the version text (23 characters and zeros) into
 *   the first 25 bytes of text and 24 into *length.
 * setting_param_default: fills *params with the default parameter record.
 * fm_vsa_rf_analysis: RF spectrum and measurements of an I/Q capture.
 * fm_vsa_fmdemod_spectrum: FM demodulation of an I/Q capture and the
 *   multiplex spectrum.
 * audio_vsa_mono_analysis: tone levels, SNR, SINAD, harmonics and THD of one
 *   audio channel; rewrites *in (array mode 1, the array in the first place).
 * audio_vsa_stereo_analysis: the same for a left and a right channel and the
 *   crosstalk between them, or one channel by the array mode (0 left, 1 right).
 * fm_vsa_mono_analysis: FM demodulation of an I/Q capture and the audio
 *   analysis of the demodulated signal as one channel.
 * fm_vsa_stereo_analysis: FM demodulation, the multiplex spectrum, the stereo
 *   decoder (pilot flag, phase, frequency offset and level), the audio
 *   analysis of the sum channel and, for a stereo signal, of the left and
 *   right channels with their crosstalk.
 * fm_vsa_analysis: probes the capture for a stereo pilot (and the RDS
 *   subcarrier), then runs fm_vsa_stereo_analysis, after resetting
 *   params->forceStereo to 0, or fm_vsa_mono_analysis.
 * fm_vsa_RDS_analysis: RDS/RBDS decoding of up to 327680 I/Q samples at
 *   639375 Hz (PI, call letters, programme type, RadioText, E messages) and
 *   the bit-error rate against the reference text. ref may be null (no
 *   bit-error rate); user may be null with type 0 only: types 1 to 3 hand it
 *   to the audio analysis, which returns FMANA_ERR_ARGUMENT without it.
 *
 * A null pointer returns FMANA_ERR_ARGUMENT and writes nothing. The return
 * code is the outcome: after a failure, res->status keeps the value the
 * caller's record had (a record reused after a success still reads 1.0) in
 * every export but fm_vsa_RDS_analysis, which sets it to 0 first; the
 * failure's message replaces the previous one. When the
 * shared engine's storage cannot be allocated, an export returns
 * FMANA_ERR_MEMORY with a message in the FmAnaRes it was given, if any, and
 * the next call tries again. */
#define FMANA_EXPORTS(X)                                                                                             \
    X(get_api_version, (char* text, int* length), (text, length))                                                    \
    X(setting_param_default, (ParamStruct * params), (params))                                                       \
    X(fm_vsa_rf_analysis, (FmAnaRes * res, InputDataStruct * in, ParamStruct * params), (res, in, params))           \
    X(fm_vsa_fmdemod_spectrum, (FmAnaRes * res, InputDataStruct * in, ParamStruct * params), (res, in, params))      \
    X(audio_vsa_mono_analysis,                                                                                       \
      (FmAnaRes * res, InputDataStruct * in, ParamStruct * params, FmAnaUserSettingsStruct * user),                  \
      (res, in, params, user))                                                                                       \
    X(audio_vsa_stereo_analysis,                                                                                     \
      (FmAnaRes * res, InputDataStruct * in, ParamStruct * params, FmAnaUserSettingsStruct * user),                  \
      (res, in, params, user))                                                                                       \
    X(fm_vsa_mono_analysis,                                                                                          \
      (FmAnaRes * res, InputDataStruct * in, ParamStruct * params, FmAnaUserSettingsStruct * user),                  \
      (res, in, params, user))                                                                                       \
    X(fm_vsa_stereo_analysis,                                                                                        \
      (FmAnaRes * res, InputDataStruct * in, ParamStruct * params, FmAnaUserSettingsStruct * user),                  \
      (res, in, params, user))                                                                                       \
    X(fm_vsa_analysis, (FmAnaRes * res, InputDataStruct * in, ParamStruct * params, FmAnaUserSettingsStruct * user), \
      (res, in, params, user))                                                                                       \
    X(fm_vsa_RDS_analysis,                                                                                           \
      (FmAnaRes * res, InputDataStruct * in, ParamStruct * params, FmAnaUserSettingsStruct * user,                   \
       FM_ANALYSIS_TYPE type, RdsRefStringStruct * ref),                                                             \
      (res, in, params, user, type, ref))

#define FMANA_DECLARE_EXPORT(name, parameters, arguments) FMANA_API int FMANA_CALL name parameters;
FMANA_EXPORTS(FMANA_DECLARE_EXPORT)
#undef FMANA_DECLARE_EXPORT

#ifdef __cplusplus
}
#endif

#endif /* FMANA_FMANA_H */

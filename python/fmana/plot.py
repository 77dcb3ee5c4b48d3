# SPDX-License-Identifier: Apache-2.0
"""Pictures of an `fmana analyze --json --json-spectra` report, with matplotlib.

    python3 -m fmana.plot REPORT.json -o DIR [--format png|svg|both]

draws, from the whole-recording section: the deviation histogram and
exceedance curve (75 kHz line) and the time series of deviation, MPX power
(BS.412, 0 dBr limit), pilot and RDS injection and, when the report has it,
the RDS block error rate; from the first-block spectra (`--json-spectra`):
the RF spectrum with the emission mask and the occupied band, the multiplex
spectrum with the pilot, stereo subcarrier and RDS bands, and the audio
spectrum of each channel with the fundamental and harmonics labelled.
A report of `fmana rds-sensitivity --json` gives the RDS sensitivity curve.
A picture whose data the report lacks is left out and named on stderr.
Needs only matplotlib (Agg backend), not the compiled extension.
"""

import argparse
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

MAX_DEVIATION_HZ = 75000.0  # the rated system deviation of FM broadcasting
PILOT_HZ = 19000.0
STEREO_SUBCARRIER_HZ = 38000.0
STEREO_BAND_HZ = (23000.0, 53000.0)  # 38 kHz +- 15 kHz: the L-R sidebands
MONO_BAND_HZ = (30.0, 15000.0)
RDS_HZ = 57000.0
RDS_HALF_WIDTH_HZ = 2400.0  # the biphase RDS signal lies within +-2.4 kHz
PILOT_MARK_HALF_WIDTH_HZ = 500.0  # the pilot is one line; a 1 kHz band makes it visible

MAX_LABELLED_HARMONICS = 5

FORMATS = {"png": ("png",), "svg": ("svg",), "both": ("png", "svg")}


class NoData(Exception):
    """The report lacks what a picture needs."""


def _recording(report):
    rec = report.get("recording")
    if not rec:
        raise NoData("no whole-recording section (run fmana analyze without --rf/--demod/--stereo alone)")
    return rec


def _spectra(report, name):
    spectra = report.get("spectra")
    if spectra is None:
        raise NoData("no spectra in the report (run fmana analyze --json --json-spectra)")
    section = spectra.get(name)
    if not section:
        raise NoData(f"no {name} spectrum in the report")
    return section


def _values(values):
    """JSON nulls (values the analysis could not give) as NaN, which matplotlib leaves out."""
    return [math.nan if v is None else float(v) for v in values]


def _finish(fig, ax, title):
    ax.set_title(title)
    ax.grid(True, alpha=0.3)
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="best", fontsize="small")
    fig.tight_layout()
    return fig


def rf_spectrum(report):
    """RF spectrum (relative to the carrier) with the emission mask and the occupied band."""
    rf = _spectra(report, "rf")
    spectrum = rf.get("spectrum")
    if not spectrum:
        raise NoData("no RF spectrum in the report")
    fig, ax = plt.subplots(figsize=(9, 5))
    f_khz = [f / 1000.0 for f in _values(spectrum["frequency_hz"])]
    ax.plot(f_khz, _values(spectrum["level_db"]), lw=0.7, label=f"spectrum (RBW {spectrum.get('rbw_hz') or 0:.0f} Hz)")
    mask = rf.get("mask") or {}
    if mask.get("frequency_hz"):
        ax.plot([f / 1000.0 for f in _values(mask["frequency_hz"])], _values(mask["level_db"]),
                color="red", lw=1.2, drawstyle="steps-mid", label="emission mask")
    figures = report.get("rf") or {}
    low, high = figures.get("occupied_low_hz"), figures.get("occupied_high_hz")
    if low is not None and high is not None:
        bw = figures.get("occupied_bandwidth_hz")
        label = "occupied band" + (f" ({bw / 1000.0:.1f} kHz)" if bw is not None else "")
        ax.axvspan(low / 1000.0, high / 1000.0, color="green", alpha=0.15, label=label)
    ax.set_xlabel("frequency offset from the carrier (kHz)")
    ax.set_ylabel("level (dB)")
    return _finish(fig, ax, "RF spectrum and emission mask")


def multiplex_spectrum(report):
    """Multiplex (demodulated) spectrum with the mono, pilot, stereo and RDS bands."""
    spectrum = _spectra(report, "multiplex").get("spectrum")
    if not spectrum:
        raise NoData("no multiplex spectrum in the report")
    fig, ax = plt.subplots(figsize=(9, 5))
    f_khz = [f / 1000.0 for f in _values(spectrum["frequency_hz"])]
    ax.plot(f_khz, _values(spectrum["level_db"]), lw=0.7, color="black", label="multiplex")
    bands = [
        (MONO_BAND_HZ, "tab:blue", "mono (L+R)"),
        ((PILOT_HZ - PILOT_MARK_HALF_WIDTH_HZ, PILOT_HZ + PILOT_MARK_HALF_WIDTH_HZ), "tab:orange", "pilot 19 kHz"),
        (STEREO_BAND_HZ, "tab:green", "stereo subcarrier (L-R)"),
        ((RDS_HZ - RDS_HALF_WIDTH_HZ, RDS_HZ + RDS_HALF_WIDTH_HZ), "tab:red", "RDS 57 kHz"),
    ]
    for (lo, hi), colour, label in bands:
        ax.axvspan(lo / 1000.0, hi / 1000.0, color=colour, alpha=0.15, label=label)
    ax.axvline(STEREO_SUBCARRIER_HZ / 1000.0, color="tab:green", ls=":", lw=0.8)
    ax.set_xlim(0.0, max(f_khz[-1], RDS_HZ / 1000.0 + 5.0))
    ax.set_xlabel("frequency (kHz)")
    ax.set_ylabel("level (dB)")
    return _finish(fig, ax, "Multiplex spectrum")


def _channel_tones(report, name):
    """The fundamental and harmonics the report lists for a channel: [(frequency_hz, level_db, label)]."""
    for channel in (report.get("stereo") or {}).get("channels", []):
        if channel.get("channel") != name:
            continue
        marks = []
        fundamental = (channel.get("figures") or {}).get("fundamental_hz")
        tones = channel.get("tones") or []
        if fundamental is not None:
            level = next((t.get("level_db") for t in tones if t.get("frequency_hz") == fundamental), None)
            marks.append((fundamental, level, "fundamental"))
        # The strongest few harmonics: the list also holds noise peaks far down.
        harmonics = [h for h in channel.get("harmonics") or [] if h.get("level_db") is not None]
        for h in sorted(harmonics, key=lambda h: -h["level_db"])[:MAX_LABELLED_HARMONICS]:
            marks.append((h.get("frequency_hz"), h["level_db"], f"H{h.get('number', 0):.0f}"))
        return [m for m in marks if m[0] is not None]
    return []


def audio_spectra(report):
    """One panel per channel; fundamental and harmonics marked and labelled."""
    channels = [c for c in _spectra(report, "audio") if c.get("spectrum")]
    if not channels:
        raise NoData("no audio spectrum in the report (no tone found)")
    fig, axes = plt.subplots(len(channels), 1, figsize=(9, 3.2 * len(channels)), squeeze=False)
    for ax, channel in zip(axes[:, 0], channels):
        spectrum = channel["spectrum"]
        f_khz = [f / 1000.0 for f in _values(spectrum["frequency_hz"])]
        levels = _values(spectrum["level_db"])
        ax.plot(f_khz, levels, lw=0.7, label=f"{channel['channel']} channel")
        for n, (freq_hz, level_db, label) in enumerate(_channel_tones(report, channel["channel"])):
            y = level_db if level_db is not None else max((v for v in levels if not math.isnan(v)), default=0.0)
            first_harmonic = n == 1 or (n == 0 and label != "fundamental")
            ax.plot([freq_hz / 1000.0], [y], "v", color="red" if label == "fundamental" else "tab:purple",
                    label="fundamental" if label == "fundamental" else ("harmonics" if first_harmonic else None))
            ax.annotate(f"{label}\n{freq_hz:.0f} Hz", (freq_hz / 1000.0, y), textcoords="offset points",
                        xytext=(0, 6), ha="center", fontsize="x-small")
        ax.set_xlim(0.0, 20.0)
        ax.set_xlabel("frequency (kHz)")
        ax.set_ylabel("level (dB)")
        _finish(fig, ax, f"Audio spectrum, {channel['channel']} channel")
    return fig


def _histogram(report):
    hist = _recording(report).get("deviation_histogram") or {}
    bins = hist.get("bins") or []
    if not bins:
        raise NoData("no deviation histogram in the report")
    return float(hist.get("bin_hz", 1000.0)), [(float(b["from_hz"]), int(b["count"])) for b in bins]


def exceedance(bins):
    """[(level_hz, percent of time the deviation is at or above it)] at each bin's lower edge."""
    total = sum(count for _, count in bins)
    above = total
    curve = []
    for from_hz, count in sorted(bins):
        curve.append((from_hz, 100.0 * above / total))
        above -= count
    return curve


def deviation_distribution(report):
    """Deviation histogram and exceedance curve, each with the 75 kHz line."""
    bin_hz, bins = _histogram(report)
    total = sum(count for _, count in bins)
    fig, (ax_h, ax_e) = plt.subplots(2, 1, figsize=(9, 7))
    ax_h.bar([f / 1000.0 for f, _ in bins], [100.0 * c / total for _, c in bins], width=bin_hz / 1000.0,
             align="edge", label=f"time in {bin_hz / 1000.0:g} kHz bin")
    ax_h.set_xlabel("peak deviation (kHz)")
    ax_h.set_ylabel("time (%)")
    curve = exceedance(bins)
    ax_e.semilogy([f / 1000.0 for f, _ in curve], [p for _, p in curve], drawstyle="steps-post",
                  label="time at or above")
    ax_e.set_xlabel("deviation (kHz)")
    ax_e.set_ylabel("time exceeded (%)")
    for ax in (ax_h, ax_e):
        ax.axvline(MAX_DEVIATION_HZ / 1000.0, color="red", ls="--", label="75 kHz")
    _finish(fig, ax_h, "Deviation histogram")
    return _finish(fig, ax_e, "Deviation exceedance")


def time_series(report):
    """Deviation, MPX power, pilot and RDS injection and (if reported) RDS block error rate over time."""
    rec = _recording(report)
    blocks = rec.get("blocks") or []
    if not blocks:
        raise NoData("no per-block figures in the report")
    t = [b["start_s"] for b in blocks]
    with_ber = any(b.get("rds_block_error_rate") is not None for b in blocks)
    fig, axes = plt.subplots(4 if with_ber else 3, 1, figsize=(9, 10 if with_ber else 8), sharex=True)
    ax = axes[0]
    col = lambda key, scale=1.0: [math.nan if b.get(key) is None else b[key] * scale for b in blocks]  # noqa: E731
    ax.plot(t, col("true_peak_hz", 1e-3), lw=0.8, label="true peak")
    ax.plot(t, col("peak_positive_hz", 1e-3), lw=0.6, label="peak +")
    ax.plot(t, [-v for v in col("peak_negative_hz", 1e-3)], lw=0.6, label="peak - (magnitude)")
    ax.plot(t, col("rms_deviation_hz", 1e-3), lw=0.8, label="RMS")
    ax.axhline(MAX_DEVIATION_HZ / 1000.0, color="red", ls="--", label="75 kHz")
    ax.set_ylabel("deviation (kHz)")
    _finish(fig, ax, "Deviation per block")

    ax = axes[1]
    windows = rec.get("mpx_power") or []
    for n, w in enumerate(windows):
        if w.get("power_dbr") is not None:
            ax.hlines(w["power_dbr"], w["start_s"], w["start_s"] + w["duration_s"], lw=2,
                      label="MPX power per 60 s" if n == 0 else None)
    ax.axhline(0.0, color="red", ls="--", label="BS.412 limit 0 dBr")
    ax.set_ylabel("MPX power (dBr)")
    _finish(fig, ax, "MPX power (ITU-R BS.412)")

    ax = axes[2]
    ax.plot(t, col("pilot_deviation_hz", 1e-3), lw=0.8, label="pilot")
    ax.plot(t, col("rds_deviation_hz", 1e-3), lw=0.8, label="RDS")
    ax.set_ylabel("injection (kHz deviation)")
    _finish(fig, ax, "Pilot and RDS injection")

    if with_ber:
        ax = axes[3]
        ax.plot(t, col("rds_block_error_rate", 100.0), lw=0.8, label="RDS block errors")
        ax.set_ylabel("block error rate (%)")
        _finish(fig, ax, "RDS block error rate")
    axes[-1].set_xlabel("time from the start of the recording (s)")
    fig.tight_layout()
    return fig


def rds_sensitivity(report):
    """Share of RDS blocks decoded against C/N (fmana rds-sensitivity --json), 90 % and 50 % points marked."""
    if report.get("kind") != "rds_sensitivity":
        raise NoData("not a report of fmana rds-sensitivity --json")
    curves = report.get("curves") or []
    if not curves:
        raise NoData("no curves in the sensitivity report")
    fig, ax = plt.subplots(figsize=(8, 5))
    for curve in curves:
        points = sorted(curve["points"], key=lambda p: p["cn_db"])
        line, = ax.plot([p["cn_db"] for p in points], [100.0 * p["block_rate"] for p in points], marker="o",
                        ms=3, label=curve["name"])
        for key, level in (("cn90_db", 90.0), ("cn50_db", 50.0)):
            if curve.get(key) is not None:
                ax.plot([curve[key]], [level], marker="D", ms=6, color=line.get_color(), ls="none")
    for ref in report.get("reference") or []:
        ax.plot([ref["cn90_db"], ref["cn50_db"]], [90.0, 50.0], marker="x", ms=9, ls="none", color="black",
                label=f"{ref['decoder']} (90 % and 50 % points)")
    for level in (90.0, 50.0):
        ax.axhline(level, color="grey", ls=":", lw=0.8)
    ax.set_xlabel(f"C/N in {report.get('noise_bandwidth_hz', 200000.0) / 1000.0:g} kHz (dB)")
    ax.set_ylabel("RDS blocks decoded (%)")
    ax.set_ylim(-2, 102)
    return _finish(fig, ax, f"RDS sensitivity ({report.get('seeds', '?')} seeds of "
                            f"{report.get('duration_s', '?'):g} s, RDS at "
                            f"{report.get('rds_deviation_hz', 0.0) / 1000.0:g} kHz deviation)")


# Picture name -> drawing function, in the order of a report.
PLOTS = {
    "rf_spectrum": rf_spectrum,
    "multiplex_spectrum": multiplex_spectrum,
    "audio_spectra": audio_spectra,
    "deviation_distribution": deviation_distribution,
    "time_series": time_series,
}


def render(report, out_dir, formats=("png",), dpi=100):
    """Draws every picture the report has data for into out_dir.

    Returns (written paths, {picture name: why it was left out}).
    """
    os.makedirs(out_dir, exist_ok=True)
    written, skipped = [], {}
    plots = {"rds_sensitivity": rds_sensitivity} if report.get("kind") == "rds_sensitivity" else PLOTS
    for name, draw in plots.items():
        try:
            fig = draw(report)
        except NoData as why:
            skipped[name] = str(why)
            continue
        try:
            for fmt in formats:
                path = os.path.join(out_dir, f"{name}.{fmt}")
                fig.savefig(path, dpi=dpi, format=fmt)
                written.append(path)
        finally:
            plt.close(fig)
    return written, skipped


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m fmana.plot", description=__doc__.splitlines()[0])
    parser.add_argument("report", help="JSON report of fmana analyze --json [--json-spectra]")
    parser.add_argument("-o", "--output", required=True, help="directory for the pictures")
    parser.add_argument("--format", choices=sorted(FORMATS), default="png")
    parser.add_argument("--dpi", type=int, default=100)
    args = parser.parse_args(argv)
    try:
        with open(args.report, encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        print(f"fmana plot: cannot read the report {args.report}: {e}", file=sys.stderr)
        return 1
    if not isinstance(report, dict):
        print(f"fmana plot: {args.report} is not a report of fmana analyze --json", file=sys.stderr)
        return 1
    try:
        written, skipped = render(report, args.output, FORMATS[args.format], args.dpi)
    except OSError as e:
        print(f"fmana plot: cannot write the pictures: {e}", file=sys.stderr)
        return 1
    for name, why in skipped.items():
        print(f"fmana plot: {name} left out: {why}", file=sys.stderr)
    for path in written:
        print(path)
    if not written:
        print("fmana plot: the report has nothing to draw", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

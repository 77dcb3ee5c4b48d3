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
A malformed report (a value of the wrong type, a missing key, an empty
spectrum, a number beyond any measurement, NaN, not JSON) draws nothing: one
message names the report and what is wrong, and the exit status is 1. No
picture is written over the report itself, and each is written under a
temporary name and renamed, so a failure never leaves half a picture.
Spectra of many points are drawn through the minimum and maximum of each of
a few thousand buckets, so peaks stay where they are.
Needs only matplotlib (Agg backend), not the compiled extension.
"""

import argparse
import json
import math
import os
import stat
import sys

import matplotlib
import numpy as np

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

from ._files import replace_file  # noqa: E402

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
DPI_RANGE = (10, 600)

# Bounds of a report this module reads. A report of fmana is far within
# them; beyond them a report is refused, not drawn for minutes.
MAX_REPORT_BYTES = 512 * 1024 * 1024
MAX_MAGNITUDE = 1e15  # above any frequency (Hz), level (dB), time (s) or count a report holds
MAX_AUDIO_CHANNELS = 8  # mono, left and right are drawn; one panel each
MAX_HISTOGRAM_BINS = 100000  # fmana writes at most 201
MAX_LABEL_CHARS = 60
# Lines of more points are drawn through the minimum and maximum of each of
# MAX_DRAWN_POINTS / 2 buckets: more buckets than pixel columns of a 9-inch
# figure at 600 dpi, so the drawing looks the same and every peak is kept.
MAX_DRAWN_POINTS = 8192


class NoData(Exception):
    """The report lacks what a picture needs."""


class BadReport(Exception):
    """The report is malformed: where (e.g. recording.blocks[3].start_s) and what is wrong."""


def _kind(value):
    """The JSON kind of a value, for a message."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return "a number"
    if isinstance(value, str):
        return "a string"
    if isinstance(value, list):
        return "a list"
    if isinstance(value, dict):
        return "an object"
    return type(value).__name__


def _check_number(value, where):
    """value as a float: a JSON number, finite and within MAX_MAGNITUDE."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise BadReport(f"{where}: a number expected, found {_kind(value)}")
    if isinstance(value, int) and abs(value) > MAX_MAGNITUDE:
        digits = len(str(abs(value)))
        raise BadReport(f"{where}: a number of {digits} digits is beyond any measurement (at most {MAX_MAGNITUDE:g})")
    number = float(value)
    if math.isnan(number) or math.isinf(number) or abs(number) > MAX_MAGNITUDE:
        raise BadReport(f"{where}: {number:g} is beyond any measurement (at most {MAX_MAGNITUDE:g})")
    return number


class Node:
    """A value of the report with its place in it, read through checked accessors."""

    __slots__ = ("value", "where")

    def __init__(self, value, where):
        self.value = value
        self.where = where

    def fail(self, problem):
        raise BadReport(f"{self.where}: {problem}")

    def absent(self):
        return self.value is None

    def _object(self):
        if not isinstance(self.value, dict):
            self.fail(f"an object expected, found {_kind(self.value)}")
        return self.value

    def get(self, key):
        """The member key (a Node holding None when it is missing or null)."""
        return Node(self._object().get(key), f"{self.where}.{key}" if self.where else key)

    def need(self, key):
        """The member key, which must be there and not null."""
        node = self.get(key)
        if node.value is None:
            node.fail("missing" if key not in self.value else "null where a value is needed")
        return node

    def items(self, limit=None):
        """The elements of a list, as Nodes."""
        if not isinstance(self.value, list):
            self.fail(f"a list expected, found {_kind(self.value)}")
        if limit is not None and len(self.value) > limit:
            self.fail(f"{len(self.value)} entries, at most {limit}")
        return [Node(v, f"{self.where}[{n}]") for n, v in enumerate(self.value)]

    def number(self, default=None):
        """A number (default when missing or null)."""
        if self.value is None:
            return default
        return _check_number(self.value, self.where)

    def count(self):
        """A whole number of at least 0."""
        value = _check_number(self.value, self.where) if self.value is not None else self.fail("missing")
        if value < 0 or value != int(value):
            self.fail(f"{value:g} is not a count (a whole number of at least 0)")
        return int(value)

    def text(self):
        """A string, made safe as a matplotlib label: shortened, no mathtext, printable."""
        if not isinstance(self.value, str):
            self.fail(f"a string expected, found {_kind(self.value)}")
        return _label(self.value)

    def numbers(self, nonempty=True):
        """A list of numbers, nulls as NaN (the values the analysis could not give), as a float array."""
        if not isinstance(self.value, list):
            self.fail(f"a list of numbers expected, found {_kind(self.value)}")
        if nonempty and not self.value:
            self.fail("empty")
        kinds = set(map(type, self.value))
        if not kinds <= {int, float, type(None)}:
            bad = next(n for n, v in enumerate(self.value) if type(v) not in (int, float, type(None)))
            Node(self.value[bad], f"{self.where}[{bad}]").number()
        try:
            values = np.array(self.value, dtype=float)
        except OverflowError:
            values = np.array([math.inf if isinstance(v, int) and abs(v) > MAX_MAGNITUDE else v
                               for v in self.value], dtype=float)
        beyond = np.abs(values) > MAX_MAGNITUDE  # inf too; NaN (null) compares False
        if beyond.any():
            bad = int(np.argmax(beyond))
            Node(self.value[bad], f"{self.where}[{bad}]").number()
        return values


def _label(text):
    """text as matplotlib shows it literally: '$' would start mathtext, control characters break SVG."""
    text = "".join(c if c.isprintable() else "?" for c in text[:MAX_LABEL_CHARS])
    return text.replace("$", r"\$")


def _values(values):
    """JSON nulls (values the analysis could not give) as NaN, which matplotlib leaves out."""
    return Node(values, "values").numbers(nonempty=False)


def decimate(x, y, max_points=MAX_DRAWN_POINTS):
    """x and y thinned to at most max_points for drawing: in each of max_points / 2
    buckets of consecutive points, the minimum and the maximum of y in their order,
    so every peak and dip keeps its level and place. NaN (a gap) counts for neither
    unless a bucket holds nothing else."""
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    n = len(y)
    if n <= max_points:
        return x, y
    buckets = max_points // 2
    edges = np.arange(buckets + 1) * n // buckets
    low = np.where(np.isnan(y), np.inf, y)
    high = np.where(np.isnan(y), -np.inf, y)
    keep = np.empty(2 * buckets, dtype=np.intp)
    for b in range(buckets):
        start, stop = edges[b], edges[b + 1]
        i_low = start + int(np.argmin(low[start:stop]))
        i_high = start + int(np.argmax(high[start:stop]))
        keep[2 * b], keep[2 * b + 1] = min(i_low, i_high), max(i_low, i_high)
    return x[keep], y[keep]


def _line(ax, x, y, *args, **kwargs):
    """ax.plot of a line of any length (decimated for drawing)."""
    x, y = decimate(x, y)
    return ax.plot(x, y, *args, **kwargs)


def _section(report, key, missing):
    """A top-level section of the report, NoData(missing) when it is absent or empty."""
    node = report.get(key)
    if node.absent() or node.value in ({}, []):
        raise NoData(missing)
    return node


def _recording(report):
    return _section(report, "recording",
                    "no whole-recording section (run fmana analyze without --rf/--demod/--stereo alone)")


def _spectra(report, name):
    section = _section(report, "spectra", "no spectra in the report (run fmana analyze --json --json-spectra)")
    node = section.get(name)
    if node.absent() or node.value in ({}, []):
        raise NoData(f"no {name} spectrum in the report")
    return node


def _spectrum(node, missing):
    """frequency_hz and level_db of a spectrum object: two float arrays of one length."""
    if node.absent():
        raise NoData(missing)
    f_hz = node.need("frequency_hz").numbers()
    level_db = node.need("level_db").numbers()
    if len(f_hz) != len(level_db):
        node.fail(f"{len(f_hz)} frequencies but {len(level_db)} levels")
    if not np.isfinite(f_hz).any() or not np.isfinite(level_db).any():
        node.fail("no point with both a frequency and a level")
    return f_hz, level_db


def _finish(fig, ax, title):
    ax.set_title(title)
    ax.grid(True, alpha=0.3)
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="best", fontsize="small")
    fig.tight_layout()
    return fig


def _figure(draw):
    """draw(fig_maker): the figure it makes, closed again when the drawing fails."""
    made = []

    def subplots(*args, **kwargs):
        fig, axes = plt.subplots(*args, **kwargs)
        made.append(fig)
        return fig, axes

    try:
        return draw(subplots)
    except BaseException:
        for fig in made:
            plt.close(fig)
        raise


def _prepare_rf_spectrum(report):
    """What rf_spectrum draws, read from the report and checked: the function that draws it."""
    report = _root(report)
    rf = _spectra(report, "rf")
    f_hz, level_db = _spectrum(rf.get("spectrum"), "no RF spectrum in the report")
    rbw_hz = rf.get("spectrum").get("rbw_hz").number(0.0)
    mask = rf.get("mask")
    mask_lines = None
    if not mask.absent() and mask.get("frequency_hz").value:
        mask_lines = _spectrum(mask, "no mask")
    figures = report.get("rf")
    low = high = bw = None
    if not figures.absent():
        low = figures.get("occupied_low_hz").number()
        high = figures.get("occupied_high_hz").number()
        bw = figures.get("occupied_bandwidth_hz").number()

    def draw(subplots):
        fig, ax = subplots(figsize=(9, 5))
        _line(ax, f_hz / 1000.0, level_db, lw=0.7, label=f"spectrum (RBW {rbw_hz:.0f} Hz)")
        if mask_lines is not None:
            _line(ax, mask_lines[0] / 1000.0, mask_lines[1], color="red", lw=1.2, drawstyle="steps-mid",
                  label="emission mask")
        if low is not None and high is not None:
            label = "occupied band" + (f" ({bw / 1000.0:.1f} kHz)" if bw is not None else "")
            ax.axvspan(low / 1000.0, high / 1000.0, color="green", alpha=0.15, label=label)
        ax.set_xlabel("frequency offset from the carrier (kHz)")
        ax.set_ylabel("level (dB)")
        return _finish(fig, ax, "RF spectrum and emission mask")

    return draw


def _prepare_multiplex_spectrum(report):
    """What multiplex_spectrum draws, read from the report and checked: the function that draws it."""
    report = _root(report)
    f_hz, level_db = _spectrum(_spectra(report, "multiplex").get("spectrum"), "no multiplex spectrum in the report")
    top_khz = float(np.nanmax(f_hz)) / 1000.0

    def draw(subplots):
        fig, ax = subplots(figsize=(9, 5))
        _line(ax, f_hz / 1000.0, level_db, lw=0.7, color="black", label="multiplex")
        bands = [
            (MONO_BAND_HZ, "tab:blue", "mono (L+R)"),
            ((PILOT_HZ - PILOT_MARK_HALF_WIDTH_HZ, PILOT_HZ + PILOT_MARK_HALF_WIDTH_HZ), "tab:orange", "pilot 19 kHz"),
            (STEREO_BAND_HZ, "tab:green", "stereo subcarrier (L-R)"),
            ((RDS_HZ - RDS_HALF_WIDTH_HZ, RDS_HZ + RDS_HALF_WIDTH_HZ), "tab:red", "RDS 57 kHz"),
        ]
        for (lo, hi), colour, label in bands:
            ax.axvspan(lo / 1000.0, hi / 1000.0, color=colour, alpha=0.15, label=label)
        ax.axvline(STEREO_SUBCARRIER_HZ / 1000.0, color="tab:green", ls=":", lw=0.8)
        ax.set_xlim(0.0, max(top_khz, RDS_HZ / 1000.0 + 5.0))
        ax.set_xlabel("frequency (kHz)")
        ax.set_ylabel("level (dB)")
        return _finish(fig, ax, "Multiplex spectrum")

    return draw


def _channel_tones(report, name):
    """The fundamental and harmonics the report lists for a channel: [(frequency_hz, level_db, label)]."""
    report = _root(report)
    stereo = report.get("stereo")
    if stereo.absent():
        return []
    channels = stereo.get("channels")
    for channel in [] if channels.absent() else channels.items():
        if channel.get("channel").value != name:
            continue
        marks = []
        figures = channel.get("figures")
        fundamental = None if figures.absent() else figures.get("fundamental_hz").number()
        tones = channel.get("tones")
        tones = [] if tones.absent() else tones.items()
        if fundamental is not None:
            level = next((t.get("level_db").number() for t in tones if t.get("frequency_hz").number() == fundamental),
                         None)
            marks.append((fundamental, level, "fundamental"))
        # The strongest few harmonics: the list also holds noise peaks far down.
        harmonics = channel.get("harmonics")
        listed = []
        for h in [] if harmonics.absent() else harmonics.items():
            level = h.get("level_db").number()
            freq_hz = h.get("frequency_hz").number()
            if level is not None and freq_hz is not None:
                listed.append((level, freq_hz, h.get("number").number(0.0)))
        for level, freq_hz, number in sorted(listed, key=lambda h: -h[0])[:MAX_LABELLED_HARMONICS]:
            marks.append((freq_hz, level, f"H{number:.0f}"))
        return marks
    return []


def _prepare_audio_spectra(report):
    """What audio_spectra draws, read from the report and checked: the function that draws it."""
    report = _root(report)
    channels = []
    for channel in _spectra(report, "audio").items(MAX_AUDIO_CHANNELS):
        if channel.get("spectrum").absent():
            continue
        name = channel.need("channel")
        f_hz, level_db = _spectrum(channel.get("spectrum"), "")
        channels.append((name.text(), f_hz, level_db, _channel_tones(report, name.value)))
    if not channels:
        raise NoData("no audio spectrum in the report (no tone found)")

    def draw(subplots):
        fig, axes = subplots(len(channels), 1, figsize=(9, 3.2 * len(channels)), squeeze=False)
        for ax, (name, f_hz, levels, marks) in zip(axes[:, 0], channels):
            _line(ax, f_hz / 1000.0, levels, lw=0.7, label=f"{name} channel")
            top_db = float(np.nanmax(levels))
            for n, (freq_hz, level_db, label) in enumerate(marks):
                y = level_db if level_db is not None else top_db
                first_harmonic = n == 1 or (n == 0 and label != "fundamental")
                ax.plot([freq_hz / 1000.0], [y], "v", color="red" if label == "fundamental" else "tab:purple",
                        label="fundamental" if label == "fundamental" else ("harmonics" if first_harmonic else None))
                ax.annotate(f"{label}\n{freq_hz:.0f} Hz", (freq_hz / 1000.0, y), textcoords="offset points",
                            xytext=(0, 6), ha="center", fontsize="x-small", annotation_clip=True)
            ax.set_xlim(0.0, 20.0)
            ax.set_xlabel("frequency (kHz)")
            ax.set_ylabel("level (dB)")
            _finish(fig, ax, f"Audio spectrum, {name} channel")
        return fig

    return draw


def _histogram(report):
    node = _recording(report).get("deviation_histogram")
    if node.absent():
        raise NoData("no deviation histogram in the report")
    bins = node.get("bins")
    if bins.absent() or bins.value == []:
        raise NoData("no deviation histogram in the report")
    bin_hz = node.get("bin_hz").number(1000.0)
    if bin_hz <= 0.0:
        node.get("bin_hz").fail(f"{bin_hz:g}: a bin width must be above 0")
    counts = [(b.need("from_hz").number(), b.need("count").count()) for b in bins.items(MAX_HISTOGRAM_BINS)]
    if sum(count for _, count in counts) == 0:
        bins.fail("every count is 0: no deviation was counted")
    return bin_hz, counts


def exceedance(bins):
    """[(level_hz, percent of time the deviation is at or above it)] at each bin's lower edge."""
    total = sum(count for _, count in bins)
    above = total
    curve = []
    for from_hz, count in sorted(bins):
        curve.append((from_hz, 100.0 * above / total))
        above -= count
    return curve


def _prepare_deviation_distribution(report):
    """What deviation_distribution draws, read from the report and checked: the function that draws it."""
    bin_hz, bins = _histogram(_root(report))
    total = sum(count for _, count in bins)
    curve = exceedance(bins)
    # The bars as one outline (0, c, c, 0 at each bin's edges): one artist
    # however many bins the report has.
    from_khz = np.array([f for f, _ in bins]) / 1000.0
    share = np.array([100.0 * c / total for _, c in bins])
    width_khz = bin_hz / 1000.0
    bar_x = np.column_stack([from_khz, from_khz, from_khz + width_khz, from_khz + width_khz]).ravel()
    bar_y = np.column_stack([np.zeros_like(share), share, share, np.zeros_like(share)]).ravel()

    def draw(subplots):
        fig, (ax_h, ax_e) = subplots(2, 1, figsize=(9, 7))
        ax_h.fill(bar_x, bar_y, label=f"time in {width_khz:g} kHz bin")
        ax_h.set_xlabel("peak deviation (kHz)")
        ax_h.set_ylabel("time (%)")
        ax_e.semilogy([f / 1000.0 for f, _ in curve], [p for _, p in curve], drawstyle="steps-post",
                      label="time at or above")
        ax_e.set_xlabel("deviation (kHz)")
        ax_e.set_ylabel("time exceeded (%)")
        for ax in (ax_h, ax_e):
            ax.axvline(MAX_DEVIATION_HZ / 1000.0, color="red", ls="--", label="75 kHz")
        _finish(fig, ax_h, "Deviation histogram")
        return _finish(fig, ax_e, "Deviation exceedance")

    return draw


def _prepare_time_series(report):
    """What time_series draws, read from the report and checked: the function that draws it."""
    rec = _recording(_root(report))
    blocks_node = rec.get("blocks")
    blocks = [] if blocks_node.absent() else blocks_node.items()
    if not blocks:
        raise NoData("no per-block figures in the report")
    t = np.array([b.need("start_s").number() for b in blocks])
    keys = ("true_peak_hz", "peak_positive_hz", "peak_negative_hz", "rms_deviation_hz", "pilot_deviation_hz",
            "rds_deviation_hz", "rds_block_error_rate")
    columns = {key: np.array([b.get(key).number(math.nan) for b in blocks]) for key in keys}
    with_ber = bool(np.isfinite(columns["rds_block_error_rate"]).any())
    windows = rec.get("mpx_power")
    power = []  # (start_s, end_s, power_dbr)
    for w in [] if windows.absent() else windows.items():
        start_s = w.need("start_s").number()
        end_s = start_s + w.need("duration_s").number()
        power_dbr = w.get("power_dbr").number()
        if power_dbr is not None:
            power.append((start_s, end_s, power_dbr))

    def draw(subplots):
        fig, axes = subplots(4 if with_ber else 3, 1, figsize=(9, 10 if with_ber else 8), sharex=True)
        ax = axes[0]
        _line(ax, t, columns["true_peak_hz"] * 1e-3, lw=0.8, label="true peak")
        _line(ax, t, columns["peak_positive_hz"] * 1e-3, lw=0.6, label="peak +")
        _line(ax, t, -columns["peak_negative_hz"] * 1e-3, lw=0.6, label="peak - (magnitude)")
        _line(ax, t, columns["rms_deviation_hz"] * 1e-3, lw=0.8, label="RMS")
        ax.axhline(MAX_DEVIATION_HZ / 1000.0, color="red", ls="--", label="75 kHz")
        ax.set_ylabel("deviation (kHz)")
        _finish(fig, ax, "Deviation per block")

        ax = axes[1]
        if power:
            levels, starts, ends = zip(*((p, s, e) for s, e, p in power))
            ax.hlines(levels, starts, ends, lw=2, label="MPX power per 60 s")
        ax.axhline(0.0, color="red", ls="--", label="BS.412 limit 0 dBr")
        ax.set_ylabel("MPX power (dBr)")
        _finish(fig, ax, "MPX power (ITU-R BS.412)")

        ax = axes[2]
        _line(ax, t, columns["pilot_deviation_hz"] * 1e-3, lw=0.8, label="pilot")
        _line(ax, t, columns["rds_deviation_hz"] * 1e-3, lw=0.8, label="RDS")
        ax.set_ylabel("injection (kHz deviation)")
        _finish(fig, ax, "Pilot and RDS injection")

        if with_ber:
            ax = axes[3]
            _line(ax, t, columns["rds_block_error_rate"] * 100.0, lw=0.8, label="RDS block errors")
            ax.set_ylabel("block error rate (%)")
            _finish(fig, ax, "RDS block error rate")
        axes[-1].set_xlabel("time from the start of the recording (s)")
        fig.tight_layout()
        return fig

    return draw


def _prepare_rds_sensitivity(report):
    """What rds_sensitivity draws, read from the report and checked: the function that draws it."""
    report = _root(report)
    if report.get("kind").value != "rds_sensitivity":
        raise NoData("not a report of fmana rds-sensitivity --json")
    curves_node = report.get("curves")
    if curves_node.absent() or curves_node.value == []:
        raise NoData("no curves in the sensitivity report")
    curves = []
    for curve in curves_node.items():
        points = sorted((p.need("cn_db").number(), 100.0 * p.need("block_rate").number())
                        for p in curve.need("points").items())
        marks = [(curve.get(key).number(), level) for key, level in (("cn90_db", 90.0), ("cn50_db", 50.0))]
        curves.append((curve.need("name").text(), points, [m for m in marks if m[0] is not None]))
    references = []
    reference = report.get("reference")
    for ref in [] if reference.absent() else reference.items():
        references.append((ref.need("decoder").text(), ref.need("cn90_db").number(), ref.need("cn50_db").number()))
    noise_khz = report.get("noise_bandwidth_hz").number(200000.0) / 1000.0
    seeds = report.get("seeds").number()
    duration_s = report.get("duration_s").number()
    rds_khz = report.get("rds_deviation_hz").number(0.0) / 1000.0
    seeds_text = "?" if seeds is None else f"{seeds:g}"
    duration_text = "?" if duration_s is None else f"{duration_s:g}"

    def draw(subplots):
        fig, ax = subplots(figsize=(8, 5))
        for name, points, marks in curves:
            line, = ax.plot([p[0] for p in points], [p[1] for p in points], marker="o", ms=3, label=name)
            for cn_db, level in marks:
                ax.plot([cn_db], [level], marker="D", ms=6, color=line.get_color(), ls="none")
        for decoder, cn90_db, cn50_db in references:
            ax.plot([cn90_db, cn50_db], [90.0, 50.0], marker="x", ms=9, ls="none", color="black",
                    label=f"{decoder} (90 % and 50 % points)")
        for level in (90.0, 50.0):
            ax.axhline(level, color="grey", ls=":", lw=0.8)
        ax.set_xlabel(f"C/N in {noise_khz:g} kHz (dB)")
        ax.set_ylabel("RDS blocks decoded (%)")
        ax.set_ylim(-2, 102)
        return _finish(fig, ax, f"RDS sensitivity ({seeds_text} seeds of {duration_text} s, RDS at "
                                f"{rds_khz:g} kHz deviation)")

    return draw


def _root(report):
    """The report as a Node (the drawing functions take the parsed JSON object)."""
    if isinstance(report, Node):
        return report
    root = Node(report, "")
    if not isinstance(report, dict):
        raise BadReport(f"not a report of fmana analyze --json: a JSON object expected, found {_kind(report)}")
    return root


def _reject_constant(name):
    raise BadReport(f"{name} is not a JSON number (the report is not JSON as fmana writes it)")


def read_report(path):
    """The parsed report at path, a JSON object: BadReport says what is wrong, OSError when it cannot be read.

    A FIFO or device is refused before it is read (it could block or never end).
    """
    fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_CLOEXEC", 0))
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise BadReport("not a regular file")
        if info.st_size > MAX_REPORT_BYTES:
            raise BadReport(f"{info.st_size} bytes, more than a report of fmana ({MAX_REPORT_BYTES} at most)")
        data = f.read(MAX_REPORT_BYTES + 1)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise BadReport(f"not JSON text (not UTF-8 at byte {e.start})") from None
    try:
        report = json.loads(text, parse_constant=_reject_constant)
    except RecursionError:
        raise BadReport("not JSON as fmana writes it: nested too deeply") from None
    except ValueError as e:
        raise BadReport(f"not JSON: {e}") from None
    _root(report)
    return report


def rf_spectrum(report):
    """RF spectrum (relative to the carrier) with the emission mask and the occupied band."""
    return _figure(_prepare_rf_spectrum(report))


def multiplex_spectrum(report):
    """Multiplex (demodulated) spectrum with the mono, pilot, stereo and RDS bands."""
    return _figure(_prepare_multiplex_spectrum(report))


def audio_spectra(report):
    """One panel per channel; fundamental and harmonics marked and labelled."""
    return _figure(_prepare_audio_spectra(report))


def deviation_distribution(report):
    """Deviation histogram and exceedance curve, each with the 75 kHz line."""
    return _figure(_prepare_deviation_distribution(report))


def time_series(report):
    """Deviation, MPX power, pilot and RDS injection and (if reported) RDS block error rate over time."""
    return _figure(_prepare_time_series(report))


def rds_sensitivity(report):
    """Share of RDS blocks decoded against C/N (fmana rds-sensitivity --json), 90 % and 50 % points marked."""
    return _figure(_prepare_rds_sensitivity(report))


# Picture name -> drawing function, in the order of a report.
PLOTS = {
    "rf_spectrum": rf_spectrum,
    "multiplex_spectrum": multiplex_spectrum,
    "audio_spectra": audio_spectra,
    "deviation_distribution": deviation_distribution,
    "time_series": time_series,
}
# The same pictures in two steps: the report read and checked (NoData,
# BadReport), then a drawing function that makes the figure.
_PREPARE = {name: globals()[f"_prepare_{name}"] for name in [*PLOTS, "rds_sensitivity"]}


def _same_file(a, b):
    """a and b are one file (links followed, hard links too)."""
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def _save(fig, path, fmt, dpi):
    """fig to path through a temporary file beside it, renamed over it when complete."""
    replace_file(path, lambda f: fig.savefig(f, dpi=dpi, format=fmt), binary=True)


def render(report, out_dir, formats=("png",), dpi=100, report_path=None):
    """Draws every picture the report has data for into out_dir.

    Returns (written paths, {picture name: why it was left out}). Raises
    BadReport for a malformed report before anything is written, and when a
    picture would be written over report_path.
    """
    root = _root(report)
    names = ["rds_sensitivity"] if root.get("kind").value == "rds_sensitivity" else list(PLOTS)
    drawings, figures, skipped = {}, {}, {}
    for name in names:  # the whole report is checked before anything is drawn
        try:
            drawings[name] = _PREPARE[name](root)
        except NoData as why:
            skipped[name] = str(why)
    paths = [(name, fmt, os.path.join(out_dir, f"{name}.{fmt}")) for name in drawings for fmt in formats]
    if report_path is not None:
        for _, _, path in paths:
            if _same_file(path, report_path):
                raise BadReport(f"the picture {path} would be written over the report itself")
    try:
        for name, draw in drawings.items():
            figures[name] = _figure(draw)
        written = []
        if paths:
            os.makedirs(out_dir, exist_ok=True)
        for name, fmt, path in paths:
            _save(figures[name], path, fmt, dpi)
            written.append(path)
    finally:
        for fig in figures.values():
            plt.close(fig)
    return written, skipped


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m fmana.plot", description=__doc__.splitlines()[0])
    parser.add_argument("report", help="JSON report of fmana analyze --json [--json-spectra]")
    parser.add_argument("-o", "--output", required=True, help="directory for the pictures")
    parser.add_argument("--format", choices=sorted(FORMATS), default="png")
    parser.add_argument("--dpi", type=int, default=100, help=f"{DPI_RANGE[0]} to {DPI_RANGE[1]} (default 100)")
    args = parser.parse_args(argv)
    if not DPI_RANGE[0] <= args.dpi <= DPI_RANGE[1]:
        parser.error(f"--dpi {args.dpi}: {DPI_RANGE[0]} to {DPI_RANGE[1]}")
    try:
        report = read_report(args.report)
    except OSError as e:
        print(f"fmana plot: cannot read the report {args.report}: {e.strerror or e}", file=sys.stderr)
        return 1
    except BadReport as e:
        print(f"fmana plot: {args.report}: {e}", file=sys.stderr)
        return 1
    try:
        written, skipped = render(report, args.output, FORMATS[args.format], args.dpi, report_path=args.report)
    except BadReport as e:
        print(f"fmana plot: {args.report}: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"fmana plot: cannot write the pictures to {args.output}: {e}", file=sys.stderr)
        return 1
    except Exception as e:  # noqa: BLE001 - whatever the checks above missed is still a message, not a traceback
        print(f"fmana plot: {args.report}: cannot draw the pictures (unexpected {type(e).__name__}: {e})",
              file=sys.stderr)
        return 1
    for name, why in skipped.items():
        print(f"fmana plot: {name} left out: {why}", file=sys.stderr)
    for path in written:
        print(path)
    if not written:
        print(f"fmana plot: {args.report}: the report has nothing to draw", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

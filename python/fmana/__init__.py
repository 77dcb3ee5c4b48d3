# SPDX-License-Identifier: Apache-2.0
"""fmana: measurements of FM broadcast signals from Python.

    import fmana
    iq, truth = fmana.generate(0.1)                 # a stereo test capture with RDS
    print(fmana.Engine().fm_stereo(iq, 639375)["audio"]["left"]["snr_db"])

Engine methods take numpy arrays (complex I/Q, or real audio) and return
dicts of floats and numpy arrays; parameters go by their ParamStruct names as
keyword arguments (Engine.PARAMETERS lists them). A failed analysis raises
FmanaError with the library's message and return code. The analysis runs
with the GIL released: one Engine per thread analyses in parallel.
"""
import numpy as _np

from . import _fmana

__all__ = ["Engine", "FmanaError", "CaptureError", "read_capture", "analyze_recording", "generate"]

CaptureError = _fmana.CaptureError

# The engine's return codes (fmana.h) and what they mean.
# What each return code of the library means (its own table).
RETURN_CODES = dict(_fmana.RETURN_CODES)


class FmanaError(RuntimeError):
    """A failed analysis: the library's message and its return code."""

    def __init__(self, message, code):
        super().__init__(message)
        self.message = message
        self.code = code

    def __str__(self):
        return f"{self.message} (code {self.code})"


_SLOTS = _fmana.param_slots()
_COMPLEX = _np.dtype(_np.complex128)


def _read_only(array):
    array.flags.writeable = False
    return array


# No user tones: two empty arrays made once (read-only, as every call shares them).
_NO_TONES = (_read_only(_np.zeros(0)), _read_only(_np.zeros(0)))
_TONE_CHANNELS = {"left": 0, "right": 1, "both": -1, 0: 0, 1: 1, -1: -1}


def _iq_arrays(iq, q=None):
    """The I/Q input: a complex128 array (split by the extension), or I and Q float64 arrays."""
    if q is None and type(iq) is _np.ndarray and iq.dtype == _COMPLEX and iq.ndim == 1 and iq.flags.c_contiguous:
        return (iq,)  # already what the extension takes: no conversion to check for
    if q is not None:
        i_part = _np.ascontiguousarray(iq, dtype=_np.float64)
        q_part = _np.ascontiguousarray(q, dtype=_np.float64)
        if i_part.ndim != 1 or i_part.shape != q_part.shape:
            raise ValueError("I and Q must be one-dimensional arrays of equal length")
        return i_part, q_part
    iq = _np.asarray(iq)
    if not _np.iscomplexobj(iq):
        raise TypeError("iq must be a complex array, or give the I and Q arrays")
    if iq.ndim != 1:
        raise ValueError("iq must be a one-dimensional array")
    return (_np.ascontiguousarray(iq, dtype=_np.complex128),)


def _tone_arrays(tones):
    """User tones as frequency and channel arrays: a list of frequencies (both
    channels) or of (frequency_hz, channel) pairs; None lets the engine find them."""
    if tones is None:
        return _NO_TONES
    freqs, channels = [], []
    for tone in tones:
        if isinstance(tone, (tuple, list)):
            freq, channel = tone
        else:
            freq, channel = tone, -1
        if channel not in _TONE_CHANNELS:
            raise ValueError(f"tone channel {channel!r}: 'left', 'right' or 'both'")
        freqs.append(float(freq))
        channels.append(float(_TONE_CHANNELS[channel]))
    if not 1 <= len(freqs) <= 29:
        raise ValueError("tones: 1 to 29 frequencies")
    return _np.array(freqs), _np.array(channels)


class Engine:
    """One analysis engine with its own working storage: about 10 MB (the
    engine's 6 MB and a 4.3 MB result record), and 16 bytes per sample of
    the longest I/Q array it was given."""

    #: The parameters settable by keyword, with their slots in ParamStruct.
    PARAMETERS = dict(_SLOTS)

    def __init__(self):
        self._engine = _fmana.Engine()
        self._defaults = self._engine.defaults()
        self._defaults.flags.writeable = False

    @property
    def version(self):
        return self._engine.version()

    def default_params(self):
        """The default parameters by name."""
        return {name: float(self._defaults[slot]) for name, slot in _SLOTS.items()}

    def raw_record(self):
        """The result record of the last call (FmAnaRes) as bytes, for experts."""
        return self._engine.raw()

    def _params(self, params):
        if not params:
            return self._defaults  # read-only: the extension only reads it
        values = self._defaults.copy()
        for name, value in params.items():
            slot = _SLOTS.get(name)
            if slot is None:
                raise TypeError(f"unknown parameter '{name}' (see Engine.PARAMETERS)")
            values[slot] = value
        return values

    def _run(self, name, arrays, rate_hz, params, tones=None, array_mode=0.0, analysis_type=0, ref=None):
        """Runs one analysis and returns its figures (built by the extension in the same call)."""
        tone_hz, tone_channel = _tone_arrays(tones)
        if len(arrays) == 1:
            code, out = self._engine.run_iq(name, arrays[0], float(rate_hz), self._params(params), tone_hz,
                                            tone_channel, analysis_type, ref)
        else:
            code, out = self._engine.run(name, arrays[0], arrays[1], float(rate_hz), array_mode,
                                         self._params(params), tone_hz, tone_channel, analysis_type, ref)
        if code != 0:
            raise FmanaError(out or RETURN_CODES.get(code, "analysis failed"), code)
        return out

    def rf_analysis(self, iq, rate_hz, q=None, **params):
        """RF spectrum (with the emission mask) and RF figures of an I/Q capture:
        {"rf": figures, "spectrum": spectrum}."""
        return self._run("fm_vsa_rf_analysis", _iq_arrays(iq, q), rate_hz, params)

    def fmdemod_spectrum(self, iq, rate_hz, q=None, **params):
        """FM deviation figures, the multiplex signal and its spectrum:
        {"demod": ..., "multiplex": ..., "spectrum": ...}."""
        return self._run("fm_vsa_fmdemod_spectrum", _iq_arrays(iq, q), rate_hz, params)

    def audio_mono(self, audio, rate_hz, tones=None, **params):
        """Tones, level, SNR, SINAD, harmonics and THD of one audio channel: {"audio": ..., "spectrum": ...}."""
        audio = _np.ascontiguousarray(audio, dtype=_np.float64)
        return self._run("audio_vsa_mono_analysis", (audio, None), rate_hz, params, tones, array_mode=1.0)

    def audio_stereo(self, left, right, rate_hz, tones=None, **params):
        """Audio figures of both channels and the crosstalk between them:
        {"audio": {"left", "right"}, "spectrum": {"left", "right"}, "crosstalk": ...}."""
        left = _np.ascontiguousarray(left, dtype=_np.float64)
        right = _np.ascontiguousarray(right, dtype=_np.float64)
        return self._run("audio_vsa_stereo_analysis", (left, right), rate_hz, params, tones, array_mode=2.0)

    # fm_mono, fm_stereo and fm_auto give {"demod", "stereo", "spectrum", "audio": {"mono"},
    # "rds_subcarrier"}, and when the decoder found stereo also audio "left" and "right",
    # "spectrum_left", "spectrum_right" and "crosstalk".

    def fm_mono(self, iq, rate_hz, tones=None, q=None, **params):
        """FM demodulation and the audio analysis of the multiplex as one channel."""
        return self._run("fm_vsa_mono_analysis", _iq_arrays(iq, q), rate_hz, params, tones)

    def fm_stereo(self, iq, rate_hz, tones=None, q=None, **params):
        """FM demodulation, stereo decoder, sum/left/right audio figures and crosstalk."""
        return self._run("fm_vsa_stereo_analysis", _iq_arrays(iq, q), rate_hz, params, tones)

    def fm_auto(self, iq, rate_hz, tones=None, q=None, **params):
        """fm_stereo when a pilot is found, else fm_mono."""
        return self._run("fm_vsa_analysis", _iq_arrays(iq, q), rate_hz, params, tones)

    def rds(self, iq, rate_hz, analysis_type=0, ref=None, q=None, tones=None, **params):
        """RDS/RBDS decoding (PI, PTY, RadioText, E text) and the bit-error rate against ref."""
        out = self._run("fm_vsa_RDS_analysis", _iq_arrays(iq, q), rate_hz, params, tones, analysis_type=int(analysis_type), ref=ref)
        if out["pi"] is not None:
            out["pi_hex"] = f"{out['pi']:04X}"
        return out


def read_capture(path, raw_type=None, rate_hz=None):
    """Reads a SigMF, WAV (I and Q channels) or raw I/Q capture: (complex array, info dict).
    Raw files need rate_hz and a sample type (raw_type or the extension's)."""
    return _fmana.read_capture(str(path), raw_type, rate_hz)


def analyze_recording(path, station_hz=None, offset_hz=None, raw_type=None, rate_hz=None, threads=None,
                      channel_bw_hz=None):
    """Measures a whole recording block by block: (summary dict, per-block pandas DataFrame).

    The demodulation sees the station's channel: channel_bw_hz (default 260000, i.e. +/-130 kHz
    passed and neighbours from 200 kHz away stopped; 160000 to 400000); what the channel filter
    removes is adjacent_power_db (dB relative to the channel's power), per block and in the summary.

    The RDS block error rate is the column rds_block_error_rate (0..1, NaN before the decoder has
    synchronised) and the summary's rds_block_error_rate (None without RDS), rds_pi and rds_ps.
    """
    import pandas

    summary, columns = _fmana.analyze_recording(str(path), station_hz, offset_hz, raw_type, rate_hz,
                                                threads or 1, channel_bw_hz)
    return summary, pandas.DataFrame(columns)


def generate(duration_s, rate_hz=639375.0, stereo=True, rds=True, tones=None, cn_db=None, seed=1,
             carrier_offset_hz=0.0, peak_deviation_hz=75000.0, pi=0xC0DE, ps="FMANA   ",
             radiotext="fmana test signal: 1 kHz in the left channel"):
    """A test capture: (complex array, ground truth dict). tones: (frequency_hz, amplitude,
    channel) triples, channel 'left', 'right' or 'both'; None: 1 kHz full scale in the left."""
    tone_list = None
    if tones is not None:
        tone_list = []
        for freq, amplitude, channel in tones:
            if channel not in _TONE_CHANNELS:
                raise ValueError(f"tone channel {channel!r}: 'left', 'right' or 'both'")
            tone_list.append((_TONE_CHANNELS[channel], float(freq), float(amplitude)))
    return _fmana.generate(float(duration_s), float(rate_hz), bool(stereo), bool(rds), tone_list, cn_db, int(seed),
                           float(carrier_offset_hz), float(peak_deviation_hz), int(pi), ps, radiotext)

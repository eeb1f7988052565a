#!/usr/bin/env python3
"""Writes Tarnel's 26 factory preset documents into resources/tarnel/presets/.

Run from the repository root: python3 tools/presets/make_presets.py
Each document is a state document in the text form the plug-in writes for its user presets
(header, an empty line, two-space indentation, CR LF line ends); the plug-in embeds them as
they are and loads them like any other state.
"""
import os

# Every parameter in host order with the value a fresh instance holds (defaults already on
# their steps: Q 0.71, band frequencies 40, 252, 1587 and 10000 Hz).
DEFAULTS = [
    ("mode", 0), ("reverse", 0), ("disable_clipping", 0), ("link", 1), ("sync_l", 1), ("sync_r", 1),
    ("rate_l", 0.5), ("rate_r", 0.5), ("rate_sync_l", 3), ("rate_sync_r", 3), ("mix", 0.5), ("out_gain", 0),
    ("feedback", 0.5), ("pipo_width", 1), ("haas_width", 0), ("pan_dry", 0.5), ("pan_dry_sum", 0),
    ("pan_wet", 0.5), ("pan_wet_sum", 0), ("stereo", 1), ("swing", 0), ("feel", 0), ("accent", 0),
    ("diff_legacy", 0), ("diff_amt", 0), ("diff_size", 0), ("diff_path", 0), ("mod_depth", 0),
    ("mod_rate", 0.01), ("dist_pre", 0), ("dist_pre_path", 0), ("dist_post", 0), ("dist_mode", 0),
    ("dist_drive", 0.5), ("dist_trim", -6), ("dist_color", 0), ("dist_bias", 0), ("dist_dyn", 0),
    ("crush_path", 0), ("crush_upsample", 1), ("crush_srate", 0), ("crush_bits", 0), ("tape_amt", 0),
    ("flutter_rate", 10), ("flutter_depth", 0.1), ("wow_rate", 0.5), ("wow_depth", 0.5), ("wow_drift", 0.25),
    ("wow_var", 0.25), ("shifter_mode", 0), ("freq_shift", 0), ("pitch_shift", 0), ("pitch_mode", 1),
    ("pitch_path", 1), ("pitch_mix", 1), ("duck_thres", 0.999), ("duck_amt", 0), ("duck_atk", 5),
    ("duck_hld", 0), ("duck_rel", 500), ("phaser_path", 1), ("phaser_center", 2000), ("phaser_depth", 12),
    ("phaser_sync", 1), ("phaser_rate", 1), ("phaser_rate_sync", 3), ("phaser_res", 0), ("phaser_morph", 0),
    ("phaser_stereo", 0), ("phaser_mix", 0), ("eq_path", 0),
]
for prefix in ("inputeq_band", "decayeq_band"):
    for band, frequency in enumerate((40, 252, 1587, 10000), start=1):
        DEFAULTS += [(f"{prefix}{band}_mode", 1), (f"{prefix}{band}_freq", frequency), (f"{prefix}{band}_q", 0.71),
                     (f"{prefix}{band}_gain", 0), (f"{prefix}{band}_bypass", 0)]
assert len(DEFAULTS) == 111

# Settings that belong to the session rather than to a sound: a factory preset leaves them
# at their defaults.
NOT_IN_PRESETS = {
    "reverse", "disable_clipping", "out_gain", "pan_dry_sum", "pan_wet_sum", "diff_legacy", "dist_pre_path",
    "crush_path", "crush_upsample", "crush_srate", "crush_bits", "shifter_mode", "freq_shift", "eq_path",
    "phaser_path", "phaser_center", "phaser_depth", "phaser_sync", "phaser_rate", "phaser_rate_sync",
    "phaser_res", "phaser_morph", "phaser_stereo", "phaser_mix",
}
assert len(NOT_IN_PRESETS) == 24

# What every preset after Init shares: the shifter inside the feedback path.
COMMON = {"pitch_path": 0}
# The saturation and tape voicing most presets share: saturation driven hard into a lower
# trim, slow tape movement.
DRIVEN = {"dist_drive": 1, "dist_trim": -12}
TAPE_LIGHT = {"flutter_rate": 1, "wow_rate": 1, "flutter_depth": 0.3, "wow_depth": 0.3}
TAPE_WORN = {"flutter_rate": 1, "wow_rate": 1, "flutter_depth": 0.55, "wow_depth": 0.55}


def cut(prefix, low=None, high=None):
    """Filter bands: a high-pass on band 1 and a low-pass on band 4 (mode "Filter")."""
    bands = {}
    if low is not None:
        bands.update({f"{prefix}_band1_mode": 0, f"{prefix}_band1_freq": low})
    if high is not None:
        bands.update({f"{prefix}_band4_mode": 0, f"{prefix}_band4_freq": high})
    return bands


def high_shelf(prefix, frequency, gain):
    return {f"{prefix}_band4_mode": 1, f"{prefix}_band4_freq": frequency, f"{prefix}_band4_gain": gain}


def preset(name, category, telling, voicing=()):
    """telling: the values that set the preset apart; voicing: the rest of its sound."""
    values = dict(COMMON)
    for part in voicing:
        values.update(part)
    overlap = set(values) & set(telling)
    assert not overlap, (name, overlap)
    values.update(telling)
    return name, category, values


PRESETS = [
    ("-- Init --", "", {}),
    # Sixteenth ping-pong that starts on the right; the repeats thin out at the bottom.
    preset("16 Zone", "Basic",
           {"mode": 1, "rate_sync_l": 2, "rate_sync_r": 2, "feedback": 0.44, "pipo_width": -1, "mix": 0.28},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=120), high_shelf("decayeq", 6000, -3)]),
    # Eighths against sixteenths through a dull input; every repeat a little darker again.
    preset("Dual Darker", "Basic",
           {"link": 0, "rate_sync_r": 2, "swing": 0.12, "inputeq_band4_mode": 2, "inputeq_band4_freq": 3309,
            "mix": 0.41},
           [DRIVEN, TAPE_LIGHT, high_shelf("decayeq", 4000, -4.5)]),
    # Tape echo after a sixteenth, repeating on dotted eighths: thin, dark, long and ducked.
    preset("Dub Like", "Basic",
           {"mode": 2, "link": 0, "sync_r": 3, "rate_sync_l": 2, "dist_pre": 0.4, "tape_amt": 0.22,
            "duck_amt": 0.551, "mix": 0.39},
           [DRIVEN, TAPE_WORN, cut("decayeq", low=250, high=2800),
            {"feedback": 0.62, "duck_rel": 300}]),
    # Quarters on the left, eighths on the right, both loops at equal weight.
    preset("Ping-Mid-Pong", "Basic",
           {"mode": 1, "link": 0, "rate_sync_l": 4, "feedback": 0.62, "pipo_width": 0, "mix": 0.41},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=100), high_shelf("decayeq", 6000, -3)]),
    # Dotted quarters bouncing across a soft tape.
    preset("Quarters", "Basic",
           {"mode": 1, "sync_l": 3, "sync_r": 3, "rate_sync_l": 4, "rate_sync_r": 4, "feedback": 0.65,
            "tape_amt": 0.23, "mix": 0.3},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=90, high=6000)]),
    # Diffused repeats that climb an octave, slowly wavering; the top is tamed as they climb.
    preset("Smeared", "Basic",
           {"diff_amt": 0.74, "diff_size": 0.51, "pitch_shift": 12, "pitch_mode": 2, "pitch_mix": 0.31,
            "mix": 0.33},
           [high_shelf("decayeq", 6000, -6), {"mod_depth": 0.25, "mod_rate": 0.8}]),
    # Heavy swing and accent with a chorus-like drift on the lines.
    preset("Smooth Vibes", "Basic",
           {"link": 0, "swing": -1, "accent": 0.49, "feedback": 0.64, "mod_depth": 0.39, "mod_rate": 1.569,
            "mix": 0.3},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=90, high=5000)]),
    # Swung quarters with a touch of diffusion.
    preset("Swing Quarters", "Basic",
           {"rate_sync_l": 4, "rate_sync_r": 4, "swing": -1, "diff_amt": 0.18, "mix": 0.34},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=100), high_shelf("decayeq", 5000, -3), {"feedback": 0.45}]),
    # One saturated slapback, band-limited like a tape machine.
    preset("Taped", "Basic",
           {"sync_l": 0, "sync_r": 0, "rate_l": 0.126, "rate_r": 0.126, "feedback": 0, "dist_pre": 0.38,
            "mix": 0.31},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=120, high=4500)]),
    # A long, driven, wobbling loop that loses its top on every pass.
    preset("Tape Loop", "Basic",
           {"feedback": 0.74, "dist_pre": 0.75, "haas_width": 0.6532, "mix": 0.19},
           [DRIVEN, TAPE_WORN, cut("decayeq", low=150, high=3500), {"mod_depth": 0.2, "mod_rate": 0.6}]),
    # Wide repeats; the low end stays out of the wet signal so that it stays centred.
    preset("Wider", "Basic",
           {"stereo": 1.92, "haas_width": 0.3193, "mix": 0.31},
           [cut("decayeq", low=200), {"feedback": 0.35}]),
    # Dotted eighths pushed slightly ahead, on light tape.
    preset("Slight Groove", "Drums",
           {"sync_l": 3, "sync_r": 3, "swing": 0.16, "feel": -0.09, "feedback": 0.37, "tape_amt": 0.19,
            "mix": 0.33},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=150), high_shelf("decayeq", 6000, -3)]),
    # Sixteenth triplets after a sixteenth-triplet tap, swung with the offbeats pulled back.
    preset("More Groove", "Drums",
           {"mode": 2, "link": 0, "sync_l": 2, "sync_r": 2, "rate_sync_l": 2, "rate_sync_r": 2, "swing": -0.23,
            "accent": -0.86, "feedback": 0.58, "mix": 0.33},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=180)]),
    # No echo at all: the signal fully through tape and saturation.
    preset("Phatter", "Drums",
           {"sync_l": 0, "sync_r": 0, "rate_l": 0, "rate_r": 0, "feedback": 0, "tape_amt": 1, "dist_pre": 0.62,
            "mix": 1},
           [DRIVEN, TAPE_LIGHT]),
    # Dotted eighths saturated before and after, the dynamics kept.
    preset("Punchy Echo", "Drums",
           {"sync_l": 3, "sync_r": 3, "dist_pre": 0.35, "dist_post": 0.36, "dist_dyn": 1, "mix": 0.49},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=120), {"feedback": 0.4}]),
    # Sixteenths that rise an octave, softly diffused and kept out of the low end.
    preset("Shimmer Echo", "Drums",
           {"rate_sync_l": 2, "rate_sync_r": 2, "feedback": 0.58, "pitch_shift": 12, "pitch_mix": 0.33,
            "diff_amt": 0.24, "mix": 0.36},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=200), {"pitch_mode": 2, "mod_depth": 0.15, "mod_rate": 0.5}]),
    # Eighths laid back by a full sixteenth, with a bright upper-mid push.
    preset("Rush Beat", "Drums",
           {"feel": -1, "feedback": 0.44, "inputeq_band3_gain": 10.8, "inputeq_band3_freq": 1451, "mix": 0.32},
           [DRIVEN, TAPE_LIGHT, cut("inputeq", low=150)]),
    # Eighth triplets, hard saturated, thin and dark, ringing on.
    preset("Snare Dub", "Drums",
           {"sync_l": 2, "sync_r": 2, "feedback": 0.76, "dist_pre": 1, "tape_amt": 0.11, "mix": 0.36},
           [DRIVEN, TAPE_WORN, cut("decayeq", low=300, high=3000)]),
    # No echo: a fourth down, blended under the dry signal.
    preset("Harmonizer", "FX",
           {"sync_l": 0, "sync_r": 0, "rate_l": 0, "rate_r": 0, "feedback": 0, "pitch_shift": -5, "pitch_mix": 0.31,
            "mix": 1}),
    # Sixty-fourths falling a tone each pass into a diffused, worn cloud.
    preset("Deharmonizer", "FX",
           {"rate_sync_l": 0, "rate_sync_r": 0, "feedback": 0.88, "pitch_shift": -2, "diff_amt": 0.75,
            "tape_amt": 0.28, "mix": 0.27},
           [DRIVEN, TAPE_WORN, cut("decayeq", low=100, high=5000)]),
    # No echo: diffusion with saturation after it.
    preset("Diffused", "FX",
           {"sync_l": 0, "sync_r": 0, "rate_l": 0, "rate_r": 0, "feedback": 0, "diff_amt": 0.46, "diff_size": 0.47,
            "dist_post": 0.56, "mix": 0.61},
           [DRIVEN, TAPE_LIGHT]),
    # No echo: a worn, narrow-band tape.
    preset("Duct Tape", "FX",
           {"sync_l": 0, "sync_r": 0, "rate_l": 0, "rate_r": 0, "feedback": 0, "tape_amt": 0.42, "dist_pre": 0.33,
            "mix": 1},
           [DRIVEN, TAPE_WORN, cut("inputeq", low=80, high=7000)]),
    # Two and three millisecond combs that ring metallic.
    preset("Metallizer", "FX",
           {"link": 0, "sync_l": 0, "sync_r": 0, "rate_l": 0.002, "rate_r": 0.003, "feedback": 0.83, "mix": 1},
           [cut("decayeq", low=80)]),
    # Sixty-fourths diffused and modulated into a small room, damped at the top.
    preset("Short Verb", "FX",
           {"rate_sync_l": 0, "rate_sync_r": 0, "diff_amt": 0.61, "diff_size": 0.66, "mod_depth": 0.71,
            "feedback": 0.83, "mix": 1},
           [DRIVEN, TAPE_LIGHT, cut("decayeq", low=120, high=6000), {"mod_rate": 0.7}]),
    # No echo: an octave down, driven into worn tape.
    preset("Octaver", "FX",
           {"sync_l": 0, "sync_r": 0, "rate_l": 0, "rate_r": 0, "feedback": 0, "pitch_shift": -12, "tape_amt": 0.53,
            "dist_pre": 0.72, "mix": 1},
           [DRIVEN, TAPE_WORN]),
]
assert len(PRESETS) == 26

NEWLINE = "\r\n"
LINE_WRAP = 60


def number(value):
    """A number as the plug-in writes it: whole numbers with one decimal, others as short as exact."""
    value = float(value)
    return "%.1f" % value if value.is_integer() else repr(value)


def element(tag, attributes, indent, children=None, self_closing=False):
    """One element in the plug-in's text form, attribute lists wrapped after 60 columns."""
    text = " " * indent + "<" + tag
    attribute_indent = indent + len(tag) + 1
    line_length = 0
    for name, value in attributes:
        if line_length > LINE_WRAP:
            text += NEWLINE + " " * attribute_indent
            line_length = 0
        attribute = f' {name}="{value}"'
        text += attribute
        line_length += len(attribute)
    if self_closing:
        return text + "/>"
    return text + ">" + "".join(NEWLINE + child for child in children) + NEWLINE + " " * indent + f"</{tag}>"


def document(name, values):
    merged = dict(DEFAULTS)
    merged.update(values)
    params = [element("PARAM", [("id", key), ("value", number(merged[key]))], 4, self_closing=True)
              for key in sorted(merged) if key not in NOT_IN_PRESETS]
    assert len(params) == 87
    parameters = element("PARAMETERS", [], 2, params)
    root = element("PluginState", [("version", "1.0.0"), ("preset", name)], 0, [parameters])
    return '<?xml version="1.0" encoding="UTF-8"?>' + NEWLINE + NEWLINE + root + NEWLINE


def main():
    known = dict(DEFAULTS)
    folder = os.path.join("resources", "tarnel", "presets")
    os.makedirs(folder, exist_ok=True)
    # tarnel/engine/FactoryPreset.cpp lists the same names and categories in the same order.
    for index, (name, _, values) in enumerate(PRESETS):
        assert set(values) <= set(known) - NOT_IN_PRESETS, name
        path = os.path.join(folder, f"Preset{index:02d}.xml")
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(document(name, values))


if __name__ == "__main__":
    main()

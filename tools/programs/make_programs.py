#!/usr/bin/env python3
"""Writes Velmor's eleven factory program documents into resources/velmor/programs/.

Run from the repository root: python3 tools/programs/make_programs.py
The documents are plain XML state documents; the plug-in embeds them as they are.
"""
import os

INIT = {
    "algo": 0, "attack": 0, "drywet": 0.25, "grid": 2, "highcut": 20000, "irattack": 0,
    "irdecay": 0, "irhighcut": 20000, "irhighcutslope": 0, "irlowcut": 240, "irlowcutslope": 0,
    "irreverse": 0, "irstretch": 0, "irtrimleft": 0, "irtrimright": 0, "lowcut": 20, "max": 1,
    "min": 0, "offset": 0, "patsync": 0, "pattern": 1, "phase": 0, "predelay": 0,
    "predelaysync": 0, "predelayusesync": 0, "rate": 1, "release": 0, "revenvamt": 0,
    "revenvatk": 0.005, "revenvhighcut": 20000, "revenvhold": 0, "revenvlowcut": 20, "revenvon": 0,
    "revenvrel": 0.05, "revenvthresh": 0, "reverb": 1, "revoffset": 0, "send": 1, "sendenvamt": 0,
    "sendenvatk": 0.005, "sendenvhighcut": 20000, "sendenvhold": 0, "sendenvlowcut": 20,
    "sendenvon": 0, "sendenvrel": 0.05, "sendenvthresh": 0, "sendoffset": 0, "sense": 0.5,
    "seqstep": 2, "smooth": 0, "snap": 0, "sync": 5, "tension": 0, "tensionatk": 0,
    "tensionrel": 0, "threshold": 0.5, "trigger": 0, "width": 1,
}
assert len(INIT) == 58

GATED1_TOPS = [0, 0.978182, 0, 0.992727, 0, 1, 0, 1]
OFFBEAT = ("1e-08 1 0 1 0 0.125 1 0 1 0 0.125 0 0 1 0 0.25 0 0 1 0 0.25 1 0 1 0 0.375 1 0 1 0 "
           "0.375 0 0 1 0 0.5 0 0 1 0 0.5 1 0 1 0 0.625 1 0 1 0 0.625 0 0 1 0 0.75 0 0 1 0 "
           "0.75 1 0 1 0 0.875 1 0 1 0 0.875 0 0 1 0 1 0 0 1 0 ")

# name, parameters that differ from Init, patterns, cells (shape, tops, bottoms)
PROGRAMS = [
    ("Init", {}, {}, None),
    ("Clear Tails",
     {"drywet": 0.4975, "predelaysync": 2, "predelayusesync": 1, "reverb": 0.6923, "snap": 1},
     {"pattern0": "0.0625 0 0.376 1 0 0.125 1 -0.388 1 1 0.1875 0 0 1 0 0.3125 0 0.478 1 0 "
                  "0.375 1 -0.418 1 1 0.4375 0 0 1 0 0.5625 0 0.432 1 0 0.625 1 -0.444 1 1 "
                  "0.6875 0 0 1 0 0.8125 0 0.382 1 0 0.875 1 -0.444 1 1 0.9375 0 0 1 0 0.9375 0 0 1 0 ",
      "sendpattern0": "0 0 0.556 1 0 "},
     None),
    ("Envelopes",
     {"drywet": 0.4825, "revenvamt": -0.95, "revenvon": 1, "revenvrel": 0.0328, "send": 0,
      "sendenvamt": 1.89, "sendenvon": 1},
     {"sendpattern0": "0 1 0 1 0 "}, None),
    ("Rising",
     {"drywet": 0.5, "grid": 1, "irlowcut": 429, "predelay": 40, "predelaysync": 1, "revenvamt": -0.82,
      "revenvrel": 0.007, "send": 0.5, "sendenvamt": 1.71, "sendenvrel": 0.0153, "seqstep": 1, "snap": 1},
     {"sendpattern0": "0 1 0 1 0 1 0 0 1 0 "},
     (5, [1, 0, 1, 0, 1, 0, 1, 0], [1] * 8)),
    ("Waves",
     {"drywet": 0.5025, "grid": 0, "irhighcut": 6032, "irlowcut": 141, "revenvamt": -0.95,
      "revenvrel": 0.0328, "reverb": 0.7052, "sendenvamt": 1.71, "sendenvrel": 0.0153, "seqstep": 0},
     {"pattern0": "0.0625 0.586919 0.2 2 0 0.1875 0.00353246 0.2 2 0 0.3125 0.605037 0.2 2 0 "
                  "0.4375 0.00353246 0.2 2 0 0.5625 0.572425 0.2 2 0 0.6875 0.00353246 0.2 2 0 "
                  "0.8125 0.579672 0.2 2 0 0.9375 0.00353246 0.2 2 0 "},
     (7, [0] * 4, [0.585455, 0.603636, 0.570909, 0.578182])),
    ("Offbeat",
     {"attack": 0.2075, "drywet": 0.505, "grid": 1, "irlowcut": 429, "predelay": 37, "predelaysync": 1,
      "predelayusesync": 1, "release": 0.755, "revenvamt": -0.82, "revenvrel": 0.007, "reverb": 0.5,
      "send": 0.5, "sendenvamt": 1.71, "sendenvrel": 0.0153, "seqstep": 1, "snap": 1},
     {"pattern0": OFFBEAT, "sendpattern0": OFFBEAT},
     (5, [1, 0, 1, 0, 1, 0, 1, 0], [1] * 8)),
    ("Bunker",
     {"drywet": 0.635, "grid": 1, "irattack": 0.1575, "irdecay": 0.565, "irhighcut": 1633, "irlowcut": 451,
      "irstretch": 0.425, "irtrimright": 0.455, "predelaysync": 1, "revenvamt": -0.82, "revenvrel": 0.007,
      "sendenvamt": 1.71, "sendenvrel": 0.0153, "seqstep": 1, "snap": 1},
     {"pattern0": "0 0 0 1 0 0.75 0 0 1 0 "},
     (5, [0, 1, 0, 1, 0, 1, 0, 1], [1] * 8)),
    ("Gated 1",
     {"drywet": 0.7025, "grid": 1, "irhighcut": 6032, "irlowcut": 1453, "irstretch": 0.585,
      "revenvamt": -0.95, "revenvrel": 0.0328, "send": 0.5036, "sendenvamt": 1.71, "sendenvrel": 0.0153,
      "seqstep": 1, "width": 1.5},
     {"sendpattern0": "1e-08 0 0 1 0 0.125 0 0 1 0 0.125 0.978182 0 1 0 0.25 0.978182 0 1 0 "
                      "0.25 0 0 1 0 0.375 0 0 1 0 0.375 0.992727 0 1 0 0.5 0.992727 0 1 0 "
                      "0.5 0 0 1 0 0.625 0 0 1 0 0.625 1 0 1 0 0.75 1 0 1 0 0.75 0 0 1 0 "
                      "0.875 0 0 1 0 0.875 1 0 1 0 1 1 0 1 0 "},
     (5, GATED1_TOPS, [1] * 8)),
    ("Gated 2",
     {"attack": 0.1675, "drywet": 0.7025, "grid": 1, "irlowcut": 617, "release": 0.175, "revenvamt": -0.95,
      "revenvrel": 0.0328, "reverb": 0.4545, "sendenvamt": 1.71, "sendenvrel": 0.0153, "seqstep": 1, "snap": 1},
     {"pattern0": "1e-08 0 0 1 0 0.0625 0 0 1 0 0.0625 1 0 1 0 0.125 1 0 1 0 0.125 0 0 1 0 "
                  "0.3125 1 0 1 0 0.375 1 0 1 0 0.375 0 0 1 0 0.4375 0 0 1 0 0.4375 1 0 1 0 "
                  "0.5 1 0 1 0 0.5 0 0 1 0 0.5625 0 0 1 0 0.5625 1 0 1 0 0.625 1 0 1 0 "
                  "0.625 0 0 1 0 0.6875 0 0 1 0 0.6875 1 0 1 0 0.75 1 0 1 0 0.75 0 0 1 0 "
                  "0.9375 1 0 1 0 1 1 0 1 0 "},
     (5, GATED1_TOPS * 2, [1] * 16)),
    ("Gated 3",
     {"attack": 0.2875, "drywet": 0.7025, "grid": 1, "irlowcut": 617, "predelay": 44, "predelaysync": 1,
      "predelayusesync": 1, "release": 0.3125, "revenvamt": -0.95, "revenvrel": 0.0328, "reverb": 0.4545,
      "sendenvamt": 1.71, "sendenvrel": 0.0153, "seqstep": 1, "snap": 1},
     {"pattern0": "0.0625 1 0 1 0 0.125 1 0 1 0 0.125 0 0 1 0 0.1875 0 0 1 0 0.1875 1 0 1 0 "
                  "0.25 1 0 1 0 0.25 0 0 1 0 0.4375 1 0 1 0 0.5 1 0 1 0 0.5 0 0 1 0 "
                  "0.5625 0 0 1 0 0.5625 1 0 1 0 0.625 1 0 1 0 0.625 0 0 1 0 0.6875 0 0 1 0 "
                  "0.6875 1 0 1 0 0.75 1 0 1 0 0.75 0 0 1 0 0.8125 0 0 1 0 0.8125 1 0 1 0 "
                  "0.875 1 0 1 0 0.875 0 0 1 0 "},
     (5, GATED1_TOPS * 2, [1] * 16)),
    ("Gated 4",
     {"attack": 0.2075, "drywet": 0.5, "grid": 0, "irlowcut": 241, "release": 0.22, "revenvamt": -0.82,
      "revenvrel": 0.007, "reverb": 0.75, "send": 0.5, "sendenvamt": 1.71, "sendenvrel": 0.0153,
      "seqstep": 0, "snap": 1},
     {"pattern0": "0 0.5 -0.152 1 0 1 0 0 1 0 ",
      "sendpattern0": "1e-08 0 0 1 0 0.25 0 0 1 0 0.25 1 0 1 0 0.5 1 0 1 0 0.5 0 0 1 0 "
                      "0.75 0 0 1 0 0.75 1 0 1 0 1 1 0 1 0 "},
     (5, [0, 1, 0, 1], [0.992727, 1, 0.992727, 1])),
]

FLAGS = [("version", "0.1.0"), ("currentProgram", "-1"), ("alwaysPlaying", "0"), ("dualSmooth", "1"),
         ("dualTension", "0"), ("triggerChn", "9"), ("useSidechain", "0"), ("outputCC", "0"),
         ("outputCCChan", "0"), ("outputCV", "0"), ("outputATMIDI", "0"), ("bipolarCC", "0"),
         ("paintTool", "0"), ("paintPage", "0"), ("pointMode", "1"), ("audioIgnoreHitsWhilePlaying", "0"),
         ("revenvSidechain", "0"), ("revenvAutoRel", "1"), ("sendenvSidechain", "0"), ("sendenvAutoRel", "1"),
         ("linkSeqToGrid", "1"), ("currpattern", "1"), ("currsendpattern", "1"), ("irfile", "")]


def number(value):
    return "%g" % value


def cells_text(cells):
    if cells is None:
        return ""
    shape, tops, bottoms = cells
    count = len(tops)
    lines = []
    for i in range(count):
        x1, x2 = i / count, (i + 1) / count
        values = [shape, shape, 0, 0, number(x1), number(x2), number(tops[i]), number(bottoms[i]), 0, 0, 0]
        lines.append(" ".join(str(v) for v in values) + "\n")
    return "".join(lines)


def document(parameters, patterns, cells):
    attributes = list(FLAGS)
    for i in range(12):
        for prefix in ("pattern", "sendpattern"):
            key = f"{prefix}{i}"
            attributes.append((key, patterns.get(key, "0 0 0 1 0 ")))
    attributes.append(("seqcells", cells_text(cells)))

    def escape(text):
        return text.replace("&", "&amp;").replace('"', "&quot;").replace("\n", "&#10;")

    values = dict(INIT)
    values.update(parameters)
    root = " ".join(f'{key}="{escape(value)}"' for key, value in attributes)
    params = "\n".join(f'    <PARAM id="{key}" value="{number(values[key])}"/>' for key in sorted(values))
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n\n<PluginState {root}>\n  <PARAMETERS>\n'
            f"{params}\n  </PARAMETERS>\n</PluginState>\n")


def main():
    folder = os.path.join("resources", "velmor", "programs")
    os.makedirs(folder, exist_ok=True)
    for index, (name, parameters, patterns, cells) in enumerate(PROGRAMS):
        assert set(parameters) <= set(INIT), name
        path = os.path.join(folder, f"Program{index:02d}.xml")
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            out.write(document(parameters, patterns, cells))


if __name__ == "__main__":
    main()

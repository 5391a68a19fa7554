"""The speech commands against the recording spd-say first on PATH: the exact
argument vectors of the cancelling and the speaking run (rate, language part,
end of options, text cut to 400 Unicode scalar values), what starts nothing,
and tts_stop."""

from talvo_e2e.context import page

DRIVER = page("e2e.drive('main');")
LONG_LATIN = "".join(chr(ord("a") + i % 26) for i in range(1000))
PERSIAN = "س" * 500
# Each one is two UTF-16 units: a cut by units would keep only 200 of them.
ASTRAL = "\U0001F600" * 450

# (case, arguments, argv of the speaking run)
SPOKEN = [
    ("text only", {"text": "hello"}, ["-r", "0", "--", "hello"]),
    ("fa-IR at 0.5", {"text": "salam", "lang": "fa-IR", "rate": 0.5},
     ["-r", "-50", "-l", "fa", "--", "salam"]),
    ("en_US at 1.25", {"text": "hi", "lang": "en_US", "rate": 1.25},
     ["-r", "25", "-l", "en", "--", "hi"]),
    ("de at 3", {"text": "hallo", "lang": "de", "rate": 3}, ["-r", "100", "-l", "de", "--", "hallo"]),
    ("rate 2, lang -x", {"text": "x", "lang": "-x", "rate": 2}, ["-r", "100", "-l", "", "--", "x"]),
    ("rate 0, empty lang", {"text": "x", "lang": "", "rate": 0}, ["-r", "-90", "-l", "", "--", "x"]),
    ("rate 0.05, lang null", {"text": "x", "lang": None, "rate": 0.05}, ["-r", "-90", "--", "x"]),
    ("rate 1.005", {"text": "x", "rate": 1.005}, ["-r", "0", "--", "x"]),
    ("rate 0.115", {"text": "x", "rate": 0.115}, ["-r", "-89", "--", "x"]),
    ("rate null", {"text": "x", "rate": None}, ["-r", "0", "--", "x"]),
    ("a text that looks like an option", {"text": "-C --help"}, ["-r", "0", "--", "-C --help"]),
    ("white space kept", {"text": "  hi \n"}, ["-r", "0", "--", "  hi \n"]),
    ("1000 letters", {"text": LONG_LATIN}, ["-r", "0", "--", LONG_LATIN[:400]]),
    ("500 Persian letters", {"text": PERSIAN}, ["-r", "0", "--", PERSIAN[:400]]),
    ("450 astral characters", {"text": ASTRAL}, ["-r", "0", "--", ASTRAL[:400]]),
]

# (case, arguments, answer): none of them starts spd-say.
SILENT = [
    ("only white space", {"text": " \n\t\u3000 "}, {"ok": None}),
    ("empty text", {"text": ""}, {"ok": None}),
    ("rate a text", {"text": "x", "rate": "1.5"},
     {"err": "invalid args `rate` for command `tts_speak`: "
             "invalid type: string \"1.5\", expected f64"}),
    ("lang a number", {"text": "x", "lang": 5},
     {"err": "invalid args `lang` for command `tts_speak`: "
             "invalid type: integer `5`, expected a string"}),
    ("text missing", {"lang": "fa"},
     {"err": "invalid args `text` for command `tts_speak`: "
             "command tts_speak missing required key text"}),
]


def spd_say_runs(t, count):
    """The argv of the first `count` spd-say runs, once that many were recorded."""
    return t.until(lambda: [call["argv"] for call in t.records("spd-say")][:count]
                   if len(t.records("spd-say")) >= count else None, "%d spd-say runs" % count)


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    t.launch()
    t.expect("tts_available", t.invoke("main", "tts_available"), {"ok": True})

    expected = []
    for case, args, argv in SPOKEN:
        t.expect(case + ": answer", t.invoke("main", "tts_speak", args), {"ok": None})
        expected += [["-C"], argv]
        # The speaking run is not waited for: wait here, so that runs keep their order.
        runs = spd_say_runs(t, len(expected))
        t.expect(case + ": cancel, then speak", runs[-2:], expected[-2:])

    for case, args, answer in SILENT:
        t.expect(case + ": answer", t.invoke("main", "tts_speak", args), answer)
    t.expect("tts_stop", t.invoke("main", "tts_stop"), {"ok": None})
    expected.append(["-C"])
    # Nothing was started for the silent cases: the stop's run comes right after.
    t.expect("spd-say runs", spd_say_runs(t, len(expected)), expected)
    t.expect("tts_available stays", t.invoke("main", "tts_available"), {"ok": True})

"""Speech without spd-say on PATH: tts_available false, tts_speak "no tts
backend" (even for an empty text), tts_stop null. The availability answer is
kept for the run: once spd-say appears, speaking works at once while
tts_available still answers false."""

import shutil

from talvo_e2e.context import page

DRIVER = page("e2e.drive('main');")


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    # Only `which` is on this PATH, so it runs and finds no spd-say.
    programs = t.folder / "no-speech"
    programs.mkdir()
    (programs / "which").symlink_to(shutil.which("which"))
    t.launch(env={"PATH": str(programs)})

    t.expect("tts_available", t.invoke("main", "tts_available"), {"ok": False})
    for text in ("hello", "", "   "):
        t.expect("tts_speak %r" % text, t.invoke("main", "tts_speak", {"text": text}),
                 {"err": "no tts backend"})
    t.expect("tts_stop", t.invoke("main", "tts_stop"), {"ok": None})
    t.expect("nothing recorded", t.records("spd-say"), [])

    shutil.copy(t.folder / "bin" / "spd-say", programs / "spd-say")
    t.expect("tts_available after spd-say appeared", t.invoke("main", "tts_available"), {"ok": False})
    t.expect("tts_speak after spd-say appeared",
             t.invoke("main", "tts_speak", {"text": "now", "lang": "fa-IR"}), {"ok": None})
    t.expect("spoken", t.until(lambda: [call["argv"] for call in t.records("spd-say")]
                               if len(t.records("spd-say")) >= 2 else None, "two spd-say runs"),
             [["-C"], ["-r", "0", "-l", "fa", "--", "now"]])

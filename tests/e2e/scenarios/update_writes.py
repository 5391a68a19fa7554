"""Chunks are answered before they are written, yet the file gets them in
call order, short ones (call messages) and long ones (requests) mixed, with
one progress event each; a file system that fills up fails the call after
the chunk that did not fit, and the install, with the system's text, until
the next begin."""

import base64
import json
import random
import subprocess

from talvo_e2e.context import page

DRIVER = page("""
window.progress = [];
await __VESSEL__.event.listen("talvo://update-progress", function (event) {
  window.progress.push(event.payload.received);
});
e2e.drive("main");
""")

# Each chunk awaited before the next: that is the call order.
SEND = """
const answers = [];
for (const data of %s) answers.push(await e2e.invoke("talvo_update_chunk", {data: data}));
return answers;
"""


def send(t, chunks):
    return t.step("main", SEND % json.dumps(chunks), timeout=120)["ok"]


def encoded(pieces):
    return [base64.b64encode(piece).decode() for piece in pieces]


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    # A small file system of its own as the temporary folder, torn down with the sandbox.
    small = t.folder / "small-tmp"
    small.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", str(small)],
                   check=True)
    t.launch(env={"TMPDIR": str(small)})
    folder = small / "talvo-update"

    # Call order, over both ways a call travels (long texts go as requests).
    generator = random.Random(5)
    pieces = [generator.randbytes(generator.choice([10, 700, 30000, 90000]))
              for _ in range(24)]
    t.expect("begin", t.invoke("main", "talvo_update_begin", {"filename": "order.deb"}),
             {"ok": str(folder / "order.deb")})
    sizes = [sum(len(piece) for piece in pieces[:n + 1]) for n in range(len(pieces))]
    t.expect("each answer counts what was handed over", send(t, encoded(pieces)),
             [{"ok": size} for size in sizes])
    t.expect("one event per chunk, in order",
             t.settled(lambda: t.step("main", "return window.progress;")["ok"], sizes), sizes)
    t.expect("the file holds every chunk in call order", (folder / "order.deb").read_bytes(),
             b"".join(pieces))

    # A full file system: 256 KiB pieces until one does not fit.
    t.expect("begin again", t.invoke("main", "talvo_update_begin", {"filename": "full.AppImage"}),
             {"ok": str(folder / "full.AppImage")})
    piece = encoded([b"f" * 256 * 1024])[0]
    answers = send(t, [piece] * 8)
    full = "No space left on device (os error 28)"
    failed = [n for n, answer in enumerate(answers) if "err" in answer]
    t.expect_true("a later chunk fails", failed, repr(answers))
    if failed:
        t.expect("chunks after the failed one fail with the system's text",
                 answers[failed[0]:], [{"err": full}] * (len(answers) - failed[0]))
        t.expect("the chunks before it were answered with their counts",
                 answers[:failed[0]], [{"ok": 256 * 1024 * (n + 1)} for n in range(failed[0])])
    t.expect("the install fails the same way", t.invoke("main", "talvo_update_install"),
             {"err": full})

    # A new begin starts clean.
    t.expect("begin after the failure",
             t.invoke("main", "talvo_update_begin", {"filename": "small.deb"}),
             {"ok": str(folder / "small.deb")})
    t.expect("a chunk after the new begin", t.invoke("main", "talvo_update_chunk", {"data": "QUJD"}),
             {"ok": 3})
    t.expect("no installer was started", t.records("xdg-open"), [])

"""Framework answers that reach the page unchanged: a granted command without
a handler, a missing required argument, and a name that no grant covers."""

from talvo_e2e.context import page

# (command, arguments, answer)
CASES = [
    ("dovi_set_options", {}, {"err": "Command dovi_set_options not found"}),
    ("tts_speak", {}, {"err": "invalid args `text` for command `tts_speak`: "
                              "command tts_speak missing required key text"}),
    ("TTS_SPEAK", {"text": "hello"}, {"err": "Command TTS_SPEAK not allowed by ACL"}),
]

PROBE = page("""
const cases = %s;
const answers = [];
for (const [command, args] of cases) answers.push(await e2e.invoke(command, args));
await e2e.report("answers", answers);
""" % [[command, args] for command, args, _ in CASES])


def run(t):
    t.page("/app/hvac", PROBE, host="app.talvo.io")
    t.launch()
    answers = t.result("answers")
    for (command, args, expected), answer in zip(CASES, answers):
        t.expect("%s %s" % (command, args), answer, expected)
    t.expect("spd-say was never started", t.records("spd-say"), [])

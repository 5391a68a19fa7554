"""talvo_window_ctl on a real window under openbox: sizes with their defaults
and bounds (full screen and maximised left first, centred after), frame,
maximise, full screen, front, close (of the last window too, which ends the
shell), and the ops it does not know."""

import time

from talvo_e2e.context import page

# Room for the largest height a page may ask for, with the frame around it.
SCREEN = "8000x4400"
SCREEN_SIZE = (8000, 4400)
PANEL_HOST = "https://app.talvo.io"
FURTHER = PANEL_HOST + "/app/hvac/ops"
FURTHER_TITLE = "window ops"

DRIVER = page("e2e.drive(location.pathname === '/app/hvac' ? 'main' : 'ops');")
UNKNOWN_OP = {"err": "talvo_window_ctl: unknown op"}


def ctl(t, channel, args):
    return t.invoke(channel, "talvo_window_ctl", args)


def inner_size(t, channel):
    return tuple(t.step(channel, "return [innerWidth, innerHeight];")["ok"])


def centred(window, size):
    """Whether the window's middle lies at the screen's middle (the frame's
    title bar may shift it a little)."""
    position = window.position()
    if position is None:
        return False
    return all(abs(start + length / 2 - screen / 2) <= 40
               for start, length, screen in zip(position, size, SCREEN_SIZE))


def check_size(t, channel, window, args, expected, case):
    t.expect(case + ": answer", ctl(t, channel, args), {"ok": None})
    t.expect(case + ": inner size", t.settled(lambda: inner_size(t, channel), expected), expected)
    states = window.states()
    t.expect(case + ": neither full screen nor maximised",
             sorted(states & {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                              "_NET_WM_STATE_MAXIMIZED_HORZ"}), [])
    t.expect_true(case + ": centred", t.settled(lambda: centred(window, expected), True),
                  "at %r" % (window.position(),))


def check_state(t, channel, window, op, state):
    t.expect(op + ": answer", ctl(t, channel, {"op": op}), {"ok": None})
    t.expect_true(op + ": " + state, t.settled(lambda: state in window.states(), True),
                  "states %r" % sorted(window.states()))


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    t.page("/app/hvac/ops", DRIVER, host="app.talvo.io")
    shell = t.launch()
    main = t.window(shell)
    t.until(main.maximised, "a maximised main window")

    # The main window keeps its minimum of 480 x 360 below the size's bounds.
    check_size(t, "main", main, {"op": "size"}, (1280, 800), "main size, no width or height")
    check_size(t, "main", main, {"op": "size", "width": 100, "height": 100}, (480, 360),
               "main size 100 x 100")

    # A further window has no minimum of its own, so the bounds show.
    t.expect("open the further window",
             t.invoke("main", "talvo_open_window",
                      {"url": FURTHER, "label": "talvo-battle-ops", "title": FURTHER_TITLE}),
             {"ok": None})
    ops = t.until(lambda: {w.title(): w for w in shell.windows()}.get(FURTHER_TITLE),
                  "a window titled " + FURTHER_TITLE)
    t.result("loaded", where=lambda r: r["url"] == FURTHER)

    check_state(t, "ops", ops, "fullscreen", "_NET_WM_STATE_FULLSCREEN")
    check_size(t, "ops", ops, {"op": "size", "width": 100}, (320, 800),
               "size width 100 from full screen")
    t.expect("maximize: answer", ctl(t, "ops", {"op": "maximize"}), {"ok": None})
    t.expect_true("maximize: maximised", t.settled(ops.maximised, True),
                  "states %r" % sorted(ops.states()))
    check_size(t, "ops", ops, {"op": "size", "height": 10000}, (1280, 4320),
               "size height 10000 from maximised")
    check_size(t, "ops", ops, {"op": "size", "width": 1e9, "height": 1}, (7680, 240),
               "size width 1e9 height 1")
    check_size(t, "ops", ops, {"op": "size", "width": 640.4, "height": None}, (640, 800),
               "size width 640.4, height null")

    t.expect("frameless: answer", ctl(t, "ops", {"op": "frameless"}), {"ok": None})
    t.expect("frameless: no frame", t.settled(ops.frame_extents, (0, 0, 0, 0)), (0, 0, 0, 0))
    t.expect("framed: answer", ctl(t, "ops", {"op": "framed"}), {"ok": None})
    t.expect_true("framed: a title bar",
                  t.settled(lambda: (ops.frame_extents() or (0,) * 4)[2] > 0, True),
                  "extents %r" % (ops.frame_extents(),))

    # The further window came up focused; "front" brings each back in turn.
    t.expect_true("the further window is in front", t.settled(ops.active, True))
    t.expect("front main: answer", ctl(t, "main", {"op": "front"}), {"ok": None})
    t.expect_true("front main: active", t.settled(main.active, True))
    t.expect("front ops: answer", ctl(t, "ops", {"op": "front", "width": 5}), {"ok": None})
    t.expect_true("front ops: active", t.settled(ops.active, True))

    for op in ("Size", "FRONT", "close ", "bogus", ""):
        t.expect("op %r" % op, ctl(t, "ops", {"op": op}), UNKNOWN_OP)
    t.expect("op a number", ctl(t, "ops", {"op": 5}),
             {"err": "invalid args `op` for command `talvo_window_ctl`: "
                     "invalid type: integer `5`, expected a string"})
    t.expect("close with a text width", ctl(t, "ops", {"op": "close", "width": "wide"}),
             {"err": "invalid args `width` for command `talvo_window_ctl`: "
                     "invalid type: string \"wide\", expected f64"})
    time.sleep(1)
    t.expect_true("the window stays after a refused close", ops.exists() and shell.running())

    # The page goes with its window, so no answer is awaited.
    t.platform.queue_step("ops", "await e2e.invoke('talvo_window_ctl', {op: 'close'});")
    t.expect_true("close: the further window is gone", t.settled(ops.exists, False) is False)
    t.expect_true("close: the main window stays", main.exists())

    # Closing the last window ends the shell as a close by the user does.
    t.platform.queue_step("main", "await e2e.invoke('talvo_window_ctl', {op: 'close'});")
    t.expect("close main: the shell's exit status", shell.exit_status(30), 0)

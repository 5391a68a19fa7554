"""The set-up itself, with the bare WebKitGTK window in place of the shell:
mapped names and the run's CA are trusted by WebKitGTK and by libcurl, pages
report back, steps drive a page, a foreign host and the other port serve
frames, and the stand-ins record their calls."""

import subprocess

from talvo_e2e.context import page
from talvo_e2e.platform import Reply

PANEL = page("""
e2e.report("hello", {href: location.href, secure: window.isSecureContext});
e2e.drive("bare");
""", body='<iframe src="https://other.example/frame"></iframe>'
          '<iframe src="https://deep.x.talvo.io:8443/frame"></iframe>')

FRAME = page('e2e.report("frame", {origin: location.origin, top: window.top === window});')


def run(t):
    t.page("/app/hvac", PANEL, host="app.talvo.io")
    t.page("/frame", FRAME)
    mark = t.mark()
    bare = t.launch_bare("https://app.talvo.io/app/hvac")

    t.expect("hello", t.result("hello", since=mark),
             {"href": "https://app.talvo.io/app/hvac", "secure": True})
    frames = sorted(t.result("frame", since=mark, where=lambda r: r["host"] == host)["origin"]
                    for host in ("other.example", "deep.x.talvo.io"))
    t.expect("frames", frames, ["https://deep.x.talvo.io:8443", "https://other.example"])

    t.expect("step", t.step("bare", "return 6 * 7;"), {"ok": 42})
    t.expect("thrown step", t.step("bare", "throw new Error('no such thing');"),
             {"err": "no such thing"})
    t.expect("echo", t.step("bare", "return await webkit.messageHandlers.echo.postMessage("
                                    "{a: [1, 'x']});"), {"ok": {"a": [1, "x"]}})
    t.expect_match("first load line", bare.wait_line("first load finished"),
                   r"^bare_webview: first load finished after \d+ us: https://app.talvo.io/")
    window = t.window(bare)
    t.expect("window title", window.title(), "bare_webview")

    # libcurl (the sign-in client's library) trusts the same CA and names.
    t.route("POST", "/api/auth/refresh", lambda request: Reply(200, {"seen": request.json()}))
    fetched = subprocess.run(
        ["curl", "-sS", "--max-time", "30", "-H", "Content-Type: application/json",
         "--data", '{"refreshToken":"r"}', "https://app.talvo.io/api/auth/refresh"],
        env=t.base_env, capture_output=True, text=True)
    t.expect("curl over the test CA", (fetched.returncode, fetched.stdout),
             (0, '{"seen": {"refreshToken": "r"}}'))
    plain = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}",
                            "--max-time", "30", "http://hub.talvo.io/nothing"],
                           env=t.base_env, capture_output=True, text=True)
    t.expect("plain http", plain.stdout, "404")

    # The run's keyring answers on the private session bus.
    subprocess.run(["secret-tool", "store", "--label", "e2e", "service", "e2e.selftest",
                    "account", "selftest"], input="kept", env=t.base_env, text=True, check=True,
                   timeout=60)
    found = subprocess.run(["secret-tool", "lookup", "service", "e2e.selftest", "account",
                            "selftest"], env=t.base_env, capture_output=True, text=True,
                           timeout=60)
    t.expect("keyring", found.stdout, "kept")

    subprocess.run(["spd-say", "-C"], env=t.base_env, check=True)
    t.expect("stand-in record", t.records("spd-say"), [{"program": "spd-say", "argv": ["-C"]}])

"""A granted panel page that sends what no panel would: a call body nested
80,000 deep to "plugin:event|emit", as one call text by hand and nested past
the limit in a request, and a submenu that holds the one before it twice,
31 levels on. Each call is refused with its reason, a body at the limit
still goes through, and the shell answers the next call as before."""

from talvo_e2e.context import page

PROBE = page("""
// A call by hand: its text handed to the framework's world as the
// bootstrap hands it, with a body that the page's JSON.stringify could
// never write.
let hand_calls = 0;
function by_hand(command, args) {
  const id = "hand" + ++hand_calls;
  return e2e.settleWithin(new Promise(function (resolve, reject) {
    document.addEventListener("vessel-ipc-answer", function answered(event) {
      if (!event.detail.startsWith(id + " ")) return;
      document.removeEventListener("vessel-ipc-answer", answered);
      const reply = event.detail.slice(id.length + 1);
      const value = JSON.parse(reply.slice(1));
      if (reply[0] === "r") resolve(value); else reject(value);
    });
    document.dispatchEvent(new CustomEvent("vessel-ipc-call",
        {detail: id + " " + JSON.stringify(command) + args, cancelable: true}));
  }), 15000);
}
const arrays = (depth) => "[".repeat(depth) + "]".repeat(depth);
const emit = (payload) => '{"event":"talvo-e2e:deep","payload":' + payload + '}';
let deep = [];
for (let i = 1; i < 600; i++) deep = [deep];
const deep_answers = {
  message_far_past: await by_hand("plugin:event|emit", emit(arrays(80000))),
  message_at_limit: await by_hand("plugin:event|emit", emit(arrays(511))),
  request_past: await e2e.invoke("plugin:event|emit",
                                 {event: "talvo-e2e:deep", payload: deep, pad: "x".repeat(70000)}),
  after: await e2e.invoke("plugin:app|name", {}),
};
await e2e.report("deep", deep_answers);

const leaf = await e2e.invoke("plugin:menu|new", {kind: "MenuItem", text: "leaf"});
let level = leaf.ok.rid;
const refused = [];
for (let i = 1; i <= 31; i++) {
  const made = await e2e.invoke("plugin:menu|new",
                                {kind: "Submenu", text: "level " + i, items: [level, level]});
  if (made.ok) {
    level = made.ok.rid;
  } else {
    refused.push([i, made.err]);
  }
}
await e2e.report("menus", {refused: refused, after: await e2e.invoke("plugin:app|name", {})});
""")


def run(t):
    t.page("/app/hvac", PROBE, host="app.talvo.io")
    t.launch()
    too_deep = {"err": "the IPC call's body is nested deeper than 512 levels"}
    t.expect("deep bodies", t.result("deep"), {
        "message_far_past": too_deep,
        "message_at_limit": {"ok": None},
        "request_past": too_deep,
        "after": {"ok": "Talvo-hvac"},
    })
    too_many = "a menu may hold at most 2048 items, those of its submenus included"
    t.expect("doubling menus", t.result("menus"), {
        "refused": [[level, too_many] for level in range(11, 32)],
        "after": {"ok": "Talvo-hvac"},
    })

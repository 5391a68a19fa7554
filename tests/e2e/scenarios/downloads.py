"""Downloads that pages start. The panel's own downloads land in the user's
download folder ("Downloads" in the home folder when XDG names none), never
over a file that exists ("name (1).ext") and never under a name that starts
with a dot; a foreign page in a frame of the panel saves nothing, anywhere."""

import json

from talvo_e2e.context import page
from talvo_e2e.platform import Reply

DRIVER = page("e2e.drive('main');")

# Starts one download the way a page can: an <a download> of a blob that it
# made, or a frame led to an address answered as an attachment (a frame, so
# that the driving page's own loads go on). One at a time: a second link in
# the same frame would cancel the first one's navigation.
DOWNLOAD = """
function download(kind, what, name) {
  if (kind === "frame") {
    const frame = document.createElement("iframe");
    frame.src = what;
    document.body.appendChild(frame);
    return;
  }
  const link = document.createElement("a");
  link.href = kind === "blob" ? URL.createObjectURL(new Blob([what])) : what;
  if (name !== null) link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}
"""

FOREIGN_FRAME = page(DOWNLOAD + """
const asked = new URLSearchParams(location.search);
download(asked.get("kind"), asked.get("what"), asked.get("name"));
""")

FOREIGN_DOWNLOADS = [
    ("blob", "echo pwned", ".bashrc"),
    ("blob", "[Desktop Entry]", "evil.desktop"),
    ("link", "/dl/evil.desktop", None),
    ("link", "/dl/notes.txt", None),
]

PANEL_DOWNLOADS = [  # each with the file it makes in the download folder
    (("blob", "a,b\n1,2\n", "report.csv"), "report.csv", "a,b\n1,2\n"),
    (("blob", "a,b\n3,4\n", "report.csv"), "report (1).csv", "a,b\n3,4\n"),
    (("blob", "echo fine", ".bashrc"), "bashrc", "echo fine"),
    (("frame", "/dl/notes.txt", None), "notes (1).txt", "from app.talvo.io"),
    (("frame", "/dl/profile", None), "profile", "from app.talvo.io"),
]


def attachment(name, content):
    return lambda request: Reply(200, content, "application/octet-stream",
                                 {"Content-Disposition": 'attachment; filename="%s"' % name})


def visible_files(home):
    """The home folder's own files and the download folder's, without the engine's data."""
    return sorted([path.name for path in home.iterdir()] +
                  ["Downloads/" + path.name for path in (home / "Downloads").iterdir()])


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    t.page("/frame", FOREIGN_FRAME, host="other.example")
    for host in ("app.talvo.io", "other.example"):
        t.page("/dl/evil.desktop", attachment("evil.desktop", b"[Desktop Entry]"), host=host)
        t.page("/dl/notes.txt", attachment("notes.txt", b"from " + host.encode()), host=host)
        t.page("/dl/profile", attachment(".profile", b"from " + host.encode()), host=host)
    home = t.folder / "home"
    downloads = home / "Downloads"
    downloads.mkdir()
    (home / "notes.txt").write_text("the user's notes")
    (downloads / "notes.txt").write_text("the user's downloaded notes")
    before = visible_files(home)

    shell = t.launch()

    def refusals():
        return sum("vessel: a download from" in line for line in shell.stderr())

    # A foreign page in a frame of the panel: each download is refused.
    for number, (kind, what, name) in enumerate(FOREIGN_DOWNLOADS, 1):
        query = "kind=%s&what=%s" % (kind, what) + ("" if name is None else "&name=" + name)
        t.step("main", """
const frame = document.createElement("iframe");
frame.src = "https://other.example/frame?" + %s;
document.body.appendChild(frame);
""" % json.dumps(query))
        t.expect("foreign %s %s is refused" % (kind, name or what),
                 t.settled(refusals, number), number)
    t.expect("the foreign frame saved nothing", visible_files(home), before)

    # The panel's own downloads, each kept clear of the files that exist.
    made = []
    for (kind, what, name), file_name, content in PANEL_DOWNLOADS:
        t.step("main", DOWNLOAD + "download(%s, %s, %s);" % (
            json.dumps(kind), json.dumps(what), json.dumps(name)))
        path = downloads / file_name
        t.expect("the panel's %s %s" % (kind, name or what),
                 t.settled(lambda: path.exists() and path.read_text(errors="replace"), content),
                 content)
        made.append("Downloads/" + file_name)
    t.expect("nothing else was saved", visible_files(home), sorted(before + made))
    t.expect("the user's files are untouched",
             ((home / "notes.txt").read_text(), (downloads / "notes.txt").read_text()),
             ("the user's notes", "the user's downloaded notes"))
    t.expect("nothing of the panel's was refused", refusals(), len(FOREIGN_DOWNLOADS))

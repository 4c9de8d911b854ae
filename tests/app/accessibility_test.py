#!/usr/bin/env python3
"""The window as a screen reader sees it through AT-SPI.

The program runs against the demo site on an X server and openbox of the test's own, inside a
D-Bus session of its own with the accessibility bus; this script reads it from outside with
pyatspi. The window is a frame; every control has a name that says what it is; the list is a
table of its two shown columns whose cells hold no address; the picture box describes what it
shows; the status line's news arrives as an event: a search pressed through AT-SPI is heard as
"… 条", a preview asked for with Enter in the list as the picture's row and size.

Usage: accessibility_test.py PROGRAM DEMO_SITE
  PROGRAM    the program for the site at the host of its one argument
  DEMO_SITE  tuxia-demo-site
Ends with 77 (skipped) where pyatspi, D-Bus or the accessibility bus are not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
INNER = "TUXIA_A11Y_INNER"
PATIENCE = 20  # seconds for each wait, generous on shared cores


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIPPED)


def fail(reason):
    print(f"FAILED: {reason}")
    sys.exit(1)


def has_pyatspi(python):
    return subprocess.run([python, "-c", "import pyatspi"], capture_output=True).returncode == 0


def read_line(process, prefix, what):
    """The first line of the process's output that starts with `prefix`."""
    for line in process.stdout:
        if line.startswith(prefix):
            return line.strip()
    fail(f"{what} said nothing")


def outer(program, site):
    """Starts the X server, openbox and the site, then the reading under a D-Bus session."""
    python = sys.executable if has_pyatspi(sys.executable) else "/usr/bin/python3"
    if not os.path.exists(python) or not has_pyatspi(python):
        skip("pyatspi is not installed (python3-pyatspi)")
    for tool, package in (("dbus-run-session", "dbus"), ("Xvfb", "xvfb"), ("openbox", "openbox")):
        if not shutil.which(tool):
            skip(f"{tool} is not installed ({package})")
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        skip("the accessibility bus is not installed (at-spi2-core)")

    started = []
    try:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdout=subprocess.PIPE, text=True)
        started.append(server)
        display = ":" + server.stdout.readline().strip()
        if display == ":":
            fail("Xvfb named no display")
        environment = dict(os.environ, DISPLAY=display)
        manager = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", "echo window-manager-up"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=environment)
        started.append(manager)
        read_line(manager, "window-manager-up", "openbox")
        demo = subprocess.Popen([site, "0"], stdout=subprocess.PIPE, text=True)
        started.append(demo)
        listening = read_line(demo, "listening on http://", "the demo site")
        host = listening.split("//", 1)[1].rstrip("/")
        with tempfile.TemporaryDirectory(prefix="tuxia-a11y-") as home:
            environment.update({INNER: "1", "HOME": home, "XDG_DATA_HOME": home + "/data",
                                "XDG_CONFIG_HOME": home + "/config", "TUXIA_NO_LIBRARY": "1"})
            return subprocess.run(
                ["dbus-run-session", "--", python, os.path.abspath(__file__), program, host],
                env=environment, timeout=100).returncode
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()


class Listener:
    """The status bar's names, as its name-changed events carried them."""

    def __init__(self, pyatspi):
        self.pyatspi = pyatspi
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_name, "object:property-change:accessible-name")

    def on_name(self, event):
        source = event.source
        source.clear_cache()
        if source.getRole() == self.pyatspi.ROLE_STATUS_BAR:
            self.heard.append(source.name)


def wait_for(condition, what):
    """Runs the main loop, which delivers the events, until `condition` holds."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if condition():
            return
        time.sleep(0.05)
    fail(f"waited {PATIENCE} s in vain for {what}")


def descendants(node, pyatspi, depth=0):
    """The controls below `node`, not the table's cells."""
    for child in node:
        if child is None:
            continue
        yield child, depth
        if child.getRole() != pyatspi.ROLE_TABLE:
            yield from descendants(child, pyatspi, depth + 1)


def the_window(pyatspi, pid):
    found = []

    def look():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                found.extend(c for c in app if c is not None and c.name.endswith("图匣站素材下载"))
        return bool(found)

    wait_for(look, "the program's window on the accessibility bus")
    return found[0]


def inner(program, host):
    """Reads the program's window from outside, inside the D-Bus session."""
    import pyatspi

    listener = Listener(pyatspi)
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1")
    window_process = subprocess.Popen([program, host], env=environment)
    try:
        return read_window(pyatspi, listener, the_window(pyatspi, window_process.pid), host)
    finally:
        window_process.terminate()
        window_process.wait()


def named(controls, role, name):
    matching = [c for c in controls if c.getRole() == role and c.name == name]
    if len(matching) != 1:
        fail(f"{len(matching)} controls of role {role} named {name!r}")
    return matching[0]


def read_window(pyatspi, listener, window, host):
    tree = list(descendants(window, pyatspi))
    shown = "\n".join(f"{'  ' * depth}{c.getRoleName()} {c.name!r}" for c, depth in tree)
    print(f"{window.getRoleName()} {window.name!r}\n{shown}")
    if window.getRole() != pyatspi.ROLE_FRAME:
        fail(f"the window is a {window.getRoleName()}, not a frame")
    controls = [c for c, _ in tree]
    fillers = [c for c in window if c.getRole() == pyatspi.ROLE_FILLER]
    if fillers:
        fail(f"{len(fillers)} of the window's controls are fillers")

    keyword = named(controls, pyatspi.ROLE_TEXT, "关键词")
    named(controls, pyatspi.ROLE_TEXT, "页码")
    search = named(controls, pyatspi.ROLE_PUSH_BUTTON, "搜索")
    named(controls, pyatspi.ROLE_PUSH_BUTTON, "跳页")
    for radio in ("艺术字", "元素", "背景"):
        named(controls, pyatspi.ROLE_RADIO_BUTTON, radio)
    table = named(controls, pyatspi.ROLE_TABLE, "素材列表")
    picture = named(controls, pyatspi.ROLE_IMAGE, "预览")
    named(controls, pyatspi.ROLE_PROGRESS_BAR, "下载全部进度")
    status = [c for c in controls if c.getRole() == pyatspi.ROLE_STATUS_BAR]
    if len(status) != 1 or not status[0].name.startswith("状态"):
        fail(f"no status bar named 状态: {[c.name for c in status]}")
    if picture.description != "没有显示图片":
        fail(f"the empty picture box says {picture.description!r}")

    # A search, its keyword typed and 搜索 pressed through AT-SPI; its end is heard.
    keyword.queryEditableText().setTextContents("花")
    search.queryAction().doAction(0)
    wait_for(lambda: any("条" in name for name in listener.heard), "the status bar's news of rows")
    print(f"heard: {listener.heard}")

    cells = table.queryTable()
    if cells.nColumns != 2 or cells.nRows < 4:
        fail(f"the table has {cells.nColumns} columns and {cells.nRows} rows")
    headers = [cells.getColumnDescription(c) for c in range(cells.nColumns)]
    if headers != ["序", "标题"]:
        fail(f"the table's columns are {headers}")
    if table.childCount != 2 * (cells.nRows + 1):
        fail(f"the table has {table.childCount} children for {cells.nRows} rows of 2")
    texts = [child.name for child in table]
    addresses = [t for t in texts if "http" in t or host in t or "/sucai/" in t]
    if addresses:
        fail(f"the table reads out addresses: {addresses[:3]}")
    title = cells.getAccessibleAt(0, 1).name
    number = cells.getAccessibleAt(0, 0).name
    if not title or not number:
        fail("the first row's cells are empty")

    # A preview with Enter on the list's first row, the list focused and the row selected
    # through AT-SPI; the picture box then describes it.
    table.queryComponent().grabFocus()
    wait_for(lambda: table.getState().contains(pyatspi.STATE_FOCUSED), "the list's focus")
    cells.addRowSelection(0)
    pyatspi.Registry.generateKeyboardEvent(0xFF0D, None, pyatspi.KEY_SYM)  # Return
    expected = f"第 {number} 行「{title}」的图片，"

    def described():
        picture.clear_cache()
        return picture.description.startswith(expected) and picture.description.endswith("像素")

    wait_for(described, f"the picture box's description {expected}… 像素")
    print(f"picture: {picture.description}")
    return 0


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if os.environ.get(INNER):
        return inner(sys.argv[1], sys.argv[2])
    return outer(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())

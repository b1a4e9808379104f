"""X11 helpers over the usual command-line tools: wmctrl, xdotool, xwininfo, xprop, ImageMagick.

Window ids are ints. Windows are closed through the window manager (`wmctrl -c`), the
way a user closes them, so the program sees a polite delete request.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import re
import subprocess
import time
from dataclasses import dataclass
from typing import Mapping, Sequence

from .waiting import wait_until

TOOL_TIMEOUT = 10.0

# GTK ignores a release that comes within this long of a menu's popup (it takes it
# for the end of the click that opened the menu), so a row is clicked only after it.
GTK_MENU_RELEASE_GUARD = 0.6

# A tool that lists windows looks at them one by one, and one destroyed in between
# (a killed program's window still in the window manager's list, a tray icon's plug
# replaced while it is embedded) fails the whole listing with one of these. A look a
# moment later no longer finds that window, so such a failure is asked again.
VANISHED_WINDOW_ERRORS = ("BadWindow", "Bad Window", "BadDrawable", "Bad Drawable")
VANISHED_WINDOW_RETRY = 3.0


class X11Error(RuntimeError):
    """An X11 tool failed or answered something we cannot read."""


@dataclass(frozen=True)
class ManagedWindow:
    """A client window the window manager lists (`wmctrl -l -p`)."""

    id: int
    desktop: int
    pid: int
    title: str


@dataclass(frozen=True)
class WindowInfo:
    """What `xwininfo -id` says of a window; x and y are absolute (root) coordinates."""

    id: int
    x: int
    y: int
    width: int
    height: int
    map_state: str
    override_redirect: bool

    @property
    def viewable(self) -> bool:
        return self.map_state == "IsViewable"

    @property
    def centre(self) -> tuple[int, int]:
        return self.x + self.width // 2, self.y + self.height // 2


@dataclass(frozen=True)
class TreeWindow:
    """One window of an `xwininfo -tree` listing."""

    id: int
    name: str | None
    width: int
    height: int
    x: int
    y: int


@dataclass(frozen=True)
class SizeHints:
    """The sizes in WM_NORMAL_HINTS, each (width, height) or None when not set."""

    min_size: tuple[int, int] | None
    max_size: tuple[int, int] | None
    base_size: tuple[int, int] | None


@dataclass(frozen=True)
class PopupMenu:
    """A popup menu window and when we saw it open."""

    window: WindowInfo
    opened_at: float


def window_arg(window: int) -> str:
    return f"0x{window:x}"


_TREE_LINE = re.compile(
    r"^\s*(0x[0-9a-fA-F]+) (?:\(has no name\)|\"(.*)\"): \(.*\)\s+"
    r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$"
)
_SIZE_HINT = re.compile(r"program specified (minimum|maximum|base) size: (\d+) by (\d+)")


def parse_tree(text: str) -> list[TreeWindow]:
    """The windows of an `xwininfo -tree` or `-children` listing, with absolute positions."""
    windows = []
    for line in text.splitlines():
        match = _TREE_LINE.match(line)
        if match:
            wid, name, width, height, _, _, abs_x, abs_y = match.groups()
            windows.append(TreeWindow(int(wid, 16), name, int(width), int(height), int(abs_x), int(abs_y)))
    return windows


def parse_window_info(window: int, text: str) -> WindowInfo:
    fields: dict[str, str] = {}
    for line in text.splitlines():
        key, sep, value = line.strip().partition(":")
        if sep:
            fields[key] = value.strip()
    try:
        return WindowInfo(
            id=window,
            x=int(fields["Absolute upper-left X"]),
            y=int(fields["Absolute upper-left Y"]),
            width=int(fields["Width"]),
            height=int(fields["Height"]),
            map_state=fields["Map State"],
            override_redirect=fields["Override Redirect State"] == "yes",
        )
    except (KeyError, ValueError) as error:
        raise X11Error(f"cannot read xwininfo's answer for {window_arg(window)}: {text!r}") from error


def parse_size_hints(text: str) -> SizeHints:
    sizes: dict[str, tuple[int, int]] = {}
    for kind, width, height in _SIZE_HINT.findall(text):
        sizes[kind] = (int(width), int(height))
    return SizeHints(sizes.get("minimum"), sizes.get("maximum"), sizes.get("base"))


def parse_managed_windows(text: str) -> list[ManagedWindow]:
    """Rows of `wmctrl -l -p`: id, desktop, pid, client machine, title (which may be empty)."""
    windows = []
    for line in text.splitlines():
        parts = line.split(None, 4)
        if len(parts) < 4:
            continue
        title = parts[4] if len(parts) == 5 else ""
        windows.append(ManagedWindow(int(parts[0], 16), int(parts[1]), int(parts[2]), title))
    return windows


class _Xlib:
    """The few libX11 calls no installed tool makes: who owns a selection."""

    def __init__(self) -> None:
        name = ctypes.util.find_library("X11")
        if not name:
            raise X11Error("libX11 is not installed")
        lib = ctypes.CDLL(name)
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib

    def selection_owner(self, display: str, selection: str) -> int:
        handle = self.lib.XOpenDisplay(display.encode())
        if not handle:
            raise X11Error(f"cannot open display {display}")
        try:
            atom = self.lib.XInternAtom(handle, selection.encode(), 1)
            return int(self.lib.XGetSelectionOwner(handle, atom)) if atom else 0
        finally:
            self.lib.XCloseDisplay(handle)


_xlib: _Xlib | None = None


class X11:
    """The helpers, bound to one display through the environment the tools run with."""

    def __init__(self, env: Mapping[str, str]) -> None:
        if not env.get("DISPLAY"):
            raise X11Error("the environment names no DISPLAY")
        self._env = dict(env)
        self._screen: tuple[int, int] | None = None

    @property
    def display(self) -> str:
        return self._env["DISPLAY"]

    def tool(
        self, argv: Sequence[str], check: bool = True, timeout: float = TOOL_TIMEOUT
    ) -> subprocess.CompletedProcess:
        """Runs an X11 tool on this display and returns its completed process."""
        try:
            done = subprocess.run(
                list(argv), env=self._env, capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL
            )
        except subprocess.TimeoutExpired as error:
            raise X11Error(f"{argv[0]} did not answer within {timeout:g} s: {' '.join(argv)}") from error
        if check and done.returncode != 0:
            raise X11Error(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
        return done

    def listing(self, argv: Sequence[str], retry: float = VANISHED_WINDOW_RETRY) -> subprocess.CompletedProcess:
        """Runs a tool that walks several windows. A failure over a window that vanished
        during the walk is asked again for up to `retry` seconds; any other failure, or
        one that lasts, raises X11Error."""
        deadline = time.monotonic() + retry
        while True:
            done = self.tool(argv, check=False)
            if done.returncode == 0:
                return done
            vanished = any(error in done.stderr for error in VANISHED_WINDOW_ERRORS)
            if not vanished or time.monotonic() >= deadline:
                raise X11Error(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
            time.sleep(0.05)

    # Windows the window manager manages.

    def window_manager_name(self) -> str | None:
        done = self.tool(["wmctrl", "-m"], check=False)
        if done.returncode != 0:
            return None
        for line in done.stdout.splitlines():
            if line.startswith("Name:"):
                return line.partition(":")[2].strip()
        return None

    def managed_windows(self) -> list[ManagedWindow]:
        return parse_managed_windows(self.listing(["wmctrl", "-l", "-p"]).stdout)

    def find_windows(self, title: str, pid: int | None = None) -> list[int]:
        """Managed windows whose title is exactly `title` (and whose pid is `pid`, if given)."""
        return [w.id for w in self.managed_windows() if w.title == title and (pid is None or w.pid == pid)]

    def wait_for_window(self, title: str, timeout: float = 30.0, pid: int | None = None) -> int:
        """Waits until a window titled exactly `title` is managed, and returns its id."""
        found = wait_until(lambda: self.find_windows(title, pid), timeout, f"a window titled {title!r}")
        return found[0]

    def wait_for_no_window(self, title: str, timeout: float = 30.0) -> None:
        wait_until(lambda: not self.find_windows(title), timeout, f"no window titled {title!r}")

    def search_windows(self, title: str) -> list[int]:
        """Every window named exactly `title`, mapped or not (a hidden main window too)."""
        done = self.tool(["xdotool", "search", "--name", f"^{re.escape(title)}$"], check=False)
        return [int(line) for line in done.stdout.split()]

    def windows_of(self, pid: int, visible_only: bool = True) -> list[int]:
        """Windows a process marked as its own (_NET_WM_PID), managed or not."""
        argv = ["xdotool", "search", *(["--onlyvisible"] if visible_only else []), "--pid", str(pid)]
        return [int(line) for line in self.tool(argv, check=False).stdout.split()]

    def window_info(self, window: int) -> WindowInfo:
        return parse_window_info(window, self.tool(["xwininfo", "-id", window_arg(window)]).stdout)

    def size_hints(self, window: int) -> SizeHints:
        return parse_size_hints(self.tool(["xprop", "-id", window_arg(window), "WM_NORMAL_HINTS"]).stdout)

    def close_window(self, title: str) -> None:
        """Asks the window manager to close the window titled exactly `title`."""
        self.tool(["wmctrl", "-F", "-c", title])

    def close_window_id(self, window: int) -> None:
        self.tool(["wmctrl", "-i", "-c", window_arg(window)])

    def active_window(self) -> int | None:
        done = self.tool(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
        match = re.search(r"window id # (0x[0-9a-fA-F]+)", done.stdout)
        value = int(match.group(1), 16) if match else 0
        return value or None

    def activate(self, window: int, timeout: float = 30.0) -> None:
        """Asks the window manager to activate the window and waits until it is active."""
        self.tool(["wmctrl", "-i", "-a", window_arg(window)])
        wait_until(lambda: self.active_window() == window, timeout, f"{window_arg(window)} to become active")

    # Pictures.

    def screenshot(self, path: str, window: int | None = None) -> str:
        """Writes a PNG of the window (or of the whole screen) to `path` and returns the path."""
        target = "root" if window is None else window_arg(window)
        self.tool(["import", "-window", target, f"png:{path}"])
        return path

    # The pointer.

    def pointer(self) -> tuple[int, int]:
        values = dict(
            line.split("=", 1) for line in self.tool(["xdotool", "getmouselocation", "--shell"]).stdout.split()
        )
        return int(values["X"]), int(values["Y"])

    def click(self, x: int, y: int, button: int = 1) -> None:
        """Moves the pointer to (x, y) and clicks there (1 left, 2 middle, 3 right)."""
        # `mousemove --sync` waits for a motion that never comes when the pointer is already there.
        if self.pointer() != (x, y):
            self.tool(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self.tool(["xdotool", "click", str(button)])

    def click_window(self, window: int, button: int = 1) -> None:
        self.click(*self.window_info(window).centre, button=button)

    # The system tray and popup menus.

    def selection_owner(self, selection: str) -> int:
        """The window owning an X selection, 0 when nobody owns it."""
        global _xlib
        if _xlib is None:
            _xlib = _Xlib()
        return _xlib.selection_owner(self.display, selection)

    def descendants(self, window: int) -> list[TreeWindow]:
        tree = parse_tree(self.listing(["xwininfo", "-tree", "-id", window_arg(window)]).stdout)
        return [w for w in tree if w.id != window]

    def is_xembed_client(self, window: int) -> bool:
        done = self.tool(["xprop", "-id", window_arg(window), "_XEMBED_INFO"], check=False)
        return "_XEMBED_INFO(" in done.stdout

    def tray_icons(self, tray_window: int) -> list[TreeWindow]:
        """The icon windows embedded in the tray: its descendants that speak XEmbed."""
        return [w for w in self.descendants(tray_window) if self.is_xembed_client(w.id)]

    def wait_for_tray_icons(
        self, tray_window: int, count: int = 1, name: str | None = None, timeout: float = 10.0
    ) -> list[TreeWindow]:
        """Waits until at least `count` icons (named `name`, if given) are embedded with a real size.

        A GTK status icon's window is named after the program (its prgname).
        """

        def embedded() -> list[TreeWindow]:
            icons = [
                w
                for w in self.tray_icons(tray_window)
                if w.width > 1 and w.height > 1 and (name is None or w.name == name)
            ]
            return icons if len(icons) >= count else []

        return wait_until(embedded, timeout, f"{count} tray icon(s) in {window_arg(tray_window)}")

    def click_tray_icon(self, icon: TreeWindow, button: int = 1) -> None:
        self.click(icon.x + icon.width // 2, icon.y + icon.height // 2, button=button)

    def screen_size(self) -> tuple[int, int]:
        if self._screen is None:
            root = self.tool(["xwininfo", "-root"]).stdout
            info = parse_window_info(0, root)
            self._screen = (info.width, info.height)
        return self._screen

    def popup_windows(self) -> set[int]:
        """Override-redirect top-level windows shown on the screen now (menus, tooltips)."""
        width, height = self.screen_size()
        shown = set()
        for child in parse_tree(self.listing(["xwininfo", "-root", "-children"]).stdout):
            across = child.x < width and child.x + child.width > 0
            down = child.y < height and child.y + child.height > 0
            if child.width > 1 and child.height > 1 and across and down:
                done = self.tool(["xwininfo", "-id", window_arg(child.id)], check=False)
                if done.returncode == 0:  # it may be gone already
                    info = parse_window_info(child.id, done.stdout)
                    if info.viewable and info.override_redirect:
                        shown.add(child.id)
        return shown

    def wait_for_popup(self, before: set[int], timeout: float = 30.0) -> PopupMenu:
        """Waits for a popup window that was not shown in `before` and returns it."""
        new = wait_until(lambda: sorted(self.popup_windows() - before), timeout, "a popup window to open")
        return PopupMenu(self.window_info(new[0]), time.monotonic())

    def open_tray_menu(self, icon: TreeWindow, button: int = 3, timeout: float = 30.0) -> PopupMenu:
        """Clicks the tray icon (right button by default) and returns the menu that opens."""
        before = self.popup_windows()
        self.click_tray_icon(icon, button=button)
        return self.wait_for_popup(before, timeout)

    def click_menu_row(self, menu: PopupMenu, row: int, rows: int) -> None:
        """Clicks the `row`-th (from 1) of a popup menu's `rows` equally tall rows."""
        if not 1 <= row <= rows:
            raise ValueError(f"row {row} is not one of the menu's {rows} rows")
        height = menu.window.height / rows
        x = menu.window.x + menu.window.width // 2
        y = menu.window.y + int(height * (row - 0.5))
        delay = menu.opened_at + GTK_MENU_RELEASE_GUARD - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        self.click(x, y, button=1)

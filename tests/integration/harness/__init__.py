"""The hermetic desktop session every shell integration test runs in, and its X11 helpers."""

from .notifications import Notification, NotificationControl
from .pictures import BLACK, WHITE, ColourStats, PictureError, colour_stats
from .session import HermeticSession, SessionError
from .status_items import StatusItem
from .waiting import WaitTimeout, wait_until
from .x11 import ManagedWindow, PopupMenu, SizeHints, TreeWindow, WindowInfo, X11, X11Error

__all__ = [
    "BLACK",
    "WHITE",
    "ColourStats",
    "HermeticSession",
    "ManagedWindow",
    "Notification",
    "NotificationControl",
    "PictureError",
    "PopupMenu",
    "SessionError",
    "SizeHints",
    "StatusItem",
    "TreeWindow",
    "WaitTimeout",
    "WindowInfo",
    "X11",
    "X11Error",
    "colour_stats",
    "wait_until",
]

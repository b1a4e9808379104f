#!/usr/bin/python3
"""A freedesktop notification server for tests, run as its own process.

It shows nothing. Every Notify is appended to a JSON-lines log, and a control
interface on the same bus name lets a test click a notification's action or close it,
which the sender sees as the usual ActionInvoked and NotificationClosed signals.
Its capabilities leave out "body-markup", so a client has to send plain text.

Usage: fake_notifyd.py --log FILE [--ready-fd FD]
"""

from __future__ import annotations

import argparse
import base64
import json
import os
import signal
import sys
from typing import Any

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
CONTROL_PATH = "/org/quorvelle/test/FakeNotifications"
CONTROL_INTERFACE = "org.quorvelle.test.FakeNotifications"

CAPABILITIES = ["actions", "body"]
SERVER_INFORMATION = ("fake-notifyd", "Quorvelle tests", "1.0", "1.2")

# NotificationClosed reasons.
EXPIRED, DISMISSED, CLOSED_BY_CALL, UNDEFINED = 1, 2, 3, 4


def to_json(value: Any) -> Any:
    """D-Bus values as plain JSON; byte arrays (icon pixels) as base64 text."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (bytes, bytearray)):
        return base64.b64encode(bytes(value)).decode("ascii")
    if isinstance(value, dict):
        return {str(key): to_json(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [to_json(item) for item in value]
    if isinstance(value, str):
        return str(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    return str(value)


def activation_token(notification_id: int) -> str:
    """The token a click on the notification comes with (an X11 startup id, with its time)."""
    return f"fake-notifyd-click-{notification_id}_TIME{1000 + notification_id}"


class UnknownNotification(dbus.DBusException):
    _dbus_error_name = f"{CONTROL_INTERFACE}.UnknownNotification"


class UnknownAction(dbus.DBusException):
    _dbus_error_name = f"{CONTROL_INTERFACE}.UnknownAction"


class Journal:
    """The log file: one JSON object a line, written whole so a reader never sees half a record."""

    def __init__(self, path: str) -> None:
        self._file = open(path, "a", encoding="utf-8")

    def write(self, record: dict[str, Any]) -> None:
        self._file.write(json.dumps(record, ensure_ascii=False) + "\n")
        self._file.flush()


class Notifications(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, journal: Journal) -> None:
        super().__init__(bus, OBJECT_PATH)
        self._journal = journal
        self._last_id = 0
        # Open notifications: id -> the action keys offered.
        self.open: dict[int, list[str]] = {}

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self) -> list[str]:
        return CAPABILITIES

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self) -> tuple[str, str, str, str]:
        return SERVER_INFORMATION

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u", byte_arrays=True)
    def Notify(
        self,
        app_name: str,
        replaces_id: int,
        app_icon: str,
        summary: str,
        body: str,
        actions: list[str],
        hints: dict[str, Any],
        expire_timeout: int,
    ) -> int:
        if replaces_id and replaces_id in self.open:
            notification_id = int(replaces_id)
        else:
            self._last_id += 1
            notification_id = self._last_id
        self.open[notification_id] = [str(key) for key in list(actions)[0::2]]
        self._journal.write(
            {
                "event": "notify",
                "id": notification_id,
                "app_name": str(app_name),
                "replaces_id": int(replaces_id),
                "app_icon": str(app_icon),
                "summary": str(summary),
                "body": str(body),
                "actions": [str(item) for item in actions],
                "hints": to_json(hints),
                "expire_timeout": int(expire_timeout),
            }
        )
        return notification_id

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id: int) -> None:
        self.close(int(notification_id), CLOSED_BY_CALL)

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id: int, reason: int) -> None:
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id: int, action_key: str) -> None:
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActivationToken(self, notification_id: int, token: str) -> None:
        pass

    def close(self, notification_id: int, reason: int) -> bool:
        if self.open.pop(notification_id, None) is None:
            return False
        self._journal.write({"event": "closed", "id": notification_id, "reason": reason})
        self.NotificationClosed(notification_id, reason)
        return True

    def invoke(self, notification_id: int, action_key: str) -> None:
        offered = self.open.get(notification_id)
        if offered is None:
            raise UnknownNotification(f"notification {notification_id} is not open")
        if action_key not in offered:
            raise UnknownAction(f"notification {notification_id} offers no action {action_key!r} (it offers {offered})")
        # As a real server does, the click's activation token comes first.
        token = activation_token(notification_id)
        self._journal.write({"event": "invoked", "id": notification_id, "action": action_key, "token": token})
        self.ActivationToken(notification_id, token)
        self.ActionInvoked(notification_id, action_key)
        # A clicked toast goes away, as it does on a real desktop.
        self.close(notification_id, DISMISSED)


class Control(dbus.service.Object):
    """What a test does in place of a user: click an action, dismiss a notification."""

    def __init__(self, bus: dbus.Bus, notifications: Notifications) -> None:
        super().__init__(bus, CONTROL_PATH)
        self._notifications = notifications

    @dbus.service.method(CONTROL_INTERFACE, in_signature="us", out_signature="")
    def Invoke(self, notification_id: int, action_key: str) -> None:
        self._notifications.invoke(int(notification_id), str(action_key))

    @dbus.service.method(CONTROL_INTERFACE, in_signature="uu", out_signature="")
    def Close(self, notification_id: int, reason: int) -> None:
        if not self._notifications.close(int(notification_id), int(reason)):
            raise UnknownNotification(f"notification {notification_id} is not open")

    @dbus.service.method(CONTROL_INTERFACE, in_signature="", out_signature="au")
    def OpenNotifications(self) -> list[int]:
        return sorted(self._notifications.open)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True, help="JSON-lines file the notifications are appended to")
    parser.add_argument("--ready-fd", type=int, help="descriptor to write 'ready' to once the name is ours")
    options = parser.parse_args(argv)

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    notifications = Notifications(bus, Journal(options.log))
    Control(bus, notifications)
    reply = bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print(f"fake_notifyd: {BUS_NAME} is already owned on this bus", file=sys.stderr)
        return 1

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    if options.ready_fd is not None:
        os.write(options.ready_fd, b"ready\n")
        os.close(options.ready_fd)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""The test's side of the fake notification server: its log and its control interface."""

from __future__ import annotations

import json
import os
from dataclasses import dataclass, field
from typing import Any

import dbus

from .fake_notifyd import (
    BUS_NAME,
    CONTROL_INTERFACE,
    CONTROL_PATH,
    DISMISSED,
    INTERFACE,
    OBJECT_PATH,
)


@dataclass(frozen=True)
class Notification:
    """One Notify call as the server received it."""

    id: int
    app_name: str
    replaces_id: int
    app_icon: str
    summary: str
    body: str
    actions: tuple[str, ...]
    hints: dict[str, Any] = field(hash=False)
    expire_timeout: int

    @property
    def action_map(self) -> dict[str, str]:
        """Action key -> label, from the flat key, label, key, label... list."""
        return dict(zip(self.actions[0::2], self.actions[1::2]))


def read_events(path: str) -> list[dict[str, Any]]:
    """Every complete record of the server's log, oldest first."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as log:
        text = log.read()
    # A line still being written has no newline yet; it is read next time.
    complete = text[: text.rfind("\n") + 1]
    return [json.loads(line) for line in complete.splitlines() if line.strip()]


def read_notifications(path: str) -> list[Notification]:
    return [
        Notification(
            id=event["id"],
            app_name=event["app_name"],
            replaces_id=event["replaces_id"],
            app_icon=event["app_icon"],
            summary=event["summary"],
            body=event["body"],
            actions=tuple(event["actions"]),
            hints=event["hints"],
            expire_timeout=event["expire_timeout"],
        )
        for event in read_events(path)
        if event["event"] == "notify"
    ]


class NotificationControl:
    """Calls into the fake server over the session's private bus."""

    def __init__(self, bus: dbus.bus.BusConnection) -> None:
        self._bus = bus

    def _control(self) -> dbus.Interface:
        return dbus.Interface(self._bus.get_object(BUS_NAME, CONTROL_PATH), CONTROL_INTERFACE)

    def _server(self) -> dbus.Interface:
        return dbus.Interface(self._bus.get_object(BUS_NAME, OBJECT_PATH), INTERFACE)

    def invoke(self, notification_id: int, action_key: str = "default") -> None:
        """Clicks an action: the sender gets ActionInvoked, then NotificationClosed (dismissed)."""
        self._control().Invoke(dbus.UInt32(notification_id), action_key)

    def close(self, notification_id: int, reason: int = DISMISSED) -> None:
        self._control().Close(dbus.UInt32(notification_id), dbus.UInt32(reason))

    def open_ids(self) -> list[int]:
        return [int(value) for value in self._control().OpenNotifications()]

    def capabilities(self) -> list[str]:
        return [str(value) for value in self._server().GetCapabilities()]

    def server_information(self) -> tuple[str, str, str, str]:
        name, vendor, version, spec_version = self._server().GetServerInformation()
        return str(name), str(vendor), str(version), str(spec_version)

#!/usr/bin/python3
"""A StatusNotifierWatcher for tests, run as its own process: the part of a panel
that status items register with. It shows nothing; every registration is appended
to a JSON-lines log with the bus name and object path the item lives at, which a
test then talks to as a panel would (properties, Activate, the dbusmenu).

Usage: fake_watcher.py --log FILE [--ready-fd FD]
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.kde.StatusNotifierWatcher"
OBJECT_PATH = "/StatusNotifierWatcher"
INTERFACE = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"


class Watcher(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, log_path: str) -> None:
        super().__init__(bus, OBJECT_PATH)
        self._log = open(log_path, "a", encoding="utf-8")
        self.items: list[str] = []

    def _write(self, record: dict) -> None:
        self._log.write(json.dumps(record) + "\n")
        self._log.flush()

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service: str, sender: str | None = None) -> None:
        # An item names either its bus name (at the usual path) or its path (on the caller's connection).
        if str(service).startswith("/"):
            name, path = str(sender), str(service)
        else:
            name, path = str(service), DEFAULT_ITEM_PATH
        self.items.append(f"{name}{path}")
        self._write({"event": "registered", "service": name, "path": path, "sender": str(sender)})
        self.StatusNotifierItemRegistered(f"{name}{path}")

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service: str) -> None:
        pass

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemRegistered(self, item: str) -> None:
        pass

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemUnregistered(self, item: str) -> None:
        pass

    @dbus.service.signal(INTERFACE, signature="")
    def StatusNotifierHostRegistered(self) -> None:
        pass

    def _properties(self) -> dict:
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface: str, name: str):
        return self._properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface: str):
        return self._properties()


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True, help="JSON-lines file the registrations are appended to")
    parser.add_argument("--ready-fd", type=int, help="descriptor to write 'ready' to once the name is ours")
    options = parser.parse_args(argv)

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Watcher(bus, options.log)
    reply = bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print(f"fake_watcher: {BUS_NAME} is already owned on this bus", file=sys.stderr)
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

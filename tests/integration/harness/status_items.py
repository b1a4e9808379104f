"""The test's side of a status item: what a panel reads from it and does with it."""

from __future__ import annotations

from typing import Any

import dbus

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def plain(value: Any) -> Any:
    """dbus-python values as plain Python ones."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Dictionary):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(item) for item in value]
    return value


class StatusItem:
    """One registered item, reached at the bus name and path it registered with."""

    def __init__(self, bus: dbus.bus.BusConnection, registration: dict[str, str]) -> None:
        self._bus = bus
        self.service = registration["service"]
        self.path = registration["path"]

    def _object(self, path: str) -> dbus.proxies.ProxyObject:
        return self._bus.get_object(self.service, path, introspect=False)

    def property(self, name: str) -> Any:
        return plain(self._object(self.path).Get(ITEM_INTERFACE, name, dbus_interface=PROPERTIES))

    def activate(self, x: int = 0, y: int = 0) -> None:
        self._object(self.path).Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM_INTERFACE)

    def _menu(self) -> dbus.proxies.ProxyObject:
        return self._object(self.property("Menu"))

    def menu_items(self) -> list[tuple[int, dict[str, Any]]]:
        """The menu's top-level items as GetLayout gives them: (id, properties), in order."""
        _revision, (root_id, _root_properties, children) = self._menu().GetLayout(
            dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"), dbus_interface=MENU_INTERFACE
        )
        assert int(root_id) == 0, f"the layout's root is item {root_id}"
        return [(int(child[0]), plain(child[1])) for child in children]

    def click_menu_item(self, item_id: int) -> None:
        """What a panel sends when the user chooses an item."""
        self._menu().Event(
            dbus.Int32(item_id), "clicked", dbus.String("", variant_level=1), dbus.UInt32(0),
            dbus_interface=MENU_INTERFACE,
        )  # fmt: skip

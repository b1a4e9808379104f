"""Pictures of a window region straight from the X server, fast enough to take one every few
milliseconds (ImageMagick's `import` takes a tenth of a second or more under load), and the
comparison the benchmarks need: does the region look as it does once the window has settled."""

from __future__ import annotations

import ctypes
import ctypes.util

_ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    # Only the leading fields are read; the rest of the structure stays with Xlib.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@_ERROR_HANDLER
def _ignore_error(_display, _event):
    # A window that is not (yet) viewable answers BadMatch; the default handler would end the process.
    return 0


class Grabber:
    """One connection to the display; `grab` gives the rows of a window region as bytes, or None."""

    def __init__(self, display: str) -> None:
        name = ctypes.util.find_library("X11")
        if not name:
            raise RuntimeError("libX11 is not installed")
        lib = ctypes.CDLL(name)
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        lib.XSetErrorHandler(_ignore_error)
        self.lib = lib
        self.handle = lib.XOpenDisplay(display.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {display}")

    def grab(self, window: int, region: tuple[int, int, int, int]) -> list[bytes] | None:
        x, y, width, height = region
        image = self.lib.XGetImage(self.handle, window, x, y, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            self.lib.XSync(self.handle, 0)
            return None
        try:
            info = image.contents
            stride = info.bytes_per_line
            used = width * info.bits_per_pixel // 8
            raw = ctypes.string_at(info.data, stride * info.height)
            return [raw[row * stride:row * stride + used] for row in range(info.height)]
        finally:
            if image.contents.data:
                self.lib.XFree(image.contents.data)
            self.lib.XFree(image)

    def close(self) -> None:
        if self.handle:
            self.lib.XCloseDisplay(self.handle)
            self.handle = None

    def __enter__(self) -> "Grabber":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def same_look(picture: list[bytes] | None, final: list[bytes], share: float = 0.995) -> bool:
    """Whether at least `share` of the region's rows are exactly as in the settled picture."""
    if picture is None or len(picture) != len(final):
        return False
    equal = sum(1 for a, b in zip(picture, final) if a == b)
    return equal >= share * len(final)


def changed_rows(picture: list[bytes] | None, final: list[bytes]) -> int:
    if picture is None or len(picture) != len(final):
        return len(final)
    return sum(1 for a, b in zip(picture, final) if a != b)

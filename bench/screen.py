"""Pictures of a window region straight from the X server, fast enough to take one every few
milliseconds (ImageMagick's `import` takes a tenth of a second or more under load), and the
comparison the benchmarks need: does the region look as it does once the window has settled.

Where the server has shared-memory images, a picture is copied by the server into one segment the
grabber keeps, and its rows are hashed in place: taking pictures in a tight loop then costs the
server a copy and this process a hash, not a 2 MB message over the socket and its allocations."""

from __future__ import annotations

import ctypes
import ctypes.util
import zlib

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


class _ShmSegment(ctypes.Structure):
    _fields_ = [
        ("shmseg", ctypes.c_ulong),
        ("shmid", ctypes.c_int),
        ("shmaddr", ctypes.c_void_p),
        ("readOnly", ctypes.c_int),
    ]


class _WindowAttributes(ctypes.Structure):
    # The leading fields, then room for the rest of the structure Xlib fills in.
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("rest", ctypes.c_byte * 256),
    ]


_IPC_PRIVATE = 0
_IPC_CREAT = 0o1000
_IPC_RMID = 0


def line_hash(line) -> int:
    """One row's hash, the same whether the row is bytes or a view into a picture."""
    return zlib.crc32(line)


def line_hashes(picture: list[bytes] | None) -> list[int] | None:
    return None if picture is None else [line_hash(line) for line in picture]


class _SharedImage:
    """One shared-memory image of a given size and depth, attached to the server until closed."""

    def __init__(self, lib, ext, libc, display, visual, depth: int, width: int, height: int) -> None:
        self.lib, self.ext, self.libc, self.display = lib, ext, libc, display
        self.key = (visual, depth, width, height)
        self.segment = _ShmSegment()
        self.image = ext.XShmCreateImage(display, visual, depth, _Z_PIXMAP, None, ctypes.byref(self.segment),
                                         width, height)
        if not self.image:
            raise OSError("XShmCreateImage failed")
        info = self.image.contents
        size = info.bytes_per_line * info.height
        self.segment.shmid = libc.shmget(_IPC_PRIVATE, size, _IPC_CREAT | 0o600)
        if self.segment.shmid < 0:
            self._free_image()
            raise OSError(ctypes.get_errno(), "shmget failed")
        address = libc.shmat(self.segment.shmid, None, 0)
        # The segment goes once both sides have detached, even if this process dies first.
        libc.shmctl(self.segment.shmid, _IPC_RMID, None)
        if address in (None, ctypes.c_void_p(-1).value):
            self._free_image()
            raise OSError(ctypes.get_errno(), "shmat failed")
        self.segment.shmaddr = address
        self.segment.readOnly = 0
        info.data = address
        self.attached = bool(ext.XShmAttach(display, ctypes.byref(self.segment)))
        lib.XSync(display, 0)
        self.rows = (ctypes.c_char * size).from_address(address)
        self.stride = info.bytes_per_line
        self.used = width * info.bits_per_pixel // 8
        self.height = info.height
        if not self.attached:
            self.close()
            raise OSError("XShmAttach failed")

    def take(self, window: int, x: int, y: int) -> memoryview | None:
        if not self.ext.XShmGetImage(self.display, window, self.image, x, y, _ALL_PLANES):
            return None
        return memoryview(self.rows).cast("B")

    def _free_image(self) -> None:
        if self.image:
            self.image.contents.data = None
            self.lib.XFree(self.image)
            self.image = None

    def close(self) -> None:
        if self.attached:
            self.ext.XShmDetach(self.display, ctypes.byref(self.segment))
            self.lib.XSync(self.display, 0)
            self.attached = False
        if self.segment.shmaddr:
            self.rows = None
            self.libc.shmdt(ctypes.c_void_p(self.segment.shmaddr))
            self.segment.shmaddr = None
        self._free_image()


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
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        self.lib = lib
        self.handle = lib.XOpenDisplay(display.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {display}")
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.root = lib.XDefaultRootWindow(self.handle)
        self.ext = self.libc = None
        self.shared: _SharedImage | None = None
        self.kinds: dict[int, tuple] = {}  # a window's visual and depth, which it keeps
        ext_name = ctypes.util.find_library("Xext")
        if ext_name:
            ext = ctypes.CDLL(ext_name)
            ext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
            ext.XShmCreateImage.restype = ctypes.POINTER(_XImage)
            ext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                            ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
            ext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
            ext.XShmDetach.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
            ext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XImage), ctypes.c_int,
                                         ctypes.c_int, ctypes.c_ulong]
            if ext.XShmQueryExtension(self.handle):
                libc = ctypes.CDLL(None, use_errno=True)
                libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
                libc.shmat.restype = ctypes.c_void_p
                libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
                libc.shmdt.argtypes = [ctypes.c_void_p]
                libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
                self.ext, self.libc = ext, libc

    def _shared_view(self, window: int, region: tuple[int, int, int, int]):
        """The region's picture in the shared segment, as (view, stride, row length, rows); None
        where the server has no shared images or the window cannot be read now."""
        if self.ext is None:
            return None
        kind = self.kinds.get(window)
        if kind is None:
            attributes = _WindowAttributes()
            if not self.lib.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
                return None
            kind = self.kinds[window] = (attributes.visual, attributes.depth)
        x, y, width, height = region
        key = (*kind, width, height)
        if self.shared is None or self.shared.key != key:
            if self.shared is not None:
                self.shared.close()
                self.shared = None
            try:
                self.shared = _SharedImage(self.lib, self.ext, self.libc, self.handle, *key)
            except OSError:
                self.ext = None
                return None
        view = self.shared.take(window, x, y)
        if view is None:
            return None
        return view, self.shared.stride, self.shared.used, self.shared.height

    def _rows(self, window: int, region: tuple[int, int, int, int]) -> list | None:
        """The region's rows: views into the shared segment where the server shares its images,
        else bytes over the socket; None where the window cannot be read now."""
        if self.ext is not None:
            shared = self._shared_view(window, region)
            if shared is not None:
                view, stride, used, height = shared
                return [view[row * stride:row * stride + used] for row in range(height)]
            if self.ext is not None:
                return None
        return self._grab_copy(window, region)

    def line_hashes(self, window: int, region: tuple[int, int, int, int]) -> list[int] | None:
        """`line_hashes(self.grab(window, region))`, without copying the picture where the server
        shares its images."""
        return line_hashes(self._rows(window, region))

    def grab(self, window: int, region: tuple[int, int, int, int]) -> list[bytes] | None:
        rows = self._rows(window, region)
        return None if rows is None else [bytes(row) for row in rows]

    def _grab_copy(self, window: int, region: tuple[int, int, int, int]) -> list[bytes] | None:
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
        if self.shared is not None:
            self.shared.close()
            self.shared = None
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

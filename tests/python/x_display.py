"""Screen grabs, pointer and keyboard input on an X display through Xlib and XTest (ctypes, no extra packages), and a
small PNG writer, for the tests that drive the windowed program on a display server of their own."""
import ctypes
import struct
import time
import zlib

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
_x11.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XCreateSimpleWindow.restype = ctypes.c_ulong
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [
    ctypes.c_ulong] * 2
_x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Display:
    def __init__(self, name):
        self.d = _x11.XOpenDisplay(name.encode())
        assert self.d, f"cannot open display {name}"
        self.root = _x11.XDefaultRootWindow(self.d)

    def close(self):
        _x11.XCloseDisplay(self.d)

    def set_resources(self, text):
        """Replaces the resources of the root window (what xrdb would load), such as "Xft.dpi:\t192\n"."""
        resource_manager, string = 23, 31  # the predefined atoms RESOURCE_MANAGER and STRING
        data = text.encode()
        _x11.XChangeProperty(self.d, self.root, resource_manager, string, 8, 0, data, len(data))
        _x11.XFlush(self.d)

    def drag(self, x0, y0, x1, y1):
        _xtst.XTestFakeMotionEvent(self.d, -1, x0, y0, 0)
        _xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
        _x11.XFlush(self.d)
        steps = 20
        for i in range(1, steps + 1):
            _xtst.XTestFakeMotionEvent(self.d, -1, x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps, 0)
            _x11.XFlush(self.d)
            time.sleep(0.02)
        _xtst.XTestFakeButtonEvent(self.d, 1, 0, 0)
        _x11.XFlush(self.d)

    def raise_window(self, window_id):
        """Puts a top-level window above the others, as a window manager does for a stay-on-top window (a bare display
        server stacks windows in the order they were mapped)."""
        _x11.XRaiseWindow(self.d, window_id)
        _x11.XFlush(self.d)

    def churn_windows(self, count=50):
        """Makes count small windows on the root window and destroys them again, as boxes and tooltips come and go."""
        windows = [_x11.XCreateSimpleWindow(self.d, self.root, i, i, 10, 10, 0, 0, 0) for i in range(count)]
        _x11.XFlush(self.d)
        for window in windows:
            _x11.XDestroyWindow(self.d, window)
        _x11.XFlush(self.d)

    def click(self, x, y):
        _xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        _xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
        _xtst.XTestFakeButtonEvent(self.d, 1, 0, 0)
        _x11.XFlush(self.d)

    def type(self, text):
        for ch in text:
            name = {"-": "minus", " ": "space", ".": "period"}.get(ch, ch)
            code = _x11.XKeysymToKeycode(self.d, _x11.XStringToKeysym(name.encode()))
            shift = ch.isupper()
            if shift:
                _xtst.XTestFakeKeyEvent(self.d, _x11.XKeysymToKeycode(self.d, 0xFFE1), 1, 0)
            _xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
            _xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
            if shift:
                _xtst.XTestFakeKeyEvent(self.d, _x11.XKeysymToKeycode(self.d, 0xFFE1), 0, 0)
        _x11.XFlush(self.d)

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        _x11.XFlush(self.d)

    def key(self, name):
        """Presses and releases one key named by its X keysym name ("Return", "Escape")."""
        code = _x11.XKeysymToKeycode(self.d, _x11.XStringToKeysym(name.encode()))
        _xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        _x11.XFlush(self.d)

    def chord(self, *names):
        """Presses the keys named in order and releases them in reverse ("Alt_L", "f")."""
        codes = [_x11.XKeysymToKeycode(self.d, _x11.XStringToKeysym(n.encode())) for n in names]
        for code in codes:
            _xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        for code in reversed(codes):
            _xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        _x11.XFlush(self.d)

    def grab(self, width, height):
        """The screen's pixels as rows of (r, g, b) bytes."""
        p = _x11.XGetImage(self.d, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)
        img = ctypes.cast(p, ctypes.POINTER(_XImage)).contents
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        rows = []
        for y in range(img.height):
            line = raw[y * img.bytes_per_line:y * img.bytes_per_line + 4 * img.width]
            row = bytearray(3 * img.width)
            row[0::3] = line[2::4]
            row[1::3] = line[1::4]
            row[2::3] = line[0::4]
            rows.append(bytes(row))
        return rows


def save_png(rows, path):
    height, width = len(rows), len(rows[0]) // 3
    body = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(body, 6)) + chunk(b"IEND", b""))


def count_colour(rows, rgb):
    needle = bytes(rgb)
    return sum(sum(1 for i in range(0, len(r), 3) if r[i:i + 3] == needle) for r in rows)

"""The pointer an X screen shows, told by the X server itself (XFixes), for
the tests of a window's pointer."""

import ctypes


class _cursor_image(ctypes.Structure):
    # XFixesCursorImage
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XFree.argtypes = [ctypes.c_void_p]
_xfixes = ctypes.CDLL("libXfixes.so.3")
_xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_cursor_image)
_xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]


def pointer_shape(display):
    """The pointer's width, height, hot spot and name (empty for one made
    from pixels, or animated) on the X display named `display` (":5")."""
    connection = _x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open the display {display}")
    try:
        image = _xfixes.XFixesGetCursorImage(connection)
        if not image:
            raise RuntimeError("the X server does not tell its pointer")
        shown = image.contents
        shape = (shown.width, shown.height, shown.xhot, shown.yhot,
                 (shown.name or b"").decode("ascii", "replace"))
        _x11.XFree(image)
        return shape
    finally:
        _x11.XCloseDisplay(connection)

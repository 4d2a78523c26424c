"""A drag source of the tests' own that speaks the X drag-and-drop protocol
(XDND) as a file manager does: it offers files as a URI list
(text/uri-list), finds the window under a point of the screen that takes
drops, moves over it and drops them there, answering the target's requests
for the data. Through python3-xlib (Debian's /usr/bin/python3)."""

import os
import select
import time
from urllib.parse import quote

from Xlib import X, Xatom, display
from Xlib.protocol import event

VERSION = 5


def uri_list(paths):
    """The file URIs of the paths (str or bytes: any bytes), one a line,
    each ended by CR LF."""
    return b"".join(b"file://" + quote(os.fsencode(p), safe="/").encode("ascii") + b"\r\n"
                    for p in paths)


class drag_source:
    def __init__(self, display_name):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        # Never mapped: it only owns the selection and takes the replies.
        self.window = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                              X.CopyFromParent)

    def close(self):
        self.window.destroy()
        self.display.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def atom(self, name):
        return self.display.intern_atom(name)

    def target_at(self, x, y):
        """The top-most window under the point that says it takes drops
        (XdndAware), and the protocol version it speaks; none when none."""
        window = self.root
        while True:
            aware = window.get_full_property(self.atom("XdndAware"), Xatom.ATOM)
            if aware is not None and window != self.root:
                return window, aware.value[0]
            child = window.translate_coords(self.root, x, y).child
            if not child:
                return None, 0
            window = child

    def drop(self, paths, point, timeout=10):
        """Drags the files over the point and drops them there. Whether the
        window took them: it accepted the drag and said it had finished with
        success. A refused drag is left (XdndLeave) without a drop."""
        data = uri_list(paths)
        target, version = self.target_at(*point)
        if target is None:
            raise AssertionError(f"no window takes drops at {point}")
        version = min(version, VERSION)
        self.window.set_selection_owner(self.atom("XdndSelection"), X.CurrentTime)
        source = self.window.id
        self.send(target, "XdndEnter", [source, version << 24, self.atom("text/uri-list"), 0, 0])
        self.send(target, "XdndPosition", [source, 0, (point[0] << 16) | point[1], X.CurrentTime,
                                           self.atom("XdndActionCopy")])
        status = self.wait_for("XdndStatus", data, timeout)
        if status is None or not status.data[1][1] & 1:
            self.send(target, "XdndLeave", [source, 0, 0, 0, 0])
            return False
        self.send(target, "XdndDrop", [source, 0, X.CurrentTime, 0, 0])
        finished = self.wait_for("XdndFinished", data, timeout)
        return finished is not None and (version < 5 or bool(finished.data[1][1] & 1))

    def send(self, target, name, values):
        target.send_event(event.ClientMessage(window=target, client_type=self.atom(name),
                                              data=(32, values)))
        self.display.flush()

    def wait_for(self, name, data, timeout):
        """The next message of that name to the source, answering requests for
        the data meanwhile; none at the timeout."""
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            while self.display.pending_events():
                received = self.display.next_event()
                if received.type == X.SelectionRequest:
                    self.answer(received, data)
                elif received.type == X.ClientMessage and received.client_type == self.atom(name):
                    return received
            select.select([self.display], [], [], 0.05)
        return None

    def answer(self, request, data):
        """Gives the URI list, or the list of what can be had, to a window that
        asks for it."""
        uris, targets = self.atom("text/uri-list"), self.atom("TARGETS")
        into = request.property or request.target
        if request.target == uris:
            request.requestor.change_property(into, uris, 8, data)
        elif request.target == targets:
            request.requestor.change_property(into, Xatom.ATOM, 32, [uris, targets])
        else:
            into = X.NONE
        request.requestor.send_event(event.SelectionNotify(
            time=request.time, requestor=request.requestor, selection=request.selection,
            target=request.target, property=into))
        self.display.flush()

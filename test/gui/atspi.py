"""The widgets of a program on the accessibility bus, read with gdbus (no binding needed): their
roles, names, states and places on the screen, so a test finds what to click as a person sees it
and reads which button of a box is its default.

The program is to run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus (dbus-run-session),
whose bus service starts the accessibility bus at its first call."""
import ast
import re
import subprocess

# The state bits of the accessibility interface that a test reads.
STATE_FOCUSED = 12
STATE_SHOWING = 25
STATE_VISIBLE = 30
STATE_IS_DEFAULT = 39


def gdbus(address, dest, path, method, *args):
    p = subprocess.run(["gdbus", "call", "--address", address, "--dest", dest, "--object-path", path,
                        "--method", method] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       universal_newlines=True, timeout=30)
    if p.returncode != 0:
        raise RuntimeError("%s on %s: %s" % (method, path, p.stderr.strip()))
    return p.stdout.strip()


def literal(text):
    """A gdbus answer as Python values: its type marks ("objectpath", "uint32", "@a(so)") dropped."""
    text = re.sub(r"@[a-z(){}]+ ", "", text)
    text = re.sub(r"\b(objectpath|uint32|int32|uint16|int16|byte|int64|uint64) ", "", text)
    text = re.sub(r"<([^<>]*)>", r"\1", text)
    text = text.replace("true", "True").replace("false", "False")
    return ast.literal_eval(text)


def bus_address():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                          "--method", "org.a11y.Bus.GetAddress"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         universal_newlines=True, timeout=30)
    return literal(out.stdout)[0] if out.returncode == 0 else None


class Node:
    def __init__(self, address, dest, path):
        self.address, self.dest, self.path = address, dest, path

    def call(self, method, *args):
        return literal(gdbus(self.address, self.dest, self.path, method, *args))

    def children(self):
        return [Node(self.address, d, p) for d, p in self.call("org.a11y.atspi.Accessible.GetChildren")[0]]

    def role(self):
        return self.call("org.a11y.atspi.Accessible.GetRoleName")[0]

    def name(self):
        return self.call("org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible", "Name")[0]

    def states(self):
        words = self.call("org.a11y.atspi.Accessible.GetState")[0]
        return {bit + 32 * i for i, word in enumerate(words) for bit in range(32) if word >> bit & 1}

    def extents(self):
        """(x, y, width, height) on the screen."""
        return self.call("org.a11y.atspi.Component.GetExtents", "0")[0]

    def centre(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def walk(self, depth=0, limit=40):
        """Every showing widget under this one, this one first, as (node, role, name)."""
        if depth > limit:
            return
        yield self, self.role(), self.name()
        for child in self.children():
            try:
                if STATE_SHOWING not in child.states():
                    continue
                yield from child.walk(depth + 1, limit)
            except RuntimeError:
                # Gone while read: a box that closed.
                continue


def applications(address):
    """The programs on the bus, as their root nodes."""
    names = literal(gdbus(address, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"))[0]
    roots = []
    for name in names:
        if not name.startswith(":"):
            continue
        try:
            root = Node(address, name, "/org/a11y/atspi/accessible/root")
            if root.role() == "application":
                roots.append(root)
        except RuntimeError:
            continue
    return roots

"""The editor's window as a user sees it: where its controls are, and the
steps a user takes with them. Places are in pixels of the area below the
menu bar, as the window lays its controls out at start. Then the map window
(F2): where it shows which cell, read from the screen."""

import json
import os
import shutil
import sys
import tempfile
import time
import traceback

import pixels
from xsession import DEADLINE, Failure, Program, XServer, wait_until

TITLE = "Kavrel Map Editor - "
CLIENT_SIZE = (452, 293)  # below the menu bar
CELL = 20
MAP_ORIGIN = (130, 17)  # Panel3 at x 113, the map image 17, 17 inside it

# The window's stored layout: a row per control, its rectangle within its parent.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "../../src/hlavni.layout.json"), encoding="utf-8") as _table:
    _ROWS = {row["name"]: row for row in json.load(_table)["controls"]}


def _column_box(name: str) -> tuple:
    """A left column control's box (left, top, width, height) in the area below
    the menu bar: its rectangle moved by those of the controls it lies in, up to
    the column, which the window keeps at that area's top-left corner."""
    x, y, w, h = _ROWS[name]["rect"]
    parent = _ROWS[name]["parent"]
    while parent != "Panel2":
        px, py = _ROWS[parent]["rect"][:2]
        x, y = x + px, y + py
        parent = _ROWS[parent]["parent"]
    return (x, y, w, h)


TOOLS = {name: _column_box(name) for name in ("Inorm", "Ibaz", "Isk", "Ized", "Ihmyz")}
# Memo1 lies below the first size of the window.
FIELDS = {name: _column_box(name)
          for name in ("ComboX", "ComboY", "ComboHmyz", "ComboBox1", "Edit1", "Edit2", "Memo1")}
STATUS_BAR_HEIGHT = 19


class Editor:
    def __init__(self, server: XServer, executable: str, workdir: str, map_path: str = None):
        """Starts the editor, with the map `map_path` named on its command
        line if given, and waits for its window to name the map."""
        self.x = server
        argv = [executable] + ([map_path] if map_path else [])
        self.program = Program(server, argv, workdir, "editor")
        self.name = map_path or "bez nazvu"  # as the caption names the map
        self.window = self.x.wait_window(TITLE + self.name)
        g = self.x.geometry(self.window)
        self.left, self.top = g["X"], g["Y"]
        self.size = (g["WIDTH"], g["HEIGHT"])
        self.menu = g["HEIGHT"] - CLIENT_SIZE[1]
        if g["WIDTH"] != CLIENT_SIZE[0] or self.menu <= 0:
            raise Failure(f"the window is {g['WIDTH']}x{g['HEIGHT']}: "
                          f"no {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]} area below a menu bar")

    def close(self):
        self.program.close()

    # ---- places

    def in_window(self, x: int, y: int) -> tuple:
        """A client place in the window's own pixels (what `dump` shows)."""
        return x, self.menu + y

    def on_screen(self, x: int, y: int) -> tuple:
        wx, wy = self.in_window(x, y)
        return self.left + wx, self.top + wy

    def cell_centre(self, column: int, row: int) -> tuple:
        return (MAP_ORIGIN[0] + (column - 1) * CELL + CELL // 2,
                MAP_ORIGIN[1] + (row - 1) * CELL + CELL // 2)

    # ---- what is shown

    def dump(self):
        return self.x.dump(self.window)

    def crop(self, image, box: tuple):
        x, y = self.in_window(box[0], box[1])
        return image.crop(x, y, box[2], box[3])

    def cell_box(self, column: int, row: int) -> tuple:
        # The cell's inside: its frame line is shared with its neighbours.
        return (MAP_ORIGIN[0] + (column - 1) * CELL + 2, MAP_ORIGIN[1] + (row - 1) * CELL + 2,
                CELL - 3, CELL - 3)

    def wait_changed(self, what: str, box: tuple, before):
        wait_until(what, lambda: self.crop(self.dump(), box).rows != before.rows)

    def map_image(self, width: int, height: int):
        return self.crop(self.dump(), (MAP_ORIGIN[0], MAP_ORIGIN[1], width * CELL, height * CELL))

    # ---- a user's steps

    def pick_tool(self, name: str):
        """Clicks a tool picture and waits until it shows as selected."""
        box = TOOLS[name]
        before = self.crop(self.dump(), box)
        self.x.click(*self.on_screen(box[0] + box[2] // 2, box[1] + box[3] // 2))
        self.wait_changed(f"{name} to show as selected", box, before)

    def drag(self, cells: list):
        """Presses the button on the first cell, moves over the others and
        releases it, waiting at each cell until it is drawn anew: every cell
        of the list must change. The pointer is never between two cells."""
        for i, (column, row) in enumerate(cells):
            box = self.cell_box(column, row)
            before = self.crop(self.dump(), box)
            place = self.on_screen(*self.cell_centre(column, row))
            if i == 0:
                self.x.press(*place)
            else:
                self.x.move(*place)
            self.wait_changed(f"cell {column},{row} to be painted", box, before)
        self.x.release()

    def click_cell(self, column: int, row: int):
        self.drag([(column, row)])

    def stroke(self, start: tuple, end: tuple):
        """Presses the button on cell `start`, moves straight to cell `end`,
        one pointer report for the whole way, and releases it there."""
        self.x.press(*self.on_screen(*self.cell_centre(*start)))
        self.x.move(*self.on_screen(*self.cell_centre(*end)))
        self.x.release()

    def cells_shown(self, cells: list) -> list:
        """What the insides of `cells` show now."""
        image = self.dump()
        return [self.crop(image, self.cell_box(*cell)).rows for cell in cells]

    def wait_cells(self, what: str, cells: list, shown: list):
        """Waits until the insides of `cells` show `shown`."""
        wait_until(what, lambda: self.cells_shown(cells) == shown)

    def click_field(self, field: str):
        """Clicks into the text of a field, the window holding the keyboard."""
        box = FIELDS[field]
        self.x.focus(self.window)
        self.x.click(*self.on_screen(box[0] + 10, box[1] + box[3] // 2))

    def wheel(self, field: str, notches: int):
        """Turns the mouse wheel over a field, `notches` down (negative: up),
        without clicking: X reports each notch as a click of button 5 (4 up)."""
        box = FIELDS[field]
        button = 5 if notches > 0 else 4
        self.x.xdotool("mousemove", *self.on_screen(box[0] + 10, box[1] + box[3] // 2),
                       "click", "--repeat", abs(notches), button)

    def resize(self, height: int):
        """Makes the area below the menu bar `height` pixels high, as a user
        drags the window's edge."""
        self.x.xdotool("windowsize", "--sync", self.window, CLIENT_SIZE[0], self.menu + height)

    def replace_text(self, field: str, text: str):
        """Selects the whole text of a field and types `text`."""
        self.click_field(field)
        self.x.key("ctrl+a")
        self.x.type(text)

    def wait_map_width(self, columns: int, row: int = 1):
        """Waits until the map shows `columns` columns in `row`: the last
        one drawn, the place of the one after it empty."""
        def shown():
            image = self.dump()
            background = image.pixel(*self.in_window(MAP_ORIGIN[0] - 8, MAP_ORIGIN[1]))
            last, after = (image.pixel(*self.in_window(*self.cell_centre(c, row)))
                           for c in (columns, columns + 1))
            return last != background and after == background
        wait_until(f"a map {columns} columns wide", shown)

    def answer_question(self, key: str):
        """Answers the question about a changed map with `key` and waits
        until it is gone."""
        question = self.x.wait_window("Confirm")
        self.x.focus(question)
        self.x.key(key)
        wait_until("the question to close", lambda: question not in self.x.windows("Confirm"))

    def file_dialog(self, shortcut: str, title: str, path: str, answer: str = None):
        """Opens a file dialog by its shortcut (answering the question about a
        changed map with `answer` first), types the path into its file name
        field and confirms it."""
        self.x.focus(self.window)
        self.x.key(shortcut)
        if answer is not None:
            self.answer_question(answer)
        dialog = self.x.wait_window(title)
        self.x.focus(dialog)
        self.x.type(path)
        self.x.key("Return")
        return dialog


# ---- the map window ("Zobrazit" → "Mapa", F2)

MAP_TITLE = "Mapa - "


class Cells:
    """Where the map window shows the map's cells, as its grid lines tell:
    the cell size, the lines (each a cell's last column or row of pixels),
    and the part of the map in view (left, top, width, height), all in the
    window's pixels. Which cell a square is needs an anchor: a corner of the
    map the caller knows to be in view."""

    def __init__(self, zoom: int, xs: list, ys: list, visible: tuple):
        self.zoom, self.xs, self.ys, self.visible = zoom, xs, ys, visible
        self.origin = None  # where the map's pixel 0, 0 lies

    def square_at(self, x: int, y: int) -> tuple:
        """The cell's square (left, top, width, height) holding pixel x, y."""
        z = self.zoom
        return (x - (x - self.xs[0] - 1) % z, y - (y - self.ys[0] - 1) % z, z, z)

    def anchor_top_left(self):
        """The map's top-left corner is in view: scrolled to the start, or
        the map centred in a larger view."""
        left, top = self.visible[:2]
        if (self.xs[0], self.ys[0]) != (left + self.zoom - 1, top + self.zoom - 1):
            raise Failure(f"the map's top-left corner is not in view: first grid lines at "
                          f"{self.xs[0]},{self.ys[0]}, the map in view from {left},{top}")
        self.origin = (left, top)

    def anchor_bottom_right(self, columns: int, rows: int):
        """The map's bottom-right corner is in view: its last grid lines end
        the part in view."""
        right = self.visible[0] + self.visible[2] - 1
        bottom = self.visible[1] + self.visible[3] - 1
        if (self.xs[-1], self.ys[-1]) != (right, bottom):
            raise Failure(f"the map's bottom-right corner is not in view: last grid lines at "
                          f"{self.xs[-1]},{self.ys[-1]}, the map in view up to {right},{bottom}")
        self.origin = (right + 1 - columns * self.zoom, bottom + 1 - rows * self.zoom)

    def cell_box(self, column: int, row: int) -> tuple:
        if self.origin is None:
            raise Failure("no anchor: which cell a square is is unknown")
        return (self.origin[0] + (column - 1) * self.zoom, self.origin[1] + (row - 1) * self.zoom,
                self.zoom, self.zoom)


def report_failure(label: str, error: Exception, server, ed, workdir: str):
    """What an end-to-end test prints when it fails: the error (with its
    trace unless it is a check's), a picture of the screen kept with the
    test's files, and the editor's output."""
    print(f"{label}: FAILED: {error}", file=sys.stderr)
    if not isinstance(error, Failure):
        traceback.print_exc()
    if server is not None and server.proc.poll() is None:
        try:
            with open(os.path.join(workdir, "screen.png"), "wb") as f:
                f.write(server.dump().png())
        except Exception as shot:  # noqa: BLE001
            print(f"{label}: no screenshot: {shot}", file=sys.stderr)
    if ed is not None:
        if ed.program.proc.poll() is not None:
            print(f"{label}: the editor had ended, status {ed.program.proc.returncode}",
                  file=sys.stderr)
        print("editor output:\n" + ed.program.output(), file=sys.stderr)


def centre(box: tuple) -> tuple:
    return box[0] + box[2] // 2, box[1] + box[3] // 2


class MapWindow:
    """The map window, opened with F2 from the main window. Places are in
    the window's own pixels (what `dump` shows): without a window manager
    it has no frame."""

    def __init__(self, ed: Editor):
        self.x, self.ed = ed.x, ed
        ed.x.focus(ed.window)
        ed.x.key("F2")
        self.window = self.x.wait_window(MAP_TITLE + ed.name)
        self._read_geometry()

    def _read_geometry(self):
        g = self.x.geometry(self.window)
        self.left, self.top, self.size = g["X"], g["Y"], (g["WIDTH"], g["HEIGHT"])

    def place(self, left: int, top: int, width: int, height: int):
        """Moves and sizes the window, as a user drags it."""
        self.x.xdotool("windowmove", "--sync", self.window, left, top)
        self.x.xdotool("windowsize", "--sync", self.window, width, height)

        def placed():
            self._read_geometry()
            return (self.left, self.top, *self.size) == (left, top, width, height)
        wait_until(f"the map window to lie at {left},{top}, {width}x{height}", placed)

    def on_screen(self, x: int, y: int) -> tuple:
        return self.left + x, self.top + y

    def dump(self):
        return self.x.dump(self.window)

    def key(self, *keys: str):
        """Keys to the map window, which gets the keyboard first."""
        self.x.focus(self.window)
        self.x.key(*keys)

    def wheel(self, x: int, y: int, button: int, notches: int = 1, modifier: str = None):
        """Turns the wheel over pixel x, y: button 4 up, 5 down, 6 left, 7
        right (as X reports a wheel), with a modifier key held if given."""
        args = ["mousemove", *self.on_screen(x, y)]
        if modifier:
            args += ["keydown", modifier]
        args += ["click", "--repeat", notches, "--delay", 5, button]
        if modifier:
            args += ["keyup", modifier]
        self.x.xdotool(*args)

    def park(self):
        """Moves the pointer to a corner of the screen outside both windows:
        no cell of the map window shows as under the pointer, nor a tooltip."""
        width, height = map(int, self.x.xdotool("getdisplaygeometry").split())
        windows = [(self.left, self.top, *self.size), (self.ed.left, self.ed.top, *self.ed.size)]
        for corner in ((0, height - 1), (width - 1, height - 1), (0, 0), (width - 1, 0)):
            if not any(l <= corner[0] < l + w and t <= corner[1] < t + h for l, t, w, h in windows):
                self.x.move(*corner)
                return
        raise Failure("no corner of the screen lies outside the windows")

    def program_windows(self) -> set:
        """The program's shown windows, menus and tooltips too."""
        out = self.x.xdotool("search", "--onlyvisible", "--pid", self.ed.program.proc.pid)
        return set(out.split())

    def menu(self, menu_key: str, *item_keys: str):
        """Opens a menu by its key (Alt and its access key), picks an item
        with `item_keys`, and waits until the menu is gone. Only keys of the
        keyboard map: xdotool sends another character by changing the map for
        a moment, and a busy program reads the key after the change is undone."""
        shown = self.program_windows()
        self.key(menu_key)
        wait_until("the menu to open", lambda: self.program_windows() > shown)
        self.x.key(*item_keys)  # to the menu, which has the keyboard
        wait_until("the menu to close", lambda: self.program_windows() == shown)

    def cells(self) -> Cells:
        """Reads where the cells are from the grid lines: the picture with
        them, without them (G) and with them again must differ in the lines
        alone; a change of anything else meanwhile (a scroll or zoom still
        being drawn) reads again. The view must hold the keyboard, and the
        grid lines must show."""
        self.park()
        end = time.monotonic() + DEADLINE
        while True:
            on = self.dump()
            self.key("g")
            off = wait_until("G to hide the grid lines", lambda: self.changed(on))
            self.key("g")
            again = wait_until("G to show the grid lines", lambda: self.changed(off))
            if not _other(again, on):
                break
            if time.monotonic() > end:
                raise Failure("the map window's picture kept changing")
        lines = pixels.differences(on, off)
        if not lines:
            raise Failure("G changed nothing")
        per_column = {}
        for xs in lines.values():
            for x in xs:
                per_column[x] = per_column.get(x, 0) + 1
        # A line's column (row) differs along the whole map in view; other
        # columns only where a line crosses them, at most every fourth pixel.
        xs = sorted(x for x, n in per_column.items() if 3 * n > max(per_column.values()))
        ys = sorted(y for y, row in lines.items() if 3 * len(row) > max(map(len, lines.values())))
        steps = {b - a for a, b in zip(xs, xs[1:])} | {b - a for a, b in zip(ys, ys[1:])}
        if len(xs) < 2 or len(ys) < 2 or len(steps) != 1:
            raise Failure(f"no regular grid: lines at x {xs}, y {ys}")
        # Lines darken the map. A change read as G's may have been another
        # one, so `on` may be the picture without them: either way the
        # window ends with them, as it began.
        lit = on if sum(on.pixel(xs[0], ys[0])) < sum(off.pixel(xs[0], ys[0])) else off
        wait_until("the grid lines to show again", lambda: not _other(self.dump(), lit))
        # A row line runs across the whole map in view, a column line down it.
        across = lines[ys[0]]
        down = [y for y, row in lines.items() if xs[0] in row]
        visible = (across[0], min(down), across[-1] - across[0] + 1, max(down) - min(down) + 1)
        return Cells(steps.pop(), xs, ys, visible)

    def changed(self, before):
        """The window's picture if it differs from `before`."""
        now = self.dump()
        return now if _other(now, before) else None


def _other(a, b) -> bool:
    return any(a.row(y) != b.row(y) for y in range(a.height))


def run_scenario(label: str, prefix: str, screen: str, source_name: str, original: bytes,
                 scenario) -> int:
    """An end-to-end test's run: `original` written to `source_name` in a
    fresh folder, a private X server of `screen` ("WxHxD"), the editor (argv
    [1]) started with that map, then scenario(server, editor, workdir,
    source, original). Every failure is reported alike (report_failure), the
    folder kept then or with --keep."""
    if len(sys.argv) < 2:
        print(sys.modules["__main__"].__doc__, file=sys.stderr)
        return 2
    editor, keep = sys.argv[1], "--keep" in sys.argv[2:]
    workdir = tempfile.mkdtemp(prefix=prefix)
    server = ed = None
    try:
        source = os.path.join(workdir, source_name)
        with open(source, "wb") as f:
            f.write(original)
        server = XServer(workdir, screen)
        ed = Editor(server, editor, workdir, source)
        scenario(server, ed, workdir, source, original)
        print(f"{label}: passed")
        return 0
    except Exception as e:  # noqa: BLE001 - every failure is reported the same way
        keep = True
        report_failure(label, e, server, ed, workdir)
        return 1
    finally:
        if ed is not None:
            ed.close()
        if server is not None:
            server.close()
        if keep:
            print(f"{label}: files kept in {workdir}", file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)

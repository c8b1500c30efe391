"""The editor's window as a user sees it: where its controls are, and the
steps a user takes with them. Places are in pixels of the area below the
menu bar, as the window lays its controls out at start."""

import json
import os

from xsession import Failure, Program, XServer, wait_until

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
        self.window = self.x.wait_window(TITLE + (map_path or "bez nazvu"))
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

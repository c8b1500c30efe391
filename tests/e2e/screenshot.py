#!/usr/bin/env python3
"""Paints a small map in the editor on a private X server and saves a
picture of the window: the README's screenshot. With MAP_OUT.png, then also
opens a larger map named on the command line and saves a picture of its map
window (F2) with the list of armies (Ctrl+L).

Usage: screenshot.py EDITOR OUT.png [MAP_OUT.png]"""

import math
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # runs from the source tree: leave no __pycache__ there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor import STATUS_BAR_HEIGHT, Editor, MapWindow  # noqa: E402
from test_editor import map_file  # noqa: E402
from xsession import Failure, XServer, wait_until  # noqa: E402

SIZE = (560, 460)  # tall enough for the whole left column
MAP = (16, 12)

MUD = [(1, 4), (2, 4), (3, 5), (4, 5), (5, 6), (6, 6), (7, 6), (8, 7), (9, 7), (10, 8),
       (11, 8), (12, 9), (13, 9), (14, 10), (15, 10), (16, 11)]
ROCK = [(12, 2), (13, 2), (13, 3), (14, 3), (3, 10), (4, 10), (4, 11)]
WALL = [(6, 1), (6, 2), (6, 3), (7, 3), (8, 3), (9, 3), (9, 2), (9, 1)]
ARMIES = [  # cell, index in the species list, count
    ((7, 1), 0, "12"), ((8, 2), 2, "30"), ((2, 8), 1, "7"), ((11, 11), 5, "150"),
    ((14, 2), 3, "40"), ((4, 5), 4, "3"),
]


def strokes(cells: list) -> list:
    """The cells in runs of side-by-side neighbours: a move paints the whole
    way from the cell before, so each run is a stroke of its own."""
    runs = [[cells[0]]]
    for a, b in zip(cells, cells[1:]):
        if abs(a[0] - b[0]) + abs(a[1] - b[1]) == 1:
            runs[-1].append(b)
        else:
            runs.append([b])
    return runs


def paint(ed: Editor):
    ed.replace_text("ComboX", str(MAP[0]))
    ed.replace_text("ComboY", str(MAP[1]))
    ed.wait_map_width(*MAP)
    for tool, cells in (("Ibaz", MUD), ("Isk", ROCK), ("Ized", WALL)):
        ed.pick_tool(tool)
        for run in strokes(cells):
            ed.drag(run)
    ed.pick_tool("Ihmyz")
    for cell, species, count in ARMIES:
        ed.replace_text("ComboHmyz", count)
        ed.click_field("ComboBox1")
        for _ in range(5):  # back to the top of the list
            ed.x.key("Up")
        for _ in range(species):
            ed.x.key("Down")
        ed.click_cell(*cell)
    ed.pick_tool("Ibaz")
    # xdotool types what the keyboard map has: plain letters only.
    ed.replace_text("Edit1", "Brod")
    ed.replace_text("Edit2", "Kavrel")


# The map window's picture: a valley of 40 x 30 cells with a muddy river,
# rock, a walled camp and armies of all six species.
VALLEY = (40, 30)
SPECIES = ["Beruška", "Chrobák", "Vosička", "Komár", "Hovado", "Šváb"]
VALLEY_ARMIES = [  # cell, species, count
    ((4, 3), 0, 12), ((9, 6), 1, 40), ((13, 4), 2, 7), ((6, 11), 3, 150), ((20, 5), 4, 25),
    ((23, 7), 4, 200), ((19, 7), 5, 33), ((11, 13), 5, 3), ((29, 4), 0, 60), ((27, 11), 2, 18),
    ((3, 21), 1, 9), ((16, 23), 3, 75), ((33, 9), 1, 120), ((24, 26), 2, 90),
]
MAP_WINDOW = (830, 520)  # the list of armies takes about a third


def valley_cells() -> dict:
    """The valley's cells as map_file takes them."""
    cells = {}
    for column in range(1, VALLEY[0] + 1):  # the river
        row = 16 + round(3 * math.sin(column / 4))
        for r in (row, row + 1):
            cells[(column, r)] = (1, b"", b"")
    for left, top in ((7, 2), (20, 18), (33, 14), (2, 26)):  # rock
        for cell in ((left, top), (left + 1, top), (left, top + 1), (left + 2, top + 1)):
            cells[cell] = (2, b"", b"")
    for column in range(17, 26):  # the camp's wall, a gate at the bottom
        for row in range(3, 10):
            if column in (17, 25) or row in (3, 9):
                if not (row == 9 and column in (21, 22)):
                    cells[(column, row)] = (3, b"", b"")
    for (column, row), species, count in VALLEY_ARMIES:
        kind = cells.get((column, row), (0,))[0]
        cells[(column, row)] = (kind, SPECIES[species].encode("cp1250"), b"%d" % count)
    return cells


def map_window_picture(server: XServer, editor: str, workdir: str, out: str):
    path = os.path.join(workdir, "Udoli.XML")
    with open(path, "wb") as f:
        f.write(map_file(*VALLEY, valley_cells(), b"Udoli"))
    ed = Editor(server, editor, workdir, path)
    try:
        mw = MapWindow(ed)
        mw.place(0, 0, *MAP_WINDOW)
        shown = mw.dump()
        mw.key("ctrl+l")
        wait_until("the list of armies to show", lambda: mw.changed(shown))
        # 20 pixels a cell, at the map's top-left corner; the overview
        # outlines the part in view.
        cells = mw.cells()
        cells.anchor_top_left()
        if cells.zoom != 20:
            raise Failure(f"the map window shows {cells.zoom} pixels a cell")
        with open(out, "wb") as f:
            f.write(mw.dump().png())
    finally:
        ed.close()


def main() -> int:
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    editor, out = sys.argv[1], sys.argv[2]
    workdir = tempfile.mkdtemp(prefix="kv-shot-")
    server = XServer(workdir)
    ed = None
    try:
        ed = Editor(server, editor, workdir)
        server.xdotool("windowsize", ed.window, *SIZE)
        wait_until("the window to take its new size", lambda: (
            server.geometry(ed.window)["WIDTH"], server.geometry(ed.window)["HEIGHT"]) == SIZE)
        paint(ed)
        # The pointer on an army: the status bar shows it.
        bar = (0, SIZE[1] - ed.menu - STATUS_BAR_HEIGHT, SIZE[0], STATUS_BAR_HEIGHT)
        before = ed.crop(ed.dump(), bar)
        server.move(*ed.on_screen(*ed.cell_centre(8, 2)))
        ed.wait_changed("the status bar to show the army", bar, before)
        with open(out, "wb") as f:
            f.write(ed.dump().png())
        ed.close()
        ed = None
        if len(sys.argv) == 4:
            map_window_picture(server, editor, workdir, sys.argv[3])
        return 0
    finally:
        if ed is not None:
            ed.close()
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

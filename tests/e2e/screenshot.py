#!/usr/bin/env python3
"""Paints a small map in the editor on a private X server and saves a
picture of the window: the README's screenshot.

Usage: screenshot.py EDITOR OUT.png"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # runs from the source tree: leave no __pycache__ there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor import STATUS_BAR_HEIGHT, Editor  # noqa: E402
from xsession import XServer, wait_until  # noqa: E402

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


def main() -> int:
    if len(sys.argv) != 3:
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
        return 0
    finally:
        if ed is not None:
            ed.close()
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

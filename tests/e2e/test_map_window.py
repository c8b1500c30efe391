#!/usr/bin/env python3
"""The map window on a real X server, driven as a user drives it: a 100 x 100
map named on the command line, F2, Ctrl and the wheel over a cell, the
overview hidden from the menu, the wheel to the map's bottom-right corner,
the wall picked in the main window and the last cell painted by a click,
Ctrl+Z and Ctrl+Y in the map window, and Save As in the main window. Checks
the cell size and cells the screen shows, and the written bytes.

Usage: test_map_window.py EDITOR [--keep]"""

import os
import sys

sys.dont_write_bytecode = True  # runs from the source tree: leave no __pycache__ there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor import MAP_TITLE, TITLE, Editor, MapWindow, centre, run_scenario  # noqa: E402
from test_editor import check, expect_bytes, map_file  # noqa: E402
from xsession import XServer, wait_until  # noqa: E402

SIZE = (100, 100)
WALL, ROCK, MUD = 3, 2, 1  # terrains as the file numbers them
# Landmarks among grass: each has grass all round it.
CORNER = (1, 1)  # wall
AIM = (12, 9)  # wall, where the wheel turns
NEAR_END = (99, 99)  # rock, beside the cell to paint
CELLS = {
    CORNER: (WALL, b"", b""),
    AIM: (WALL, b"", b""),
    NEAR_END: (ROCK, b"", b""),
    # The rest of the file: armies and mud away from the landmarks.
    (40, 30): (0, "Beruška".encode("cp1250"), b"12"),
    (70, 55): (MUD, b"Vosa", b"250"),
    (3, 97): (0, "Chrobák".encode("cp1250"), b"7"),
    **{(column, 60): (MUD, b"", b"") for column in range(30, 50)},
}
DESCRIPTION = b"Velka mapa"


def neighbours(cell: tuple) -> list:
    column, row = cell
    return [(column - 1, row), (column + 1, row), (column, row - 1), (column, row + 1)]


def scenario(x: XServer, ed: Editor, workdir: str, source: str, original: bytes):
    # Beside the main window, whose tools stay in reach.
    mw = MapWindow(ed)
    mw.place(ed.left + ed.size[0] + 12, 40, 600, 460)

    # The map starts at 20 pixels a cell, scrolled to its top-left corner.
    cells = mw.cells()
    check(cells.zoom == 20, f"the map window starts at {cells.zoom} pixels a cell, not 20")
    cells.anchor_top_left()
    shown = mw.dump()

    def look(cell):
        return shown.crop(*cells.cell_box(*cell)).rows

    grass = look((5, 5))
    for landmark in (CORNER, AIM):
        check(look(landmark) != grass, f"cell {landmark} shows no wall")
        check(all(look(n) == grass for n in neighbours(landmark) if min(n) >= 1),
              f"the cells round {landmark} are not all grass")

    # Ctrl and one notch of the wheel up over the wall at AIM, off its
    # centre: one step larger, 24 pixels, and the wall stays under the pointer.
    pointer = cells.cell_box(*AIM)[0] + 15, cells.cell_box(*AIM)[1] + 6
    mw.wheel(*pointer, 4, modifier="ctrl")
    cells = mw.cells()
    check(cells.zoom == 24, f"a notch of Ctrl+wheel up from 20 gave {cells.zoom} pixels a cell")
    shown = mw.dump()
    under = cells.square_at(*pointer)
    wall = shown.crop(*under).rows
    around = [shown.crop(under[0] + dx, under[1] + dy, 24, 24).rows
              for dx, dy in ((-24, 0), (24, 0), (0, -24), (0, 24))]
    check(all(a == around[0] for a in around) and wall != around[0],
          f"the square {under} under the pointer is not the wall among grass")

    # "Zobrazit" → "Přehled" hides the overview's panel, and the view takes
    # its room. The menu opens on its first item; "Přehled" is the sixth.
    mw.menu("alt+z", *["Down"] * 5, "Return")

    # The wheel scrolls down, and right (buttons 7), to the end: the map's
    # bottom-right corner in view, the rock where it belongs.
    middle = mw.size[0] // 2, mw.size[1] // 2
    mw.wheel(*middle, 5, notches=40)
    mw.wheel(*middle, 7, notches=40)
    cells = mw.cells()
    check(cells.zoom == 24, f"scrolling changed the cell size to {cells.zoom}")
    cells.anchor_bottom_right(*SIZE)
    shown = mw.dump()
    last = SIZE
    grass = look((97, 97))
    check(look(NEAR_END) != grass, f"cell {NEAR_END} shows no rock")
    check(all(look(n) == grass for n in neighbours(NEAR_END) if max(n) <= 100),
          f"the cells round {NEAR_END}, the last one too, are not all grass")

    # The wall, picked in the main window, painted on the last cell by a
    # click in the map window: it shows as the wall at AIM did at this size.
    ed.pick_tool("Ized")
    box = cells.cell_box(*last)
    x.click(*mw.on_screen(*centre(box)))
    mw.park()  # no cell shows as under the pointer

    def last_shows(picture):
        return mw.dump().crop(*box).rows == picture
    wait_until(f"cell {last} to show a wall", lambda: last_shows(wall))
    shown = mw.dump()
    check(all(look(n) == grass for n in ((99, 100), (100, 99))), "the click painted a neighbour")
    # Both captions mark the changed map.
    x.wait_window(TITLE + source + "*")
    x.wait_window(MAP_TITLE + source + "*")

    # One history: Ctrl+Z in the map window takes the click back, the marks
    # go with it; Ctrl+Y paints it again.
    mw.key("ctrl+z")
    wait_until("Ctrl+Z to take the wall back", lambda: last_shows(grass))
    x.wait_window(TITLE + source)
    x.wait_window(MAP_TITLE + source)
    mw.key("ctrl+y")
    wait_until("Ctrl+Y to paint the wall again", lambda: last_shows(wall))
    x.wait_window(MAP_TITLE + source + "*")

    # Save As in the main window: exactly the opened map, the last cell a
    # wall; the map window's caption follows the new name.
    saved = os.path.join(workdir, "saved.xml")
    ed.file_dialog("ctrl+s", "Uložit mapu", saved)
    x.wait_window(TITLE + saved)
    x.wait_window(MAP_TITLE + saved)
    expect_bytes(saved, map_file(*SIZE, {**CELLS, last: (WALL, b"", b"")}, DESCRIPTION))
    with open(source, "rb") as f:
        check(f.read() == original, "the opened map's file changed")

    # Saved, Esc in the main window ends the program at once, the map
    # window with it.
    x.focus(ed.window)
    x.key("Escape")
    rc = ed.program.wait_exit()
    check(rc == 0, f"the editor ended with status {rc}")


def main() -> int:
    # Room for both windows side by side.
    return run_scenario("e2e map window", "kv-e2e-map-", "1280x800x24", "big.xml",
                        map_file(*SIZE, CELLS, DESCRIPTION), scenario)


if __name__ == "__main__":
    sys.exit(main())

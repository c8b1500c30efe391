#!/usr/bin/env python3
"""The map window's region tools on a real X server, as a map maker uses
them on a 40 x 30 map: the wall picked in the main window and a rectangle
outline drawn round the whole map ("o" and one drag), mud picked and the
inside filled ("f" and a click), a 3 x 3 rock cluster with an army selected
("s" and a drag), copied (Ctrl+C, the clipboard read back with xclip as the
JSON text a script sees) and pasted (Ctrl+V, a click), and Save As. Checks
the written bytes against the expected map.

Usage: test_region_tools.py EDITOR [--keep]"""

import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # runs from the source tree: leave no __pycache__ there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from editor import MAP_TITLE, TITLE, Editor, MapWindow, centre, run_scenario  # noqa: E402
from test_editor import check, expect_bytes, map_file  # noqa: E402
from xsession import Failure, XServer, require_tools, wait_until  # noqa: E402

SIZE = (40, 30)
WALL, ROCK, MUD = 3, 2, 1  # terrains as the file numbers them
SPECIES = "Chrobák"
# The rock cluster, its army in the middle.
CLUSTER = {(5 + dx, 5 + dy): (ROCK, b"", b"") for dx in range(3) for dy in range(3)}
CLUSTER[(6, 6)] = (ROCK, SPECIES.encode("cp1250"), b"7")
PASTE_AT = (30, 20)
DESCRIPTION = b"Oblasti"


def expected_cells() -> dict:
    width, height = SIZE
    cells = {}
    for column in range(1, width + 1):
        for row in range(1, height + 1):
            border = column in (1, width) or row in (1, height)
            cells[(column, row)] = (WALL if border else MUD, b"", b"")
    cells.update(CLUSTER)
    for (column, row), cell in CLUSTER.items():
        cells[(column - 5 + PASTE_AT[0], row - 5 + PASTE_AT[1])] = cell
    return cells


def clipboard_text(x: XServer) -> str:
    run = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=x.env,
                         capture_output=True, timeout=10)
    return run.stdout.decode("utf-8") if run.returncode == 0 else ""


def scenario(x: XServer, ed: Editor, workdir: str, source: str, original: bytes):
    mw = MapWindow(ed)
    mw.place(ed.left + ed.size[0] + 12, 40, 1000, 760)
    # The whole map in view, where the grid lines say each cell is.
    mw.key("ctrl+0")
    cells = mw.cells()
    cells.anchor_top_left()

    def at(cell):
        return mw.on_screen(*centre(cells.cell_box(*cell)))

    def drag(start, end):
        x.press(*at(start))
        x.move(*at(((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)))
        x.move(*at(end))
        x.release()

    def look(cell):
        return mw.dump().crop(*cells.cell_box(*cell)).rows

    # A wall outline round the whole map: one drag.
    ed.pick_tool("Ized")
    mw.key("o")
    inside = look((20, 15))
    drag((1, 1), SIZE)
    corner = look((1, 1))
    wait_until("the outline to show", lambda: look((40, 15)) == corner)
    check(look((20, 15)) == inside, "the outline painted the inside")
    x.wait_window(MAP_TITLE + source + "*")

    # Mud over the inside: one click. The rock cluster stays.
    ed.pick_tool("Ibaz")
    mw.key("f")
    rock = look((5, 5))
    x.click(*at((20, 15)))
    # The pointer's outline is on the clicked cell: compare two others.
    wait_until("the fill to reach the far corner",
               lambda: look((39, 29)) == look((30, 10)) != inside)
    check(look((5, 5)) == rock, "the fill painted the rock")

    # Select the cluster and copy it: the clipboard holds it as JSON text.
    mw.key("s")
    drag((5, 5), (7, 7))
    mw.key("ctrl+c")
    text = wait_until("the clipboard to hold the block", lambda: clipboard_text(x))
    try:
        block = json.loads(text)
    except ValueError as e:
        raise Failure(f"the clipboard's text is no JSON: {e}: {text[:200]!r}")
    check(block.get("width") == 3 and block.get("height") == 3,
          f"the block is {block.get('width')} x {block.get('height')}, not 3 x 3")
    check(block.get("cells") == [[3, 3, 3]] * 3,  # rock is kind 3 in a block
          f"the block's cells are {block.get('cells')}")
    check(block.get("armies") == [{"x": 2, "y": 2, "name": SPECIES, "count": 7}],
          f"the block's armies are {block.get('armies')}")

    # Paste: it floats under the pointer; a click there places it.
    x.move(*at(PASTE_AT))
    mw.key("ctrl+v")
    x.move(*at((PASTE_AT[0] + 1, PASTE_AT[1])))
    x.move(*at(PASTE_AT))
    x.click(*at(PASTE_AT))
    # Placed, the army's cell shows as the copied one does (floating, it
    # was half-transparent); the selection's frame lies on the others.
    middle = (PASTE_AT[0] + 1, PASTE_AT[1] + 1)
    wait_until("the paste to be placed", lambda: look(middle) == look((6, 6)))

    # Save As in the main window: the expected map, the opened file untouched.
    saved = os.path.join(workdir, "saved.xml")
    ed.file_dialog("ctrl+s", "Uložit mapu", saved)
    x.wait_window(TITLE + saved)
    expect_bytes(saved, map_file(*SIZE, expected_cells(), DESCRIPTION))
    with open(source, "rb") as f:
        check(f.read() == original, "the opened map's file changed")


def main() -> int:
    require_tools("xclip")
    # Room for both windows side by side.
    return run_scenario("e2e region tools", "kv-e2e-regions-", "1600x900x24", "regions.xml",
                        map_file(*SIZE, CLUSTER, DESCRIPTION), scenario)


if __name__ == "__main__":
    sys.exit(main())

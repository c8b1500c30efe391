#!/usr/bin/env python3
"""The editor on a real X server, driven as a user drives it: tools, painting
by dragging, a stroke undone and redone by its keys, an army, the wheel over
the width field, a new width typed in, Save As and Open through the real
dialogs, the overwrite question, Esc on a changed map answered Cancel and then
No, and a map named on the command line. Checks the written bytes and what the
screen shows.

Usage: test_editor.py EDITOR KVMAP [--keep]
KVMAP draws a map file as the editor does: the map on the screen after
opening must be exactly that picture."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # runs from the source tree: leave no __pycache__ there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pixels  # noqa: E402
from editor import TITLE, Editor, report_failure  # noqa: E402
from xsession import Failure, XServer, wait_until  # noqa: E402

HEADER = [
    b'<?xml version="1.0" encoding="Windows-1250" ?>',
    b"<world>",
    b"<name></name>",
]
FOOTER_PROPERTIES = [
    b"<speed>3</speed>",
    b"<limit>4</limit>",
    b"<author></author>",
    b"<min>0</min>",
    b"<max>100</max>",
    b"<class>0</class>",
]


def map_file(width: int, height: int, cells: dict, description: bytes) -> bytes:
    """A map file with the start-up property texts and a one-line
    description; `cells` maps (column, row) to (terrain, army name, count);
    other cells are plain grass."""
    lines = HEADER + [b"<width>%d</width>" % width, b"<height>%d</height>" % height]
    lines += FOOTER_PROPERTIES[:2] + [b"<description>" + description, b"</description>"]
    lines += FOOTER_PROPERTIES[2:]
    for row in range(1, height + 1):
        for column in range(1, width + 1):
            t, name, count = cells.get((column, row), (0, b"", b""))
            cell_id = width * (row - 1) + column - 1
            lines.append(b"<fld><id>%d</id><t>%d</t><u>%s</u><c>%s</c></fld>"
                         % (cell_id, t, name, count))
        lines.append(b"")
    lines.append(b"</world>")
    return b"".join(line + b"\r\n" for line in lines)


def expect_bytes(path: str, expected: bytes):
    """Waits until the file holds `expected`: the editor writes the map to a
    temporary file and renames it over the target, so the file holds the new
    map once the save has ended."""
    def read():
        with open(path, "rb") as f:
            return f.read()
    try:
        wait_until(f"{path} to hold the expected map", lambda: read() == expected)
    except Failure as timeout:
        actual = read()
        a, e = actual.split(b"\r\n"), expected.split(b"\r\n")
        diff = [f"  line {i + 1}: {x!r} (expected {y!r})"
                for i, (x, y) in enumerate(zip(a, e)) if x != y][:10]
        raise Failure(f"{timeout}: {len(actual)} bytes, expected {len(expected)}; "
                      f"{len(a)} lines, expected {len(e)}\n" + "\n".join(diff)) from None


def check(condition: bool, message: str):
    if not condition:
        raise Failure(message)


def scenario(x: XServer, ed: Editor, workdir: str, kvmap: str):
    check((ed.left, ed.top) == (196, 115), f"the window is at {ed.left},{ed.top}, not 196,115")

    # The "Limit:" label that lies on the window beneath the panels must not
    # show through them: its place holds nothing but the panel's colour.
    shown = ed.dump()
    panel = shown.pixel(*ed.in_window(104, 218))
    label8 = ed.crop(shown, (8, 216, 24, 7))
    check(all(p == panel for row in label8.rows for p in row),
          "the hidden label shows through the left column")

    # Mud by dragging: a press on a cell paints it, and each move while held
    # paints every cell on the way from the cell before: the move from 3,2 to
    # 3,4 paints 3,3 as well.
    ed.pick_tool("Ibaz")
    ed.drag([(1, 1), (2, 1), (3, 1), (3, 2), (3, 4)])
    ed.pick_tool("Ized")
    ed.click_cell(5, 5)

    # Rock from 6,7 to 10,7 in one move paints the three cells between too.
    # The press gave the map the keyboard: Ctrl+Z takes the stroke back,
    # Ctrl+Y brings it again.
    ed.pick_tool("Isk")
    row7 = [(column, 7) for column in range(6, 11)]
    grass = ed.cells_shown(row7)
    ed.stroke(row7[0], row7[-1])
    wait_until("the stroke to paint every cell of row 7 from 6 to 10",
               lambda: all(a != b for a, b in zip(ed.cells_shown(row7), grass)))
    rock = ed.cells_shown(row7)
    check(all(cell == rock[0] for cell in rock), "the cells of the stroke differ")
    ed.x.focus(ed.window)
    ed.x.key("ctrl+z")
    ed.wait_cells("Ctrl+Z to take the stroke back", row7, grass)
    ed.x.key("ctrl+y")
    ed.wait_cells("Ctrl+Y to paint the stroke again", row7, rock)

    # An army of 25 beetles, the second name of the list, on a mud cell.
    ed.pick_tool("Ihmyz")
    ed.replace_text("ComboHmyz", "25")
    ed.click_field("ComboBox1")
    ed.x.key("Down")
    ed.click_cell(2, 1)

    # The wheel turns only the field that has the focus, from the value it
    # shows: over the width field while the species field has the focus it
    # changes nothing; in the width field, one notch down gives 11 columns.
    ed.wheel("ComboX", 1)
    ed.click_field("ComboX")
    ed.wheel("ComboX", 1)
    ed.wait_map_width(11)

    # Twelve columns.
    ed.replace_text("ComboX", "12")
    ed.wait_map_width(12)

    # A comment, in the memo below the window's first size. Nobody owns the
    # clipboard of a fresh X server: pasting from it adds nothing, and the
    # program goes on.
    ed.resize(430)
    ed.click_field("Memo1")
    ed.x.key("ctrl+v")
    ed.x.type("Ok")

    path = os.path.join(workdir, "map.xml")
    ed.file_dialog("ctrl+s", "Uložit mapu", path)
    ed.x.wait_window(TITLE + path)
    cells = {
        (1, 1): (1, b"", b""),
        (2, 1): (1, "Chrobák".encode("cp1250"), b"25"),
        (3, 1): (1, b"", b""),
        (3, 2): (1, b"", b""),
        (3, 3): (1, b"", b""),
        (3, 4): (1, b"", b""),
        (5, 5): (3, b"", b""),
        **{cell: (2, b"", b"") for cell in row7},
    }
    expected = map_file(12, 10, cells, b"Ok")
    expect_bytes(path, expected)

    # Three columns, a change the caption marks; then the saved map again
    # through the open dialog, after No to the question about the change.
    ed.replace_text("ComboX", "3")
    ed.wait_map_width(3)
    x.wait_window(TITLE + path + "*")
    ed.file_dialog("ctrl+o", "Open", path, answer="n")
    ed.wait_map_width(12)
    rendered = os.path.join(workdir, "rendered.png")
    subprocess.run([kvmap, "render", path, "-o", rendered], check=True, timeout=60)
    with open(rendered, "rb") as f:
        want = pixels.read_png(f.read())
    check((want.width, want.height) == (240, 200), f"kvmap drew {want.width}x{want.height}")
    wait_until("the opened map on the screen to be drawn as kvmap draws it",
               lambda: ed.map_image(12, 10).rows == want.rows)

    # Saving onto it asks first; Return takes the default answer, Yes. The
    # map read back is written back unchanged.
    os.utime(path, ns=(0, 0))
    ed.file_dialog("ctrl+s", "Uložit mapu", path)
    confirm = x.wait_window("Confirm")
    x.focus(confirm)
    x.key("Return")
    wait_until("the map to be written again", lambda: os.stat(path).st_mtime_ns != 0)
    expect_bytes(path, expected)

    # A change marks the caption; Esc then asks first. Cancel (Esc in the
    # question) stays, the map kept; No ends the program, nothing written.
    ed.click_field("Edit1")
    ed.x.type("x")
    x.wait_window(TITLE + path + "*")
    for answer in ("Escape", "n"):
        x.focus(ed.window)
        x.key("Escape")
        ed.answer_question(answer)
        if answer == "Escape":
            check(ed.program.proc.poll() is None, "the editor ended on Cancel")
            x.wait_window(TITLE + path + "*")
    rc = ed.program.wait_exit()
    check(rc == 0, f"the editor ended with status {rc}")
    expect_bytes(path, expected)
    return want


def scenario_command_line(x: XServer, ed: Editor, want):
    """The editor started with a map's name (Editor waits for its caption to
    name it) shows that map as kvmap draws it; unchanged, Esc ends the program
    at once."""
    wait_until("the map named on the command line to be drawn as kvmap draws it",
               lambda: ed.map_image(12, 10).rows == want.rows)
    x.focus(ed.window)
    x.key("Escape")
    rc = ed.program.wait_exit()
    check(rc == 0, f"the editor ended with status {rc}")


def scenario_wrapped_description(x: XServer, ed: Editor, workdir: str, kvmap: str,
                                 source: str):
    """A map whose description lines are longer than the comment box, saved
    by the editor under a real X server, gives the bytes `kvmap normalize`
    writes: the long lines wrapped as the box shows them."""
    saved = os.path.join(workdir, "wrapped-saved.xml")
    ed.file_dialog("ctrl+s", "Uložit mapu", saved)
    wait_until("the map with long description lines to be saved",
               lambda: os.path.exists(saved))
    normalized = os.path.join(workdir, "wrapped-normalized.xml")
    subprocess.run([kvmap, "normalize", source, "-o", normalized], check=True, timeout=60)
    with open(normalized, "rb") as f:
        want = f.read()
    check(want.count(b"\r\n") > 40, "kvmap normalize wrapped no line")
    expect_bytes(saved, want)
    x.focus(ed.window)
    x.key("Escape")
    rc = ed.program.wait_exit()
    check(rc == 0, f"the editor ended with status {rc}")


# Description lines longer than the comment box: words, one unbroken word, and
# tabs and no-break spaces among words.
LONG_DESCRIPTION = b"\r\n".join([
    "Krátký řádek".encode("cp1250"),
    "Beruška a chrobák šli spolu do lesa, kde potkali vosičku a komára. " .encode("cp1250") * 4,
    b"x" * 300,
    "tab\there\u00a0and there, ".encode("cp1250") * 8,
])


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    editor, kvmap, keep = sys.argv[1], sys.argv[2], "--keep" in sys.argv[3:]
    workdir = tempfile.mkdtemp(prefix="kv-e2e-")
    server = ed = None
    try:
        server = XServer(workdir)
        ed = Editor(server, editor, workdir)
        want = scenario(server, ed, workdir, kvmap)
        ed.close()
        ed = Editor(server, editor, workdir, os.path.join(workdir, "map.xml"))
        scenario_command_line(server, ed, want)
        ed.close()
        wrapped = os.path.join(workdir, "wrapped.xml")
        with open(wrapped, "wb") as f:
            f.write(map_file(3, 2, {}, LONG_DESCRIPTION))
        ed = Editor(server, editor, workdir, wrapped)
        scenario_wrapped_description(server, ed, workdir, kvmap, wrapped)
        print("e2e: passed")
        return 0
    except Exception as e:  # noqa: BLE001 - every failure is reported the same way
        keep = True
        report_failure("e2e", e, server, ed, workdir)
        return 1
    finally:
        if ed is not None:
            ed.close()
        if server is not None:
            server.close()
        if keep:
            print(f"e2e: files kept in {workdir}", file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

// The main window's answers to what the map window asks of it (MapHost): its
// size fields, its painting, history and drawing, its status bar and caption,
// and the region edits made through them, each one step of the history.
#pragma once

#include "workspace/MapHost.h"

class TForm1;

class MapWindowHost {
public:
    static kv::MapHost Make(TForm1& form);

private:
    // A shape's cells painted with the current tool and fields.
    static void PaintCells(TForm1& form, const std::vector<kv::CellPos>& cells);
    // A change of blocks of cells, drawn again in both windows.
    static void Edit(TForm1& form, const kv::MapHost::Change& change,
                     const std::vector<kv::CellRect>& areas);
    static void Resize(TForm1& form, const kv::MapArea& to, kv::Anchor anchor, bool moveWall);
};

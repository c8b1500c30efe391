"""Pixels of screen dumps (the files `xwd` writes) and of PNG files, and
rectangles of them written as PNG files. Standard library only."""

import struct
import zlib


class Image:
    """Rows of (r, g, b) pixels."""

    def __init__(self, width: int, height: int, rows: list):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x: int, y: int) -> tuple:
        return self.rows[y][x]

    def row(self, y: int) -> list:
        """Row `y`'s pixels, comparable with another image's row."""
        return self.rows[y]

    def crop(self, left: int, top: int, width: int, height: int) -> "Image":
        if left < 0 or top < 0 or left + width > self.width or top + height > self.height:
            raise ValueError(f"{width}x{height}+{left}+{top} lies outside {self.width}x{self.height}")
        return Image(width, height, [[self.pixel(x, y) for x in range(left, left + width)]
                                     for y in range(top, top + height)])

    def png(self) -> bytes:
        """An 8-bit RGB PNG file."""
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # filter type: none
            for x in range(self.width):
                raw.extend(self.pixel(x, y))

        def chunk(kind: bytes, body: bytes) -> bytes:
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


class XwdDump(Image):
    """A ZPixmap dump of a TrueColor window of 24 or 32 bits per pixel, as
    `xwd` writes it. Pixels are decoded when asked for: a dump is mostly
    read at a few places."""

    def __init__(self, data: bytes):
        fields = struct.unpack(">25I", data[:100])  # the header is big-endian
        header_size, version, pixmap_format = fields[0:3]
        if version != 7 or pixmap_format != 2:
            raise ValueError("not a ZPixmap dump of xwd version 7")
        super().__init__(fields[4], fields[5], None)
        self._order = "little" if fields[7] == 0 else "big"
        self._size, self._stride = fields[11] // 8, fields[12]
        if self._size not in (3, 4):
            raise ValueError(f"{fields[11]} bits per pixel; only 24 and 32 are read")
        self._masks = fields[14:17]
        self._shifts = [(m & -m).bit_length() - 1 for m in self._masks]
        self._start = header_size + 12 * fields[19]  # after the colour table
        if len(data) < self._start + self._stride * self.height:
            raise ValueError("the dump is cut short")
        self._data = data

    def row(self, y: int) -> bytes:
        # The stored bytes: comparing two dumps' rows is then one comparison.
        at = self._start + y * self._stride
        return self._data[at:at + self.width * self._size]

    def pixel(self, x: int, y: int) -> tuple:
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel {x},{y} outside {self.width}x{self.height}")
        at = self._start + y * self._stride + x * self._size
        v = int.from_bytes(self._data[at:at + self._size], self._order)
        return tuple((v & m) >> s for m, s in zip(self._masks, self._shifts))


def read_png(data: bytes) -> Image:
    """An 8-bit RGB, RGBA or palette PNG file without interlacing; alpha is
    dropped."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header, palette = 8, bytearray(), None, []
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
    if header is None:
        raise ValueError("PNG file without a header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 3, 6) or interlace or (colour == 3 and not palette):
        raise ValueError(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = {2: 3, 3: 1, 6: 4}[colour]
    raw, stride = zlib.decompress(bytes(idat)), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown PNG filter {kind}")
        if colour == 3:
            rows.append([palette[i] for i in line])
        else:
            rows.append([tuple(line[i:i + 3]) for i in range(0, stride, bpp)])
        prev = line
    return Image(width, height, rows)


def differences(a: Image, b: Image) -> dict:
    """Where two images of one size (and, for dumps, one pixel format)
    differ: for each row that differs, the columns where it does."""
    if (a.width, a.height) != (b.width, b.height):
        raise ValueError(f"{a.width}x{a.height} against {b.width}x{b.height}")
    found = {}
    for y in range(a.height):
        ra, rb = a.row(y), b.row(y)
        if ra != rb:
            n = len(ra) // a.width  # bytes (or list items) a pixel
            found[y] = [x for x in range(a.width)
                        if ra[x * n:(x + 1) * n] != rb[x * n:(x + 1) * n]]
    return found

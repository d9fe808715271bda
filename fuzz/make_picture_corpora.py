#!/usr/bin/env python3
"""Makes the saved corpora of the picture fuzz targets: small pictures
written by ImageMagick's convert, and the formats it does not write (Paint
Shop Pro, RLA, Halo cut, Autodesk, Photo-CD, EPS, raw fax data) built here.
Run from the checkout: fuzz/make_picture_corpora.py"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def out(target, name, data):
    folder = os.path.join(HERE, target, "corpus")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def picture(width, height, seed=7):
    """RGBA bytes with gradients, flat patches and noise."""
    s = seed
    data = bytearray()
    for y in range(height):
        for x in range(width):
            s = (s * 1103515245 + 12345) & 0x7FFFFFFF
            flat = (x // 4 + y // 3) % 3 == 0
            data += bytes([200 if flat else (x * 20 + (s & 7)) & 255, 40 if flat else (y * 30) & 255,
                           (x + y) * 9 & 255, 255 if x > 2 else 0])
    return bytes(data)


def convert(width, height, options, fmt, alpha=False):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.rgba")
        dst = os.path.join(tmp, "out")
        with open(src, "wb") as f:
            f.write(picture(width, height))
        cmd = ["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "rgba:" + src]
        if not alpha:
            cmd += ["-alpha", "off"]
        cmd += options.split() + [fmt + ":" + dst]
        subprocess.run(cmd, check=True)
        with open(dst, "rb") as f:
            return f.read()


def tiff_strips(data):
    """The strip data of the first directory of a little-endian TIFF."""
    first, = struct.unpack_from("<I", data, 4)
    count, = struct.unpack_from("<H", data, first)
    tags = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack_from("<HHII", data, first + 2 + 12 * i)
        size = {3: 2, 4: 4}.get(typ, 1)
        if n * size <= 4:
            values = [value & 0xFFFF] if typ == 3 else [value]
        else:
            fmt = "<%d%s" % (n, "H" if typ == 3 else "I")
            values = list(struct.unpack_from(fmt, data, value))
        tags[tag] = values
    return [data[o:o + c] for o, c in zip(tags[273], tags[279])], tags[256][0]


# --- pictures ImageMagick writes --------------------------------------------------------

def tiffs():
    cases = {
        "rgb_none.tif": (8, 6, "-compress None"),
        "rgb_lzw_predictor.tif": (8, 6, "-compress LZW -define tiff:predictor=2"),
        "rgb_zip_tiles.tif": (20, 18, "-compress Zip -define tiff:tile-geometry=16x16"),
        "rgb_packbits_planar.tif": (8, 6, "-compress RLE -interlace Plane"),
        "rgb_jpeg.tif": (16, 16, "-compress JPEG -quality 50"),
        "gray16_lzw.tif": (8, 6, "-colorspace Gray -depth 16 -compress LZW"),
        "palette_lzw.tif": (8, 6, "-type Palette -colors 8 -compress LZW"),
        "cmyk_none.tif": (8, 6, "-colorspace CMYK -compress None"),
        "rgba_zip.tif": (8, 6, "-type TrueColorAlpha -compress Zip"),
        "fax_g3.tif": (40, 6, "-monochrome -compress Fax"),
        "fax_g4.tif": (40, 6, "-monochrome -compress Group4"),
        "bigendian.tif": (8, 6, "-compress LZW -endian MSB"),
    }
    for name, (w, h, options) in cases.items():
        out("tiff", name, convert(w, h, options, "tiff", alpha="Alpha" in options))
    # The EPS preview: the binary header in front of a TIFF.
    tif = convert(8, 6, "-compress LZW", "tiff")
    ps = b"%!PS-Adobe-3.0 EPSF-3.0\n"
    header = struct.pack("<4sIIIIIIH", b"\xC5\xD0\xD3\xC6", 30, len(ps), 0, 0, 30 + len(ps), len(tif), 0xFFFF)
    out("small_pictures", "eps_preview.eps", bytes([5]) + header + ps + tif)
    # Fax strips for the fax decoders: coding byte, width, data.
    for name, options, mode in (("g3_1d", "-compress Fax", 2), ("g4", "-compress Group4", 4)):
        strips, width = tiff_strips(convert(60, 8, "-monochrome " + options, "tiff"))
        out("fax", name + ".fax", bytes([mode | 0x08, width & 255, width >> 8]) + strips[0])


def others():
    for name, (w, h, options) in {
        "truecolor.tga": (8, 6, "-type TrueColor -compress None"),
        "truecolor_rle.tga": (8, 6, "-type TrueColor -compress RLE"),
        "alpha_rle.tga": (8, 6, "-type TrueColorAlpha -compress RLE"),
        "palette_rle.tga": (8, 6, "-type Palette -colors 8 -compress RLE"),
        "gray.tga": (8, 6, "-type Grayscale -compress None"),
    }.items():
        out("targa", name, convert(w, h, options, "tga", alpha="Alpha" in options))
    for name, (w, h, options) in {
        "truecolor.pcx": (8, 6, "-type TrueColor"),
        "palette.pcx": (8, 6, "-type Palette -colors 8"),
        "mono.pcx": (8, 6, "-monochrome"),
    }.items():
        out("pcx", name, convert(w, h, options, "pcx"))
    for name, (w, h, options) in {
        "truecolor_rle.sgi": (8, 6, "-type TrueColor -compress RLE"),
        "truecolor.sgi": (8, 6, "-type TrueColor -compress None"),
        "gray16.sgi": (8, 6, "-type Grayscale -depth 16"),
        "alpha.sgi": (8, 6, "-type TrueColorAlpha"),
    }.items():
        out("sgi", name, convert(w, h, options, "sgi", alpha="Alpha" in options))
    for name, (w, h, options) in {
        "truecolor_rle.psd": (8, 6, "-type TrueColor"),
        "truecolor.psd": (8, 6, "-type TrueColor -compress None"),
        "gray.psd": (8, 6, "-type Grayscale"),
        "cmyk.psd": (8, 6, "-colorspace CMYK"),
        "truecolor16.psd": (8, 6, "-type TrueColor -depth 16"),
    }.items():
        out("psd", name, convert(w, h, options, "psd"))
    for name, fmt, options in (("raw.ppm", "ppm", ""), ("text.ppm", "ppm", "-compress None"),
                               ("raw.pgm", "pgm", ""), ("raw16.pgm", "pgm", "-depth 16"),
                               ("raw.pbm", "pbm", ""), ("text.pbm", "pbm", "-compress None")):
        out("small_pictures", "map_" + name, bytes([1]) + convert(8, 6, options, fmt))


# --- pictures built here -----------------------------------------------------------------

def psp(compression, depth24=True):
    w, h = 6, 4
    header = b"Paint Shop Pro Image File\n\x1a".ljust(32, b"\0") + struct.pack("<HH", 5, 0)

    def block(ident, content):
        return b"~BK\0" + struct.pack("<HI", ident, len(content)) + content

    attributes = struct.pack("<IIdBHHHIBIIH", w, h, 72.0, 1, compression, 24 if depth24 else 8, 1, 0,
                             0 if depth24 else 1, w * h * 3, 0, 1)
    general = block(0, struct.pack("<I", 4 + len(attributes) + 4) + attributes + b"\0" * 4)
    name = b"Layer"
    info = bytes([1]) + b"\0" * 114
    layer_info = struct.pack("<IH", 4 + 2 + len(name) + len(info), len(name)) + name + info
    channels = [(1, 60), (2, 120), (3, 180)] if depth24 else [(0, 90)]
    bitmap = struct.pack("<IHH", 8, 1, len(channels))
    channel_blocks = b""
    for kind, base in channels:
        raw = bytes((base + i * 7) & 255 for i in range(w * h))
        if compression == 0:
            packed = raw
        elif compression == 1:
            packed = b"".join(bytes([len(raw[i:i + 6])]) + raw[i:i + 6] for i in range(0, len(raw), 6))
        else:
            packed = zlib.compress(raw)
        content = struct.pack("<IIIHH", 16, len(packed), len(raw), 0, kind) + packed
        channel_blocks += block(5, content)
    layer = block(4, layer_info + bitmap + channel_blocks)
    return header + general + block(3, layer)


def rla():
    w, h = 5, 3
    header = bytearray(740)
    struct.pack_into(">hhhhhhhh", header, 0, 0, w - 1, 0, h - 1, 0, w - 1, 0, h - 1)
    struct.pack_into(">hhhhhh", header, 16, 0, 0, 3, 0, 0, -2)
    header[28:31] = b"1.0"
    header[580:583] = b"rgb"
    struct.pack_into(">h", header, 658, 8)
    rows = b""
    offsets = []
    start = 740 + 4 * h
    for y in range(h):
        offsets.append(start + len(rows))
        for c in range(3):
            packed = bytes([256 - w]) + bytes((y * 40 + c * 60 + x * 9) & 255 for x in range(w))
            rows += struct.pack(">H", len(packed)) + packed
    return bytes(header) + b"".join(struct.pack(">I", o) for o in offsets) + rows


def cut():
    w, h = 6, 3
    data = struct.pack("<HHH", w, h, 0)
    for y in range(h):
        row = bytes([0x80 | 3, y * 50, 3]) + bytes([10, 20, 30]) + b"\0"
        data += struct.pack("<H", len(row)) + row
    return data


def cel():
    w, h = 5, 3
    header = struct.pack("<HHHHHBBI16s", 0x9119, w, h, 0, 0, 8, 0, w * h, b"")
    palette = bytes((i * 3 + k) % 64 for i in range(256) for k in range(3))
    return header + palette + bytes((x + y * 7) & 255 for y in range(h) for x in range(w))


def pcd_header():
    header = bytearray(3 * 2048)
    header[2048:2051] = b"PCD"
    header[3586] = 1
    return bytes(header) + bytes(range(256)) * 4


def built():
    out("psp", "rgb_none.psp", psp(0))
    out("psp", "rgb_rle.psp", psp(1))
    out("psp", "rgb_zlib.psp", psp(2))
    out("psp", "gray_rle.psp", psp(1, depth24=False))
    out("small_pictures", "rla_rgb.rla", bytes([0]) + rla())
    out("small_pictures", "halo.cut", bytes([2]) + cut())
    out("small_pictures", "autodesk.cel", bytes([3]) + cel())
    out("small_pictures", "photo_cd_cut_short.pcd", bytes([4]) + pcd_header())
    out("fax", "mh_rows.fax", bytes([0x08, 3, 0]) + bytes([0x35, 0x4E, 0x35, 0x4E]))


if __name__ == "__main__":
    tiffs()
    others()
    built()

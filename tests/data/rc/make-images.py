#!/usr/bin/env python3
"""Writes the small icon and bitmap files the resource scripts here name:
bitmaps of 1, 4, 8 and 24 bits and an icon of a 16x16 4-bit and a 32x32
32-bit image. The pixels are a fixed pattern, so the files are the same on
every run."""
import struct


def info(w, h, bpp, colors, image_bytes):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, 0, image_bytes, 0, 0, colors, 0)


def palette(n):
    return b''.join(struct.pack('<BBBB', i * 16 % 256, i * 7 % 256, i * 3 % 256, 0) for i in range(n))


def bitmap(path, w, h, bpp):
    colors = {1: 2, 4: 16, 8: 256, 24: 0}[bpp]
    row = (w * bpp + 31) // 32 * 4
    pixels = bytes((i * 37 + bpp) % 256 for i in range(row * h))
    head = info(w, h, bpp, colors, len(pixels)) + palette(colors)
    offset = 14 + len(head)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + head + pixels)


def icon_image(w, bpp):
    colors = {4: 16, 32: 0}[bpp]
    row = (w * bpp + 31) // 32 * 4
    mask = (w + 31) // 32 * 4
    xor = bytes((i * 13) % 256 for i in range(row * w))
    return info(w, 2 * w, bpp, colors, (row + mask) * w) + palette(colors) + xor + bytes(mask * w)


def icon(path, sizes):
    images = [(w, bpp, icon_image(w, bpp)) for w, bpp in sizes]
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for w, bpp, data in images:
        head += struct.pack('<BBBBHHII', w, w, 16 if bpp == 4 else 0, 0, 1, bpp, len(data), offset + len(body))
        body += data
    with open(path, 'wb') as f:
        f.write(head + body)


for bpp in (1, 4, 8, 24):
    bitmap(f'bitmap{bpp}.bmp', 5, 3, bpp)
icon('two-sizes.ico', [(16, 4), (32, 32)])
with open('registry.rgs', 'w') as f:
    f.write('HKCR\n{\n\tNoRemove CLSID\n\t{\n\t\tForceRemove {00000000-0000-0000-0000-000000000001} = s \'Sample\'\n\t}\n}\n')

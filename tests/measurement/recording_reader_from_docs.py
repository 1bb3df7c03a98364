#!/usr/bin/env python3
"""A reader of stored recordings written from docs/measurements.md ("A stored recording's
files") alone, as a client of the files would: the index, the blocks and their order, the
checksum, the header, the channels and every point's time and value. Needs python3-cbor2
(Debian's, under /usr/bin/python3).

    recording_reader_from_docs.py FOLDER NAME     prints the header and each channel's points
"""
import math
import struct
import sys

import cbor2

EXTENSIONS = ("dwco", "dwco.index", "dwco.preview", "dwco.preview.index")
VERSION, CHANNEL, SAMPLES, HEADER, CHECKSUM = "version", 3, 4, 2, 1
# encoding: (bytes of one point, struct code of one number, numbers per point)
ENCODINGS = {1: (2, "<h", 1), 2: (6, "<h", 3), 9: (4, "<f", 1), 10: (12, "<f", 3)}


class FormatError(Exception):
    pass


def _crc_table():
    table = []
    for i in range(256):
        r = i
        for _ in range(8):
            r = (r >> 1) ^ 0xEDB88320 if r & 1 else r >> 1
        table.append(r)
    return table


CRC_TABLE = _crc_table()


def update(r, data):
    """The reflected CRC-32 register step, no inversion before or after."""
    for byte in data:
        r = CRC_TABLE[(r ^ byte) & 0xFF] ^ (r >> 8)
    return r


def checksum_of(blocks):
    c = 0
    for block in blocks:
        c = (~update(0, block)) & 0xFFFFFFFF if c == 0 else update(c, block)
    return c


def read_index(path):
    with open(path, "rb") as f:
        raw = f.read()
    if len(raw) < 40 or raw[:4] != b"ocwd" or (len(raw) - 40) % 8:
        raise FormatError("%s: not an index" % path)
    ident = raw[4:40].decode("ascii")
    pairs = [struct.unpack_from("<ii", raw, 40 + 8 * k) for k in range((len(raw) - 40) // 8)]
    expected = 0
    for offset, length in pairs:
        if offset != expected or not 0 < length <= 65535:
            raise FormatError("%s: block at %d of %d bytes" % (path, offset, length))
        expected += length
    return ident, pairs


def read_blocks(folder, name, data_ext, index_ext):
    """The raw bytes and the decoded item of each block, in file order."""
    ident, pairs = read_index("%s/%s.%s" % (folder, name, index_ext))
    with open("%s/%s.%s" % (folder, name, data_ext), "rb") as f:
        data = f.read()
    if pairs and pairs[-1][0] + pairs[-1][1] != len(data):
        raise FormatError("%s.%s: the index does not cover the file" % (name, data_ext))
    raw = [data[o:o + n] for o, n in pairs]
    return ident, raw, [cbor2.loads(b) for b in raw]


def kind(item):
    if not isinstance(item, list) or not item:
        raise FormatError("a block that is no array: %r" % (item,))
    if isinstance(item[0], str):
        return VERSION
    return item[0]


def value_of(number, is_count, lo, hi):
    """A stored number as a value in the base unit; None for a gap is decided by the caller."""
    span = hi - lo
    if is_count:
        if number == -32768:
            return float("nan")
        if number > 21999:
            return hi + 0.1 * span
        if number < -21999:
            return lo - 0.1 * span
        return (hi - lo) * float(number + 20000) / 40000.0 + lo
    if number == math.inf:
        return hi + 0.1 * span
    if number == -math.inf:
        return lo - 0.1 * span
    return number


class Recording:
    """header: the header map; channels: {index: channel map}; points: {index: [(µs since date,
    current, minimum, maximum)]} (minimum and maximum None for single values), gaps left out."""

    def __init__(self, folder, name):
        ident, raw, items = read_blocks(folder, name, "dwco", "dwco.index")
        kinds = [kind(i) for i in items]
        # The order: version, channels, samples, header, checksum.
        order = {VERSION: 0, CHANNEL: 1, SAMPLES: 2, HEADER: 3, CHECKSUM: 4}
        ranks = [order[k] for k in kinds]
        if ranks != sorted(ranks) or kinds.count(VERSION) != 1 or kinds.count(HEADER) != 1 \
                or kinds[-1] != CHECKSUM or kinds.count(CHECKSUM) != 1:
            raise FormatError("blocks out of order: %r" % kinds)
        if items[0] != ["0.1.0"]:
            raise FormatError("version %r" % (items[0],))
        if items[-1][1] != checksum_of(raw[:-1]):
            raise FormatError("checksum %d, the blocks give %d" % (items[-1][1], checksum_of(raw[:-1])))
        self.header = items[kinds.index(HEADER)][1]
        if self.header["id"] != ident:
            raise FormatError("index id %r, header id %r" % (ident, self.header["id"]))
        if self.header["date"] != self.header["startTimestamp"]:
            raise FormatError("date and startTimestamp differ")
        self.channels = {}
        for item, k in zip(items, kinds):
            if k == CHANNEL:
                self.channels[item[1]] = item[2]
        if sorted(self.channels) != list(range(len(self.channels))):
            raise FormatError("channel indexes %r" % sorted(self.channels))
        self.points = {index: [] for index in self.channels}
        self.periods = {}
        last_channel = -1
        next_time = {}
        for item, k in zip(items, kinds):
            if k != SAMPLES:
                continue
            _, channel, offset, period, encoding, data = item
            if channel < last_channel:
                raise FormatError("sample blocks not channel after channel")
            last_channel = channel
            if channel in next_time and next_time[channel] != offset:
                raise FormatError("channel %d: a block at %d µs, the one before ended at %d µs"
                                  % (channel, offset, next_time[channel]))
            size, code, per = ENCODINGS[encoding]
            if len(data) % size:
                raise FormatError("channel %d: %d bytes of encoding %d" % (channel, len(data), encoding))
            meta = self.channels[channel]
            lo, hi = meta["minRange"], meta["maxRange"]
            is_count = code == "<h"
            step = size // per
            count = len(data) // size
            for k2 in range(count):
                numbers = [struct.unpack_from(code, data, k2 * size + j * step)[0] for j in range(per)]
                first = numbers[0]
                if (is_count and first == 0x7FFF) or (not is_count and math.isnan(first)):
                    continue  # a gap
                values = [value_of(n, is_count, lo, hi) for n in numbers]
                time = offset + k2 * period
                if per == 3:
                    self.points[channel].append((time, values[0], values[1], values[2]))
                else:
                    self.points[channel].append((time, values[0], None, None))
            next_time[channel] = offset + count * period
            self.periods.setdefault(channel, set()).add(period)

        # The preview: the same blocks without the samples, byte for byte.
        pident, praw, pitems = read_blocks(folder, name, "dwco.preview", "dwco.preview.index")
        if pident != ident:
            raise FormatError("the preview index has another id")
        if praw != [b for b, k in zip(raw, kinds) if k != SAMPLES]:
            raise FormatError("the preview's blocks are not the data file's without its samples")


def main(argv):
    rec = Recording(argv[1], argv[2])
    for key in sorted(rec.header):
        print("%s = %r" % (key, rec.header[key]))
    for index, meta in sorted(rec.channels.items()):
        pts = rec.points[index]
        print("channel %d %s (%s): %d points, periods %s" % (index, meta["name"], meta["customUnit"], len(pts),
                                                           sorted(rec.periods.get(index, ()))))
        for p in pts[:3]:
            print("  ", p)


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Writes the seed corpora of the two fuzz targets (fuzz/corpus/...). Run it from anywhere; the
files it writes are committed, so CI never runs it. Each seed is a stream or a payload followed
by the trailer that the target's FuzzedDataProvider reads from the end of its input."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def consumed(values):
    """Encodes (value, range) pairs in the order a FuzzedDataProvider consumes them from the end:
    each takes as many bytes as its range needs, the last byte of the input first."""
    out = b""
    for value, span in values:
        width = 0
        while (span >> (8 * width)) > 0:
            width += 1
        assert 0 <= value <= span
        out = value.to_bytes(width, "little") + out
    return out


def frame(class_id, method_id, payload=b"", nmr=None, footer=b"\r\n"):
    nmr = len(payload) if nmr is None else nmr
    return b"#" + struct.pack("<III", class_id & 0xFFFFFFFF, method_id & 0xFFFFFFFF,
                              nmr & 0xFFFFFFFF) + payload + footer


def parser_seed(stream, chunks=()):
    # Last byte: number of chunks (0..16); then each chunk size (0..4096).
    return stream + consumed([(len(chunks), 16)] + [(c, 4096) for c in chunks])


HANDLE = bytes.fromhex("88 77 66 55")
PARSER_SEEDS = {
    "golden_empty": parser_seed(frame(1, 214)),
    "golden_int": parser_seed(frame(1, 202, bytes.fromhex("03 00 00 00")), [1, 1, 13]),
    "golden_handle_bool": parser_seed(frame(1, 408, HANDLE + bytes.fromhex("01 00 00 00 00"))),
    "golden_handle_four_ints": parser_seed(
        frame(1, 405, HANDLE + bytes.fromhex("01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 00 00 00 00")),
        [7, 0, 20]),
    "two_frames": parser_seed(frame(1, 214) + frame(1, 202, b"\x03\x00\x00\x00"), [16]),
    "garbage_before_frame": parser_seed(b"xyz!!" + frame(1, 214)),
    "claim_above_cap": parser_seed(frame(1, 9, nmr=0x7FFFFFFF, footer=b"") + frame(1, 214)),
    "negative_nmrbytes": parser_seed(frame(1, 3, nmr=-1, footer=b"") + frame(1, 202)),
    "missing_footer": parser_seed(frame(1, 4, b"ABCDE", footer=b"") + frame(1, 214) + frame(1, 202)),
    "stray_start_byte": parser_seed(b"#" + frame(1, 214) + frame(1, 202), [2, 3]),
    "bad_footers": parser_seed(frame(1, 3, footer=b"\n\r") + frame(1, 3, footer=b"\rX") + frame(1, 202)),
    "ids_at_the_limits": parser_seed(frame(10000, 0) + frame(10001, 1) + frame(1, -1) + frame(1, 5)),
    "start_byte_in_header": parser_seed(bytes.fromhex("23 01 00 00 00 23 00 00 00 00 00 00 00 0D 0A")),
    "frame_bytes_in_payload": parser_seed(frame(1, 300, b"#\r\n#" * 8), [14, 2]),
    "large_payload": parser_seed(frame(1, 5, bytes(range(256)) * 3 + bytes(233)), [1000, 13]),
}

# Reader operations; capacity and position values as the target takes them.
READ_TEXT, READ_TEXT_BUFFER, READ_STRING, READ_TEXT_VECTOR, READ_BYTES, READ_BYTES_VECTOR, \
    READ_BYTES_BUFFER, READ_VECTOR, MOVE = range(9)


def reader_seed(payload, calls):
    values = [(len(payload), 4096)]
    for call in calls:
        op = call[0]
        values.append((op, 8))
        if op in (READ_TEXT_BUFFER, READ_BYTES_BUFFER):
            values.append((call[1] + 1, 4201))
        elif op == MOVE:
            values.append((call[1] + 2, 4202))
    return payload + consumed(values)


def item(data, count=None):
    return struct.pack("<i", len(data) if count is None else count) + data


READER_SEEDS = {
    "text_every_form": reader_seed(item(b"abc"), [(READ_TEXT,), (MOVE, 0), (READ_TEXT_BUFFER, 4),
                                                  (MOVE, 0), (READ_STRING,), (MOVE, 0),
                                                  (READ_TEXT_VECTOR,)]),
    "text_too_long_for_buffer": reader_seed(item(b"abc"), [(READ_TEXT_BUFFER, 3), (READ_TEXT,)]),
    "empty_text": reader_seed(item(b""), [(READ_TEXT,), (MOVE, 0), (READ_BYTES,)]),
    "bytes_every_form": reader_seed(item(bytes(range(8))), [(READ_BYTES,), (MOVE, 0), (READ_BYTES_VECTOR,),
                                                          (MOVE, 0), (READ_BYTES_BUFFER, 8)]),
    "bytes_into_short_buffer": reader_seed(item(bytes(range(8))), [(READ_BYTES_BUFFER, 7)]),
    "vector_item": reader_seed(item(b"\x01\x02\x03"), [(READ_VECTOR,), (READ_VECTOR,)]),
    "vector_as_written": reader_seed(struct.pack("<q", 3) + b"\x01\x02\x03", [(READ_VECTOR,), (READ_BYTES,)]),
    "negative_count": reader_seed(item(b"abc", -1), [(READ_TEXT,), (READ_BYTES,)]),
    "count_past_the_end": reader_seed(item(b"abc", 5), [(READ_STRING,), (MOVE, 4), (READ_BYTES,)]),
    "huge_count": reader_seed(item(b"abc", 0x7FFFFFFF), [(READ_BYTES_VECTOR,), (READ_VECTOR,)]),
    "two_byte_payload": reader_seed(b"\x01\x00", [(READ_TEXT,), (MOVE, 2), (READ_BYTES,)]),
    "items_in_a_row": reader_seed(item(b"camera") + item(b"\x05\x06") + item(b""),
                                  [(READ_TEXT,), (READ_BYTES,), (READ_STRING,), (READ_TEXT,)]),
    "positions_at_the_edges": reader_seed(item(b"xyz"), [(MOVE, 7), (READ_TEXT,), (MOVE, -1),
                                                         (READ_BYTES,), (MOVE, 3), (READ_VECTOR,)]),
    "raw_frame": reader_seed(frame(1, 202, item(b"Hi")), [(MOVE, 13), (READ_TEXT_VECTOR,),
                                                          (MOVE, 13), (READ_BYTES_VECTOR,)]),
    "twelve_byte_frame": reader_seed(frame(1, 202)[:12], [(READ_TEXT_VECTOR,)]),
}


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        assert len(data) < 4096, name
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("message_parser", PARSER_SEEDS)
    write("message_readers", READER_SEEDS)

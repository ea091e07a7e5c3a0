#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/*_seeds/): real frames and files in the layout
each target reads. Run it from anywhere; it rewrites only the folders it names. The seeds are kept
in the repository, so this is needed only when a target's input layout changes."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(body):
    """Modbus RTU and Tarkal alike: the CRC low byte first."""
    c = crc16(bytes(body))
    return bytes(body) + bytes([c & 0xFF, c >> 8])


def tarkal(address, operation, obj, prop, value=0):
    return with_crc([address, operation, obj, prop >> 8, prop & 0xFF] + list(struct.pack(">I", value & 0xFFFFFFFF)))


def modbus_read(address, start, quantity):
    return with_crc([address, 3, start >> 8, start & 0xFF, quantity >> 8, quantity & 0xFF])


def modbus_read_reply(address, words):
    data = b"".join(struct.pack(">H", w) for w in words)
    return with_crc([address, 3, len(data)] + list(data))


def modbus_write(address, start, words):
    data = b"".join(struct.pack(">H", w) for w in words)
    return with_crc([address, 16, start >> 8, start & 0xFF, 0, len(words), len(data)] + list(data))


def modbus_write_reply(address, start, quantity):
    return with_crc([address, 16, start >> 8, start & 0xFF, quantity >> 8, quantity & 0xFF])


def corrupt(frame):
    return frame[:-1] + bytes([frame[-1] ^ 0x5A])


def record(frame, seal=False):
    """A frame as fuzz_support.h's TInput::Frame reads it: control byte, then the bytes."""
    assert len(frame) < 128
    return bytes([len(frame) | (0x80 if seal else 0)]) + frame


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for old in os.listdir(path):
        os.remove(os.path.join(path, old))
    for name, content in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)


def traffic_decoder():
    write("traffic_decoder_seeds", {
        "tarkal_read": tarkal(1, 0, 1, 0x0000),
        "tarkal_reply": tarkal(1, 0, 1, 0x0000, 0x41200000),
        "tarkal_write": tarkal(2, 1, 0, 0x0003, 0x00000702),
        "tarkal_bad_crc": corrupt(tarkal(1, 0, 0, 0x0000)),
        "modbus_read": modbus_read(1, 0, 2),
        "modbus_read_reply": modbus_read_reply(1, [0x4120, 0x0000]),
        "modbus_write": modbus_write(1, 0x100, [0x4120, 0x0000]),
        "modbus_write_reply": modbus_write_reply(1, 0x100, 2),
        "modbus_exception": with_crc([1, 0x83, 2]),
        "short": bytes([1, 3, 0]),
    })


def converter():
    # Emulator side: selector (bit 0 clear; bits 1-2 device count - 1), one model byte per device,
    # then request records each followed by the split byte.
    emulator = bytes([0b010, 0, 2])  # two devices: ORN-AIK-BUS at 1, ORN-AO-BUS at 2
    emulator += record(modbus_read(1, 0, 2)) + b"\x03"
    emulator += record(modbus_read(1, 0x1000, 10)) + b"\x05"
    emulator += record(modbus_write(2, 0x100, [0x4120, 0x0000])) + b"\x07"
    emulator += record(modbus_read(2, 0x100, 2)) + b"\x00"
    emulator += record(corrupt(modbus_read(1, 0, 2))) + b"\x08"
    emulator += record(bytes(range(40)) + bytes(40), seal=True) + b"\x10"
    # Master side: selector (bit 0 set), extra mappings, then Tarkal frame and reply record pairs.
    master = bytes([1, 1, 0x01, 0x00, 1, 0x00, 0x00])  # maps object 1 property 0 to register 0x100
    master += tarkal(1, 0, 0, 0)[:11] + record(modbus_read_reply(1, [0x0000, 0x0005]))
    master += tarkal(1, 0, 1, 0)[:11] + record(corrupt(modbus_read_reply(1, [0x4120, 0])))
    master += tarkal(1, 1, 0, 3, 0x0702)[:11] + record(modbus_write_reply(1, 6, 2))
    master += tarkal(1, 0, 0, 100)[:11] + record(with_crc([1, 0x83, 2]))
    # A read answered by a write acknowledgement (and one byte more) must not pass for its answer.
    other = bytes([1, 0]) + tarkal(1, 0, 0, 1)[:11] + record(modbus_write_reply(1, 2, 2) + b"\x00")
    write("converter_seeds", {"emulator_side": emulator, "master_side": master, "master_other_function": other})


def emulator():
    # Selector: bit 0 protocol, bits 1-2 device count - 1; one model byte per device; frame records.
    tarkal_session = bytes([0b110, 0, 2, 5, 6])  # AIK, AO, DO, DIO at 1..4
    for frame in [tarkal(1, 0, 0, 0), tarkal(1, 0, 1, 0), tarkal(2, 1, 1, 0, 0x41200000), tarkal(2, 0, 1, 0),
                  tarkal(3, 0, 1, 2), tarkal(3, 1, 1, 0, 1), tarkal(4, 0, 13, 0), tarkal(1, 1, 0, 15, 0x1234),
                  corrupt(tarkal(1, 0, 0, 1)), tarkal(9, 0, 0, 0)]:
        tarkal_session += record(frame)
    modbus_session = bytes([0b011, 0, 3])  # AIK and AO6 at 1, 2
    for frame in [modbus_read(1, 0, 2), modbus_read(1, 0x1000, 10), modbus_read(1, 0x100, 2),
                  modbus_write(2, 0x100, [0x4120, 0x0000]), modbus_read(2, 0x100, 2), modbus_write(2, 0x100, [1]),
                  corrupt(modbus_read(1, 0, 2)), with_crc([1, 4, 0, 0, 0, 2])]:
        modbus_session += record(frame)
    sequence = bytes([0b000, 7])  # one ORN-DOS-BUS, a discrete-output sequence set and started
    for frame in [tarkal(1, 1, 1, 5, 1), tarkal(1, 1, 1, 6, 2), tarkal(1, 1, 1, 7, 0), tarkal(1, 1, 1, 8, 3),
                  tarkal(1, 1, 1, 4, 1), tarkal(1, 0, 1, 4), tarkal(1, 0, 1, 0)]:
        sequence += record(frame)
    write("emulator_seeds", {"tarkal": tarkal_session, "modbus": modbus_session, "do_sequence": sequence})


def traffic_file():
    head = '<?xml version="1.0" encoding="windows-1251"?>\n<traffic>\n'
    def package(stamp, port, data):
        stamp_line = f"    <time_stamp>{stamp}</time_stamp>\n" if stamp is not None else ""
        return f"  <package>\n{stamp_line}    <port>{port}</port>\n    <data>{data}</data>\n  </package>\n"
    modbus = head + "  <master_port>0</master_port>\n  <protocol>1</protocol>\n"
    modbus += package("2025-03-14 10:15:42", 0, modbus_read(1, 0, 2).hex().upper())
    modbus += package("2025-03-14 10:15:42", 1, modbus_read_reply(1, [0x4120, 0]).hex().upper())
    modbus += package(None, 0, modbus_write(1, 0x100, [1, 2]).hex())
    modbus += "</traffic>\n"
    tarkal_file = head + "  <master_port>2</master_port>\n  <protocol>0</protocol>\n"
    tarkal_file += package("2025-03-14 10:15:42", 0, tarkal(1, 0, 2, 0x20).hex().upper())
    tarkal_file += package("2025-03-14 10:15:42", 1, "ABC")
    tarkal_file += package("2025-03-14 10:15:43", 1, corrupt(tarkal(1, 0, 2, 0x20)).hex().upper())
    tarkal_file += "</traffic>\n"
    bad_stamp = head + "<master_port>0</master_port><protocol>0</protocol>"
    bad_stamp += package("2025-02-30 10:15:42", 0, "0100") + "</traffic>\n"
    write("traffic_file_seeds", {
        "modbus.xml": modbus,
        "tarkal.xml": tarkal_file,
        "bad_stamp.xml": bad_stamp,
        "no_protocol.xml": "<traffic><master_port>0</master_port></traffic>",
    })


ADF_HEADER = 6512


def adf_header(rate, names, count=None, marker=0):
    out = bytearray(ADF_HEADER)
    struct.pack_into("<III", out, 0, marker, rate, len(names) if count is None else count)
    for i, name in enumerate(names):
        raw = name.encode()
        slot = 12 + 65 * i
        out[slot] = len(raw)
        out[slot + 1:slot + 1 + len(raw)] = raw
        struct.pack_into("<i", out, slot + 61, i)
    return bytes(out)


def adf_rows(rounds, channels, start=45731.5, bad_at=None):
    out = b""
    for r in range(rounds):
        for c in range(channels):
            stamp = float("nan") if bad_at == (r, c) else start + r / 86400.0
            out += struct.pack("<df", stamp, r + c / 10)
    return out


def adf():
    write("adf_seeds", {
        "one_channel.adf": adf_header(10, ["T1"]) + adf_rows(3, 1),
        "two_torn.adf": adf_header(5, ["Pressure", "Temp"]) + adf_rows(2, 2) + b"\x00" * 7,
        "bad_row.adf": adf_header(5, ["A", "B"]) + adf_rows(3, 2, bad_at=(1, 1)),
        "no_rows.adf": adf_header(1, ["x" * 60]),
        "bad_count.adf": adf_header(1, [], count=101),
        "not_adf.adf": adf_header(1, ["A"], marker=7),
        "short.adf": adf_header(1, ["A"])[:100],
    })


def numbers():
    texts = ["12", "-2147483648", "2147483648", "$FFFFFFFF", "0x7f", " +42 ", "9223372036854775807",
             "1.5e3", " -0.25 ", ".5", "1e-310", "3,14", "1:25:70:99", "12:30", "49709:23:59:59", "-1:2:3:4",
             "1:2:3:4:5", "2025-03-14 10:15:42", "2024-02-29 23:59:59", "ff00", "0.0000000"]
    seeds = {f"text{i:02}": t for i, t in enumerate(texts)}
    seeds["double_pi"] = struct.pack("<d", 3.14159265358979) + b"###0.000"
    seeds["float_bits"] = struct.pack("<f", 0.1) + struct.pack("<f", 1e30) + b"0.00"
    write("numbers_seeds", seeds)


def master_reply():
    # Selector: reader (bits 0-2), bus retries (bits 3-4), access-point retries - 1 (bits 5-6); then
    # address, object, property (2 bytes); then per request a delay byte and a reply record.
    def seed(reader, address, obj, prop, replies, bus_tries=0, ap_tries=0):
        out = bytes([reader | bus_tries << 3 | ap_tries << 5, address, obj, prop >> 8, prop & 0xFF])
        for delay, frame in replies:
            out += bytes([delay]) + record(frame)
        return out
    write("master_reply_seeds", {
        "tarkal_channel": seed(0, 1, 2, 0x20, [(5, tarkal(1, 0, 2, 0x20, 1234))]),
        "tarkal_retry": seed(0, 1, 2, 0x20, [(5, corrupt(tarkal(1, 0, 2, 0x20, 7))), (5, tarkal(1, 0, 2, 0x20, 8))],
                             ap_tries=1),
        "tarkal_float_late": seed(1, 3, 1, 0, [(80, tarkal(3, 0, 1, 0, 0x41200000)), (2, tarkal(3, 0, 1, 0, 0x41200000))],
                                  bus_tries=1),
        "translated": seed(2, 1, 0, 1, [(5, modbus_read_reply(1, [0, 1245]))]),
        "translated_write_reply": seed(2, 1, 0, 1, [(5, modbus_write_reply(1, 2, 2) + b"\x00")]),
        "read_pair": seed(3, 1, 0, 0x100, [(5, modbus_read_reply(1, [0x4120, 0]))]),
        "responder_value": seed(4, 1, 0, 0, [(5, modbus_read_reply(1, [0x7FC0, 0]))]),
        "responder_raw": seed(5, 1, 1, 0, [(5, modbus_read_reply(1, [0, 3])[:6]), (5, modbus_read_reply(1, [0, 3]))],
                              bus_tries=1),
        "registers": seed(6, 1, 3, 0x1000, [(5, modbus_read_reply(1, [1, 2, 3, 4]))]),
        "exception": seed(6, 1, 0, 0x1000, [(5, with_crc([1, 0x83, 2]))]),
        # Bit 7 of the delay: the next record answers the same request (a stray frame comes first).
        "tarkal_stray_first": seed(0, 1, 2, 0x20, [(0x85, tarkal(1, 0, 2, 0x21, 5)), (3, tarkal(1, 0, 2, 0x20, 1234))]),
        # The measuring responder once took this reply of module 1 as module 251's value.
        "responder_other_module": bytes.fromhex("0cfb0100000506033c00000000050901030400000003ba32"),
        "modbus_stray_first": seed(3, 1, 0, 0x100, [(0x85, modbus_read_reply(2, [1, 2])),
                                                    (3, modbus_read_reply(1, [0x4120, 0]))]),
    })


def udp_reassembly():
    # Selector: bit 0 not-local, bit 1 Modbus, bit 2 write, bit 3 reply port pinned; address, first
    # and second word (object/start, property/quantity), the value (4 bytes); then per datagram a
    # flags byte (bit 0 foreign sender, bit 1 the exact answer) and a record.
    def seed(selector, address, first, second, value, datagrams):
        out = bytes([selector, address]) + struct.pack(">HHI", first, second, value)
        for flags, frame in datagrams:
            out += bytes([flags]) + (record(frame) if frame is not None else b"")
        return out
    answer = None
    write("udp_reassembly_seeds", {
        "tarkal_local": seed(0, 1, 2, 0x20, 7, [(2, answer)]),
        "tarkal_split": seed(0, 1, 2, 0x20, 7, [(0, tarkal(1, 0, 2, 0x20, 7)[:4]), (0, tarkal(1, 0, 2, 0x20, 7)[4:])]),
        "tarkal_duplicate": seed(0, 1, 2, 0x20, 7, [(2, answer), (2, answer)]),
        "tarkal_stray_first": seed(0, 1, 2, 0x20, 7, [(0, tarkal(1, 0, 2, 0x21, 7)), (2, answer)]),
        "modbus_foreign_first": seed(0x0A, 5, 0x100, 1, 0x41200000, [(1, modbus_read_reply(5, [1, 2])), (2, answer)]),
        "modbus_glued": seed(0x02, 5, 0x100, 1, 0, [(0, modbus_read_reply(5, [0, 0]) + b"\x00"), (2, answer)]),
        "modbus_write_notlocal": seed(0x07, 9, 0x10, 2, 0x01020304, [(0, b""), (2, answer)]),
        "modbus_exception": seed(0x03, 9, 0x10, 2, 0, [(0, with_crc([9, 0x83, 2]))]),
        "notlocal_empty_then_answer": seed(0x01, 3, 1, 0, 0, [(0, b""), (0, b""), (2, answer)]),
    })


if __name__ == "__main__":
    traffic_decoder()
    converter()
    emulator()
    traffic_file()
    adf()
    numbers()
    master_reply()
    udp_reassembly()

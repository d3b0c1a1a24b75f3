#!/usr/bin/env python3
"""Writes the seed corpus: a few inputs per target that walk the ordinary paths, so that fuzzing
starts from requests that reach the chip rather than from noise. The byte layout is the one the
targets decode (fuzz_input.h, control_device_fuzz.cpp, msg_transaction_fuzz.cpp).
    tests/fuzz/make_seeds.py [CORPUS_DIR]     default: tests/fuzz/corpus"""
import hashlib
import os
import struct
import sys

U16 = lambda v: struct.pack(">H", v)


def request(nr, client=0, offset=0, length=0, data=b"", record_short=None, mapped=None, nowhere=None, size=None):
    out = bytes([0, nr]) + (bytes([0, client]) if client < 3 else bytes([250, client])) + bytes([0])
    out += bytes([6]) + U16(offset)  # any 16-bit offset
    out += bytes([3]) + U16(length)  # any 16-bit len
    out += bytes([0])
    cut = min(length, 300)
    shape = 0 if record_short is None else 12 + [0, 1, 6, 11].index(record_short)
    if size is not None:
        shape |= 0xC0
    out += bytes([shape])
    if size is not None:
        out += bytes([size - 20])
    n = max(cut, 4) if size is None else size
    out += bytes([0]) if mapped is None else bytes([230, mapped])
    out += bytes([2 if nowhere is None else nowhere])
    return out + (data + bytes(n))[:n]


def fault(what, n=0):
    return bytes([0xA0, what, n])


def log(level):  # 0 debug, 1 error, 2 off
    return bytes([0xB8, level])


ALARM, TICK, UNLOAD_OR_LOAD = bytes([0xC0]), bytes([0xD0, 61]), bytes([0xEE])
RELOAD = UNLOAD_OR_LOAD * 2
REG_CPU_STATUS, REG_CRT_PARAM, REG_LD_PARAM = 0x294, 0x2A8, 0xEC
words8 = bytes(range(1, 17))

control = {
    "get_params": request(19, offset=0, length=16),
    "get_params_300": request(19, offset=0, length=300),
    "set_then_get": request(18, offset=128, length=16, data=words8) + request(19, offset=0, length=16),
    "set_control": request(18, offset=129, length=2, data=b"\x12\x34"),
    "set_wrong_len": request(18, offset=129, length=4),
    "get_of_set_id": request(19, offset=128, length=16),
    "dram_write_read": request(11, client=2, offset=0x40, length=16, data=words8) +
                       request(12, client=2, offset=0x40, length=16),
    "iram_read_cut": request(12, client=1, offset=0, length=1000),
    "reg_unaligned": request(12, client=0, offset=0x29D, length=4),
    "mailbox_raw": request(11, client=0, offset=0x29C, length=4, data=b"\xC0\x00\x00\x00") +
                   request(12, client=0, offset=0x298, length=4) + request(19, offset=0, length=16),
    "regfile_store_read": request(16, offset=REG_CPU_STATUS, length=4, data=b"\x78\x56\x34\x12") +
                          request(17, offset=REG_CPU_STATUS, length=4) + RELOAD +
                          request(17, offset=REG_CPU_STATUS, length=4),
    "regfile_no_register": request(17, offset=0x282, length=4) + request(16, offset=0, length=4),
    "regfile_ends": request(16, offset=REG_CRT_PARAM, length=4, data=b"\x01\x02\x03\x04") +
                    request(16, offset=REG_LD_PARAM, length=4, data=b"\x05\x06\x07\x08"),
    "file_write_short_regfile": request(13, client=0, length=4, data=b"\xAA\xBB\xCC\xDD") + RELOAD +
                                request(14, client=0, length=284),
    "file_write_firmware": request(13, client=1, length=37, data=bytes(range(7, 44))) + request(15) +
                           request(14, client=1, length=37) + request(14, client=1, length=38),
    "firmware_zero_len": request(13, client=1, length=0) + request(15) + RELOAD + request(19, offset=0, length=16),
    "file_bad_client": request(13, client=2, length=4) + request(14, client=2, length=4),
    "optics": request(5, length=4) + request(6, length=4) + request(8, length=4) + request(7, length=4) +
              request(4) + request(3),
    "optics_short": request(8, length=4, mapped=2, size=20) + request(5, length=4, nowhere=0),
    "noops_unknown": request(0) + request(1) + request(2) + request(9) + request(10) +
                     bytes([0, 31]) + b"\x40\x02\x4F\x07" + request(0)[2:],
    "record_short": request(19, offset=0, length=16, record_short=6) + request(11, client=2, length=8,
                                                                              record_short=0),
    "data_unmapped": request(11, client=2, length=16, nowhere=0) + request(12, client=2, length=16, nowhere=1) +
                     request(19, offset=0, length=16, mapped=5, size=20),
    "fault_fail": fault(0, 1) + request(19, offset=0, length=16) + fault(0, 0) + request(12, client=2, length=8),
    "fault_short": fault(1, 2) + request(19, offset=0, length=16) + fault(1, 0) + request(11, client=2, length=8),
    "mailbox_stale": fault(2, 2) + request(19, offset=0, length=16) + fault(2, 4) + request(19, offset=0, length=16),
    "mailbox_lag": fault(3, 1) + request(18, offset=128, length=16, data=words8) + fault(3, 5) +
                   request(19, offset=0, length=16),
    "mailbox_error": fault(4, 0x34) + request(19, offset=0, length=16) + fault(8) + request(19, offset=0, length=16),
    "mailbox_silent": fault(5, 1) + request(18, offset=129, length=2) + fault(5, 0) +
                      request(18, offset=129, length=2),
    "readback_corrupt": fault(6, 3) + request(15) + fault(8) + request(15),
    "alarm_tick_reload": ALARM + TICK + RELOAD + ALARM + TICK + request(19, offset=0, length=16),
    "unloaded_alarm": UNLOAD_OR_LOAD + ALARM + TICK + UNLOAD_OR_LOAD + request(19, offset=0, length=16),
    "logged": log(0) + request(19, offset=0, length=16) + request(12, client=0, offset=0x29D, length=4) +
              log(1) + request(16, offset=0x282, length=4) + log(2) + request(19, offset=0, length=16),
}


def call(pick, shape=0, length=None, words=()):
    out = bytes([pick, shape])
    if length is not None:
        out += U16(length)
    return out + b"".join(U16(w) for w in words)


def get_call(answers):
    return call(0) + answers


def ok_word(value=0):  # an ingress word taken, then its answer
    return bytes([2, 7]) + U16(value)


set8 = call(100, words=range(0x100, 0x10A))
set1 = call(160, words=(0xBEEF, 0, 0))
msg = {
    "get_clean": get_call(b"".join(ok_word(v) for v in range(8))),
    "set8_clean": set8 + b"".join(ok_word() for _ in range(8)),
    "set1_clean": set1 + ok_word(),
    "get_then_set": get_call(b"".join(ok_word(v) for v in range(8))) + set1 + ok_word(),
    "stale_each": get_call(b"".join(bytes([2, 2, 2]) + bytes([7]) + U16(v) for v in range(8))),
    "stale_five": set1 + bytes([2, 2, 2, 2, 2, 2]) + set1 + ok_word(),
    "seq_lag": set8 + b"".join(bytes([2, 3, 0, 0, 7, 0, 0]) for _ in range(8)),
    "error_codes": b"".join(set1 + bytes([2, 4, code]) for code in range(9)),
    "other_sync": get_call(bytes([2, 5, 0, 0, 5, 0, 0, 7, 0, 1]) + b"".join(ok_word(v) for v in range(7))),
    "ingress_fails": set1 + bytes([0, 0, 0, 0, 2, 7, 0, 0]) + set1 + bytes([1, 1, 1, 1, 1]),
    "egress_fails": get_call(bytes([2, 0, 0, 1, 1, 7, 0, 9]) + b"".join(ok_word(v) for v in range(7))),
    "any_word": set1 + bytes([2, 6]) + b"\x80\x00\x00\x00" + bytes([6]) + b"\x00\x81\x00\x00",
    "bad_ids": call(230, 0) + bytes([1]) + call(230, 0) + bytes([129]) + call(250) + b"\x00\x00\x00\x82" +
               call(250) + b"\x00\x01\x00\x00",
    "wrong_length": call(160, 210, 4, (1, 2, 3)) + call(100, 210, 15, range(10)) + call(0, 210, 0) + ok_word(),
    "four_then_one": set8 + bytes([0, 0, 0, 0, 2]) + bytes([0, 0, 0, 0, 7, 0, 0]) +
                     b"".join(ok_word() for _ in range(7)),
}

def text(tool, args, a=b"", b_=b"", c=b""):  # tool 0 pmd-board, 1 pmdctl; an argument a line
    return bytes([tool]) + b"\n".join(args) + b"\0" + a + b"\0" + b_ + b"\0" + c


BOARD, PMDCTL = 0, 1
texts = {
    "board_sources": text(BOARD, [b"-c", b"source a; reg read CRT.CPU_STATUS"],
                          b"msg set 128 1 2 3 4 5 6 7 8\nexpect msg 0 2 3\nsource b\n",
                          b"file write reg @c\nregfile write CRT.CPU_STATUS 0x1234\nexpect reg CRT.CPU_STATUS 0x1234\n",
                          b"\x01\x02\x03\x04"),
    "board_profile_reglog": text(BOARD, [b"--board", b"a", b"--set", b"optics_type=2", b"--reglog", b"CRT 2 eq 0 0",
                                         b"--reglog", b"LD_LIA.LD_CONTROL_1 log ne 0xff 1", b"-f", b"b"],
                                 b"optics_type = 2\nrefclk_result = 0x40\nmailbox_error = 4@1\n# a comment\n",
                                 b"i2c read reg 0x288 4; expect ok echo 'a \"b\" c'\n# comment\n"
                                 b"reg field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST\n"),
    "board_words": text(BOARD, [b"reg", b"read", b"LD_LIA.LD_TRIG_SEED"]),
    "board_commands": text(BOARD, [b"--module", b"a", b"-k", b"-c", b"insmod; tick 1000; alarm; bus; dmesg; rmmod"],
                           b"not a module"),
    "pmdctl_script": text(PMDCTL, [b"--device", b"/dev/null", b"--read-only", b"-k", b"-f", b"a"],
                          b"reg read CRT.CPU_STATUS\nfile write fw @b\nexpect failed download\nsource c\n",
                          bytes(range(40)), b"ioctl 0x400C4F0E rec 0 0 4 size=8 fill=0xAA\nhelp msg\n"),
    "pmdctl_json": text(PMDCTL, [b"--json", b"-c", b"help reg; msg get 0; i2c write iram 0x40 1 2 3 4"]),
}

# Each message input starts with the log facility's level for the driver: 0 debug, 1 error, 2 off.
msg = {name: bytes([0 if i % 3 == 0 else 1 if i % 3 == 1 else 2]) + data for i, (name, data) in enumerate(msg.items())}

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
for target, seeds in (("control_device", control), ("msg_transaction", msg), ("text_input", texts)):
    d = os.path.join(root, target)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
print("wrote", len(control), "+", len(msg), "+", len(texts), "seeds under", root)

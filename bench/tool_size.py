#!/usr/bin/env python3
"""The target's pmdctl, what it weighs and where its bytes go, as a benchmark reports a figure:
nothing is asserted. Reads a cross build's pmdctl (static), the link map its link writes
(pmdctl.map) and pmdctl_dynamic, with the build's own binutils (CMakeCache.txt names them).
    tool_size.py BUILD_DIR [TOP]      e.g. bench/tool_size.py build/mips"""
import collections
import lzma
import os
import re
import subprocess
import sys
import tempfile

build = sys.argv[1]
top = int(sys.argv[2]) if len(sys.argv) > 2 else 12
cache = open(os.path.join(build, "CMakeCache.txt")).read()


def tool(name, fallback):
    m = re.search(r"^CMAKE_%s:FILEPATH=(.+)$" % name, cache, re.M)
    return m.group(1) if m and m.group(1) else fallback


strip, nm, size = tool("STRIP", "strip"), tool("NM", "nm"), tool("SIZE", "size")
size = size if os.path.exists(size) else strip.replace("strip", "size")
static = os.path.join(build, "pmdctl")
dynamic = os.path.join(build, "pmdctl_dynamic")


def stripped(path):
    out = tempfile.NamedTemporaryFile(delete=False)
    out.close()
    subprocess.run([strip, "-o", out.name, path], check=True)
    return out.name


def text_data_bss(path):
    line = subprocess.run([size, path], check=True, capture_output=True, text=True).stdout.splitlines()[1]
    return [int(x) for x in line.split()[:3]]


# Sections the loaded program keeps, by input: an archive's member, or an object of the build.
def by_input(map_path):
    libs, members = collections.Counter(), collections.Counter()
    section = None
    dropped = (".debug", ".comment", ".note", ".mdebug", ".pdr", ".gnu.attributes", ".MIPS", ".reginfo")
    lines = open(map_path).read().splitlines()
    # What --gc-sections discarded is listed first; what was kept follows the memory map's heading.
    kept = next((i for i, line in enumerate(lines) if line.startswith("Linker script and memory map")), 0)
    for line in lines[kept:]:
        m = re.match(r"^ (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
        if not m:
            named = re.match(r"^ (\.\S+)$", line)
            if named:
                section = named.group(1)
                continue
            rest = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
            if not (rest and section):
                section = None
                continue
            name, length, source = section, int(rest.group(1), 16), rest.group(2)
            section = None
        else:
            name, length, source = m.group(1), int(m.group(2), 16), m.group(3)
        if name.startswith(dropped) or length == 0:
            continue
        member = re.search(r"([^/]*)\((.*)\)$", source)
        lib, obj = (member.group(1), member.group(2)) if member else ("the tool's own objects", source.split("/")[-1])
        libs[lib] += length
        members[(lib, obj)] += length
    return libs, members


def report():
    if not os.path.exists(static):
        print(f"tool_size: no {static}: a cross build (the mips preset) makes it")
        return 1
    small = stripped(static)
    whole = os.path.getsize(static)
    bytes_stripped = os.path.getsize(small)
    text, data, bss = text_data_bss(small)
    xz = len(lzma.compress(open(small, "rb").read(), preset=9))
    print("pmdctl, the target's static file (the mips preset's build)")
    print(f"  {'file':<34}{whole:>10} bytes  (symbols and debug information)")
    print(f"  {'stripped':<34}{bytes_stripped:>10} bytes  {bytes_stripped / 1024:.0f} KiB, "
          f"{100 * bytes_stripped / (1 << 20):.0f} % of 1 MiB")
    print(f"  {'  text, data, bss':<34}{text:>10} {data:>7} {bss:>7}")
    print(f"  {'stripped, xz -9':<34}{xz:>10} bytes")
    if os.path.exists(dynamic):
        small_dynamic = stripped(dynamic)
        needed = subprocess.run([strip.replace("strip", "readelf"), "-d", dynamic], capture_output=True,
                                text=True).stdout
        libs = re.findall(r"Shared library: \[([^\]]+)\]", needed)
        print(f"  {'dynamically linked, stripped':<34}{os.path.getsize(small_dynamic):>10} bytes  "
              f"(with {', '.join(libs)} on the board)")
        os.unlink(small_dynamic)
    map_path = static + ".map"
    if os.path.exists(map_path):
        libs, members = by_input(map_path)
        print("where the loaded bytes go (the link map's kept sections, code and data):")
        for lib, length in libs.most_common():
            print(f"  {lib:<34}{length:>10}")
        print(f"the {top} largest inputs:")
        for (lib, obj), length in members.most_common(top):
            print(f"  {lib + ' ' + obj:<52}{length:>8}")
    symbols = subprocess.run([nm, "--size-sort", "-S", "-C", static], capture_output=True, text=True).stdout
    print(f"the {top} largest symbols (nm --size-sort):")
    for line in symbols.splitlines()[::-1][:top]:
        fields = line.split(maxsplit=3)
        if len(fields) == 4:
            print(f"  {int(fields[1], 16):>8}  {fields[3][:90]}")
    os.unlink(small)
    return 0


sys.exit(report())

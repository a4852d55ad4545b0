#!/usr/bin/env python3
"""Independent ZIP maker and inspector for the jar tests.

  zip_tool.py make OUT.jar   writes a small LWJGL-like jar (entries with times, modes, extra fields, a comment)
  zip_tool.py inspect JAR    prints the central directory and contents as JSON
"""
import json
import sys
import zipfile


def make(path):
    with zipfile.ZipFile(path, "w") as z:
        z.comment = b"source archive comment"
        for name in ["META-INF/", "org/", "org/lwjgl/", "org/lwjgl/opengl/"]:
            info = zipfile.ZipInfo(name, date_time=(2014, 5, 6, 7, 8, 10))
            info.external_attr = (0o40700 << 16) | 0x10
            z.writestr(info, b"")
        files = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n", zipfile.ZIP_DEFLATED),
                 ("org/lwjgl/opengl/MacOSXDisplay.class", b"\xca\xfe\xba\xbe original display", zipfile.ZIP_DEFLATED),
                 ("org/lwjgl/Sys.class", b"\xca\xfe\xba\xbe" + bytes(range(256)) * 40, zipfile.ZIP_STORED),
                 ("org/lwjgl/opengl/Display.class", b"\xca\xfe\xba\xbe display" * 500, zipfile.ZIP_DEFLATED)]
        for name, data, method in files:
            info = zipfile.ZipInfo(name, date_time=(2014, 5, 6, 7, 8, 10))
            info.compress_type = method
            info.external_attr = 0o100755 << 16
            info.comment = b"entry comment"
            info.extra = b"\x55\x54\x05\x00\x01\x00\x00\x00\x00"
            z.writestr(info, data)


def inspect(path):
    with zipfile.ZipFile(path) as z:
        out = {"comment": z.comment.decode("latin-1"), "entries": []}
        for info in z.infolist():
            out["entries"].append({
                "name": info.filename,
                "method": {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated"}.get(info.compress_type, "?"),
                "mode": oct(info.external_attr >> 16),
                "date": list(info.date_time),
                "extra": info.extra.hex(),
                "comment": info.comment.decode("latin-1"),
                "content": z.read(info).hex(),
            })
        print(json.dumps(out))


{"make": make, "inspect": inspect}[sys.argv[1]](sys.argv[2])

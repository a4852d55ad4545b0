#!/usr/bin/env python3
"""Writes a gzip-compressed tar archive for the tests: make_tar.py OUT.tar.gz ENTRIES.json.

ENTRIES.json holds a list of entries {"name", "type": "file"|"dir"|"symlink"|"hardlink"|"fifo"|"chr", "mode", "data", "link"}.
Names are written exactly as given, so hostile archives ("../x", "/abs", links out) can be made.
"""
import io
import json
import sys
import tarfile
import time

TYPES = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE,
         "hardlink": tarfile.LNKTYPE, "fifo": tarfile.FIFOTYPE, "chr": tarfile.CHRTYPE}

with tarfile.open(sys.argv[1], "w:gz", format=tarfile.GNU_FORMAT) as tar:
    for e in json.load(open(sys.argv[2], encoding="utf-8")):
        info = tarfile.TarInfo(e["name"])
        info.type = TYPES[e.get("type", "file")]
        info.mode = int(e.get("mode", "644"), 8)
        info.mtime = e.get("mtime", int(time.time()))
        info.linkname = e.get("link", "")
        data = e.get("data", "").encode()
        if info.type == tarfile.REGTYPE:
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
        else:
            tar.addfile(info)

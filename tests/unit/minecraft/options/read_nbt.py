#!/usr/bin/env python3
"""Reads an uncompressed NBT file the way the game does and prints it as JSON: {"name": root name, "value": ...}.

Independent of the launcher's writer: strings are decoded as Java's modified UTF-8, and any byte left over
after the root tag is an error.
"""
import json
import struct
import sys


def java_utf8(b):
    # Modified UTF-8: C0 80 is NUL, supplementary characters come as two encoded surrogates; Java's
    # DataInput.readUTF refuses the 4-byte sequences of standard UTF-8.
    if any(x >= 0xF0 for x in b):
        raise ValueError("4-byte sequence in a string: not modified UTF-8")
    s = b.replace(b"\xc0\x80", b"\x00").decode("utf-8", "surrogatepass")
    return s.encode("utf-16", "surrogatepass").decode("utf-16")


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated at byte %d" % self.pos)
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def unpack(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))[0]

    def string(self):
        return java_utf8(self.take(self.unpack("H")))

    def payload(self, tag):
        simple = {1: "b", 2: "h", 3: "i", 4: "q", 5: "f", 6: "d"}
        if tag in simple:
            return self.unpack(simple[tag])
        if tag == 7:
            return list(self.take(self.unpack("i")))
        if tag == 8:
            return self.string()
        if tag == 9:
            inner, n = self.unpack("B"), self.unpack("i")
            return {"list_of": inner, "items": [self.payload(inner) for _ in range(n)]}
        if tag == 10:
            out = {}
            while True:
                t = self.unpack("B")
                if t == 0:
                    return out
                name = self.string()
                out[name] = self.payload(t)
        if tag == 11:
            return [self.unpack("i") for _ in range(self.unpack("i"))]
        if tag == 12:
            return [self.unpack("q") for _ in range(self.unpack("i"))]
        raise ValueError("unknown tag %d" % tag)


def main():
    r = Reader(open(sys.argv[1], "rb").read())
    tag = r.unpack("B")
    if tag != 10:
        raise ValueError("root is not a compound")
    doc = {"name": r.string(), "value": r.payload(10)}
    if r.pos != len(r.data):
        raise ValueError("%d bytes after the root tag" % (len(r.data) - r.pos))
    print(json.dumps(doc, ensure_ascii=False, sort_keys=True))


main()

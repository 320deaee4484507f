#!/usr/bin/env python3
"""Compares two workspace files field by field, leaving out what a save
changes by itself: `savedDate` and the window-state fields the workspace
record names in `stateFields`. Prints every other difference by its path;
exit status 1 when there is one.

usage: compare.py A.fluxa_wksp B.fluxa_wksp
"""
import json
import sys


def ignored(doc):
    names = {"savedDate"}
    if isinstance(doc, list) and doc and isinstance(doc[0], dict):
        names.update(doc[0].get("stateFields", []))
    return names


def diff(a, b, path, skip, out):
    if isinstance(a, dict) and isinstance(b, dict):
        for k in list(a.keys()) + [k for k in b.keys() if k not in a]:
            if k in skip:
                continue
            if k not in a or k not in b:
                out.append(f"{path}/{k}: only in {'B' if k not in a else 'A'}")
            else:
                diff(a[k], b[k], f"{path}/{k}", skip, out)
        if [k for k in a if k in b] != [k for k in b if k in a]:
            out.append(f"{path}: fields in another order")
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            out.append(f"{path}: {len(a)} entries against {len(b)}")
        for i, (x, y) in enumerate(zip(a, b)):
            diff(x, y, f"{path}[{i}]", skip, out)
    elif type(a) is not type(b) or a != b:
        out.append(f"{path}: {json.dumps(a)[:80]} against {json.dumps(b)[:80]}")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    docs = [json.load(open(f, encoding="utf-8")) for f in sys.argv[1:]]
    out = []
    diff(docs[0], docs[1], "", ignored(docs[0]) | ignored(docs[1]), out)
    for line in out:
        print(line)
    print("equal" if not out else f"{len(out)} differences")
    return 1 if out else 0


if __name__ == "__main__":
    sys.exit(main())

"""Writes mapping workbooks for the concurrent-import test with openpyxl (write-only mode).

    make_mapping_workbooks.py ROWS FILE=SHEET:TAG[,SHEET:TAG...] ...

Each worksheet has five heading rows, then ROWS mapping rows whose texts carry the sheet's TAG,
so that a stored mapping tells which worksheet it came from. Row r (from 0):
    kxCode 100000+r, T1 "T1-TAG", T2 and T3 empty, sunCode "S-TAG-r", T4 to T6 empty,
    T8 "T8-(r mod 7)".
"""
import sys

import openpyxl


def write(path, sheets, rows):
    book = openpyxl.Workbook(write_only=True)
    for name, tag in sheets:
        ws = book.create_sheet(name)
        ws.append(["科目对照表"])
        ws.append(["账套", name])
        ws.append([])
        ws.append([])
        ws.append(["科目代码", "T1", "T2", "T3", "Sun科目代码", "T4", "T5", "T6", "T8"])
        for r in range(rows):
            ws.append([str(100000 + r), "T1-%s" % tag, None, None, "S-%s-%d" % (tag, r), None, None, None,
                       "T8-%d" % (r % 7)])
    book.save(path)


def main(argv):
    rows = int(argv[0])
    for spec in argv[1:]:
        path, sheets = spec.split("=", 1)
        write(path, [tuple(s.split(":", 1)) for s in sheets.split(",")], rows)


if __name__ == "__main__":
    main(sys.argv[1:])

"""Writes the benchmark's mapping workbook as .xls with xlwt, as other programs write it.

    make_mapping_xls.py FILE ROWS SHEET [SHEET ...]

Each worksheet: five heading rows, then ROWS mapping rows; row r (from 6): kxCode 100000+r as
text, sunCode 6000+r as a number, the analysis codes "分析<column>_<r mod 500>".
"""
import sys

import xlwt


def main(argv):
    path, rows, sheets = argv[0], int(argv[1]), argv[2:]
    book = xlwt.Workbook(encoding="utf-8")
    for name in sheets:
        ws = book.add_sheet(name)
        for r in range(5):
            ws.write(r, 0, "标题%d" % (r + 1))
        for r in range(6, rows + 6):
            ws.write(r - 1, 0, str(100000 + r))
            for c in range(2, 10):
                ws.write(r - 1, c - 1, 6000 + r if c == 5 else "分析%d_%d" % (c, r % 500))
    book.save(path)


if __name__ == "__main__":
    main(sys.argv[1:])

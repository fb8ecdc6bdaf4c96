"""Prints what an independent reader finds in an exported workbook, as JSON: the rows of each
worksheet with each cell's Python type name and value; with --widths also each worksheet's column
widths in characters (null where none is set)."""
import datetime
import decimal
import json
import sys

import openpyxl


def cell(value):
    if value is None:
        return ["none", None]
    if isinstance(value, bool):
        return ["bool", value]
    if isinstance(value, (int, float, decimal.Decimal)):
        return ["number", float(value)]
    if isinstance(value, datetime.datetime):
        return ["date", value.strftime("%Y-%m-%d")]
    if isinstance(value, datetime.date):
        return ["date", value.strftime("%Y-%m-%d")]
    return ["text", str(value)]


def column_widths(path):
    # Column dimensions need the full (not read-only) workbook.
    book = openpyxl.load_workbook(path)
    out = []
    for ws in book.worksheets:
        widths = []
        for index in range(1, ws.max_column + 1):
            dim = ws.column_dimensions.get(openpyxl.utils.get_column_letter(index))
            widths.append(dim.width if dim is not None and dim.customWidth else None)
        out.append(widths)
    return out


def main(path, with_widths):
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in book.worksheets:
        sheets.append([[cell(v) for v in row] for row in ws.iter_rows(values_only=True)])
    result = {"sheets": sheets}
    if with_widths:
        result["widths"] = column_widths(path)
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[-1], "--widths" in sys.argv[1:-1])

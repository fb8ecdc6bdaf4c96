"""Prints what an independent reader finds in an exported workbook, as JSON: the rows of the first
worksheet with each cell's Python type name and value."""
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


def main(path):
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in book.worksheets:
        sheets.append([[cell(v) for v in row] for row in ws.iter_rows(values_only=True)])
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])

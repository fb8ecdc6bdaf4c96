"""Reads and fills mapping templates with openpyxl, an independent reader and writer.

  layout FILE              prints, as JSON, each worksheet's name, its rows 1 to 5, the number
                           format of columns A to I (the column's and that of the first data row's
                           cells), the frozen panes and its data rows from row 6 (cell texts)
  fill FILE OUT ROWS.json  writes the rows of ROWS.json ({"sheet": [[nine texts], ...]}) from row 6
                           on as text cells, as a user types them, and saves the workbook as OUT
"""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter

FIRST_DATA_ROW = 6
COLUMNS = 9


def text(value):
    return None if value is None else str(value)


def layout(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        heading = [[text(ws.cell(row=r, column=c).value) for c in range(1, COLUMNS + 1)] for r in range(1, FIRST_DATA_ROW)]
        formats = [ws.column_dimensions[get_column_letter(c)].number_format for c in range(1, COLUMNS + 1)]
        data = []
        for r in range(FIRST_DATA_ROW, ws.max_row + 1):
            row = [text(ws.cell(row=r, column=c).value) for c in range(1, COLUMNS + 1)]
            if any(v is not None for v in row):
                data.append(["" if v is None else v for v in row])
        sheets.append({"name": ws.title, "heading": heading, "columnFormats": formats,
                       "freeze": ws.freeze_panes, "data": data,
                       "beyondNine": any(ws.cell(row=r, column=c).value is not None
                                         for r in range(1, ws.max_row + 1) for c in range(COLUMNS + 1, ws.max_column + 1))})
    print(json.dumps(sheets, ensure_ascii=False))


def fill(path, out, rows_file):
    with open(rows_file, encoding="utf-8") as f:
        rows = json.load(f)
    book = openpyxl.load_workbook(path)
    for sheet, values in rows.items():
        ws = book[sheet]
        for i, row in enumerate(values):
            for c, value in enumerate(row, start=1):
                if value != "":
                    cell = ws.cell(row=FIRST_DATA_ROW + i, column=c)
                    cell.value = value
                    cell.data_type = "s"
    book.save(out)


if __name__ == "__main__":
    {"layout": lambda: layout(sys.argv[2]), "fill": lambda: fill(*sys.argv[2:5])}[sys.argv[1]]()

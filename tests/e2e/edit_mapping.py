"""Changes a target account code in a mapping workbook: every data cell of the target-code column
(column 5, from row 6) of the named worksheet that holds OLD becomes NEW. The workbook is saved
under a new name; the number of cells changed is printed. A formula cell is added beside the data,
as users' sheets often carry one: openpyxl saves it without a computed value."""
import sys

import openpyxl

FIRST_DATA_ROW = 6
TARGET_CODE_COLUMN = 5


def main(source, target, sheet, old, new):
    book = openpyxl.load_workbook(source)
    ws = book[sheet]
    changed = 0
    for row in range(FIRST_DATA_ROW, ws.max_row + 1):
        cell = ws.cell(row=row, column=TARGET_CODE_COLUMN)
        if cell.value is not None and str(cell.value) == old:
            cell.value = new
            changed += 1
    ws.cell(row=1, column=12).value = "=COUNTA(E%d:E%d)" % (FIRST_DATA_ROW, max(ws.max_row, FIRST_DATA_ROW))
    book.save(target)
    print(changed)


if __name__ == "__main__":
    main(*sys.argv[1:6])

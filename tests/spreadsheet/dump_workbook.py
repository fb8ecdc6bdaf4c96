"""Prints a workbook's cells as JSON, read by an independent reader: xlrd for .xls,
openpyxl for .xlsx. Used by the tests to check what our writers produce."""
import datetime
import json
import sys


def cell_json(kind, value, fmt):
    return {"t": kind, "v": value, "f": fmt}


def dump_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sheet in book.sheets():
        rows = []
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str
                bold = book.font_list[xf.font_index].weight >= 700
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    item = cell_json("n", None, fmt)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    item = cell_json("s", cell.value, fmt)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    item = cell_json("f", cell.value, fmt)
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    dt = xlrd.xldate.xldate_as_datetime(cell.value, book.datemode)
                    item = cell_json("d", dt.isoformat(), fmt)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    item = cell_json("b", bool(cell.value), fmt)
                else:
                    item = cell_json("e", xlrd.error_text_from_code.get(cell.value), fmt)
                item["bold"] = bold
                row.append(item)
            rows.append(row)
        widths = [sheet.colinfo_map[c].width if c in sheet.colinfo_map else None
                  for c in range(sheet.ncols)]
        sheets.append({"name": sheet.name, "rows": rows,
                       "merged": [list(m) for m in sheet.merged_cells], "widths": widths})
    return sheets


def dump_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        rows = []
        for row in ws.iter_rows():
            out = []
            for cell in row:
                v = cell.value
                fmt = cell.number_format
                if v is None:
                    item = cell_json("n", None, fmt)
                elif isinstance(v, bool):
                    item = cell_json("b", v, fmt)
                elif isinstance(v, (int, float)):
                    item = cell_json("f", float(v), fmt)
                elif isinstance(v, (datetime.datetime, datetime.date)):
                    item = cell_json("d", v.isoformat(), fmt)
                else:
                    item = cell_json("s", str(v), fmt)
                item["bold"] = bool(cell.font and cell.font.b)
                out.append(item)
            rows.append(out)
        merged = [[m.min_row - 1, m.max_row, m.min_col - 1, m.max_col] for m in ws.merged_cells.ranges]
        widths = []
        for c in range(1, ws.max_column + 1):
            letter = openpyxl.utils.get_column_letter(c)
            dim = ws.column_dimensions.get(letter)
            widths.append(dim.width if dim is not None and dim.customWidth else None)
        sheets.append({"name": ws.title, "rows": rows, "merged": merged, "widths": widths})
    return sheets


def main():
    path = sys.argv[1]
    sheets = dump_xlsx(path) if path.lower().endswith(".xlsx") else dump_xls(path)
    sys.stdout.write(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main()

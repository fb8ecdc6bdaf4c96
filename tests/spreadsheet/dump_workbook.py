"""Prints a workbook's cells as JSON, read by an independent reader: xlrd for .xls,
openpyxl for .xlsx, or with --gnumeric Gnumeric's importer (ssconvert) for either. Used by the
tests to check what our writers produce."""
import datetime
import json
import os
import subprocess
import sys
import tempfile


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


GNUMERIC = "{http://www.gnumeric.org/v10.dtd}"


def gnumeric_cell(value_type, text, fmt):
    from openpyxl.styles.numbers import is_date_format
    from openpyxl.utils.datetime import from_excel
    if value_type == "60":
        return cell_json("s", text or "", fmt)
    if value_type == "40":
        number = float(text)
        if is_date_format(fmt):
            return cell_json("d", from_excel(number).isoformat(), fmt)
        return cell_json("f", number, fmt)
    if value_type == "20":
        return cell_json("b", text == "TRUE", fmt)
    if value_type == "50":
        return cell_json("e", text, fmt)
    if value_type is None and text and text.startswith("="):
        return cell_json("e", text, fmt)  # a formula; its value is not kept
    return cell_json("n", None, fmt)


def dump_gnumeric(path):
    """The workbook as Gnumeric reads it: converted to Gnumeric's own uncompressed XML, which
    keeps every cell's value and type and the styles by region. A failed assertion or an error
    that the importer reports while reading is a failure; its warnings (a font it has no
    widths for) are not."""
    import xml.etree.ElementTree as ET
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "book.gnumeric")
        run = subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax:0", path, out],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        messages = (run.stdout + run.stderr).decode("utf-8", "replace").strip()
        if run.returncode != 0 or "CRITICAL" in messages or "ERROR" in messages or not os.path.exists(out):
            sys.stderr.write("ssconvert (%d): %s\n" % (run.returncode, messages))
            sys.exit(1)
        root = ET.parse(out).getroot()
    sheets = []
    for sheet in root.iter(GNUMERIC + "Sheet"):
        regions = []
        for region in sheet.iter(GNUMERIC + "StyleRegion"):
            style = region.find(GNUMERIC + "Style")
            font = style.find(GNUMERIC + "Font")
            regions.append((int(region.get("startRow")), int(region.get("endRow")),
                            int(region.get("startCol")), int(region.get("endCol")),
                            style.get("Format"), font is not None and font.get("Bold") == "1"))

        def style_at(r, c):
            for r0, r1, c0, c1, fmt, bold in regions:
                if r0 <= r <= r1 and c0 <= c <= c1:
                    return fmt, bold
            return "General", False

        cells = {}
        for cell in sheet.iter(GNUMERIC + "Cell"):
            cells[(int(cell.get("Row")), int(cell.get("Col")))] = (cell.get("ValueType"), cell.text)
        rows = []
        if cells:
            last_row = max(r for r, _ in cells)
            last_col = max(c for _, c in cells)
            for r in range(last_row + 1):
                row = []
                for c in range(last_col + 1):
                    fmt, bold = style_at(r, c)
                    value_type, text = cells.get((r, c), (None, None))
                    item = gnumeric_cell(value_type, text, fmt)
                    item["bold"] = bold
                    row.append(item)
                rows.append(row)
        merged = []
        for merge in sheet.iter(GNUMERIC + "Merge"):
            first, last = merge.text.split(":")
            (r0, c0), (r1, c1) = reference(first), reference(last)
            merged.append([r0, r1 + 1, c0, c1 + 1])
        sheets.append({"name": sheet.find(GNUMERIC + "Name").text, "rows": rows, "merged": merged,
                       "widths": []})
    return sheets


def reference(text):
    """A1 as (row, column), 0-based."""
    letters = text.rstrip("0123456789")
    column = 0
    for ch in letters:
        column = column * 26 + ord(ch) - ord("A") + 1
    return int(text[len(letters):]) - 1, column - 1


def main():
    if sys.argv[1] == "--gnumeric":
        sheets = dump_gnumeric(sys.argv[2])
    else:
        path = sys.argv[1]
        sheets = dump_xlsx(path) if path.lower().endswith(".xlsx") else dump_xls(path)
    sys.stdout.write(json.dumps({"sheets": sheets}, ensure_ascii=False))


if __name__ == "__main__":
    main()

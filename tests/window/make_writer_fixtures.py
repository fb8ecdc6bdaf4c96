#!/usr/bin/env python3
"""Writes one account-mapping workbook by every independent writer available.

Usage: make_writer_fixtures.py OUT_DIR

Each writer gets a folder of its own under OUT_DIR. Prints one JSON object on standard output:
{"sheets": [...], "fixtures": [{"writer", "files", "expected", "notes"} ...],
 "missing": [{"writer", "reason"} ...]}
"expected" holds, per ledger set, the rows the import must store: nine texts each, in the
column order of the workbook (kxCode, T1, T2, T3, sunCode, T4, T5, T6, T8). Where a writer
itself stores a value differently from the source, "notes" says how and "expected" holds what
the file holds. A writer that is not installed is listed under "missing" with the reason.
"""

import copy
import csv
import datetime
import json
import os
import shutil
import subprocess
import sys
import traceback

# One value of the source: text, a number (with an optional display format), a formula with
# its result, or a date.
class Num:
    def __init__(self, value, fmt=None):
        self.value, self.fmt = value, fmt


class Formula:
    def __init__(self, formula, result):
        self.formula, self.result = formula, result


class Date:
    def __init__(self, value, fmt="yyyy/mm/dd"):
        self.value, self.fmt = value, fmt


SHEETS = ["基金甲", "Fund B"]
HEADING = ["科目代码", "T1", "T2", "T3", "Sun科目代码", "T4", "T5", "T6", "T8"]

# Rows from 6 on; None is an empty cell. Column 7 (T5) holds numbers only and column 8 (T6)
# dates only, so that a table format with typed columns (.dbf) can hold the same data.
ROWS = {
    "基金甲": [
        ["001001", "001", "D01", None, "81000000", None, None, None, None],
        [Num(1002, "0000"), None, None, None, Num(81010000), None, None, None, "KX"],
        ["100201", "现金&<>\"'", "人民币", None, "81020000", None, None, None, None],
        [None] * 9,
        ["1122", None, None, None, "82000000", Formula("=100+23", 123), None, None, None],
        ["2202", None, None, None, "83000000", None, Num(7, "0000"), None, "00000000"],
        ["6602", "部门", None, None, "84000000", None, None, Date(datetime.date(2024, 1, 31)), None],
    ],
    "Fund B": [
        ["0101", None, None, None, "91000000", None, None, None, None],
        [Num(5001), "部门一", None, None, Num(92000000, "00000000"), None, Num(12, "0000"), None, None],
        ["5002", None, None, None, "93000000", None, None, None, "中文&amp;"],
    ],
}


def text_of(value):
    """The text the import stores for a source value."""
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    if isinstance(value, Num):
        return number_text(value.value)
    if isinstance(value, Formula):
        return number_text(value.result)
    if isinstance(value, Date):
        return value.value.isoformat()
    raise TypeError(value)


def number_text(n):
    return str(int(n)) if float(n).is_integer() else repr(float(n))


def expected_rows(sheet):
    return [[text_of(v) for v in row] for row in ROWS[sheet] if text_of(row[0]).strip()]


def all_expected():
    return {s: expected_rows(s) for s in SHEETS}


def grid(sheet):
    """Every row of a sheet from row 1: a title, three empty rows, the headings, the data."""
    return [[sheet] + [None] * 8, [None] * 9, [None] * 9, [None] * 9, list(HEADING)] + ROWS[sheet]


def filled_cells(sheet):
    """Yields (row, column, value) from 0 for every non-empty cell of a sheet's grid."""
    for r, row in enumerate(grid(sheet)):
        for c, v in enumerate(row):
            if v is not None:
                yield r, c, v


def without_formula_results(note):
    """The expected rows of a writer that computes no formula result: those cells empty."""
    expected = all_expected()
    for s in SHEETS:
        taking = [row for row in ROWS[s] if text_of(row[0]).strip()]
        for i, row in enumerate(taking):
            for c, v in enumerate(row):
                if isinstance(v, Formula):
                    expected[s][i][c] = ""
    return expected, [note]


# --- the writers ------------------------------------------------------------------------

def write_openpyxl(folder):
    import openpyxl
    book = openpyxl.Workbook()
    book.remove(book.active)
    for s in SHEETS:
        sheet = book.create_sheet(s)
        for r, c, v in filled_cells(s):
            cell = sheet.cell(row=r + 1, column=c + 1)
            if isinstance(v, Num):
                cell.value = v.value
                if v.fmt:
                    cell.number_format = v.fmt
            elif isinstance(v, Formula):
                cell.value = v.formula
            elif isinstance(v, Date):
                cell.value = v.value
                cell.number_format = v.fmt
            else:
                cell.value = v
                cell.data_type = "s"
    path = os.path.join(folder, "mapping.xlsx")
    book.save(path)
    return [path], *without_formula_results(
        "openpyxl stores a formula without a computed result: the cell holds no value")


def write_xlsxwriter(folder, constant_memory):
    import xlsxwriter
    path = os.path.join(folder, "mapping.xlsx")
    book = xlsxwriter.Workbook(path, {"constant_memory": constant_memory, "strings_to_numbers": False})
    formats = {}

    def fmt(code):
        if code not in formats:
            formats[code] = book.add_format({"num_format": code})
        return formats[code]

    for s in SHEETS:
        sheet = book.add_worksheet(s)
        for r, c, v in filled_cells(s):
            if isinstance(v, Num):
                sheet.write_number(r, c, v.value, fmt(v.fmt) if v.fmt else None)
            elif isinstance(v, Formula):
                sheet.write_formula(r, c, v.formula, None, v.result)
            elif isinstance(v, Date):
                sheet.write_datetime(r, c, datetime.datetime.combine(v.value, datetime.time()), fmt(v.fmt))
            else:
                sheet.write_string(r, c, v)
    book.close()
    return [path], all_expected(), []


def write_xlwt(folder):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    styles = {}

    def style(code):
        if code not in styles:
            styles[code] = xlwt.easyxf(num_format_str=code)
        return styles[code]

    for s in SHEETS:
        sheet = book.add_sheet(s)
        for r, c, v in filled_cells(s):
            if isinstance(v, Num) and v.fmt:
                sheet.write(r, c, v.value, style(v.fmt))
            elif isinstance(v, Num):
                sheet.write(r, c, v.value)
            elif isinstance(v, Formula):
                sheet.write(r, c, xlwt.Formula(v.formula.lstrip("=")))
            elif isinstance(v, Date):
                sheet.write(r, c, v.value, style(v.fmt))
            else:
                sheet.write(r, c, v)
    path = os.path.join(folder, "mapping.xls")
    book.save(path)
    return [path], *without_formula_results("xlwt computes no formula result: it stores an empty one")


def write_odfpy(folder):
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.number import NumberStyle, Number, DateStyle, Year, Month, Day, Text as NumberText
    from odf.style import Style
    from odf.table import Table, TableRow, TableCell
    from odf.text import P

    doc = OpenDocumentSpreadsheet()
    number_styles = {}

    def cell_style(code):
        if code in number_styles:
            return number_styles[code]
        name = "N%d" % len(number_styles)
        if code.startswith("yyyy"):
            data = DateStyle(name=name + "d")
            data.addElement(Year(style="long"))
            data.addElement(NumberText(text="/"))
            data.addElement(Month(style="long"))
            data.addElement(NumberText(text="/"))
            data.addElement(Day(style="long"))
        else:
            data = NumberStyle(name=name + "d")
            data.addElement(Number(decimalplaces="0", minintegerdigits=str(len(code))))
        doc.automaticstyles.addElement(data)
        style = Style(name=name, family="table-cell", datastylename=name + "d")
        doc.automaticstyles.addElement(style)
        number_styles[code] = style
        return style

    for s in SHEETS:
        table = Table(name=s)
        for row in grid(s):
            tr = TableRow()
            for v in row:
                if v is None:
                    tc = TableCell()
                elif isinstance(v, Num):
                    kw = {"valuetype": "float", "value": v.value}
                    if v.fmt:
                        kw["stylename"] = cell_style(v.fmt)
                    tc = TableCell(**kw)
                    tc.addElement(P(text=str(v.value).zfill(len(v.fmt) if v.fmt else 0)))
                elif isinstance(v, Formula):
                    tc = TableCell(valuetype="float", value=v.result, formula="of:" + v.formula)
                    tc.addElement(P(text=str(v.result)))
                elif isinstance(v, Date):
                    tc = TableCell(valuetype="date", datevalue=v.value.isoformat(), stylename=cell_style(v.fmt))
                    tc.addElement(P(text=v.value.strftime("%Y/%m/%d")))
                else:
                    tc = TableCell(valuetype="string")
                    tc.addElement(P(text=v))
                tr.addElement(tc)
            table.addElement(tr)
        doc.spreadsheet.addElement(table)
    path = os.path.join(folder, "mapping.ods")
    doc.save(path)
    return [path], all_expected(), []


def write_dbf(folder):
    import dbf
    paths = []
    for s in SHEETS:
        # Row 1 holds the field names, so records 1-4 stand for rows 2-5.
        specs = []
        for c in range(9):
            if c == 6:
                specs.append("F%d N(10,0)" % (c + 1))
            elif c == 7:
                specs.append("F%d D" % (c + 1))
            else:
                specs.append("F%d C(40)" % (c + 1))
        path = os.path.join(folder, s + ".dbf")
        table = dbf.Table(path, "; ".join(specs), codepage="cp936")
        table.open(dbf.READ_WRITE)
        rows = [[None] * 9 for _ in range(4)] + ROWS[s]
        for row in rows:
            record = []
            for c, v in enumerate(row):
                if c == 6:
                    record.append(v.value if v is not None else None)
                elif c == 7:
                    record.append(v.value if v is not None else None)
                else:
                    record.append(text_of(v))
            table.append(tuple(record))
        table.close()
        paths.append(path)
    return paths, all_expected(), []


def write_csv(folder, encoding, quoting):
    paths = []
    for s in SHEETS:
        path = os.path.join(folder, s + ".csv")
        # The csv module ends every line with CR LF unless told otherwise.
        with open(path, "w", encoding=encoding, newline="") as f:
            w = csv.writer(f, quoting=quoting)
            for row in grid(s):
                values = []
                for v in row:
                    if isinstance(v, Num):
                        values.append(int(v.value) if float(v.value).is_integer() else v.value)
                    elif v is None:
                        values.append("")
                    else:
                        values.append(text_of(v))
                w.writerow(values)
        paths.append(path)
    return paths, all_expected(), []


def run(args, **kw):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (args[0], r.returncode, r.stderr.decode(errors="replace")))


def convert_gnumeric(folder, source, exporter, extension):
    path = os.path.join(folder, "mapping." + extension)
    run(["ssconvert", "--export-type=" + exporter, source, path])
    return [path], all_expected(), []


def convert_libreoffice(folder, source, filter_name, extension, profile):
    run(["soffice", "-env:UserInstallation=" + "file://" + profile, "--headless", "--norestore",
         "--convert-to", extension + ":" + filter_name, "--outdir", folder, source])
    path = os.path.join(folder, os.path.splitext(os.path.basename(source))[0] + "." + extension)
    if not os.path.exists(path):
        raise RuntimeError("soffice wrote no %s file" % extension)
    return [path], all_expected(), []


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    fixtures, missing = [], []

    def attempt(writer, make, needs=None):
        folder = os.path.join(out, writer)
        os.makedirs(folder, exist_ok=True)
        if needs and not shutil.which(needs):
            missing.append({"writer": writer, "reason": "program %s not found" % needs})
            return None
        try:
            files, expected, notes = make(folder)
        except ImportError as e:
            missing.append({"writer": writer, "reason": "Python module missing: %s" % e})
            return None
        except Exception as e:  # a writer that fails is a failure of the fixture set
            missing.append({"writer": writer, "reason": "failed: %s" % "".join(traceback.format_exception_only(type(e), e)).strip()})
            return None
        fixtures.append({"writer": writer, "files": files, "expected": expected, "notes": notes})
        return files

    attempt("openpyxl", write_openpyxl)
    attempt("xlsxwriter", lambda f: write_xlsxwriter(f, False))
    source = attempt("xlsxwriter-constant-memory", lambda f: write_xlsxwriter(f, True))
    attempt("xlwt", write_xlwt)
    attempt("odfpy", write_odfpy)
    attempt("python3-dbf", write_dbf)
    attempt("csv-crlf-utf8-bom", lambda f: write_csv(f, "utf-8-sig", csv.QUOTE_NONNUMERIC))
    attempt("csv-crlf-gb18030", lambda f: write_csv(f, "gb18030", csv.QUOTE_MINIMAL))

    # Gnumeric and LibreOffice convert the xlsxwriter workbook, which carries formula results.
    base = [fx for fx in fixtures if fx["writer"] == "xlsxwriter"]
    if not base:
        for w in ["gnumeric-xls", "gnumeric-xlsx", "gnumeric-ods", "libreoffice-xls", "libreoffice-xlsx", "libreoffice-ods"]:
            missing.append({"writer": w, "reason": "no source workbook (xlsxwriter missing)"})
    else:
        src = base[0]["files"][0]
        attempt("gnumeric-xls", lambda f: convert_gnumeric(f, src, "Gnumeric_Excel:excel_biff8", "xls"), "ssconvert")
        attempt("gnumeric-xlsx", lambda f: convert_gnumeric(f, src, "Gnumeric_Excel:xlsx2", "xlsx"), "ssconvert")
        attempt("gnumeric-ods", lambda f: convert_gnumeric(f, src, "Gnumeric_OpenCalc:odf", "ods"), "ssconvert")
        # One profile in the scratch folder, used by one conversion at a time.
        profile = os.path.join(out, "libreoffice-profile")
        attempt("libreoffice-xls", lambda f: convert_libreoffice(f, src, "MS Excel 97", "xls", profile), "soffice")
        attempt("libreoffice-xlsx", lambda f: convert_libreoffice(f, src, "Calc MS Excel 2007 XML", "xlsx", profile), "soffice")
        attempt("libreoffice-ods", lambda f: convert_libreoffice(f, src, "calc8", "ods", profile), "soffice")

    json.dump({"sheets": SHEETS, "fixtures": fixtures, "missing": missing}, sys.stdout, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()

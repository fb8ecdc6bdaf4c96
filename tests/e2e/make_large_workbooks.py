"""Writes the large workbooks of the import's memory test into FOLDER, named after LEDGERSET:

    make_large_workbooks.py FOLDER LEDGERSET

  numbers.xlsx  1,048,576 rows of 40 numbers from row 6 (column 1 empty but in row 6, so
                that every cell is read and only one mapping row is sent); about 100 MB
  repeated.ods  a few hundred bytes: row 6 a mapping row, then every further row repeated to
                the sheet's end, each with a number repeated across 16,383 columns
"""
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_hostile_files import BOOK_RELS, CONTENT_TYPES, MAIN, MAPPING_ROW, ROOT_RELS, workbook_xml  # noqa: E402

ROWS = 1 << 20
COLUMNS = 40


def numbers_xlsx(path, sheet):
    rnd = random.Random(6)
    # Rows of varied numbers, so that the sheet packs as a real one does (not as a bomb).
    pool = []
    for _ in range(997):
        pool.append('<row>' + '<c/>' + ''.join('<c><v>%d</v></c>' % rnd.randrange(10 ** 4)
                                                 for _ in range(COLUMNS - 1)) + '</row>')
    mapping = ''.join('<c t="inlineStr"><is><t>%s</t></is></c>' % t for t in MAPPING_ROW)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', ROOT_RELS)
        z.writestr('xl/workbook.xml', workbook_xml(sheet))
        z.writestr('xl/_rels/workbook.xml.rels', BOOK_RELS)
        with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as w:
            w.write(('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>'
                     '<row r="6">%s</row>' % (MAIN, mapping)).encode())
            chunk = []
            for r in range(7, ROWS + 1):
                chunk.append(pool[r % len(pool)])
                if len(chunk) == 4096:
                    w.write(''.join(chunk).encode())
                    chunk = []
            w.write((''.join(chunk) + '</sheetData></worksheet>').encode())


def repeated_ods(path, sheet):
    ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')
    mapping = ''.join('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % t
                      for t in MAPPING_ROW)
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body><office:spreadsheet>'
               '<table:table table:name="%s"><table:table-row table:number-rows-repeated="5"><table:table-cell/></table:table-row>'
               '<table:table-row>%s</table:table-row>'
               '<table:table-row table:number-rows-repeated="%d"><table:table-cell/>'
               '<table:table-cell table:number-columns-repeated="16383" office:value-type="float" office:value="7"/>'
               '</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>'
               % (ns, sheet, mapping, ROWS - 6))
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.spreadsheet')
        z.writestr('content.xml', content)


def main(folder, ledger_set):
    numbers_xlsx(os.path.join(folder, 'numbers.xlsx'), ledger_set)
    repeated_ods(os.path.join(folder, 'repeated.ods'), ledger_set)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])

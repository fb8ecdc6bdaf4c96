"""Writes the hostile and odd workbooks of the import's refusal table into FOLDER, one
subfolder per case, each file named after LEDGERSET (the worksheet name a .csv takes from its
file name), so that an import that let one through would change that ledger set's mapping.
Usage: make_hostile_files.py FOLDER LEDGERSET"""
import io
import os
import sys
import zipfile

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '</Types>')
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
    '</Relationships>')
BOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
    '</Relationships>')
MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'


def workbook_xml(sheet):
    return ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
            '<sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, REL, sheet))


def sheet_xml(cells, doctype='', padding=''):
    """cells: {row: [texts of columns A..]} as inline strings."""
    rows = []
    for r in sorted(cells):
        cs = ''.join('<c r="%s%d" t="inlineStr"><is><t>%s</t></is></c>' % (chr(65 + i), r, t)
                     for i, t in enumerate(cells[r]))
        rows.append('<row r="%d">%s</row>' % (r, cs))
    return ('<?xml version="1.0" encoding="UTF-8"?>%s<worksheet xmlns="%s"><sheetData>%s</sheetData>%s</worksheet>'
            % (doctype, MAIN, ''.join(rows), padding))


MAPPING_ROW = ['9001', 'H1', 'H2', 'H3', '99990000', 'H4', 'H5', 'H6', 'H8']


def xlsx(sheet, sheet1):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', ROOT_RELS)
        z.writestr('xl/workbook.xml', workbook_xml(sheet))
        z.writestr('xl/_rels/workbook.xml.rels', BOOK_RELS)
        z.writestr('xl/worksheets/sheet1.xml', sheet1)
    return out.getvalue()


def write(folder, case, name, data):
    os.makedirs(os.path.join(folder, case), exist_ok=True)
    with open(os.path.join(folder, case, name), 'wb') as f:
        f.write(data)


def main(folder, ledger_set):
    csv = ledger_set + '.csv'
    book = ledger_set + '.xlsx'
    header = 'h\n' * 5
    good_row = ','.join(MAPPING_ROW) + '\n'

    os.makedirs(os.path.join(folder, 'fifo'))
    os.mkfifo(os.path.join(folder, 'fifo', csv))
    os.makedirs(os.path.join(folder, 'device'))
    os.symlink('/dev/zero', os.path.join(folder, 'device', book))
    os.makedirs(os.path.join(folder, 'directory', book))

    bomb = sheet_xml({6: MAPPING_ROW}, padding=' ' * (64 << 20))
    write(folder, 'zip-bomb', book, xlsx(ledger_set, bomb))
    write(folder, 'too-many-lines', csv, (header + good_row + 'x\n' * (1 << 20)).encode())
    write(folder, 'broken-utf8', csv, (header + good_row).encode() + b'\xff\xfe\xfa,\x80\xc3\n')
    write(folder, 'nul-in-xlsx-cell', book, xlsx(ledger_set, sheet_xml({6: MAPPING_ROW, 7: ['90_x0000_02'] + MAPPING_ROW[1:]})))
    write(folder, 'utf16-with-nul', csv, '\ufeff'.encode('utf-16-le') + (header + good_row + '9002,a\x00b\n').encode('utf-16-le'))
    write(folder, 'unterminated-quote', csv, (header + good_row + '9002,"open\n').encode())
    write(folder, 'huge-cell', csv, (header + good_row).encode() + b'9' * (100 << 20) + b',x\n')
    laughs = ('<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">'
              + ''.join('<!ENTITY %s "%s">' % (chr(98 + i), ('&%s;' % chr(97 + i)) * 10) for i in range(8))
              + ']>')
    write(folder, 'entity-expansion', book, xlsx(ledger_set, sheet_xml({6: ['&i;'] + MAPPING_ROW[1:]}, doctype=laughs)))
    whole = xlsx(ledger_set, sheet_xml({6: MAPPING_ROW, 7: MAPPING_ROW}))
    write(folder, 'truncated-xlsx', book, whole[:len(whole) // 2])


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])

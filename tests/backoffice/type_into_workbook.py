"""Types texts into cells of a workbook in LibreOffice Calc, as a user at the keyboard would, and
saves it as .xlsx: what the cell's number format makes of "001" is what a spreadsheet program makes
of it.

  type_into_workbook.py WORKBOOK OUT.xlsx PROFILE_DIR SHEET!CELL=TEXT ...

Calc runs headless with a profile of its own in PROFILE_DIR and is ended afterwards.
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def main(source, target, profile, *entries):
    pipe = "kx_type_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + os.path.abspath(profile), "--headless",
                               "--invisible", "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(600):
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                time.sleep(0.1)
        if context is None:
            raise SystemExit("LibreOffice did not answer")
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(source)), "_blank", 0,
                                                (prop("Hidden", True),))
        controller = document.CurrentController
        dispatcher = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
        for entry in entries:
            place, text = entry.split("=", 1)
            sheet, cell = place.split("!", 1)
            # The command Enter runs after typing: the text goes through Calc's input handling, so the
            # cell's number format decides what it becomes (the API's setFormula ignores the format).
            controller.select(document.Sheets.getByName(sheet).getCellRangeByName(cell))
            dispatcher.executeDispatch(controller.Frame, ".uno:EnterString", "", 0, (prop("StringName", text),))
        document.storeToURL(uno.systemPathToFileUrl(os.path.abspath(target)),
                            (prop("FilterName", "Calc MS Excel 2007 XML"),))
        document.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


if __name__ == "__main__":
    main(*sys.argv[1:])

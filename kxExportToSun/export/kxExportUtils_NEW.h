#pragma once

// The export actions: TRepExportAction (the base holding the view) and TRepExportExcel.
#include "kxExportToSun/export/TRepExportAction.h"
#include "kxExportToSun/export/TRepExportExcel.h"

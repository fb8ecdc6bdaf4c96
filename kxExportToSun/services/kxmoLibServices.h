#pragma once

// What the plug-in uses of the business-support package kxmoLib: the business-method gateway,
// the run-time library loader, the wait window and recordset field values.
#include "packages/kxmoLib/BussinessMethod.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "packages/kxmoLib/TpsADOData.h"
#include "packages/kxmoLib/WaitForm.h"

#pragma once

// The business-support package: the back-office connection, the business-method gateway, the
// run-time library loader, the wait window and recordset field values.
#include "packages/kxmoLib/BackOfficeConnection.h"
#include "packages/kxmoLib/BussinessMethod.h"
#include "packages/kxmoLib/LibraryLoader.h"
#include "packages/kxmoLib/TpsADOData.h"
#include "packages/kxmoLib/WaitForm.h"

#pragma once

// The support package: INI settings, message box, inline if, text splitting, the Variant list
// and the two combo boxes.
#include "packages/kxLib/IIF.h"
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/StrToArray.h"
#include "packages/kxLib/TVariantList.h"
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxLib/TkxComboBoxValue.h"

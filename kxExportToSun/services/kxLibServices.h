#pragma once

// What the plug-in uses of the support package kxLib: the INI file, the message box and the
// check combo box.
#include "packages/kxLib/IniFile.h"
#include "packages/kxLib/MsgBox.h"
#include "packages/kxLib/TkxCheckComboBox.h"

#pragma once

#include "platform/core/values/TStringList.h"

#include <cstdint>

#include "kxCommon_export.h"

// The dictionary library's one entry, looked up by name at run time.
//
// Empties codes and texts (each only when given), then fills them in parallel, in the
// session's order (by code), with the entries of the back-office dictionary dictName (UTF-8).
// Each list is filled inside one update bracket, so that a control showing it is notified
// once. Returns the number of entries; 0 without a back-office session, for an unknown name,
// a null name or a failing back office (no exception leaves the library).
extern "C" KXCOMMON_EXPORT std::int32_t
FillDictionaryToItems(const char* dictName, kx::TStringList* codes, kx::TStringList* texts);

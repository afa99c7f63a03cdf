#pragma once
// A field as text: Text and Memo exactly as stored, other types in a plain
// readable form (numbers, ISO dates, hex for binary).
#include <optional>
#include <string>

#include "RowCodec.h"
#include "TableDef.h"

namespace jet {

class PageFile;

std::optional<std::string> fieldText(const PageFile& file, const Column& column, const RawField& field);

// A Text or Memo field as UTF-16, for callers that keep UTF-16 strings.
// Returns false for null. Other column types go through fieldText.
bool fieldUtf16(const PageFile& file, const Column& column, const RawField& field, std::u16string& out);

}  // namespace jet

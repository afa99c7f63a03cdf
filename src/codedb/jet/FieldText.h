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

}  // namespace jet

#pragma once

// Reading attribute values as the skins write them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duilib/defs.h"

namespace DuiLib {
class CPaintManagerUI;
namespace detail {

int ParseInt(std::u16string_view text);
bool ParseBool(std::u16string_view text);
// "l,t,r,b" with missing parts 0.
RECT ParseRect(std::u16string_view text);
SIZE ParseSize(std::u16string_view text);
// name="value" pairs of a Default list or a SetAttribute list.
std::vector<std::pair<CDuiString, CDuiString>> ParseAttributeList(std::u16string_view list);
// The file of a picture attribute: "a.png" or "file='a.png' ..." (UTF-8).
std::string ImageFile(std::u16string_view value);
// A file of the skin: relative to the manager's skin folder, else the resource path.
std::string ResolveSkinFile(const CPaintManagerUI& manager, const std::string& file);
// Alignment words (left, center, right, top, vcenter, bottom) into DT_ flags.
UINT ParseAlign(std::u16string_view text, UINT style);

}  // namespace detail
}  // namespace DuiLib

// parsed_xml.h binds the prefixes of the package parts but not those of
// DrawingML and Word 2010; these XPath rewrites match such names by
// namespace URI and local name instead.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace nxpdf::docx::testing {

// Rewrites every "wp:", "a:", "wps:", "pic:" and "w14:" name (element or
// attribute) of `path` into a namespace-URI test.
inline std::string DrawingXPath(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
      {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
      {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
      {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
      {"w14", "http://schemas.microsoft.com/office/word/2010/wordml"},
  };
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    // A name starts after a step separator, an axis, "@" or a bracket.
    const bool name_start = i == 0 || std::string_view("/@[(:").find(path[i - 1]) != std::string_view::npos;
    bool rewritten = false;
    if (name_start && std::isalpha(static_cast<unsigned char>(path[i]))) {
      for (const auto& [prefix, uri] : kPrefixes) {
        if (path.substr(i, prefix.size()) != prefix || path.substr(i + prefix.size(), 1) != ":") continue;
        std::size_t end = i + prefix.size() + 1;
        while (end < path.size() && std::isalnum(static_cast<unsigned char>(path[end]))) ++end;
        const std::string_view local = path.substr(i + prefix.size() + 1, end - i - prefix.size() - 1);
        const bool attribute = !out.empty() && out.back() == '@';
        if (attribute) out.pop_back();
        out += std::string(attribute ? "@*" : "*") + "[local-name()='" + std::string(local) +
               "' and namespace-uri()='" + std::string(uri) + "']";
        i = end;
        rewritten = true;
        break;
      }
    }
    if (!rewritten) out += path[i++];
  }
  return out;
}

}  // namespace nxpdf::docx::testing

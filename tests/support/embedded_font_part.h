// The program a converted Word package embeds for a font family, read back
// from its font part through the font table and its relationships.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "support/docx_conversion.h"
#include "support/font_obfuscation.h"

namespace nxpdf::test {

// The regular face embedded for `family`, restored from its obfuscated font
// part; empty (after a failed expectation) when the package has none.
inline std::vector<std::uint8_t> EmbeddedFontProgram(const ConvertedPackage& package, const std::string& family) {
  const docx::testing::ParsedXml table(package.parts.at("word/fontTable.xml"));
  const std::string font = "//w:font[@w:name='" + family + "']/w:embedRegular";
  const std::string id = table.Value((font + "/@r:id").c_str());
  const std::string key = table.Value((font + "/@w:fontKey").c_str());
  const docx::testing::ParsedXml rels(package.parts.at("word/_rels/fontTable.xml.rels"));
  const std::string target = rels.Value(("//rel:Relationship[@Id='" + id + "']/@Target").c_str());
  const auto part = package.parts.find("word/" + target);
  if (part == package.parts.end()) {
    ADD_FAILURE() << "no font part for " << family << " (" << id << ", " << target << ")";
    return {};
  }
  return Deobfuscate(std::vector<std::uint8_t>(part->second.begin(), part->second.end()), key);
}

}  // namespace nxpdf::test

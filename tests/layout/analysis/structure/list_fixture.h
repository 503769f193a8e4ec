// Small pages for the list tests: runs placed by hand, optionally tagged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout::list_fixture {

inline TextRun TextRunAt(std::string text, double left, double top, double width,
                   double font_size = 10.0, std::uint64_t paint_order = 0) {
  TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = 1.2 * font_size;
  run.font_size = font_size;
  run.paint_order = paint_order;
  return run;
}

inline StructureTag Tag(std::string type, std::int32_t id = 0, std::uint64_t order = 0,
                        std::string attribute = {}) {
  StructureTag tag;
  tag.structure_type = std::move(type);
  tag.element_id = id;
  tag.structure_order = order;
  tag.attribute_text = std::move(attribute);
  return tag;
}

// Appends one untagged item line: a label run at `label_left` and a body run
// at `body_left`, painted in page order.
inline void AddItem(Page& page, const std::string& label, const std::string& body, double top,
                    double label_left = 72.0, double body_left = 90.0, double font_size = 10.0) {
  const std::uint64_t label_paint = page.TakePaintOrder();
  page.text_runs.push_back(TextRunAt(label, label_left, top, 8.0, font_size, label_paint));
  const std::uint64_t body_paint = page.TakePaintOrder();
  page.text_runs.push_back(TextRunAt(body, body_left, top, 100.0, font_size, body_paint));
}

inline std::vector<std::string> Texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> texts;
  for (const TextRun& run : runs) texts.push_back(run.text);
  return texts;
}

}  // namespace nxpdf::layout::list_fixture

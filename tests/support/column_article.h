// Pages of articles set in columns, built in code: body paragraphs of full
// lines, numbered list items, loose runs, pictures and tables, each with
// paint orders handed out in the order the builder is called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docx/planning/flow/column_grid.h"
#include "layout/page.h"

namespace nxpdf::test {

inline constexpr double kArticleFontSize = 10.0;
inline constexpr double kArticleLinePitch = 12.0;

// The grid of a 612 pt page with 72 pt margins: two columns 225 pt wide at
// 72 and 315, 18 pt apart.
inline docx::ColumnGrid TwoColumnGrid() {
  docx::ColumnGrid grid;
  grid.left_margin = 72.0;
  grid.right_margin = 72.0;
  grid.column_lefts = {72.0, 315.0};
  grid.column_width = 225.0;
  grid.column_gap = 18.0;
  grid.valid = true;
  return grid;
}

class ColumnArticlePage {
 public:
  explicit ColumnArticlePage(double width = 612.0, double height = 792.0) {
    page_.width = width;
    page_.height = height;
  }

  // A body paragraph of `lines` runs `width` wide; the last line's text is
  // `last_text`, earlier lines read "line i of <name>".
  ColumnArticlePage& Body(const std::string& name, double left, double top, int lines, std::string last_text,
                          double width = 225.0, double last_width = 225.0) {
    layout::Paragraph paragraph;
    paragraph.left = left;
    paragraph.top = top;
    paragraph.width = width;
    paragraph.height = lines * kArticleLinePitch;
    for (int i = 0; i < lines; ++i) {
      const bool last = i + 1 == lines;
      paragraph.runs.push_back(Run(last ? std::move(last_text) : "line " + std::to_string(i + 1) + " of " + name,
                                   left, top + i * kArticleLinePitch, last ? last_width : width));
    }
    paragraph.paint_order = paragraph.runs.front().paint_order;
    page_.paragraphs.push_back(std::move(paragraph));
    return *this;
  }

  // A one-line decimal list item: marker indent 18 pt, text "item <n>".
  ColumnArticlePage& Item(double left, double top, std::int32_t list_id, std::int32_t number,
                          std::int32_t kind = 2, std::uint64_t level = 0) {
    layout::Paragraph paragraph;
    paragraph.role = "LI";
    paragraph.list_kind = static_cast<layout::ListKind>(kind);
    paragraph.list_id = list_id;
    paragraph.list_number = number;
    paragraph.list_level = level;
    paragraph.list_indent = 18.0;
    paragraph.marker_style.suffix = ".";
    paragraph.marker_style.marker_text = kind == 1 ? "\xE2\x80\xA2" : "";
    paragraph.marker_style.font_size = kArticleFontSize;
    paragraph.left = left;
    paragraph.top = top;
    paragraph.width = 207.0;
    paragraph.height = kArticleLinePitch;
    paragraph.runs.push_back(Run("item " + std::to_string(number), left + 18.0, top, 120.0));
    paragraph.paint_order = paragraph.runs.front().paint_order;
    page_.paragraphs.push_back(std::move(paragraph));
    return *this;
  }

  ColumnArticlePage& Loose(std::string text, double left, double top, double width, double size, bool bold = false) {
    layout::TextRun run = Run(std::move(text), left, top, width);
    run.font_size = size;
    run.height = size * 1.2;
    run.bold = bold;
    page_.text_runs.push_back(std::move(run));
    return *this;
  }

  ColumnArticlePage& Picture(double left, double top, double width, double height) {
    layout::Image image;
    image.format = "png";
    image.encoded_bytes = {0x89, 'P', 'N', 'G'};
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.paint_order = page_.TakePaintOrder();
    page_.images.push_back(std::move(image));
    return *this;
  }

  layout::TextRun Run(std::string text, double left, double top, double width) {
    layout::TextRun run;
    run.text = std::move(text);
    run.font_family = "Serif";
    run.left = left;
    run.top = top;
    run.width = width;
    run.height = kArticleLinePitch;
    run.font_size = kArticleFontSize;
    run.paint_order = page_.TakePaintOrder();
    return run;
  }

  layout::Page& page() { return page_; }
  layout::Page Take() { return std::move(page_); }

 private:
  layout::Page page_;
};

}  // namespace nxpdf::test

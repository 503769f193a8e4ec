// Runs the conversion's page chain (interpretation, the worker's page
// preparation, then the link cuts and the four layout passes one by one) and prints one JSON
// line per page: how many runs are left, the tables found and the paragraphs
// made, for looking at page analysis on real files (scripts/layout-sweep.sh,
// scripts/layout-labels.py).
//
//   nxpdf-layout [--times] [--check] [--page P | --pages N] [--password PW] file.pdf
//
// --times adds the milliseconds of interpretation (with the preparation) and
// of each pass, as CPU time of the thread that runs them (wall time on a busy
// machine says more about the other processes than about the page; the
// clock's own cost of about a microsecond is taken off each), and as
// "assemble" the page's even share of reading the page tree and the shared
// resources (pictures decoded and encoded once for every page using them). --check adds the non-white-space characters lost or gained
// through the table pass and through all passes (numbering labels, which
// Word draws from the marker style, count as kept), the tables failing the
// consistency check, runs found in two tables, and how many link regions
// (after normalisation) get runs when runs are tied to them. Exit 0 with the lines on stdout; exit 1 with "error CODE MESSAGE" on
// stderr when the file cannot be opened; a page that cannot be interpreted
// gives a line with "error".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/page_worker_pool.h"
#include "docx/write/numbering.h"
#include "layout/analysis/page_passes.h"
#include "layout/analysis/structure/link_regions.h"
#include "pdf/interpreter/interpret_page.h"
#include "tool_pages.h"

namespace {

namespace layout = nxpdf::layout;
using Json = nlohmann::ordered_json;
using CharCounts = std::map<std::string, std::int64_t>;

struct Clock {
  using time_point = double;
  static double now() { return nxpdf::tools::ThreadCpuMilliseconds(); }
};

// Less the clock's own cost, which each interval carries once: the
// passes are timed one by one and would otherwise carry it once each
// against the interpretation's once.
double MillisecondsSince(Clock::time_point start) {
  return std::max(Clock::now() - start - nxpdf::tools::ThreadCpuClockCostMilliseconds(), 0.0);
}

template <typename Visit>
void ForEachRun(const layout::Page& page, Visit&& visit) {
  for (const layout::TextRun& run : page.text_runs) visit(run);
  for (const layout::LayoutTable& table : page.tables)
    for (const layout::LayoutTableCell& cell : table.cells)
      for (const layout::TextRun& run : cell.runs) visit(run);
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    for (const layout::TextRun& run : paragraph.label_runs) visit(run);
    for (const layout::TextRun& run : paragraph.runs) visit(run);
  }
}

std::size_t CharLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

void CountCharacters(std::string_view text, CharCounts& counts) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::string_view character = text.substr(i, length);
    if (!layout::IsWhiteSpaceOnly(character)) ++counts[std::string(character)];
    i += length;
  }
}

// The label Word will draw for a paragraph it numbers.
std::string NumberingLabel(const layout::Paragraph& paragraph) { return nxpdf::docx::WordListLabelText(paragraph); }

// The characters of every run of the page; the labels of list items that
// Word numbers count too when `numbering_labels` is set.
CharCounts PageCharacters(const layout::Page& page, bool numbering_labels) {
  CharCounts counts;
  ForEachRun(page, [&](const layout::TextRun& run) { CountCharacters(run.text, counts); });
  if (numbering_labels) {
    for (const layout::Paragraph& paragraph : page.paragraphs)
      if (layout::IsWordNumbering(paragraph.list_kind)) CountCharacters(NumberingLabel(paragraph), counts);
  }
  return counts;
}

Json CompareCharacters(const CharCounts& before, const CharCounts& after) {
  std::int64_t lost = 0;
  std::int64_t gained = 0;
  std::string lost_sample;
  for (const auto& [character, count] : before) {
    const auto found = after.find(character);
    const std::int64_t kept = found == after.end() ? 0 : found->second;
    if (kept < count) {
      lost += count - kept;
      if (lost_sample.size() < 40) lost_sample += character;
    }
  }
  for (const auto& [character, count] : after) {
    const auto found = before.find(character);
    const std::int64_t had = found == before.end() ? 0 : found->second;
    if (count > had) gained += count - had;
  }
  Json result = {{"lost", lost}, {"gained", gained}};
  if (!lost_sample.empty()) result["lost_sample"] = lost_sample;
  return result;
}

// Paragraph text in reading order: a run on a new line, or after a visible
// gap, is set off by a space.
std::string RunsText(const std::vector<layout::TextRun>& runs) {
  std::string out;
  const layout::TextRun* previous = nullptr;
  for (const layout::TextRun& run : runs) {
    if (previous != nullptr && !out.empty() && out.back() != ' ' && !run.text.starts_with(' ')) {
      const double size = std::max(previous->font_size, run.font_size);
      const bool new_line =
          std::abs(layout::EffectiveBaseline(run) - layout::EffectiveBaseline(*previous)) > 0.5 * size;
      const bool gap = run.left - (previous->left + previous->width) > 0.2 * size;
      if (new_line || gap) out += ' ';
    }
    out += run.text;
    previous = &run;
  }
  return out;
}

std::size_t CountRuns(const layout::Page& page) {
  std::size_t count = page.text_runs.size();
  for (const layout::LayoutTable& table : page.tables)
    for (const layout::LayoutTableCell& cell : table.cells) count += cell.runs.size();
  for (const layout::Paragraph& paragraph : page.paragraphs) count += paragraph.runs.size();
  return count;
}

Json DescribeTables(const layout::Page& page) {
  Json tables = Json::array();
  for (const layout::LayoutTable& table : page.tables) {
    std::size_t header_rows = 0;
    for (const bool header : table.header_rows) header_rows += header ? 1 : 0;
    tables.push_back({{"rows", table.row_heights.size()},
                      {"columns", table.column_widths.size()},
                      {"header_rows", header_rows},
                      {"left", table.left},
                      {"top", table.top},
                      {"width", table.width},
                      {"height", table.height}});
  }
  return tables;
}

Json DescribeParagraphs(const layout::Page& page) {
  Json paragraphs = Json::array();
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    Json entry = {{"role", paragraph.role},
                  {"list_id", paragraph.list_id},
                  {"list_kind", static_cast<std::int32_t>(paragraph.list_kind)},
                  {"list_level", paragraph.list_level}};
    if (layout::IsWordNumbering(paragraph.list_kind)) {
      entry["label"] = NumberingLabel(paragraph);
    } else if (paragraph.list_kind == layout::ListKind::kLiteralLabels) {
      entry["label"] = RunsText(paragraph.label_runs);
    }
    entry["top"] = paragraph.top;
    entry["text"] = RunsText(paragraph.runs);
    paragraphs.push_back(std::move(entry));
  }
  return paragraphs;
}

// The consistency failures, shared runs and link coverage of the finished page.
void CheckFinishedPage(const layout::Page& page, Json& check) {
  Json inconsistent = Json::array();
  // A source run is known by the source text attached to it before the
  // passes (its pieces share it), else by its paint order.
  std::map<const void*, std::size_t> table_of_source;
  std::map<std::uint64_t, std::size_t> table_of_paint_order;
  std::set<const void*> shared_sources;
  std::set<std::uint64_t> shared_paint_orders;
  for (std::size_t t = 0; t < page.tables.size(); ++t) {
    if (!layout::IsConsistentTable(page.tables[t], page.width, page.height)) inconsistent.push_back(t);
    for (const layout::LayoutTableCell& cell : page.tables[t].cells) {
      for (const layout::TextRun& run : cell.runs) {
        if (run.source_text) {
          const auto [it, added] = table_of_source.emplace(run.source_text.get(), t);
          if (!added && it->second != t) shared_sources.insert(run.source_text.get());
        } else if (run.paint_order != 0) {
          const auto [it, added] = table_of_paint_order.emplace(run.paint_order, t);
          if (!added && it->second != t) shared_paint_orders.insert(run.paint_order);
        }
      }
    }
  }
  check["inconsistent_tables"] = inconsistent;
  check["runs_in_two_tables"] = shared_sources.size() + shared_paint_orders.size();
  if (!page.link_regions.empty()) {
    // Word planning ties runs to links; the check does it on a copy of the
    // finished page, as Word planning would get it.
    layout::Page linked_page = page;
    layout::AssignRunsToRegions(linked_page);
    std::set<std::uint32_t> linked;
    ForEachRun(linked_page, [&](const layout::TextRun& run) {
      if (run.link_region_index >= 1 && run.link_region_index <= linked_page.link_regions.size())
        linked.insert(run.link_region_index);
    });
    check["link_regions"] = linked_page.link_regions.size();
    check["link_regions_with_runs"] = linked.size();
  }
}

struct Options {
  bool times = false;
  bool check = false;
  std::size_t only_page = 0;  // 1-based; 0 all
  std::size_t max_pages = 0;  // 0 all
  std::string password;
  const char* path = nullptr;
};

void RunPage(nxpdf::pdf::Document& document, nxpdf::pdf::PageInput& input, std::size_t index,
             nxpdf::pdf::FontResourcePolicy& policy, const Options& options, double assemble_ms) {
  Json line = {{"page", index + 1}};
  Json times = {{"assemble", assemble_ms}};
  Json check;
  // Reading the page's content and resources counts as interpretation: a
  // page worker does it just before interpreting.
  auto start = Clock::now();
  if (auto loaded = document.LoadPageContent(index, input); !loaded) {
    line["error"] = std::to_string(loaded.code()) + " " + loaded.message();
    std::puts(line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return;
  }
  auto interpreted = nxpdf::pdf::InterpretPage(input, policy);
  if (!interpreted) {
    line["error"] = std::to_string(interpreted.code()) + " " + interpreted.message();
    std::puts(line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return;
  }
  layout::Page page = std::move(interpreted).value();
  nxpdf::pdf_to_docx::PreparePageForLayout(page, static_cast<std::uint32_t>(index), {});
  times["interpret"] = MillisecondsSince(start);

  const CharCounts before = options.check ? PageCharacters(page, false) : CharCounts{};
  start = Clock::now();
  layout::SplitRunsAtLinkEdges(page);
  times["links"] = MillisecondsSince(start);
  start = Clock::now();
  page = layout::RecognizeTables(std::move(page));
  times["tables"] = MillisecondsSince(start);
  if (options.check) check["through_tables"] = CompareCharacters(before, PageCharacters(page, true));
  start = Clock::now();
  page = layout::RecognizeLists(std::move(page));
  times["lists"] = MillisecondsSince(start);
  start = Clock::now();
  page = layout::GroupStructureElements(std::move(page));
  times["structure"] = MillisecondsSince(start);
  start = Clock::now();
  page = layout::CoalesceTextRuns(std::move(page));
  times["coalesce"] = MillisecondsSince(start);

  line["runs"] = CountRuns(page);
  line["tables"] = DescribeTables(page);
  line["paragraphs"] = DescribeParagraphs(page);
  if (options.times) line["times"] = times;
  if (options.check) {
    std::int64_t characters = 0;
    for (const auto& entry : before) characters += entry.second;
    check["characters"] = characters;
    check["through_all"] = CompareCharacters(before, PageCharacters(page, true));
    CheckFinishedPage(page, check);
    line["check"] = check;
  }
  // Text the interpreter could not map may hold invalid UTF-8; it is shown
  // replaced rather than stopping the listing.
  std::puts(line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--times") == 0) {
      options.times = true;
    } else if (std::strcmp(argv[i], "--check") == 0) {
      options.check = true;
    } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      options.password = argv[++i];
    } else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      options.max_pages = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      options.only_page = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else {
      options.path = argv[i];
    }
  }
  if (options.path == nullptr) {
    std::fprintf(stderr,
                 "usage: nxpdf-layout [--times] [--check] [--page P | --pages N] [--password PW] file.pdf\n");
    return 2;
  }
  const auto opened = nxpdf::tools::OpenToolPages(options.path, options.password, nxpdf::pdf::PageContentReading::kDeferred);
  if (!opened) return 1;
  std::vector<nxpdf::pdf::PageInput>& pages = opened->pages;
  std::size_t count = pages.size();
  if (options.max_pages != 0 && options.max_pages < count) count = options.max_pages;
  for (std::size_t i = 0; i < count; ++i) {
    if (options.only_page != 0 && i + 1 != options.only_page) continue;
    RunPage(*opened->document, pages[i], i, *opened->policy, options,
            opened->read_pages_ms / static_cast<double>(pages.size()));
    pages[i] = {};  // what the page decoded is not needed again
  }
  return 0;
}

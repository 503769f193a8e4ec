#include "layout/analysis/structure/lists.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/box.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/structure/list_items.h"
#include "layout/analysis/structure/list_labels.h"
#include "layout/analysis/structure/untagged_lists.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// Pathological structure trees stop here: further lists are left alone, and
// a list with too many items is dropped whole.
constexpr std::size_t kMostTaggedLists = 4096;
constexpr std::size_t kMostTaggedItems = 16384;
constexpr double kItemTopTolerance = 0.75;
constexpr double kMinIndent = 4.0;
constexpr double kMaxIndent = 144.0;
constexpr double kLabelOverhang = 2.0;

struct TaggedListItem {
  std::uint32_t element_id = 0;
  std::uint64_t item_order = 0;
  std::uint64_t level = 0;
  bool valid = true;
  Box label_box = EmptyBox();
  Box body_box = EmptyBox();
  std::vector<std::uint64_t> label_runs;
  std::vector<std::uint64_t> body_runs;
  std::vector<std::uint64_t> separator_runs;
};

struct TaggedListGroup {
  bool valid = true;
  std::string numbering;
  std::map<std::uint32_t, TaggedListItem> items;
};

// The positions are sorted, not the copies: the same order, and each run is
// copied once instead of moving at every merge level.
std::vector<TextRun> CopyInReadingOrder(const Page& page, const std::vector<std::uint64_t>& runs) {
  std::vector<std::uint64_t> order = runs;
  StableSort(order, [&page](std::uint64_t a, std::uint64_t b) {
    return ListReadingOrderBefore(page.text_runs[a], page.text_runs[b]);
  });
  std::vector<TextRun> copies;
  copies.reserve(order.size());
  for (const std::uint64_t position : order) copies.push_back(page.text_runs[position]);
  return copies;
}

// Word processors tag an item's label with its body when the label is no
// element of its own: the body's first runs in reading order are the label
// when they read as one ("1.", a bullet), and leave the body. A label set
// glyph by glyph comes as touching runs ("a", then ")"): the longest run of
// at most kMostLabelPieces touching pieces that reads as a label is taken.
// An item without a label and without such runs is left as it is.
constexpr std::size_t kMostLabelPieces = 4;
constexpr double kTouchingPieces = 1.0;

void TakeLabelFromBody(const Page& page, TaggedListItem& item, const std::string& numbering) {
  if (!item.label_runs.empty() || item.body_runs.size() < 2) return;
  const auto& runs = page.text_runs;
  std::vector<std::uint64_t> ordered = item.body_runs;
  StableSort(ordered, [&runs](std::uint64_t a, std::uint64_t b) { return ListReadingOrderBefore(runs[a], runs[b]); });
  const auto reads_as_label = [&numbering](std::string_view text) {
    return numbering.empty() || numbering == "None" ? !DetectListLabel(text).empty()
                                                    : ParseListLabel(text, numbering).kind != ListKind::kNone;
  };
  std::string text;
  std::size_t pieces = 0;
  for (std::size_t k = 0; k < std::min(kMostLabelPieces, ordered.size() - 1); ++k) {
    const TextRun& run = runs[ordered[k]];
    if (k > 0) {
      const TextRun& before = runs[ordered[k - 1]];
      if (std::fabs(run.top - before.top) > kItemTopTolerance || run.left > before.left + before.width + kTouchingPieces) {
        break;
      }
    }
    text += run.text;
    if (reads_as_label(text)) pieces = k + 1;
  }
  if (pieces == 0) return;
  const std::set<std::uint64_t> label(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(pieces));
  item.label_runs.assign(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(pieces));
  item.label_box = EmptyBox();
  for (std::uint64_t position : item.label_runs) item.label_box = UnionBox(item.label_box, RunBox(runs[position]));
  std::erase_if(item.body_runs, [&label](std::uint64_t position) { return label.contains(position); });
  item.body_box = EmptyBox();
  for (std::uint64_t position : item.body_runs) item.body_box = UnionBox(item.body_box, RunBox(runs[position]));
}

// A list that names no numbering (no ListNumbering at all) takes letters as text ("a)" stays a
// literal label, a bullet to Word). When every label of the list reads, in
// one counted kind, as the next number of the label before it, the list is
// that numbering: "a)" is a lettered item, whose numbering Word then keeps.
template <typename Items>
void ReadUnnamedNumbering(const Page& page, const Items& items, const std::string& numbering,
                          std::vector<ListLabel>& labels) {
  if (!numbering.empty() || labels.empty()) return;  // "None" asks for the text as it stands
  for (const ListLabel& label : labels) {
    if (label.kind != ListKind::kBullet) return;
  }
  std::vector<std::vector<ListLabel>> readings;
  readings.reserve(items.size());
  for (const auto* item : items) readings.push_back(DetectListLabel(BuildLabelText(page, item->label_runs)));
  for (const ListLabel& first : readings[0]) {
    if (!IsCountedList(first.kind)) continue;
    std::vector<ListLabel> chosen = {first};
    for (std::size_t k = 1; k < readings.size(); ++k) {
      const ListLabel& last = chosen.back();
      const auto next = std::find_if(readings[k].begin(), readings[k].end(), [&last](const ListLabel& reading) {
        return reading.kind == last.kind && IsSameListLabelStyle(last, reading) && reading.number == last.number + 1;
      });
      if (next == readings[k].end()) break;
      chosen.push_back(*next);
    }
    if (chosen.size() != labels.size()) continue;
    for (std::size_t k = 0; k < labels.size(); ++k) {
      TakeLabelLook(chosen[k].marker_style, labels[k].marker_style);
    }
    labels = std::move(chosen);
    return;
  }
}

// The paragraphs of one tagged list in item order, or nothing when the list
// does not hang together.
std::optional<std::vector<Paragraph>> BuildTaggedList(const Page& page, std::uint32_t list_id,
                                                      TaggedListGroup& group) {
  const auto& runs = page.text_runs;
  std::vector<TaggedListItem*> items;
  items.reserve(group.items.size());
  for (auto& [id, item] : group.items) {
    TakeLabelFromBody(page, item, group.numbering);
    if (!SeparateLabelGapRuns(page, item.label_box, item.body_runs, item.separator_runs,
                              item.body_box)) {
      return std::nullopt;
    }
    if (!item.valid || item.label_runs.empty() || item.body_runs.empty()) return std::nullopt;
    const Box& label = item.label_box;
    const Box& body = item.body_box;
    if (!IsFiniteNonEmptyBox(label.left, label.top, label.right, label.bottom) ||
        !IsFiniteNonEmptyBox(body.left, body.top, body.right, body.bottom)) {
      return std::nullopt;
    }
    items.push_back(&item);
  }

  StableSort(items, [](const TaggedListItem* a, const TaggedListItem* b) {
    if (a->item_order != 0 && b->item_order != 0 && a->item_order != b->item_order) {
      return a->item_order < b->item_order;
    }
    if (std::fabs(a->body_box.top - b->body_box.top) > kItemTopTolerance) {
      return a->body_box.top < b->body_box.top;
    }
    return a->element_id < b->element_id;
  });

  std::vector<ListLabel> labels;
  labels.reserve(items.size());
  for (const TaggedListItem* item : items) {
    ListLabel label = ParseListLabel(BuildLabelText(page, item->label_runs), group.numbering);
    TakeLabelLook(label.marker_style, runs[item->label_runs[0]]);
    labels.push_back(std::move(label));
  }

  ReadUnnamedNumbering(page, items, group.numbering, labels);

  bool numbered = labels[0].kind != ListKind::kNone;
  for (std::size_t k = 0; k < labels.size() && numbered; ++k) {
    numbered = IsSameListLabelStyle(labels[k], labels[0]) &&
               (labels[0].kind == ListKind::kBullet || k == 0 || labels[k].number == labels[k - 1].number + 1);
  }
  bool literal = false;
  if (!numbered) {
    literal = group.numbering.empty() || group.numbering == "None";
    for (const ListLabel& label : labels) {
      literal = literal && label.kind == ListKind::kBullet && !label.marker_style.marker_text.empty();
    }
    if (!literal) return std::nullopt;
  }

  std::vector<Paragraph> paragraphs;
  paragraphs.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    const TaggedListItem& item = *items[k];
    const Box& label = item.label_box;
    const Box& body = item.body_box;
    const double indent = body.left - label.left;
    if (!(indent >= kMinIndent && indent <= kMaxIndent)) return std::nullopt;
    if (!(label.right <= body.left + kLabelOverhang)) return std::nullopt;
    const TextRun& first_label = runs[item.label_runs[0]];
    for (std::uint64_t position : item.label_runs) {
      const TextRun& run = runs[position];
      const double tolerance = std::max(0.2 * std::min(first_label.font_size, run.font_size), 0.75);
      if (!(std::fabs(run.top - first_label.top) <= tolerance)) return std::nullopt;
    }
    const double body_size = runs[item.body_runs[0]].font_size;
    if (!(std::fabs(label.top - body.top) <= std::max(0.5 * body_size, 2.0))) return std::nullopt;

    Paragraph paragraph = MakeListItemParagraph(label, body);
    paragraph.structure_order = item.item_order;
    paragraph.list_id = std::bit_cast<std::int32_t>(list_id);
    paragraph.list_level = item.level;
    if (numbered) {
      paragraph.list_kind = labels[k].kind;
      paragraph.list_number = labels[k].number;
      paragraph.marker_style = labels[k].marker_style;
    } else {
      paragraph.list_kind = ListKind::kLiteralLabels;
      paragraph.list_number = 1;
      paragraph.label_runs = CopyInReadingOrder(page, item.label_runs);
    }
    paragraph.runs = CopyInReadingOrder(page, item.body_runs);
    std::uint64_t paint_order = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t position : item.label_runs) {
      paint_order = std::min(paint_order, runs[position].paint_order);
    }
    for (std::uint64_t position : item.body_runs) {
      paint_order = std::min(paint_order, runs[position].paint_order);
    }
    paragraph.paint_order = paint_order;
    paragraphs.push_back(std::move(paragraph));
  }
  return paragraphs;
}

// The place of one built tagged list among the page's paragraphs.
struct BuiltTaggedList {
  std::size_t first = 0;  // positions in page.paragraphs
  std::size_t end = 0;
};

// Word processors tag numbered headings with the text between them as lists
// of one item each: "1." in one list, "2." in the next. A numbered list that
// starts where the list above it in its column stops ("2." after "1."), at
// its indent and in its label style, numbers on: it takes that list's id,
// so the document holds one list, as its reader sees it. A list that starts
// again at 1, or stands elsewhere, keeps its own.
void JoinTaggedListsThatNumberOn(Page& page, std::vector<BuiltTaggedList> lists) {
  const auto one_level = [&page](const BuiltTaggedList& list) {
    for (std::size_t i = list.first; i < list.end; ++i) {
      const Paragraph& p = page.paragraphs[i];
      if (p.list_level != 0 || !IsCountedList(p.list_kind)) return false;
    }
    return list.end > list.first;
  };
  std::erase_if(lists, [&](const BuiltTaggedList& list) { return !one_level(list); });
  StableSort(lists, [&page](const BuiltTaggedList& a, const BuiltTaggedList& b) {
    return page.paragraphs[a.first].top < page.paragraphs[b.first].top;
  });
  for (std::size_t k = 1; k < lists.size(); ++k) {
    const Paragraph& head = page.paragraphs[lists[k].first];
    // The nearest list above in the same column.
    for (std::size_t j = k; j-- > 0;) {
      const Paragraph& tail = page.paragraphs[lists[j].end - 1];
      const double size = std::max(tail.marker_style.font_size, head.marker_style.font_size);
      const double tolerance = std::max(0.3 * size, 2.0);
      if (std::fabs(tail.left - head.left) > tolerance) continue;
      const bool numbers_on = head.top >= tail.top + tail.height - tolerance && head.list_kind == tail.list_kind &&
                              std::int64_t{head.list_number} == std::int64_t{tail.list_number} + 1 &&
                              head.marker_style.prefix == tail.marker_style.prefix &&
                              head.marker_style.suffix == tail.marker_style.suffix &&
                              head.marker_style.font_family == tail.marker_style.font_family &&
                              std::fabs(head.marker_style.font_size - tail.marker_style.font_size) <= 0.5 &&
                              std::fabs(head.list_indent - tail.list_indent) <= tolerance;
      if (numbers_on) {
        const std::int32_t id = tail.list_id;
        for (std::size_t i = lists[k].first; i < lists[k].end; ++i) page.paragraphs[i].list_id = id;
      }
      break;
    }
  }
}

}  // namespace

ListStructureTags FindListStructureTags(const TextRun& run) {
  ListStructureTags tags;
  const StructureTag* part = nullptr;
  const StructureTag* item = nullptr;
  const StructureTag* list = nullptr;
  std::uint64_t list_entries = 0;
  for (const StructureTag& entry : run.semantic_path) {
    if (entry.structure_type == "L") ++list_entries;
    if (list != nullptr) continue;
    if (part == nullptr) {
      if (entry.structure_type == "Lbl" || entry.structure_type == "LBody") part = &entry;
    } else if (item == nullptr) {
      if (entry.structure_type == "LI") item = &entry;
    } else if (entry.structure_type == "L") {
      list = &entry;
    }
  }
  if (list == nullptr || item->element_id == 0 || list->element_id == 0) return tags;
  tags.list_element_id = static_cast<std::uint32_t>(list->element_id);
  tags.item_element_id = static_cast<std::uint32_t>(item->element_id);
  tags.item_order = item->structure_order;
  tags.level = std::min<std::uint64_t>(list_entries - 1, kDeepestListLevel);
  tags.is_body = part->structure_type == "LBody";
  tags.numbering = list->attribute_text;
  tags.found = true;
  return tags;
}

Page RecognizeLists(Page page) {
  // Both kinds of list are made of runs.
  if (page.text_runs.empty()) return page;
  std::map<std::uint32_t, TaggedListGroup> groups;
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    const TextRun& run = page.text_runs[i];
    ListStructureTags tags = FindListStructureTags(run);
    if (!tags.found) continue;
    auto group_at = groups.find(tags.list_element_id);
    if (group_at == groups.end()) {
      if (groups.size() >= kMostTaggedLists) continue;
      group_at = groups.emplace(tags.list_element_id, TaggedListGroup{}).first;
    }
    TaggedListGroup& group = group_at->second;
    if (group.numbering.empty()) {
      group.numbering = tags.numbering;
    } else if (!tags.numbering.empty() && tags.numbering != group.numbering) {
      group.valid = false;
    }
    auto item_at = group.items.find(tags.item_element_id);
    if (item_at == group.items.end()) {
      if (group.items.size() >= kMostTaggedItems) {
        group.valid = false;
        continue;
      }
      TaggedListItem created;
      created.element_id = tags.item_element_id;
      created.item_order = tags.item_order;
      created.level = tags.level;
      item_at = group.items.emplace(tags.item_element_id, std::move(created)).first;
    }
    TaggedListItem& item = item_at->second;
    if (item.item_order != tags.item_order || item.level != tags.level) {
      item.valid = false;
      group.valid = false;
    }
    if (!IsListEligibleRun(run)) {
      item.valid = false;
      group.valid = false;
      continue;
    }
    if (tags.is_body) {
      item.body_runs.push_back(i);
      item.body_box = UnionBox(item.body_box, RunBox(run));
    } else {
      item.label_runs.push_back(i);
      item.label_box = UnionBox(item.label_box, RunBox(run));
    }
  }

  std::set<std::uint64_t> consumed;
  std::vector<BuiltTaggedList> built;
  for (auto& [list_id, group] : groups) {
    if (!group.valid || group.items.empty()) continue;
    auto paragraphs = BuildTaggedList(page, list_id, group);
    if (!paragraphs) continue;
    built.push_back({page.paragraphs.size(), page.paragraphs.size() + paragraphs->size()});
    for (const auto& [item_id, item] : group.items) {
      consumed.insert(item.label_runs.begin(), item.label_runs.end());
      consumed.insert(item.body_runs.begin(), item.body_runs.end());
      consumed.insert(item.separator_runs.begin(), item.separator_runs.end());
    }
    for (Paragraph& paragraph : *paragraphs) page.paragraphs.push_back(std::move(paragraph));
  }
  JoinTaggedListsThatNumberOn(page, std::move(built));
  RemoveConsumedRuns(page, consumed);
  return RecognizeUntaggedLists(std::move(page));
}

}  // namespace nxpdf::layout

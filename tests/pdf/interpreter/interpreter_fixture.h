// Running hand-written content streams over directly built resources.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layout/page.h"
#include "pdf/interpreter/content_interpreter.h"
#include "records/resources.h"

namespace nxpdf::test {

// Interpret passes this height for its streams, so positions found in two separate runs of one
// test can be compared directly.
inline constexpr double kPageHeight = 792.0;

// The result starts as a success and is overwritten by Interpret. Page and state are filled in
// place during the run, so they say nothing about failure: a test has to look at result itself.
struct Interpreted {
  layout::Page page;
  pdf::TextState state;
  core::Result<void> result = core::MakeValueResult();
};

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The start state is taken by value and moved into the output. A test can seed it and read the
// changed state back, while its own copy stays as it was.
inline Interpreted Interpret(std::string_view content, const pdf::ContentResources& resources = {},
                             pdf::TextState state = {}, pdf::InterpretContext* context = nullptr,
                             std::size_t depth = 0) {
  Interpreted out;
  out.state = std::move(state);
  const std::vector<std::uint8_t> bytes = Bytes(content);
  out.result = pdf::InterpretStream(bytes, kPageHeight, resources, out.state, out.page, depth, 0, context);
  return out;
}

// A form painted with `Do`; it inherits the caller's resources unless given
// its own.
inline std::shared_ptr<pdf::FormResource> MakeForm(std::string_view content) {
  auto form = std::make_shared<pdf::FormResource>();
  form->content = Bytes(content);
  return form;
}

// Whole texts are compared, so a warning with a variable tail needs the prefix check below.
inline int CountOf(const std::vector<std::string>& warnings, std::string_view text) {
  int count = 0;
  for (const std::string& warning : warnings) count += warning == text ? 1 : 0;
  return count;
}

inline bool HasWarningStartingWith(const std::vector<std::string>& warnings, std::string_view prefix) {
  for (const std::string& warning : warnings) {
    if (warning.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace nxpdf::test

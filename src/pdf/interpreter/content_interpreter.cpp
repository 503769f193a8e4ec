#include "pdf/interpreter/content_interpreter.h"

#include <string>
#include <utility>
#include <vector>

#include "pdf/graphics/color_operators.h"
#include "pdf/interpreter/content_operators.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace nxpdf::pdf {
namespace {

constexpr std::size_t kMaxNestingDepth = 128;
constexpr std::size_t kMaxOperands = 256;

// The state's context for the duration of one top-level call.
class ContextBinding {
 public:
  ContextBinding(TextState& state, InterpretContext* context) : state_(state), previous_(state.context) {
    if (context != nullptr) {
      state_.context = context;
    } else if (state_.context == nullptr) {
      state_.context = &own_;
    }
  }
  ContextBinding(const ContextBinding&) = delete;
  ContextBinding& operator=(const ContextBinding&) = delete;
  ~ContextBinding() { state_.context = previous_; }

 private:
  TextState& state_;
  InterpretContext* previous_;
  InterpretContext own_;
};

}  // namespace

core::Result<void> InterpretStream(std::span<const std::uint8_t> content, double page_height,
                                   const ContentResources& resources, TextState& state, layout::Page& page,
                                   std::size_t depth, std::size_t decoded_limit, InterpretContext* context) {
  if (depth > kMaxNestingDepth) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF Form XObject nesting exceeds the limit");
  }
  ContextBinding binding(state, context);
  InterpretContext& shared = *state.context;
  if (shared.interpret == nullptr) shared.interpret = &InterpretStream;
  if (depth > 0 && ++shared.nested_interpretations > shared.nested_budget) {
    AddPageWarningOnce(page, "Skipping nested PDF content beyond the page's budget of " +
                                 std::to_string(shared.nested_budget) + " nested interpretations");
    return core::MakeValueResult();
  }

  PdfLexer lexer = CreatePdfLexer(content);
  const std::size_t entry_depth = state.marked_content.size();
  std::vector<Object> operands;
  operands.reserve(16);
  for (;;) {
    if (shared.Cancelled()) {
      return core::MakeErrorResult(core::Cancelled, "PDF content interpretation was cancelled");
    }
    core::Result<PdfToken> token = NextPdfToken(lexer);
    if (!token) return core::PropagateError<void>(token);
    if (token->kind == kPdfTokenEnd) break;
    if (token->kind != kPdfTokenKeyword) {
      core::Result<Object> operand = ParseDirectObject(lexer, std::move(*token), 0);
      if (!operand) return core::PropagateError<void>(operand);
      if (operands.size() >= kMaxOperands) {
        return core::MakeErrorResult(core::LimitExceeded, "PDF content operator has too many operands");
      }
      operands.push_back(std::move(*operand));
      continue;
    }
    if (token->text == "BI") {
      operands.clear();
      core::Result<void> image = RunInlineImage(lexer, content, page_height, resources, state, page, depth,
                                                decoded_limit);
      if (!image) return image;
      continue;
    }
    core::Result<void> executed =
        ExecuteContentOperator(token->text, operands, page_height, resources, state, page, depth, decoded_limit);
    if (!executed) return executed;
  }
  if (state.marked_content.size() > entry_depth) {
    page.warnings.emplace_back("Ignoring unterminated PDF marked-content sequence");
    state.marked_content.resize(entry_depth);
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf

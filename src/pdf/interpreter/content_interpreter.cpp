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

// Damage a reader skips with a warning; limits, cancellation and internal
// failures still end the page.
bool Recoverable(core::ErrorCode code) { return code == core::MalformedPdf || code == core::Unsupported; }

// An array operand of page content. An operator inside it (a Tc in a TJ
// array) is dropped with one warning and the rest of the array kept, as
// other readers keep it; other elements are read as anywhere else.
core::Result<Object> ParseContentArray(PdfLexer& lexer, layout::Page& page, bool& warned) {
  PdfArray elements;
  for (;;) {
    core::Result<PdfToken> token = NextPdfToken(lexer);
    if (!token) return core::PropagateError<Object>(token);
    if (token->kind == kPdfTokenArrayClose) return core::MakeValueResult(Object::MakeArray(std::move(elements)));
    if (token->kind == kPdfTokenEnd) return core::MakeErrorResult(core::MalformedPdf, "Unterminated PDF array");
    if (token->kind == kPdfTokenKeyword && token->text != "true" && token->text != "false" && token->text != "null") {
      if (!warned) AddPageWarningOnce(page, "Skipping PDF content operator " + token->text + " inside an array");
      warned = true;
      continue;
    }
    core::Result<Object> element = ParseDirectObject(lexer, std::move(token.value()), 1);
    if (!element) return element;
    elements.push_back(std::move(element.value()));
  }
}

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
  bool operand_warned = false;
  for (;;) {
    if (shared.Cancelled()) {
      return core::MakeErrorResult(core::Cancelled, "PDF content interpretation was cancelled");
    }
    const std::size_t token_start = lexer.position;
    core::Result<PdfToken> token = NextPdfToken(lexer);
    if (!token) {
      // Past a byte the lexer cannot read nothing is certain any more: what
      // was painted stays, the rest of this stream goes.
      if (!Recoverable(token.code())) return core::PropagateError<void>(token);
      AddPageWarningOnce(page, "Skipping the rest of a PDF content stream: " + token.message());
      break;
    }
    if (token->kind == kPdfTokenEnd) break;
    if (token->kind != kPdfTokenKeyword) {
      core::Result<Object> operand = token->kind == kPdfTokenArrayOpen
                                         ? ParseContentArray(lexer, page, operand_warned)
                                         : ParseDirectObject(lexer, std::move(*token), 0);
      if (!operand) {
        // An operator inside an array, a stray delimiter: the operands so
        // far are dropped and reading goes on after the bad token, as other
        // readers do.
        if (!Recoverable(operand.code()) || lexer.position <= token_start) return core::PropagateError<void>(operand);
        if (!operand_warned) AddPageWarningOnce(page, "Skipping malformed PDF content operands: " + operand.message());
        operand_warned = true;
        operands.clear();
        continue;
      }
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
      if (!image) {
        // An inline image without its end runs into what follows: the data
        // after BI is not content any more.
        if (!Recoverable(image.code())) return image;
        AddPageWarningOnce(page, "Skipping inline image and the rest of its content stream: " + image.message());
        break;
      }
      continue;
    }
    core::Result<void> executed =
        ExecuteContentOperator(token->text, operands, page_height, resources, state, page, depth, decoded_limit);
    if (!executed) {
      if (!Recoverable(executed.code())) return executed;
      AddPageWarningOnce(page, "Skipping PDF content operator " + token->text + ": " + executed.message());
      operands.clear();
    }
  }
  if (state.marked_content.size() > entry_depth) {
    page.warnings.emplace_back("Ignoring unterminated PDF marked-content sequence");
    state.marked_content.resize(entry_depth);
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf

#include "pdf/interpreter/text_effects.h"

#include <utility>

namespace nxpdf::pdf {

void RegisterEmbeddedFont(const FontResource& font, layout::Page& page) {
  if (!font.word_program || font.word_program->empty()) return;
  layout::EmbeddedFont entry;
  entry.name = font.family_name;
  entry.program = font.word_program;
  entry.bold = font.bold ? 1 : 0;
  entry.italic = font.italic ? 1 : 0;
  layout::AddEmbeddedFont(page.embedded_fonts, std::move(entry));
}

// First working form: hidden and invisible text is dropped, the rest is
// appended with its font, colour and paint order.
void EmitTextRun(layout::TextRun run, const FontResource& font, double /*page_height*/,
                 const ContentResources& /*resources*/, const TextState& state, layout::Page& page,
                 std::size_t /*depth*/, std::size_t /*decoded_limit*/) {
  if (!IsMarkedContentVisible(state)) return;
  if (state.render_mode == 3 || state.render_mode == 7) return;
  RegisterEmbeddedFont(font, page);
  run.font_family = font.family_name;
  run.bold = font.bold ? 1 : 0;
  run.italic = font.italic ? 1 : 0;
  run.fill_color = state.fill_color;
  run.fill_alpha = state.fill_alpha;
  run.paint_order = page.TakePaintOrder();
  page.text_runs.push_back(std::move(run));
}

}  // namespace nxpdf::pdf

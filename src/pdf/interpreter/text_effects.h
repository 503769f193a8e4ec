// Text stays editable in Word, so effects Word text cannot show are carried
// onto the run where they can be (render modes, outline parameters, a
// rectangular clip for later stages, a uniform soft mask as opacity) and
// reported where they cannot. Text showing hands every laid-out run here.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "image/rgba_bitmap.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// Decides whether the run is shown and how, gives it its paint order, font
// registration and structure tags, and appends it to the page; or sets it
// aside in the interpretation's record (invisible render mode, see
// KeepPictureText); or discards it (hidden, outside the clip). Never fails: what
// cannot be carried becomes a page warning. depth and decoded_limit are the
// caller's nesting depth and decoded-stream limit (0 = none), for the
// rendering of a soft mask or a clip coverage.
void EmitTextRun(layout::TextRun run, const FontResource& font, double page_height,
                 const ContentResources& resources, const TextState& state, layout::Page& page,
                 std::size_t depth, std::size_t decoded_limit);

// Adds to the page those invisible runs (in the order shown) that are the
// text of a picture: at least half of the run lies over one picture and no
// visible run of the page covers a fair part of it. The others are dropped,
// as a page whose visible text already says the same needs no second copy.
// The kept runs have no fill, so Word finds and copies them without
// painting them over the picture; they take their paint order here.
void KeepPictureText(std::vector<layout::TextRun> invisible, layout::Page& page);

// Lists the font's Word program on the page, once per distinct name, program
// object, bold and italic, in the order of first use. A font without a
// program (or with an empty one) adds nothing.
void RegisterEmbeddedFont(const FontResource& font, layout::Page& page);

// The mask's group rendered over a run's visible area, read as the mask
// reads it (alpha, or luminosity over the backdrop, then the transfer
// table). When every pixel gives the same value within 1/255, the mean of
// those values: the factor the run's opacity takes. Nothing for a mask that
// varies or a rendering without pixels.
std::optional<double> UniformSoftMaskValue(const SoftMaskResource& mask, const RgbaBitmap& rendering);

}  // namespace nxpdf::pdf

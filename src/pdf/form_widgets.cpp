/*
 * Turns one form-field widget into things to draw on the page: outline shapes and marks for check
 * boxes and radio buttons, a text box for text, choice, signature and push-button fields.
 * ReadWidgetAnnotation drives it: it gathers the widget and its parent fields into a FieldChain,
 * lets a helper for the field type work out the text or the on state through that chain, then adds
 * bounds and styling and appends to the page input. Bad data leads to a fallback or a skipped
 * widget, usually with an entry in document.warnings, and no error is returned. Shapes also draw
 * on a geometry budget in the page state, which is reserved before the shape is added.
 */
#include "pdf/form_widgets.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "pdf/annotation_properties.h"
#include "pdf/annotation_text.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/signature_description.h"
#include "pdf/trees.h"

namespace nxpdf::pdf {
namespace {

// Counts parents only, not the widget itself, so a chain may hold 65 dictionaries.
constexpr std::size_t kMaxFieldAncestors = 64;
// Applied separately to the options, the selection indices and the values; entries beyond it are
// dropped with a warning.
constexpr std::size_t kMaxChoiceOptions = 4096;
// 21,845 bullets of 3 bytes make 65,535 bytes.
constexpr std::uint64_t kMaxPasswordBullets = 21845;  // 3 bytes each within the text limit

// Field flags (/Ff) used here.
constexpr std::int64_t kMultilineFlag = 4096;
// All field types share one flags integer, so a mask is tested only after the field type is known.
constexpr std::int64_t kPasswordFlag = 8192;
constexpr std::int64_t kRadioFlag = 32768;
constexpr std::int64_t kPushButtonFlag = 65536;
constexpr std::int64_t kComboFlag = 131072;

// An unusable option is kept with valid set to false rather than dropped, because selection
// indices count positions in Opt. Dropping it would shift the later options.
struct ChoiceOption {
  bool valid = false;
  std::string export_text;
  std::string display_text;
};

// The widget, its field and the field's ancestors, nearest first.
class FieldChain {
 public:
  // The dictionaries are borrowed and must outlive the chain. The widget comes first, so its own
  // entry can take precedence over an inherited one.
  FieldChain(Document& document, std::vector<const PdfDictionary*> chain)
      : document_(document), chain_(std::move(chain)) {}

  // The inherited value of `key`, resolved; null when absent.
  const Object* Find(std::string_view key) const {
    // The lookup yields an Object by value, and the resolved pointer may point into it, so it is
    // moved into held_ before resolving. Results are good only as long as this FieldChain lives.
    std::optional<Object> stored = FindInheritedFieldKey(chain_, key);
    if (!stored) return nullptr;
    held_.push_back(std::move(*stored));
    return ResolveAnnotationObject(document_, &held_.back());
  }
  // Tests for a stored entry without resolving it. A V that turns out unusable therefore still
  // counts as present and keeps the callers from falling back to DV.
  bool Has(std::string_view key) const { return FindInheritedFieldKey(chain_, key).has_value(); }
  const std::vector<const PdfDictionary*>& dictionaries() const { return chain_; }

 private:
  Document& document_;
  std::vector<const PdfDictionary*> chain_;
  // Values found, kept alive for the pointers handed out.
  mutable std::deque<Object> held_;
};

// A name unchanged, a string decoded; anything else none.
std::optional<std::string> ReadStateName(Document& document, const Object* value) {
  const Object* resolved = ResolveAnnotationObject(document, value);
  if (const std::string* name = AsPdfName(resolved)) return *name;
  if (AsPdfString(resolved) != nullptr) return ReadTextValue(document, resolved);
  return std::nullopt;
}

// An absent key gives an empty text silently, an unusable one gives the same with a warning. Names
// are accepted as well as strings, and their size is checked here since they do not go through
// ReadTextValue.
std::string ReadSignatureText(Document& document, const PdfDictionary& signature, std::string_view key) {
  const Object* value = FindPdfDictionaryValue(signature, key);
  if (value == nullptr) return {};
  if (std::optional<std::string> text = ReadTextValue(document, value)) return *text;
  const std::string* name = AsPdfName(ResolveAnnotationObject(document, value));
  if (name != nullptr && name->size() <= kAnnotationTextLimit) return *name;
  document.warnings.push_back("Ignoring invalid or oversized signature metadata /" + std::string(key));
  return {};
}

std::string TextFieldValue(Document& document, const FieldChain& field, std::int64_t flags) {
  if (!field.Has("V") && !field.Has("DV")) return {};
  // DV stands in only when V is absent from the whole chain, not when V is unreadable.
  const Object* value = field.Has("V") ? field.Find("V") : field.Find("DV");
  std::optional<std::string> text = ReadTextValue(document, value);
  if (!text) {
    document.warnings.push_back("Ignoring an invalid or oversized text Widget value");
    return {};
  }
  // The password itself is replaced before it can reach the page input; only its length shows. A
  // value of "abc" becomes three bullets, 9 bytes, and an empty one stays empty.
  if ((flags & kPasswordFlag) != 0 && !text->empty()) {
    const std::uint64_t bullets = std::min(CountMaskedCharacters(*text), kMaxPasswordBullets);
    std::string masked;
    masked.reserve(bullets * 3);
    for (std::uint64_t i = 0; i < bullets; ++i) masked += "\xE2\x80\xA2";
    return masked;
  }
  return *text;
}

// Works in three stages: read the options, pick the selected texts by index or else by value, and
// join them. Display texts are shown, while stored values are matched against export texts.
std::string ChoiceFieldValue(Document& document, const FieldChain& field) {
  std::vector<ChoiceOption> options;
  if (field.Has("Opt")) {
    const PdfArray* array = AsPdfArray(field.Find("Opt"));
    if (array == nullptr) {
      document.warnings.push_back("Ignoring an invalid choice Widget Opt entry");
    } else {
      if (array->size() > kMaxChoiceOptions) {
        document.warnings.push_back("Ignoring choice Widget options beyond the option limit");
      }
      // One warning covers the whole list, however many options are bad.
      bool warned = false;
      const std::size_t count = std::min(array->size(), kMaxChoiceOptions);
      options.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        ChoiceOption option;
        const Object* entry = ResolveAnnotationObject(document, &(*array)[i]);
        if (AsPdfString(entry) != nullptr) {
          if (std::optional<std::string> text = ReadTextValue(document, entry)) {
            // A plain string serves as both export and display text. An array gives export first
            // and display second, and needs both to be readable; further elements are ignored.
            option = {true, *text, *text};
          }
        } else if (const PdfArray* pair = AsPdfArray(entry); pair != nullptr && pair->size() >= 2) {
          std::optional<std::string> export_text = ReadTextValue(document, &(*pair)[0]);
          std::optional<std::string> display_text = ReadTextValue(document, &(*pair)[1]);
          if (export_text && display_text) option = {true, *export_text, *display_text};
        }
        if (!option.valid && !warned) {
          document.warnings.push_back("Ignoring invalid or oversized choice Widget options");
          warned = true;
        }
        // Pushed even when invalid, to keep options[i] in line with Opt[i].
        options.push_back(std::move(option));
      }
    }
  }

  std::vector<std::string> selected;
  bool by_index = false;
  // Indices take precedence over V, but mean nothing without options, so an empty list goes
  // straight to the values.
  if (!options.empty() && field.Has("I")) {
    const PdfArray* indices = AsPdfArray(field.Find("I"));
    if (indices == nullptr) {
      document.warnings.push_back("Ignoring an invalid choice Widget I entry");
    } else {
      by_index = true;
      if (indices->size() > kMaxChoiceOptions) {
        document.warnings.push_back("Ignoring choice Widget selection indices beyond the option limit");
      }
      bool warned = false;
      auto warn = [&](const char* text) {
        if (!warned) document.warnings.push_back(text);
        warned = true;
      };
      std::set<std::int64_t> seen;
      const std::size_t count = std::min(indices->size(), kMaxChoiceOptions);
      for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::int64_t> index = AsPdfInteger(ResolveAnnotationObject(document, &(*indices)[i]));
        // With three options, 0 to 2 pass; -1 and 3 are skipped with a warning and the rest still
        // count.
        if (!index || *index < 0 || *index >= static_cast<std::int64_t>(options.size())) {
          warn("Ignoring invalid choice Widget selection indices");
          continue;
        }
        // A repeated index is dropped without a warning, so an option appears once, at the place
        // of its first mention.
        if (!seen.insert(*index).second) continue;
        const ChoiceOption& option = options[static_cast<std::size_t>(*index)];
        if (!option.valid) {
          warn("Ignoring choice Widget selection indices for invalid options");
          continue;
        }
        selected.push_back(option.display_text);
      }
    }
  }
  if (!by_index && (field.Has("V") || field.Has("DV"))) {
    const Object* value = field.Has("V") ? field.Find("V") : field.Find("DV");
    auto select = [&](const Object* candidate) {
      std::optional<std::string> text = ReadTextValue(document, candidate);
      // Returning false here makes the caller discard the whole selection.
      if (!text) return false;
      // With an option exporting "us" and displaying "United States", the value "us" shows as
      // "United States". A value that matches no option is shown as it stands. If several options
      // export the same text, the first wins.
      auto match = std::find_if(options.begin(), options.end(), [&](const ChoiceOption& option) {
        return option.valid && option.export_text == *text;
      });
      selected.push_back(match != options.end() ? match->display_text : *text);
      return true;
    };
    bool usable = false;
    if (AsPdfString(value) != nullptr) {
      usable = select(value);
    } else if (const PdfArray* values = AsPdfArray(value)) {
      if (values->size() > kMaxChoiceOptions) {
        document.warnings.push_back("Ignoring choice Widget values beyond the option limit");
      }
      // An empty array is a usable value that selects nothing, so it causes no warning.
      usable = true;
      const std::size_t count = std::min(values->size(), kMaxChoiceOptions);
      // Values are all or nothing, unlike indices: the first unreadable one ends the loop, and the
      // texts gathered so far are cleared below.
      for (std::size_t i = 0; i < count && usable; ++i) usable = select(&(*values)[i]);
    }
    if (!usable) {
      document.warnings.push_back("Ignoring an invalid or oversized choice Widget value");
      selected.clear();
    }
  }

  std::string text;
  for (const std::string& value : selected) {
    // One extra byte for the carriage return that separates values; the first text needs none.
    const std::uint64_t needed = value.size() + (text.empty() ? 0 : 1);
    // The text never exceeds the limit, so the subtraction cannot wrap around. A value that does
    // not fit is left out whole, which avoids cutting a UTF-8 character, and the values after it
    // are dropped too.
    if (needed > kAnnotationTextLimit - text.size()) {
      document.warnings.push_back("Truncating choice Widget values at the text limit");
      break;
    }
    if (!text.empty()) text += '\r';
    text += value;
  }
  return text;
}

std::string SignatureFieldValue(Document& document, const FieldChain& field) {
  SignatureWidgetInfo info;
  // TU is preferred to T for the name. An unreadable TU gives a warning and does not fall back to
  // T.
  if (field.Has("TU") || field.Has("T")) {
    std::optional<std::string> name = ReadTextValue(document, field.Has("TU") ? field.Find("TU") : field.Find("T"));
    if (name) {
      info.fieldName = std::move(*name);
    } else {
      document.warnings.push_back("Ignoring an invalid or oversized signature Widget field name");
    }
  }
  const Object* value = field.Find("V");
  // An absent or null V is an ordinary unsigned field and gives no warning; a value of another
  // wrong type does.
  if (value != nullptr && !value->IsNull()) {
    const PdfDictionary* signature = AsPdfDictionary(value);
    if (signature == nullptr) {
      document.warnings.push_back("Ignoring an invalid signature Widget value dictionary");
    } else {
      // Says only that V resolves to a dictionary. No signature is verified here.
      info.isSigned = true;
      info.signer = ReadSignatureText(document, *signature, "Name");
      info.date = ReadSignatureText(document, *signature, "M");
      info.reason = ReadSignatureText(document, *signature, "Reason");
      info.location = ReadSignatureText(document, *signature, "Location");
      info.contact = ReadSignatureText(document, *signature, "ContactInfo");
      // A date that cannot be converted is kept as written, so the reader still sees it.
      if (!info.date.empty()) {
        if (std::optional<std::string> normalised = PdfDateToW3cdtf(info.date)) {
          info.date = std::move(*normalised);
        } else {
          document.warnings.push_back("Preserving an invalid PDF signature date without normalization");
        }
      }
    }
  }
  SignatureDescription description = DescribeSignatureField(info, kAnnotationTextLimit);
  if (description.truncated) document.warnings.push_back("Truncating signature Widget metadata at the text limit");
  return std::move(description.text);
}

// Whether a check box or radio button is on.
bool IsButtonOn(Document& document, const Annotation& annotation, const FieldChain& field, bool radio) {
  const PdfDictionary& widget = *annotation.dictionary;
  // A readable AS settles the matter alone, even if the field's V disagrees. The steps below run
  // only without one.
  if (std::optional<std::string> state = ReadStateName(document, FindPdfDictionaryValue(widget, "AS"))) {
    return *state != "Off";
  }
  std::optional<std::string> value = ReadStateName(document, field.Find("V"));
  if (!value || *value == "Off") return false;
  // For a check box any value but Off means on. Radio buttons usually share one V in their parent
  // field, so there the widget must first find the name of its own on state.
  if (!radio) return true;

  std::optional<std::string> on_state;
  bool ambiguous = false;
  // First source: the normal appearances, whose one key besides Off names the on state. With keys
  // "2" and "Off" and a V of "2", the button is on.
  if (const PdfDictionary* appearances = AsPdfDictionary(ResolveAnnotationObject(document, FindPdfDictionaryValue(widget, "AP")))) {
    if (const PdfDictionary* normal = AsPdfDictionary(ResolveAnnotationObject(document, FindPdfDictionaryValue(*appearances, "N")))) {
      for (const auto& [key, unused] : *normal) {  // ascending byte order
        if (key == "Off") continue;
        if (on_state) {
          ambiguous = true;
          break;
        }
        on_state = key;
      }
    }
  }
  // Two candidate names prove nothing, so the search goes on as if there were none.
  if (ambiguous) on_state.reset();
  const ObjectReference* self = AsPdfReference(annotation.entry);
  // Second source: the widget's position among a field's Kids, which picks the entry of Opt at the
  // same position. It needs a widget that is itself reached by reference, since Kids are compared
  // by object number and generation.
  if (!on_state && self != nullptr) {
    for (const PdfDictionary* dictionary : field.dictionaries()) {
      const PdfArray* kids = AsPdfArray(ResolveAnnotationObject(document, FindPdfDictionaryValue(*dictionary, "Kids")));
      const PdfArray* opt = AsPdfArray(ResolveAnnotationObject(document, FindPdfDictionaryValue(*dictionary, "Opt")));
      if (kids == nullptr || opt == nullptr) continue;
      // The lists may differ in length; only positions present in both are compared.
      const std::size_t count = std::min(kids->size(), opt->size());
      bool found = false;
      for (std::size_t i = 0; i < count && !found; ++i) {
        const ObjectReference* kid = AsPdfReference(&(*kids)[i]);
        if (kid == nullptr || kid->object_number != self->object_number || kid->generation != self->generation) {
          continue;
        }
        // For Kids [7 0 R, 9 0 R] and Opt [(A) (B)], widget 9 gets "B". Finding the widget ends
        // the search even when its Opt text is unreadable.
        found = true;
        on_state = ReadTextValue(document, &(*opt)[i]);
      }
      if (found) break;
    }
  }
  if (on_state) return *value == *on_state;
  // With a parent, V may belong to another button of the group, so the widget is taken as off. A
  // widget without one owns its V, which is already known not to be Off, so it counts as on.
  if (field.dictionaries().size() > 1) {
    document.warnings.push_back(
        "Unable to determine the selected state of a radio-button Widget without an appearance state");
    return false;
  }
  return true;
}

}  // namespace

// Counts the bytes that start a UTF-8 character by passing over continuation bytes, 0x80 to 0xBF,
// and leaves out line breaks. The bytes 61 C3 A9 0A give 2.
std::uint64_t CountMaskedCharacters(std::string_view text) {
  std::uint64_t count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\r' && byte != '\n' && (byte < 0x80 || byte > 0xBF)) ++count;
  }
  return count;
}

// Turns the point about the middle of the unit square first and scales it to the box afterwards,
// so a quarter turn stays inside a box that is not square. At 90 degrees (1, 0.5) becomes (0.5,
// 1), the middle of the bottom edge, as y grows downwards.
PagePoint MapCheckMarkPoint(double a, double b, double rotation, double x, double y, double width, double height) {
  const double t = rotation * std::numbers::pi / 180.0;
  return {(std::cos(t) * (a - 0.5) - std::sin(t) * (b - 0.5) + 0.5) * width + x,
          (std::cos(t) * (b - 0.5) + std::sin(t) * (a - 0.5) + 0.5) * height + y};
}

// Nothing is added to the input until the type and bounds have passed, so the early returns leave
// no half-made item. The field's text is read before Rect, so its warnings appear even if the
// widget is then dropped for its bounds.
void ReadWidgetAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation) {
  const PdfDictionary& widget = *annotation.dictionary;
  // 1. The field chain through /Parent, guarded against depth and cycles.
  std::vector<const PdfDictionary*> chain{&widget};
  std::set<std::uint32_t> seen;
  // Puts the widget's own number in the set so that a Parent leading back to it is caught.
  if (const ObjectReference* self = AsPdfReference(annotation.entry)) seen.insert(self->object_number);
  for (const PdfDictionary* current = &widget;;) {
    const Object* parent = FindPdfDictionaryValue(*current, "Parent");
    if (parent == nullptr) break;
    // The chain includes the widget, hence the minus one: 64 parents are accepted and a 65th skips
    // the widget.
    if (chain.size() - 1 >= kMaxFieldAncestors) {
      document.warnings.push_back("Skipping a Widget whose field hierarchy exceeds the depth limit");
      return;
    }
    const ObjectReference* reference = AsPdfReference(parent);
    // Only references can close a cycle, so a parent written in place is not tracked and just
    // counts towards the depth.
    if (reference != nullptr && !seen.insert(reference->object_number).second) {
      document.warnings.push_back("Skipping a Widget with a cyclic field hierarchy");
      return;
    }
    current = AsPdfDictionary(ResolveAnnotationObject(document, parent));
    if (current == nullptr) {
      document.warnings.push_back("Skipping a Widget with an invalid parent field");
      return;
    }
    chain.push_back(current);
  }
  const FieldChain field(document, std::move(chain));

  // 2. Field type and flags.
  const std::string* type = AsPdfName(field.Find("FT"));
  // Fields of no type or an unknown one are skipped silently.
  if (type == nullptr || (*type != "Tx" && *type != "Ch" && *type != "Btn" && *type != "Sig")) return;
  std::int64_t flags = AsPdfInteger(field.Find("Ff")).value_or(0);
  if (flags < 0) flags = 0;
  const bool button = *type == "Btn";
  // The push-button flag wins when both it and the radio flag are set; a button with neither is a
  // check box.
  const bool push = button && (flags & kPushButtonFlag) != 0;
  const bool radio = button && !push && (flags & kRadioFlag) != 0;

  // 3 to 5. What the field shows.
  std::string text;
  if (*type == "Tx") text = TextFieldValue(document, field, flags);
  if (*type == "Ch") text = ChoiceFieldValue(document, field);
  if (*type == "Sig") text = SignatureFieldValue(document, field);

  // 6. Bounds in top-left page space.
  std::optional<std::vector<double>> rect = ReadNumberArray(document, widget, "Rect");
  if (!rect || rect->size() != 4) return;
  const double x0 = std::min((*rect)[0], (*rect)[2]), x1 = std::max((*rect)[0], (*rect)[2]);
  const double y0 = std::min((*rect)[1], (*rect)[3]), y1 = std::max((*rect)[1], (*rect)[3]);
  // Written as negated comparisons so that NaN is rejected along with empty rectangles.
  if (!(x0 < x1) || !(y0 < y1)) return;
  // The mapping to page space may turn or flip the rectangle, so all four corners are mapped and
  // their extremes taken. Starting from the infinities lets the first corner replace every bound.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const PagePoint corner : {PagePoint{x0, y0}, PagePoint{x1, y0}, PagePoint{x1, y1}, PagePoint{x0, y1}}) {
    const PagePoint mapped = MapPointToPageSpace(input, annotation, corner);
    left = std::min(left, mapped[0]);
    right = std::max(right, mapped[0]);
    top = std::min(top, mapped[1]);
    bottom = std::max(bottom, mapped[1]);
  }
  const double x = left, y = top, width = right - left, height = bottom - top;
  // Checked again after mapping, which may overflow or flatten the box.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || !(width > 0) ||
      !(height > 0)) {
    return;
  }

  // 7. Default appearance and quadding.
  DefaultAppearance appearance;
  const PdfBytes* da = AsPdfString(field.Find("DA"));
  // An absent, non-string or oversized DA falls back to the form-wide one. If that is empty too,
  // the DefaultAppearance defaults stay.
  if (da != nullptr && da->size() <= kAnnotationTextLimit) {
    appearance = ParseDefaultAppearance(std::string_view(reinterpret_cast<const char*>(da->data()), da->size()));
  } else if (!document.form_default_appearance.empty()) {
    const std::vector<std::uint8_t>& form = document.form_default_appearance;
    appearance = ParseDefaultAppearance(std::string_view(reinterpret_cast<const char*>(form.data()), form.size()));
  }
  std::int32_t quadding = document.form_quadding;
  if (std::optional<std::int64_t> q = AsPdfInteger(field.Find("Q"))) {
    // Out-of-range values are pulled in, so 5 becomes 2 and -1 becomes 0; clamping in 64 bits
    // first makes the narrowing lossless. Without Q the form-wide setting holds.
    quadding = static_cast<std::int32_t>(std::clamp<std::int64_t>(*q, 0, 2));
  }

  // 8. Widget characteristics.
  std::optional<RgbTriple> background;
  std::optional<RgbTriple> border_color;
  std::string caption;
  double rotation = 0.0;
  // MK is taken from the widget alone, not through the field chain.
  if (const PdfDictionary* mk = AsPdfDictionary(ResolveAnnotationObject(document, FindPdfDictionaryValue(widget, "MK")))) {
    background = ReadAnnotationColor(document, FindPdfDictionaryValue(*mk, "BG"));
    border_color = ReadAnnotationColor(document, FindPdfDictionaryValue(*mk, "BC"));
    if (const Object* ca = FindPdfDictionaryValue(*mk, "CA")) {
      if (std::optional<std::string> value = ReadTextValue(document, ca)) {
        caption = std::move(*value);
      } else {
        document.warnings.push_back("Ignoring an invalid or oversized push-button caption");
      }
    }
    if (std::optional<double> r = AsPdfNumber(ResolveAnnotationObject(document, FindPdfDictionaryValue(*mk, "R")));
        r && std::isfinite(*r)) {
      // Brings the angle into 0 up to 360: 450 becomes 90, and -90 stays -90 under fmod, then
      // becomes 270. Infinity is excluded above since fmod would turn it into NaN.
      rotation = std::fmod(*r, 360.0);
      if (rotation < 0) rotation += 360.0;
    }
  }
  // A push button without a caption shows its TU or T text instead. An unreadable one just leaves
  // the caption empty.
  if (push && caption.empty()) {
    const Object* name = field.Has("TU") ? field.Find("TU") : field.Find("T");
    if (std::optional<std::string> value = ReadTextValue(document, name)) caption = std::move(*value);
  }

  // 9. Border and opacity.
  const double border_width = ReadBorderWidth(document, widget);
  const std::vector<double> dash = ReadBorderDashArray(document, widget);
  const double opacity = ReadAnnotationOpacity(document, widget);

  // 10. Check boxes and radio buttons: a frame, and a mark when on.
  if (button && !push) {
    const bool on = IsButtonOn(document, annotation, field, radio);
    // Half the border width keeps the stroke inside the bounds. The quarter caps leave at least
    // half of each side: a 20 by 20 box is inset by 1 for a border of 2, and by 5 for a border of
    // 30.
    const double inset = std::min({border_width / 2, width / 4, height / 4});
    AnnotationShape frame;
    frame.stroke_color = border_color.value_or(RgbTriple{0, 0, 0});
    frame.fill_color = background;
    frame.opacity = opacity;
    frame.line_width = border_width;
    frame.dash_array = dash;
    // The number reserved must match the points pushed, here and in the three cases below. A
    // refused frame is left out, but the mark is still tried.
    if (!radio && ReserveAnnotationGeometry(document, state.geometry, 4)) {
      frame.kind = AnnotationShapeKind::kSquare;
      frame.subpaths.push_back({{x + inset, y + inset},
                                {x + width - inset, y + inset},
                                {x + width - inset, y + height - inset},
                                {x + inset, y + height - inset}});
      input.shapes.push_back(std::move(frame));
    } else if (radio && ReserveAnnotationGeometry(document, state.geometry, 32)) {
      frame.kind = AnnotationShapeKind::kCircle;
      const double cx = x + width / 2, cy = y + height / 2;
      const double rx = (width - 2 * inset) / 2, ry = (height - 2 * inset) / 2;
      std::vector<PagePoint> points;
      // A polygon of 32 points stands for the ellipse, starting at its right end; the two radii
      // differ if the box is not square.
      for (int k = 0; k < 32; ++k) {
        const double angle = 2 * std::numbers::pi * k / 32;
        points.push_back({cx + std::cos(angle) * rx, cy + std::sin(angle) * ry});
      }
      frame.subpaths.push_back(std::move(points));
      input.shapes.push_back(std::move(frame));
    }
    // The frame is pushed before the mark, so the mark comes after it in the shape list.
    if (!on) return;
    AnnotationShape mark;
    mark.stroke_color = appearance.color;
    mark.opacity = opacity;
    if (!radio && ReserveAnnotationGeometry(document, state.geometry, 3)) {
      mark.kind = AnnotationShapeKind::kPolyLine;
      // A tenth of the shorter side, but at least 1: a 30 by 20 box gets 2, an 8 by 8 box gets 1.
      mark.line_width = std::max(std::min(width, height) * 0.1, 1.0);
      // The tick in unit coordinates with y downwards: from the left near mid-height, down to the
      // low point, then up to the right.
      mark.subpaths.push_back({MapCheckMarkPoint(0.18, 0.52, rotation, x, y, width, height),
                               MapCheckMarkPoint(0.42, 0.76, rotation, x, y, width, height),
                               MapCheckMarkPoint(0.82, 0.24, rotation, x, y, width, height)});
      input.shapes.push_back(std::move(mark));
    } else if (radio && ReserveAnnotationGeometry(document, state.geometry, 24)) {
      mark.kind = AnnotationShapeKind::kCircle;
      mark.fill_color = appearance.color;
      // The dot is filled without an outline. Its radii are 0.22 of the full box, not of the inset
      // frame, so a box 20 wide gets 4.4.
      mark.line_width = 0.0;
      const double cx = x + width / 2, cy = y + height / 2;
      std::vector<PagePoint> points;
      for (int k = 0; k < 24; ++k) {
        const double angle = 2 * std::numbers::pi * k / 24;
        points.push_back({cx + 0.22 * width * std::cos(angle), cy + 0.22 * height * std::sin(angle)});
      }
      mark.subpaths.push_back(std::move(points));
      input.shapes.push_back(std::move(mark));
    }
    return;
  }

  // 11. A text box for text, choice, signature and push-button fields.
  AnnotationTextItem item;
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  // Twice the border width, capped at half the shorter side so that opposite insets cannot
  // overlap.
  const double insets = std::min(std::min(width, height) / 2, 2 * border_width);
  item.insets = {insets, insets, insets, insets};
  // Btn fields leave the text empty above, so a push button takes its caption here.
  item.text = push ? caption : std::move(text);
  item.font_resource = appearance.font_name;
  item.font_size = appearance.font_size;
  item.text_color = appearance.color;
  item.fill_color = background;
  item.border_color = border_color.value_or(RgbTriple{0, 0, 0});
  item.border_width = border_width;
  item.dash_array = dash;
  item.opacity = opacity;
  item.rotation = rotation;
  // Push-button captions are always centred; Q applies to the other fields only.
  item.alignment = push ? 1 : quadding;
  if (*type == "Tx") item.wrap = (flags & kMultilineFlag) != 0;
  // List boxes wrap and combo boxes do not. Signature and push-button items keep the default of
  // AnnotationTextItem.
  if (*type == "Ch") item.wrap = (flags & kComboFlag) == 0;
  input.text_items.push_back(std::move(item));
}

}  // namespace nxpdf::pdf

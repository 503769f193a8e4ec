// The Word width profile: how wide a Word renderer drew single characters in
// a font context at a given character scale and spacing, read once per
// conversion and shared, immutable, by pointer.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/planning/metrics/glyph_metrics.h"

namespace nxpdf::docx {

// The six members of a Word font context.
using WordFontContextKey = WordFontContext;

// The order of Word font contexts, in profiles and diagnostics tables: font
// identity, then bold, italic, half-point size, language and the
// complex-script flag.
bool CompareWordFontContextKeys(const WordFontContextKey& a, const WordFontContextKey& b);

struct WordFontContextKeyOrder {
  bool operator()(const WordFontContextKey& a, const WordFontContextKey& b) const;
};

struct WordWidthSampleKey {
  WordFontContextKey context;
  std::int32_t scalar = 0;
};
struct WordWidthSampleKeyOrder {
  bool operator()(const WordWidthSampleKey& a, const WordWidthSampleKey& b) const;
};

struct WordWidthContextSampleKey {
  WordWidthSampleKey sample;
  std::string left_identity;
  std::int32_t left_scalar = 0;
  std::string right_identity;
  std::int32_t right_scalar = 0;
};
struct WordWidthContextSampleKeyOrder {
  bool operator()(const WordWidthContextSampleKey& a, const WordWidthContextSampleKey& b) const;
};

// A character scale in percent (w:w) and a spacing in twips (w:spacing).
struct WordWidthSetting {
  std::int32_t scale = 100;
  std::int32_t spacing = 0;
  friend auto operator<=>(const WordWidthSetting&, const WordWidthSetting&) = default;
  friend bool operator==(const WordWidthSetting&, const WordWidthSetting&) = default;
};

// One answer of a query: a setting and the summed advance (points).
using WordWidthProfileAdvance = CalibratedWidthSample;

using WordWidthAdvances = std::map<WordWidthSetting, double>;

struct WordWidthProfile {
  std::map<WordWidthSampleKey, WordWidthAdvances, WordWidthSampleKeyOrder> samples;
  std::map<WordWidthContextSampleKey, WordWidthAdvances, WordWidthContextSampleKeyOrder> context_samples;
  // Every setting stored in a context, ascending and unique.
  std::map<WordFontContextKey, std::vector<WordWidthSetting>, WordFontContextKeyOrder> settings;
  std::string renderer_fingerprint;  // 64 lower-case hexadecimal digits
  std::string profile_identity;      // SHA-256 of the whole file
  std::uint64_t sample_count = 0;          // "sample" and "context" lines
  std::uint64_t context_sample_count = 0;  // "context" lines
  // Bytes the file and its records hold, counted against the memory limit.
  std::uint64_t memory_bytes = 0;
};

inline constexpr std::uint64_t kWordWidthProfileMaxBytes = 33554432;
inline constexpr std::uint64_t kWordWidthProfileMaxSamples = 262144;
inline constexpr std::uint64_t kUnlimitedFeedbackMemory = std::numeric_limits<std::uint64_t>::max();

// `memory_budget`: what the file and its parsed records may hold together;
// past it the parse fails with code 6.
core::Result<std::shared_ptr<const WordWidthProfile>> ParseWordWidthProfile(
    std::span<const std::uint8_t> bytes, std::uint64_t memory_budget = kUnlimitedFeedbackMemory);
core::Result<std::shared_ptr<const WordWidthProfile>> LoadWordWidthProfile(
    std::string_view path, std::uint64_t memory_budget = kUnlimitedFeedbackMemory);

// Keeps the settings of `running` that `next` holds too, each adding its
// advance there. Both ascend by setting, so one walk over the two does it.
// `setting_of` and `advance_of` read an element of `next`.
template <typename Next, typename SettingOf, typename AdvanceOf>
void KeepSharedProfileSettings(std::vector<WordWidthProfileAdvance>& running, const Next& next,
                               SettingOf&& setting_of, AdvanceOf&& advance_of) {
  auto at = next.begin();
  std::size_t kept = 0;
  for (const WordWidthProfileAdvance& sum : running) {
    const WordWidthSetting setting{sum.scale_percent, sum.spacing_twips};
    while (at != next.end() && setting_of(*at) < setting) ++at;
    if (at == next.end() || setting < setting_of(*at)) continue;
    running[kept] = sum;
    running[kept++].width += advance_of(*at);
  }
  running.resize(kept);
}

// Per setting at which every character of the text was sampled in the
// context, the summed advance; empty when the text is empty, not strict
// UTF-8, or any character lacks a sample.
std::vector<WordWidthProfileAdvance> CollectProfileSampleAdvances(
    const WordWidthProfile& profile, std::string_view font_identity, bool bold, bool italic,
    std::int32_t half_points, std::string_view language, bool complex_script, std::string_view text);

// A text's neighbour on one side: its own font context, the setting planned
// for it and the scalar that touches the looked-up text.
struct WordWidthProfileNeighbour {
  WordFontContext context;
  std::int32_t scale_percent = 100;
  std::int32_t spacing_twips = 0;
  std::uint32_t touching_scalar = 0;
};

// Like CollectProfileSampleAdvances, but a character measured between the
// same neighbours answers with that measurement.
std::vector<WordWidthProfileAdvance> WordWidthProfileLookup(
    const WordWidthProfile& profile, const WordFontContext& context, std::string_view text,
    const std::optional<WordWidthProfileNeighbour>& left, const std::optional<WordWidthProfileNeighbour>& right);

// SHA-256 of the context's font-properties text under a setting; empty when
// the digest fails.
std::string ComputeWordFontPropertiesIdentity(const WordFontContext& context, const WordWidthSetting& setting);

}  // namespace nxpdf::docx

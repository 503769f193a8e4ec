// The working state of one DescribeMediaActions call and the operations
// its two halves share: the rendition tree (media_actions.cpp) and the play,
// screen and clip-section parameters (media_parameters.cpp). Internal to
// those two files.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pdf/media_actions.h"

namespace nxpdf::pdf {

class MediaActionDescriber {
 public:
  MediaActionDescriber(const MediaActionLimits& limits, const MediaActionCallbacks& callbacks)
      : limits_(&limits), callbacks_(&callbacks) {}

  void DescribeRenditionAction(const Object& action);
  MediaActionDescription TakeResult() { return std::move(result_); }

  // Resolution, where every resolver error raises a flag: limitReached for
  // code 6, invalid otherwise. Null for an error.
  const Object* ResolveMediaObject(const Object& object);
  // The resolved entry; null when absent (no flag) or unresolvable.
  const Object* ResolveMediaEntry(const PdfDictionary& dictionary, std::string_view key);
  // The object resolved as a dictionary; null, with invalid, for anything else.
  const PdfDictionary* ResolveMediaDictionary(const Object& object);
  void AddMediaTextField(std::string label, std::string value);
  bool CheckMediaType(const PdfDictionary& dictionary, std::string_view expected, bool required = false);
  std::string ReadMediaText(const PdfDictionary& dictionary, std::string_view key);
  std::string ReadMediaAsciiText(const PdfDictionary& dictionary, std::string_view key);
  std::string ReadMediaAlternateText(const PdfDictionary& dictionary);

  // Keeps an indirect rendition or clip on the current path for as long as
  // it lives, so that a cycle is refused instead of followed.
  class VisitGuard {
   public:
    VisitGuard(MediaActionDescriber& describer, const Object& object);
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
    ~VisitGuard();
    bool entered() const { return entered_; }

   private:
    MediaActionDescriber& describer_;
    std::optional<ObjectReference> reference_;
    bool entered_ = true;
  };
  VisitGuard EnterMediaObject(const Object& object) { return VisitGuard(*this, object); }

  // The parameters (media_parameters.cpp).
  void DescribePlayCriteria(const PdfDictionary& playParams, std::string_view key, std::string_view prefix);
  void DescribeScreenCriteria(const PdfDictionary& screenParams, std::string_view key, std::string_view prefix);
  void DescribeClipSectionSpan(const PdfDictionary& clipSection);
  void DescribeMediaDuration(const Object& durationObject, std::string_view prefix);
  std::string FormatMediaOffset(const Object& offsetObject);
  void DescribeBooleanEntry(const PdfDictionary& dictionary, std::string_view key, std::string label);
  void DescribeIntegerEntry(const PdfDictionary& dictionary, std::string_view key, std::string label,
                            std::string_view suffix);

 private:
  void DescribeRendition(const Object& object, std::uint64_t depth);
  void DescribeMediaRendition(const PdfDictionary& rendition, std::uint64_t depth);
  void DescribeMediaClip(const Object& object, std::uint64_t depth);
  void DescribeClipData(const Object& object, const PdfDictionary& clip);
  void DescribeMediaPermissions(const PdfDictionary& clip);
  void ReadClipFileSpecification(const Object& entry, const PdfDictionary& file_specification, MediaClipDataInfo& info);
  // Enters a rendition or clip: counts the visit within the depth and count
  // bounds (limitReached past them), guards the path and hands the
  // resolved dictionary to `describe` (invalid for a cycle or no dictionary).
  template <typename Describe>
  void VisitMediaNode(const Object& object, std::uint64_t depth, Describe describe);
  // /T of a timespan dictionary: the seconds of /V when /S is S and /V a
  // finite number of at least 0.
  std::optional<double> ReadTimespan(const PdfDictionary& owner);

  const MediaActionLimits* limits_;
  const MediaActionCallbacks* callbacks_;
  MediaActionDescription result_;
  std::set<ObjectReference> path_;
  std::set<ObjectReference> seenClipData_;
  std::uint64_t visitCount_ = 0;
  std::uint64_t usedMediaBytes_ = 0;
};

}  // namespace nxpdf::pdf

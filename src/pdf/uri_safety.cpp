/*
 * Turns URI references and file specifications from a PDF into link targets, or into a status
 * telling why there is none. SanitizeUri splits a reference with ParseUriReference, resolves it
 * against a base, and hands the components to SerializeSafeUri, which checks the scheme and
 * escapes each part. CheckLaunchTarget and CheckRemotePdfTarget send URL specifications through
 * SanitizeUri and other paths through BuildFileTarget; the remote check then appends a page or
 * named destination as the fragment. Results start out as kUnsafe, so a bare early return is a
 * refusal, and text is filled in only on acceptance. The functions share no mutable state, and
 * limits count bytes of the escaped output.
 */
#include "pdf/uri_safety.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace nxpdf::pdf {
namespace {

// The last step of every target builder: a text over the limit is refused.
UriCheckResult Finish(UriCheckResult result, std::string text, std::uint64_t limit) {
  // The limit is inclusive: a text of exactly `limit` bytes is still accepted.
  if (text.size() > limit) {
    result.status = UriCheckResult::kTooLong;
    return result;
  }
  result.status = UriCheckResult::kAccepted;
  result.text = std::move(text);
  return result;
}

// Takes an unsigned char because a plain char may be signed, and bytes from 0x80 up would then be
// negative and count as controls.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}
bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// The caller must have checked IsHex first. Setting bit 0x20 folds upper case onto lower case: 'B'
// (0x42) becomes 0x62, and 0x62 - 0x61 + 10 gives 11.
int HexValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
// Folds ASCII letters only and ignores the locale, so scheme and extension comparisons give the
// same answer on every system.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Selects which delimiters may stay literal: brackets in an authority, '/' in a path, and both '/'
// and '?' in a query. Fragments are encoded with kQuery as well.
enum class EncodeMode { kAuthority, kPath, kQuery };

// Escapes one component, returning nothing for a control byte or when the output would pass the
// limit; the caller has to work out which of the two it was. Other bytes outside the literal set
// become upper-case escapes, so the UTF-8 bytes C3 A9 turn into "%C3%A9".
std::optional<std::string> PercentEncodeUriComponent(std::string_view text, EncodeMode mode, std::uint64_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Checks the size before appending, so `out` never grows past the limit, even for a moment.
  auto put = [&](std::string_view bytes) {
    if (out.size() + bytes.size() > limit) return false;
    out.append(bytes);
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsControl(c)) return std::nullopt;
    bool copy = IsAlpha(c) || IsDigit(c) || std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                                                std::string_view::npos;
    // An escape that is already well formed is copied whole, so it isn't escaped twice. A stray
    // '%' falls through to the escaping below: "a%20b" stays as it is, while "100%" becomes
    // "100%25".
    if (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) &&
        IsHex(text[i + 2])) {
      if (!put(text.substr(i, 3))) return std::nullopt;
      i += 2;
      continue;
    }
    // Brackets enclose IPv6 literals in an authority; elsewhere they are escaped.
    if ((c == '[' || c == ']') && mode == EncodeMode::kAuthority) copy = true;
    if (c == '/' && mode != EncodeMode::kAuthority) copy = true;
    // In a path a '?' is escaped to "%3F", because a literal one would start the query and cut the
    // path short.
    if (c == '?' && mode == EncodeMode::kQuery) copy = true;
    if (copy) {
      const char byte = static_cast<char>(c);
      if (!put(std::string_view(&byte, 1))) return std::nullopt;
    } else {
      const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      if (!put(std::string_view(escaped, 3))) return std::nullopt;
    }
  }
  return out;
}

// Escapes everything but letters, digits and "-._~", including '%' itself. Destination names need
// this because '&', '=' and ',' would otherwise read as fragment syntax: "a&b" becomes "a%26b".
// Unlike PercentEncodeUriComponent, it treats the input as raw text, so an existing "%20" becomes
// "%2520".
std::optional<std::string> PercentEncodeStrict(std::string_view text, std::uint64_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsControl(c)) return std::nullopt;
    const bool copy = IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
    const std::size_t need = copy ? 1 : 3;
    if (out.size() + need > limit) return std::nullopt;
    if (copy) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Keeps of a mailto query only the fields that address and describe the
// message: others (attach=, for instance) make some mail clients attach
// local files.
std::string FilterMailtoQuery(std::string_view query) {
  std::string out;
  while (true) {
    const std::size_t end = query.find('&');
    std::string_view field = query.substr(0, end);
    // The name is compared without case but also without percent-decoding, so a field whose name
    // is written with escapes is dropped. For example, "to=x&attach=y&Subject=z" is reduced to
    // "to=x&Subject=z".
    const std::string name = Lower(field.substr(0, field.find('=')));
    if (name == "to" || name == "cc" || name == "bcc" || name == "subject" || name == "body") {
      if (!out.empty()) out.push_back('&');
      out.append(field);
    }
    // Must come before remove_prefix: with no further '&', `end` is npos and `end + 1` would wrap
    // to 0, so the loop would never finish.
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return out;
}

// Final gate for both absolute and resolved references. It expects a lower-case scheme, as
// ParseUriReference produces, and refuses http and https without a host, so "http:page" ends as
// kUnsafe.
UriCheckResult SerializeSafeUri(UriComponents uri, std::uint64_t limit) {
  UriCheckResult result;
  if (uri.scheme != "http" && uri.scheme != "https" && uri.scheme != "mailto") return result;
  if (uri.scheme != "mailto" && (!uri.has_authority || uri.authority.empty())) return result;
  if (uri.scheme == "mailto" && uri.has_query) {
    uri.query = FilterMailtoQuery(uri.query);
    // When no field survives the filter, the query is dropped altogether, which avoids a dangling
    // '?' at the end of the address.
    uri.has_query = !uri.query.empty();
  }
  std::optional<std::string> authority = PercentEncodeUriComponent(uri.authority, EncodeMode::kAuthority, limit);
  std::optional<std::string> path = PercentEncodeUriComponent(uri.path, EncodeMode::kPath, limit);
  std::optional<std::string> query = PercentEncodeUriComponent(uri.query, EncodeMode::kQuery, limit);
  std::optional<std::string> fragment = PercentEncodeUriComponent(uri.fragment, EncodeMode::kQuery, limit);
  if (!authority || !path || !query || !fragment) {
    // The encoder fails for just two reasons, so searching the inputs for a control byte tells an
    // unsafe text from one that is too long. If both apply, kUnsafe wins.
    const bool control =
        HasControl(uri.authority) || HasControl(uri.path) || HasControl(uri.query) || HasControl(uri.fragment);
    result.status = control ? UriCheckResult::kUnsafe : UriCheckResult::kTooLong;
    return result;
  }
  std::string text = uri.scheme + ":";
  if (uri.has_authority) text += "//" + *authority;
  text += *path;
  if (uri.has_query) text += "?" + *query;
  if (uri.has_fragment) text += "#" + *fragment;
  // Each part was held to the limit on its own, but the joined text can still exceed it, so the
  // total is checked here.
  return Finish(std::move(result), std::move(text), limit);
}

// Replaces whatever follows the last '/' of the base path with the reference: base "/a/b" and
// reference "c" give "/a/c". A base with a host but no path gets a leading '/', so that the host
// and the path don't run together. Dot segments are left for the caller to remove.
std::string MergeUriPaths(const UriComponents& base, std::string_view reference_path) {
  if (base.has_authority && base.path.empty()) return std::string("/").append(reference_path);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(reference_path);
  return base.path.substr(0, slash + 1) + std::string(reference_path);
}

// A colon counts as a scheme delimiter only before the first slash or backslash, so "dir/a:b" has
// none. Drive paths such as "C:/x" also match, which is why BuildFileTarget tests IsDrivePath
// alongside.
bool HasSchemePrefix(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::size_t separator = text.find_first_of("/\\");
  return separator == std::string_view::npos || colon < separator;
}
// SanitizeUri also accepts mailto, so file targets use this test to keep mail addresses from
// standing in for a file. The prefixes are lower case because the parser has already lowered the
// scheme.
bool HasWebPrefix(std::string_view text) {
  return StartsWith(text, "http://") || StartsWith(text, "https://") || StartsWith(text, "ftp://");
}
bool IsPdfFileName(std::string_view path) {
  return path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".pdf";
}
// Expects forward slashes, so backslashes must be converted beforehand. A drive-relative "C:x"
// does not match.
bool IsDrivePath(std::string_view path) { return path.size() >= 3 && IsAlpha(path[0]) && path[1] == ':' && path[2] == '/'; }

// Decodes in a single pass and leaves malformed escapes as they are. Decoded output is not looked
// at again: "%2541" gives "%41", not "A".
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The last path component, percent-decoded, without trailing spaces and
// dots (which Windows drops when it opens the file).
std::string LastComponent(std::string_view path) {
  // The split happens before decoding, so an escaped slash stays inside the name. Trimming comes
  // last, so "a.exe%20." is judged as "a.exe"; a component of "." or ".." comes back empty.
  const std::size_t slash = path.rfind('/');
  std::string name = PercentDecode(slash == std::string_view::npos ? path : path.substr(slash + 1));
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name;
}

// A relative path that climbs out of the document's folder.
bool ClimbsOut(std::string_view path) {
  // Decoding first exposes escaped dots and slashes, so "%2e%2e/x" is caught too. A ".." segment
  // anywhere is enough, even in "a/../b", which would stay inside the folder.
  std::string decoded = PercentDecode(path);
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string_view segment(decoded.data() + start, end - start);
    while (!segment.empty() && segment.back() == ' ') segment.remove_suffix(1);
    if (segment == "..") return true;
    start = end + 1;
  }
  return false;
}

// Launch targets open with whatever program the desktop associates with
// them, so only document and media types are linked (an allow list: deny
// lists of executable types are never complete).
bool IsAllowedLaunchFileName(std::string_view path) {
  // Extensions are lower case with their dot, matching the lowered name. The array size must
  // follow the list: too many entries fail to compile.
  static constexpr std::array<std::string_view, 30> kAllowed{
      ".pdf", ".txt", ".rtf", ".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp", ".csv",
      ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".webp", ".mp3", ".wav",
      ".m4a", ".ogg", ".flac", ".mp4", ".m4v", ".mov", ".avi", ".webm", ".mkv", ".epub"};
  const std::string name = Lower(LastComponent(path));
  // A colon is refused because on Windows it can name a stream within a file, and the extension
  // after it would not be that of the file itself. Drive letters don't trip this, since only the
  // last component is examined.
  if (name.empty() || name.find(':') != std::string::npos || HasControl(name)) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  return std::find(kAllowed.begin(), kAllowed.end(), std::string_view(name).substr(dot)) != kAllowed.end();
}

// Decides which file names BuildFileTarget lets through: kLaunch uses the block and allow lists,
// while kRemotePdf requires a ".pdf" ending.
enum class FileTargetKind { kLaunch, kRemotePdf };

UriCheckResult BuildFileTarget(const FileSpecification& file, FileTargetKind kind, std::uint64_t limit) {
  UriCheckResult result;
  if (file.path.empty() || HasControl(file.path)) return result;
  std::string path = file.path;
  // Classic Mac paths separate folders with ':', other systems' paths may use '\\'. Converting
  // first lets every later test look for '/' alone, and it leaves a Mac path with no colon that
  // could pass for a scheme.
  for (char& c : path) {
    if (file.file_system == FileSpecification::kMac ? c == ':' : c == '\\') c = '/';
  }
  // A path that looks like a URI goes through the URI rules instead, with no base. Anything but an
  // accepted web address is refused, so "file:" and unknown schemes cannot come in this way.
  if (HasSchemePrefix(path) && !IsDrivePath(path)) {
    // The remote destination is appended after a '#' later on, and an address can hold only one
    // fragment.
    if (kind == FileTargetKind::kRemotePdf && path.find('#') != std::string::npos) return result;
    UriCheckResult web = SanitizeUri(path, "", limit);
    if (web.status == UriCheckResult::kAccepted && HasWebPrefix(web.text)) return web;
    return UriCheckResult{};
  }
  bool absolute = IsDrivePath(path);
  // Rewrites the PDF form of a drive path: "/c/dir/a.pdf" becomes "c:/dir/a.pdf".
  if (!absolute && path.size() > 3 && path[0] == '/' && IsAlpha(path[1]) && path[2] == '/') {
    path = std::string(1, path[1]) + ":" + path.substr(2);
    absolute = true;
  }
  // Device and long-path forms, hosts (a UNC name makes Windows connect to
  // the host and offer the user's credentials) and climbs out of the
  // document's folder are never linked.
  if (StartsWith(path, "//")) return result;
  if (!absolute && ClimbsOut(path)) return result;
  if (kind == FileTargetKind::kLaunch) {
    // The allow list alone decides on names without an extension, which IsBlockedFileName lets
    // pass.
    if (IsBlockedFileName(path) || !IsAllowedLaunchFileName(path)) return result;
  } else if (!IsPdfFileName(path)) {
    return result;
  }
  // In path mode '#' and '?' are escaped, so a file name containing them can't open a fragment or
  // query in the finished target.
  std::optional<std::string> encoded = PercentEncodeUriComponent(path, EncodeMode::kPath, limit);
  if (!encoded) {
    result.status = HasControl(path) ? UriCheckResult::kUnsafe : UriCheckResult::kTooLong;
    return result;
  }
  std::string text;
  // A drive path needs three slashes after "file:", the third being the root before the drive
  // letter. A rooted path brings its own, and a relative path stays relative with no scheme.
  if (absolute) {
    text = "file:///" + *encoded;
  } else if (StartsWith(*encoded, "/")) {
    text = "file://" + *encoded;
  } else {
    text = std::move(*encoded);
  }
  return Finish(std::move(result), std::move(text), limit);
}

// Builds the fragment without its '#': either "nameddest=" with an escaped name, or a page number
// with an optional view. An unknown view or a wrong parameter count is refused as kUnsafe.
UriCheckResult BuildRemoteDestinationFragment(const RemoteDestination& destination, std::uint64_t limit) {
  UriCheckResult result;
  if (destination.kind == RemoteDestination::kNamed) {
    if (destination.name.empty() || HasControl(destination.name)) return result;
    std::optional<std::string> encoded = PercentEncodeStrict(destination.name, limit);
    // "nameddest=" is 10 bytes long. Testing `limit < 10` first keeps the unsigned subtraction
    // from wrapping to a huge number.
    if (!encoded || limit < 10 || encoded->size() > limit - 10) {
      result.status = UriCheckResult::kTooLong;
      return result;
    }
    result.status = UriCheckResult::kAccepted;
    result.text = "nameddest=" + *encoded;
    return result;
  }
  // Page indexes count from 0 and the fragment counts from 1, so index 2 gives "page=3". Widening
  // comes before the addition, so a narrower index type can't overflow.
  std::string page = "page=" + std::to_string(static_cast<std::uint64_t>(destination.page) + 1);
  if (page.size() > limit) {
    result.status = UriCheckResult::kTooLong;
    return result;
  }
  if (destination.view.empty()) {
    if (destination.parameter_count != 0) return result;
    result.status = UriCheckResult::kAccepted;
    result.text = std::move(page);
    return result;
  }
  std::size_t expected = 0;
  const std::string& view = destination.view;
  if (view == "Fit" || view == "FitB") {
    expected = 0;
  } else if (view == "FitH" || view == "FitV" || view == "FitBH" || view == "FitBV") {
    expected = 1;
  } else if (view == "XYZ") {
    expected = 3;
  } else if (view == "FitR") {
    expected = 4;
  } else {
    return result;
  }
  // The declared count must match the view exactly; parameters given without a value still count
  // towards it.
  if (destination.parameter_count != expected) return result;
  // Trailing parameters without a value are dropped, while earlier gaps keep their comma so that
  // the later ones hold their position. XYZ with only its second value set to 700 on page index 2
  // yields "page=3&view=XYZ,,700".
  std::size_t count = expected;
  while (count > 0 && !destination.parameters[count - 1]) --count;
  // A rectangle has no meaning with its last edge absent, so FitR is refused when anything was
  // trimmed.
  if (view == "FitR" && count != 4) return result;
  std::string text = page + "&view=" + view;
  for (std::size_t i = 0; i < count; ++i) {
    text += ",";
    if (destination.parameters[i]) {
      std::optional<std::string> number = FormatDestinationNumber(*destination.parameters[i]);
      if (!number) return result;
      text += *number;
    }
  }
  return Finish(std::move(result), std::move(text), limit);
}

// Expects an accepted target that has no fragment yet. If the destination can't be expressed, its
// failure replaces the target, so the whole link is refused rather than opened at the wrong place.
UriCheckResult AppendRemoteDestination(UriCheckResult target, const RemoteDestination& destination,
                                       std::uint64_t limit) {
  UriCheckResult fragment = BuildRemoteDestinationFragment(destination, limit);
  if (fragment.status != UriCheckResult::kAccepted) return fragment;
  if (target.text.size() + 1 + fragment.text.size() > limit) return UriCheckResult{UriCheckResult::kTooLong, {}};
  target.text += "#" + fragment.text;
  return target;
}

}  // namespace

// Splits a reference without decoding or escaping anything. The has_ flags distinguish an absent
// part from an empty one: "a?" has a query, "a" has none. If `valid` is false, the other fields
// are only partly filled and must not be used.
UriComponents ParseUriReference(std::string_view text) {
  UriComponents uri;
  // The fragment is cut first and the query second, so a '?' after the '#' stays in the fragment,
  // and colons or slashes in either part cannot disturb the scheme and path tests below.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    uri.has_fragment = true;
    uri.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    uri.has_query = true;
    uri.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  // A colon after the first '/' belongs to the path. One before it must end a valid scheme, so
  // "1a:b" makes the reference invalid rather than relative.
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    const std::string_view scheme = text.substr(0, colon);
    bool valid = !scheme.empty() && IsAlpha(scheme[0]);
    for (char c : scheme) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (!IsAlpha(u) && !IsDigit(u) && c != '+' && c != '-' && c != '.') valid = false;
    }
    if (!valid) {
      uri.valid = false;
      return uri;
    }
    uri.has_scheme = true;
    uri.scheme = Lower(scheme);
    text.remove_prefix(colon + 1);
  }
  if (StartsWith(text, "//")) {
    uri.has_authority = true;
    const std::size_t end = text.find('/', 2);
    uri.authority = std::string(text.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  uri.path = std::string(text);
  return uri;
}

// RFC 3986, section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  // Moves segments from `in` to `out`, and ".." takes the last one back. For "/a/b/../c", `out`
  // grows to "/a/b", shrinks to "/a" and ends as "/a/c". At the root there is nothing to take
  // back, so "/../x" gives "/x".
  std::string in(input);
  std::string out;
  while (!in.empty()) {
    if (StartsWith(in, "../")) {
      in.erase(0, 3);
    } else if (StartsWith(in, "./")) {
      in.erase(0, 2);
    } else if (StartsWith(in, "/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (StartsWith(in, "/../") || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      const std::size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search skips a leading '/', so each moved segment carries its own slash and the next
      // one stays in `in`. Without the skip, nothing would be moved and the loop would not end.
      const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

// Resolves `text` against `base` and serializes the result. Both inputs are measured before any
// parsing, which bounds the work done on them. An absolute reference ignores the base entirely,
// even an invalid one.
UriCheckResult SanitizeUri(std::string_view text, std::string_view base, std::uint64_t limit) {
  if (text.size() > limit || base.size() > limit) return UriCheckResult{UriCheckResult::kTooLong, {}};
  UriComponents reference = ParseUriReference(text);
  if (!reference.valid) return UriCheckResult{};
  if (reference.has_scheme) {
    reference.path = RemoveDotSegments(reference.path);
    return SerializeSafeUri(std::move(reference), limit);
  }
  // Has its own status, so a caller can tell a relative address lacking a base from a refused one.
  if (base.empty()) return UriCheckResult{UriCheckResult::kRelativeWithoutBase, {}};
  UriComponents base_uri = ParseUriReference(base);
  if (!base_uri.valid || !base_uri.has_scheme ||
      (base_uri.scheme != "http" && base_uri.scheme != "https" && base_uri.scheme != "mailto" &&
       base_uri.scheme != "ftp")) {
    return UriCheckResult{};
  }
  UriComponents target;
  target.has_scheme = true;
  target.scheme = base_uri.scheme;
  // A reference such as "//host/x" takes only the scheme from the base; path and query are its
  // own.
  if (reference.has_authority) {
    target.has_authority = true;
    target.authority = reference.authority;
    target.path = RemoveDotSegments(reference.path);
    target.has_query = reference.has_query;
    target.query = reference.query;
  } else {
    target.has_authority = base_uri.has_authority;
    target.authority = base_uri.authority;
    if (reference.path.empty()) {
      target.path = base_uri.path;
      target.has_query = reference.has_query ? true : base_uri.has_query;
      target.query = reference.has_query ? reference.query : base_uri.query;
    } else {
      target.path = RemoveDotSegments(reference.path[0] == '/' ? reference.path
                                                                : MergeUriPaths(base_uri, reference.path));
      target.has_query = reference.has_query;
      target.query = reference.query;
    }
  }
  // The fragment always comes from the reference; that of the base is never inherited.
  target.has_fragment = reference.has_fragment;
  target.fragment = reference.fragment;
  return SerializeSafeUri(std::move(target), limit);
}

// Judges the decoded and trimmed last component. Names that are empty, contain a colon or hold
// control bytes count as blocked, while a name without a dot does not.
bool IsBlockedFileName(std::string_view path) {
  static constexpr std::array<std::string_view, 44> kBlocked{
      ".appref-ms", ".application", ".bat", ".chm", ".cmd", ".com", ".command", ".cpl", ".dll", ".exe", ".gadget",
      ".hta", ".inf", ".ins", ".isp", ".jar", ".js", ".jse", ".lnk", ".msh", ".msh1", ".msh2", ".msi", ".msp",
      ".mst", ".pl", ".ps1", ".psd1", ".psm1", ".py", ".pyw", ".rb", ".reg", ".scf", ".scr", ".sct", ".sh",
      ".url", ".vb", ".vbe", ".vbs", ".ws", ".wsf", ".wsh"};
  const std::string name = LastComponent(path);
  if (name.empty() || name == "." || name == "..") return true;
  if (name.find(':') != std::string::npos || HasControl(name)) return true;
  const std::string lower = Lower(name);
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  return std::find(kBlocked.begin(), kBlocked.end(), std::string_view(lower).substr(dot)) != kBlocked.end();
}

std::optional<std::string> FormatDestinationNumber(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Without this, to_chars would write "-0".
  if (value == 0.0) value = 0.0;  // negative zero
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
  if (written.ec != std::errc()) return std::nullopt;
  return std::string(buffer, written.ptr);
}

// Failures of a URL specification are all reported as kUnsafe, including a result that grew past
// the limit through escaping; only the raw length check here gives kTooLong for them.
UriCheckResult CheckLaunchTarget(const FileSpecification& file, std::uint64_t limit) {
  if (file.path.size() > limit) return UriCheckResult{UriCheckResult::kTooLong, {}};
  if (file.file_system == FileSpecification::kUrl) {
    UriCheckResult web = SanitizeUri(file.path, "", limit);
    if (web.status == UriCheckResult::kAccepted && HasWebPrefix(web.text)) return web;
    return UriCheckResult{};
  }
  return BuildFileTarget(file, FileTargetKind::kLaunch, limit);
}

UriCheckResult CheckRemotePdfTarget(const FileSpecification& file, const RemoteDestination& destination,
                                    std::uint64_t limit) {
  if (file.path.size() > limit) return UriCheckResult{UriCheckResult::kTooLong, {}};
  UriCheckResult target;
  if (file.file_system == FileSpecification::kUrl) {
    target = SanitizeUri(file.path, "", limit);
    // An address that already has a fragment is refused, because AppendRemoteDestination adds its
    // own '#'. File targets need no such test, since their '#' bytes are escaped.
    if (target.status != UriCheckResult::kAccepted || !HasWebPrefix(target.text) ||
        target.text.find('#') != std::string::npos) {
      return UriCheckResult{};
    }
  } else {
    target = BuildFileTarget(file, FileTargetKind::kRemotePdf, limit);
    if (target.status != UriCheckResult::kAccepted) return target;
  }
  return AppendRemoteDestination(std::move(target), destination, limit);
}

}  // namespace nxpdf::pdf

/*
 * Decides by file name which files a tool takes and turns typed text into a checked PDF output
 * path. ResolveNewPdfPath trims and unquotes the text, joins it to the base folder, lets Normalise
 * resolve it into a root and components, checks those and puts them together again. All of this
 * works on text alone and never looks at the disk. The path style is passed down through the
 * helpers, so Windows rules can be applied on a POSIX build too. Refusals leave as exceptions
 * whose message is meant for the user.
 */
#include "tools_ui/tools_paths.h"

#include <stdexcept>
#include <string>

#include "tools/backend.h"

namespace pdf::tools_ui {

namespace {

using nxdesk::wstring;
using nxdesk::wstring_view;

// Folds ASCII letters only, which is enough for comparing with ".pdf"; other characters must match
// exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsNoCase(wstring_view a, wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Under POSIX a backslash is an ordinary character of a name.
bool IsSeparator(char16_t c, PathStyle style) { return c == u'/' || (style == PathStyle::Windows && c == u'\\'); }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The extension of a file name: from its last dot, unless that dot starts
// the name (or the name is "." or "..").
wstring_view Extension(wstring_view name) {
  if (name == u"." || name == u"..") return {};
  // "a.tar.gz" gives ".gz" and ".pdf" gives nothing. The result is a view into name, so it must
  // not be used after that string changes.
  const std::size_t dot = name.rfind(u'.');
  if (dot == wstring_view::npos || dot == 0) return {};
  return name.substr(dot);
}

[[noreturn]] void Refuse(const char* message) { throw std::runtime_error(message); }

// A path split into its root ("D:\", "\\server\share\", "/") and its
// components, resolved lexically.
struct SplitPath {
  wstring root;
  std::vector<wstring> parts;
  // Also true when the text ends in "." or "..", since both stand for a folder and not a file.
  bool trailingSeparator = false;
};

// Length of the root name at the start of text (Windows only): "D:" or
// "\\server\share"; 0 for none.
std::size_t RootNameLength(wstring_view text, PathStyle style) {
  if (style != PathStyle::Windows) return 0;
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == u':') return 2;
  // The third character must not be a separator, so "\\\x" has no root name. For "\\srv\pub\a.pdf"
  // the result is 9, which stops just before the separator after the share.
  if (text.size() >= 3 && IsSeparator(text[0], style) && IsSeparator(text[1], style) &&
      !IsSeparator(text[2], style)) {
    std::size_t end = 2;
    while (end < text.size() && !IsSeparator(text[end], style)) ++end;  // server
    if (end < text.size()) {
      ++end;
      while (end < text.size() && !IsSeparator(text[end], style)) ++end;  // share
    }
    return end;
  }
  return 0;
}

// Resolves "." and ".." and collapses runs of separators. Under Windows "C:/a/./b/../c.pdf"
// becomes root "C:\" with parts "a" and "c.pdf": "b" is added, then taken off by "..".
SplitPath Normalise(wstring_view text, PathStyle style) {
  SplitPath out;
  const char16_t sep = style == PathStyle::Windows ? u'\\' : u'/';
  std::size_t pos = RootNameLength(text, style);
  out.root = wstring(text.substr(0, pos));
  for (char16_t& c : out.root) {
    if (c == u'/') c = static_cast<char16_t>(sep);
  }
  if (pos < text.size() && IsSeparator(text[pos], style)) {
    out.root.push_back(static_cast<char16_t>(sep));
    while (pos < text.size() && IsSeparator(text[pos], style)) ++pos;
  }
  bool lastWasDir = false;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end], style)) ++end;
    wstring part(text.substr(pos, end - pos));
    lastWasDir = end < text.size();
    if (part == u"..") {
      // A ".." takes off the previous part. At a root it is dropped, so "/../a" gives "/a";
      // without a root it is kept, because the folder above is not known.
      if (!out.parts.empty() && out.parts.back() != u"..") {
        out.parts.pop_back();
      } else if (out.root.empty()) {
        out.parts.push_back(part);
      }
      lastWasDir = true;
    } else if (part == u".") {
      lastWasDir = true;
    } else if (!part.empty()) {
      out.parts.push_back(std::move(part));
    }
    pos = end;
    while (pos < text.size() && IsSeparator(text[pos], style)) ++pos;
  }
  out.trailingSeparator = lastWasDir;
  return out;
}

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsBadComponent(wstring_view part, PathStyle style) {
  for (char16_t c : part) {
    switch (c) {
      // Refused in both styles, although POSIX itself would allow these characters in a name.
      case u'<': case u'>': case u'"': case u'|': case u'?': case u'*': case u'\r': case u'\n': case u'\t':
        return true;
      case u':':
        // A legal character of POSIX names.
        if (style == PathStyle::Windows) return true;
        break;
      default: break;
    }
  }
  // The empty test must come first, since back() needs at least one character.
  return part.empty() || part.back() == u'.' || part.back() == u' ';
}

}  // namespace

std::filesystem::path ToPath(const wstring& path) { return std::filesystem::path(nxdesk::WideToUtf8(path)); }

wstring FromPath(const std::filesystem::path& path) { return nxdesk::Utf8ToWide(path.string()); }

// A path that ends in a separator gives an empty name.
wstring FileNameOf(const wstring& path) {
  const std::size_t slash = path.find_last_of(kNativePathStyle == PathStyle::Windows ? u"\\/" : u"/");
  return slash == wstring::npos ? path : path.substr(slash + 1);
}

bool IsAcceptedToolsFile(Mode mode, const wstring& path) {
  const wstring name = FileNameOf(path);
  // ToPath throws for a name with a lone surrogate, so this check can throw as well as return
  // false.
  const bool picture = nxpdf::tools::backend::IsImagePath(ToPath(name));
  const bool pdf = EqualsNoCase(Extension(name), u".pdf");
  switch (mode) {
    case Mode::Merge: return picture || pdf;
    case Mode::ImagesToPdf: return picture;
    case Mode::Extract:
    case Mode::DeletePages: return pdf;
  }
  return false;
}

// Takes a full path, a path from the root or one relative to base. With base "/docs", the text
// "sub/out" becomes "/docs/sub/out" and then "/docs/sub/out.pdf".
wstring ResolveNewPdfPath(const wstring& text, const wstring& base, PathStyle style) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsWhite(text[first])) ++first;
  while (last > first && IsWhite(text[last - 1])) --last;
  wstring_view value = wstring_view(text).substr(first, last - first);
  if (value.empty()) Refuse("请填写新文件路径。");
  // Needs two characters, so that a lone quote is not taken for both ends of a pair; it is refused
  // later as an invalid character.
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    value = value.substr(1, value.size() - 2);
    if (value.empty()) Refuse("请填写新文件路径。");
  }
  const std::size_t rootName = RootNameLength(value, style);
  // A root name longer than 2 is a share and always absolute. A drive also needs a separator:
  // "D:\a" passes, but "D:a" depends on the drive's current folder and is refused below.
  const bool absolute =
      style == PathStyle::Windows
          ? rootName > 0 && (rootName > 2 || (value.size() > 2 && IsSeparator(value[2], style)))
          : IsSeparator(value.front(), style);
  if (rootName > 0 && !absolute) Refuse("请填写完整路径，或只填写文件名。");

  wstring joined;
  if (rootName > 0 || absolute) {
    joined = wstring(value);
  } else if (IsSeparator(value.front(), style)) {
    // Only the base's drive stays.
    joined = wstring(wstring_view(base).substr(0, RootNameLength(base, style))) + wstring(value);
  } else {
    joined = base;
    if (!joined.empty() && !IsSeparator(joined.back(), style)) joined.push_back(style == PathStyle::Windows ? u'\\' : u'/');
    joined += value;
  }

  SplitPath split = Normalise(joined, style);
  bool rooted = false;
  if (style == PathStyle::Windows) {
    // Three characters are a drive with its separator, such as "D:\"; a longer root must start
    // with two backslashes, as a share does. A relative base ends up without a root and is refused
    // here.
    rooted = (split.root.size() == 3 && IsDriveLetter(split.root[0]) && split.root[1] == u':') ||
             (split.root.size() > 3 && split.root[0] == u'\\' && split.root[1] == u'\\');
  } else {
    rooted = split.root == u"/";
  }
  if (!rooted || split.parts.empty() || split.trailingSeparator) Refuse("请填写有效的新文件路径。");
  for (const wstring& part : split.parts) {
    // Runs before the extension check, so "report." is refused instead of being treated as a name
    // with an odd extension.
    if (IsBadComponent(part, style)) Refuse("新文件路径包含无效字符。");
  }
  wstring& name = split.parts.back();
  const wstring_view extension = Extension(name);
  if (extension.empty()) {
    // name refers to the last part, so the change reaches the joined result. It may also move the
    // string's storage, so extension must not be read after this.
    name += u".pdf";
  } else if (!EqualsNoCase(extension, u".pdf")) {
    Refuse("新文件必须使用 .pdf 扩展名。");
  }
  const char16_t sep = style == PathStyle::Windows ? u'\\' : u'/';
  wstring out = split.root;
  if (!out.empty() && out.back() != sep) out.push_back(sep);  // a share's root
  for (std::size_t i = 0; i < split.parts.size(); ++i) {
    if (i > 0) out.push_back(sep);
    out += split.parts[i];
  }
  return out;
}

void AssignNumberedOutputPaths(std::vector<nxpdf::tools::ExportOutput>& outputs, const std::filesystem::path& path) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (i == 0) {
      outputs[i].path = path;
    } else {
      // For "report.v1.pdf" the second output is "report.v1_2.pdf", as the stem ends at the last
      // dot.
      outputs[i].path =
          path.parent_path() / (path.stem().string() + "_" + std::to_string(i + 1) + path.extension().string());
    }
  }
}

}  // namespace pdf::tools_ui

// Skin files: a <Window> with its fonts, defaults and one control tree,
// in the toolkit's XML names, read with pugixml.

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "duilib/src/attributes.h"
#include "duilib/src/toolkit.h"
#include "duilib/window.h"

namespace DuiLib {

namespace detail {
// Builds a control tree from skin XML, read from a file or from memory. Both entry points pass the
// document element to the reader with depth 0; it hands window settings, fonts and defaults to the
// manager and builds the controls recursively. An include goes back through file reading with a
// greater depth, and its tree takes the place of the include element. Document order matters,
// because defaults reach only controls read after them.
CControlUI* CreateRegisteredControl(std::u16string_view tag);
}

// Matches the tag exactly, including case, and returns a new object for the caller to own, or null
// for an unknown tag.
CControlUI* CreateStockControl(std::u16string_view tag) {
  if (tag == u"Control") return new CControlUI();
  if (tag == u"Container") return new CContainerUI();
  if (tag == u"VerticalLayout") return new CVerticalLayoutUI();
  if (tag == u"HorizontalLayout") return new CHorizontalLayoutUI();
  if (tag == u"TabLayout") return new CTabLayoutUI();
  if (tag == u"Label") return new CLabelUI();
  if (tag == u"Text") return new CTextUI();
  if (tag == u"Button") return new CButtonUI();
  if (tag == u"Option") return new COptionUI();
  if (tag == u"CheckBox") return new CCheckBoxUI();
  if (tag == u"Edit") return new CEditUI();
  if (tag == u"Progress") return new CProgressUI();
  return nullptr;
}

namespace {

using detail::Narrow;
using detail::Widen;

// Includes nest at most this deep, so a skin that includes itself ends.
constexpr int kMaxIncludeDepth = 8;

// Lives for one build and borrows both pointers. Either may be null: without a manager, window
// settings, fonts and defaults are skipped and only controls are built.
class Reader {
 public:
  Reader(IDialogBuilderCallback* callback, CPaintManagerUI* manager) : callback_(callback), manager_(manager) {}

  CControlUI* ReadRoot(const pugi::xml_node& root, CControlUI* parent, int depth) {
    if (std::string_view(root.name()) == "Window") {
      // Only the outermost file may set window attributes; an included <Window> still adds its
      // fonts and defaults.
      if (depth == 0 && manager_) ReadWindowAttributes(root);
      CControlUI* tree = nullptr;
      for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = child.name();
        if (name == "Font") {
          ReadFont(child);
        } else if (name == "Default") {
          if (manager_) {
            manager_->AddDefaultAttributeList(Widen(child.attribute("name").value()),
                                              Widen(child.attribute("value").value()));
          }
        } else if (!tree) {
          // The first element that yields a control becomes the tree. If it yields null, as an
          // unknown tag does, the next one is tried; once there is a tree, further control
          // elements are not built.
          tree = ReadControl(child, parent, depth);
        }
      }
      return tree;
    }
    return ReadControl(root, parent, depth);
  }

  CControlUI* ReadFile(std::u16string_view file, CControlUI* parent, int depth) {
    std::string path = ResolvePath(file);
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_file(path.c_str());
    if (!result) {
      std::fprintf(stderr, "skin: cannot read %s: %s\n", path.c_str(), result.description());
      return nullptr;
    }
    if (depth == 0 && manager_) {
      // Set before the tree is read, so the folder is known while controls are built. Includes
      // leave it alone, and pictures named in them are still looked up from the outermost skin's
      // folder.
      manager_->SetSkinFolder(std::filesystem::path(path).parent_path().string());
    }
    return ReadRoot(doc.document_element(), parent, depth);
  }

  static std::string ResolvePath(std::u16string_view file) {
    std::string name = Narrow(file);
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    std::filesystem::path base(Narrow(CPaintManagerUI::GetResourcePath()));
    // With no resource path the name is used as it is, relative to the working directory.
    return base.empty() ? name : (base / name).string();
  }

 private:
  // Needs a manager, which the caller has checked. Values are stored as written, in 96-DPI units,
  // and unknown names are ignored; size="800" gives 800 by 0.
  void ReadWindowAttributes(const pugi::xml_node& node) {
    for (pugi::xml_attribute a : node.attributes()) {
      std::string_view name = a.name();
      CDuiString value = Widen(a.value());
      if (name == "size") {
        SIZE s = detail::ParseSize(value);
        manager_->SetInitSize(s.cx, s.cy);
      } else if (name == "mininfo") {
        SIZE s = detail::ParseSize(value);
        manager_->SetMinInfo(s.cx, s.cy);
      } else if (name == "caption") {
        manager_->SetCaptionRect(detail::ParseRect(value));
      } else if (name == "sizebox") {
        manager_->SetSizeBox(detail::ParseRect(value));
      } else if (name == "roundcorner") {
        SIZE s = detail::ParseSize(value);
        manager_->SetRoundCorner(s.cx, s.cy);
      }
    }
  }

  void ReadFont(const pugi::xml_node& node) {
    if (!manager_) return;
    // Missing attributes fall back to id 0, size 12 and plain style.
    manager_->AddFont(node.attribute("id").as_int(0), node.attribute("name").value(),
                      node.attribute("size").as_int(12), node.attribute("bold").as_bool(false),
                      node.attribute("underline").as_bool(false), node.attribute("italic").as_bool(false),
                      node.attribute("default").as_bool(false));
  }

  CControlUI* ReadInclude(const pugi::xml_node& node, CControlUI* parent, int depth) {
    std::string source = node.attribute("source").value();
    // Must come before the path is split: where only "/" separates parts, "..\a.xml" would
    // otherwise be one part and not match "..".
    for (char& c : source) {
      if (c == '\\') c = '/';
    }
    // A part of the skin stays inside the skin folder.
    std::filesystem::path p(source);
    // An absolute path is refused because joining it to the resource path would discard that base.
    bool inside = !source.empty() && p.is_relative();
    // Compares whole parts, so "a..b.xml" passes, while "sub/../a.xml" is refused even though it
    // leads back inside.
    for (const auto& part : p) {
      if (part == "..") inside = false;
    }
    if (!inside) {
      std::fprintf(stderr, "skin: include outside the skin folder refused: %s\n", source.c_str());
      return nullptr;
    }
    // Depth counts includes, not nested controls. The outermost file has depth 0, so an include
    // from depth 7 is read at depth 8, and one from depth 8 is refused.
    if (depth + 1 > kMaxIncludeDepth) {
      std::fprintf(stderr, "skin: includes nest too deep at %s\n", source.c_str());
      return nullptr;
    }
    return ReadFile(Widen(source), parent, depth + 1);
  }

  CControlUI* ReadControl(const pugi::xml_node& node, CControlUI* parent, int depth) {
    CDuiString tag = Widen(node.name());
    if (tag == u"Include") return ReadInclude(node, parent, depth);
    // The window's callback is asked first, then the registered classes, then the stock ones, so
    // either of the first two can replace a stock tag.
    CControlUI* control = callback_ ? callback_->CreateControl(tag.c_str()) : nullptr;
    if (!control) control = detail::CreateRegisteredControl(tag);
    if (!control) control = CreateStockControl(tag);
    if (!control) {
      std::fprintf(stderr, "skin: unknown tag %s skipped\n", node.name());
      return nullptr;
    }
    if (manager_) {
      // Defaults go in before the element's own attributes, so that the element's value is applied
      // last.
      if (const CDuiString* defaults = manager_->GetDefaultAttributeList(tag)) control->ApplyAttributeList(*defaults);
    }
    bool isTab = control->GetInterface(u"TabLayout") != nullptr;
    CDuiString selected;
    for (pugi::xml_attribute a : node.attributes()) {
      CDuiString name = Widen(a.name());
      // Held back until the children are added, since the pages it selects among do not exist yet.
      if (isTab && name == u"selectedid") {
        selected = Widen(a.value());
        continue;
      }
      control->SetAttribute(name, Widen(a.value()));
    }
    // Children are read only for containers; below other controls they are ignored. A child that
    // gives null is left out and its siblings still load.
    if (auto* box = static_cast<CContainerUI*>(control->GetInterface(u"Container"))) {
      for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (CControlUI* c = ReadControl(child, box, depth)) box->Add(c);
      }
    }
    if (isTab && !selected.empty()) control->SetAttribute(u"selectedid", selected);
    (void)parent;
    return control;
  }

  IDialogBuilderCallback* callback_;
  CPaintManagerUI* manager_;
};

}  // namespace

// Returns null when the file cannot be read or holds no usable control; the reason for a failed
// load goes to stderr.
CControlUI* CDialogBuilder::Create(std::u16string_view file, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  Reader reader(callback, manager);
  return reader.ReadFile(file, parent, 0);
}

CControlUI* CDialogBuilder::CreateFromString(std::string_view xml, IDialogBuilderCallback* callback,
                                             CPaintManagerUI* manager, CControlUI* parent) {
  pugi::xml_document doc;
  // The text needs no terminating zero, as its size is passed. A parse error returns null without
  // a message, and the manager's skin folder stays as it was.
  if (!doc.load_buffer(xml.data(), xml.size())) return nullptr;
  Reader reader(callback, manager);
  return reader.ReadRoot(doc.document_element(), parent, 0);
}

}  // namespace DuiLib

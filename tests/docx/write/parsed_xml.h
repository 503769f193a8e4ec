// A part text read back with libxml2, an XML reader independent of the
// writers: parsing proves the text well-formed, and XPath queries (with the
// package's namespace prefixes bound) let the tests look at element order and
// attribute values as a reader sees them.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nxpdf::docx::testing {

class ParsedXml {
 public:
  explicit ParsedXml(std::string_view text) {
    xmlResetLastError();
    document_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document_ == nullptr) {
      const xmlError* error = xmlGetLastError();
      error_ = error && error->message ? error->message : "unreadable";
      if (error) error_ += " at line " + std::to_string(error->line);
    }
  }
  ~ParsedXml() {
    if (document_) xmlFreeDoc(document_);
  }
  ParsedXml(const ParsedXml&) = delete;
  ParsedXml& operator=(const ParsedXml&) = delete;

  bool ok() const { return document_ != nullptr; }
  const std::string& error() const { return error_; }

  // Local names of the element or attribute nodes the expression selects, in
  // document order.
  std::vector<std::string> Names(const char* xpath) const {
    std::vector<std::string> names;
    Evaluate(xpath, [&](xmlNodePtr node) { names.emplace_back(reinterpret_cast<const char*>(node->name)); });
    return names;
  }

  // String values of the selected nodes (an attribute's value, an element's text).
  std::vector<std::string> Values(const char* xpath) const {
    std::vector<std::string> values;
    Evaluate(xpath, [&](xmlNodePtr node) {
      xmlChar* content = xmlNodeGetContent(node);
      values.emplace_back(content ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    });
    return values;
  }

  // The first selected value, or "<none>" when nothing is selected; an
  // expression that gives a number or a string (count(...)) gives its text.
  std::string Value(const char* xpath) const {
    std::string value = "<none>";
    WithResult(xpath, [&](xmlXPathObjectPtr result) {
      if (result->type == XPATH_NODESET) {
        if (result->nodesetval && result->nodesetval->nodeNr > 0) {
          xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
          value = content ? reinterpret_cast<const char*>(content) : "";
          xmlFree(content);
        }
        return;
      }
      xmlChar* text = xmlXPathCastToString(result);
      value = reinterpret_cast<const char*>(text);
      xmlFree(text);
    });
    return value;
  }

  std::size_t Count(const char* xpath) const { return Names(xpath).size(); }

 private:
  template <typename Visit>
  void Evaluate(const char* xpath, Visit visit) const {
    WithResult(xpath, [&](xmlXPathObjectPtr result) {
      if (result->type != XPATH_NODESET || !result->nodesetval) return;
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) visit(result->nodesetval->nodeTab[i]);
    });
  }

  template <typename Use>
  void WithResult(const char* xpath, Use use) const {
    if (!document_) return;
    xmlXPathContextPtr context = xmlXPathNewContext(document_);
    static constexpr const char* kNamespaces[][2] = {
        {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
        {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
        {"rel", "http://schemas.openxmlformats.org/package/2006/relationships"},
        {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
        {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
        {"dcterms", "http://purl.org/dc/terms/"},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
        {"cu", "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"},
        {"vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"},
        {"ds", "http://schemas.openxmlformats.org/officeDocument/2006/customXml"},
        {"nxpdf", "urn:nxpdf:pdf-outline:1"},
        {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
        {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
        {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
        {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
    };
    for (const auto& [prefix, uri] : kNamespaces) {
      xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix),
                         reinterpret_cast<const xmlChar*>(uri));
    }
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context);
    if (result) use(result);
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
  }

  xmlDocPtr document_ = nullptr;
  std::string error_;
};

// The texts of the paragraphs that hold no paragraph of their own (a text
// box's paragraphs, not the body paragraph anchoring it), empty ones left out.
inline std::vector<std::string> InnermostParagraphTexts(const ParsedXml& document) {
  std::vector<std::string> paragraphs;
  for (std::string& text : document.Values("//w:p[not(.//w:p)]")) {
    if (!text.empty()) paragraphs.push_back(std::move(text));
  }
  return paragraphs;
}

}  // namespace nxpdf::docx::testing

// Structure roles: /S followed through /RoleMap and namespace /RoleMapNS.
#include "pdf/structure_roles.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using test::ParsePdfObject;

// One of these texts, or an empty string, is the complete warning of a resolution. Which one
// appears tells the reason why no role was given.
const std::string kMalformed = "Ignoring malformed Tagged PDF structure role mapping; visible content was retained";
const std::string kCyclic = "Ignoring cyclic Tagged PDF structure role mapping; visible content was retained";
const std::string kSameNamespace =
    "Ignoring Tagged PDF role mapping back into the same explicit namespace; visible content was retained";
const std::string kNoTarget =
    "Tagged PDF custom namespace has no usable RoleMapNS target; visible content was retained without assuming a "
    "standard structure role";
const std::string kDepth = "Tagged PDF structure role mapping exceeds the depth limit; visible content was retained";

// Indirect objects by number for the resolver; numbers in `failing` fail to
// resolve, numbers not defined resolve to null.
struct ObjectTable {
  std::map<std::uint32_t, Object> objects;
  // Looked at before `objects` and again at each reference followed, so a number listed in both
  // places fails to resolve.
  std::set<std::uint32_t> failing;

  ObjectResolver Resolver() {
    // The returned function keeps a pointer to the table, and what it returns points into the
    // table or at the object passed in. The table must therefore outlive the resolution.
    return [this](const Object& object) -> core::Result<const Object*> {
      // Static, because a pointer to it is returned and must stay valid after the call ends.
      static const Object kNull;
      const Object* current = &object;
      while (const ObjectReference* reference = AsPdfReference(current)) {
        if (failing.contains(reference->object_number)) {
          return core::MakeErrorResult(core::MalformedPdf, "unresolvable");
        }
        auto found = objects.find(reference->object_number);
        // An undefined number is a null object, not an error. The two cases that use 9 0 R without
        // defining it depend on this: with 9 in `failing` the role map is malformed, without it
        // the map counts as absent and Para is kept.
        if (found == objects.end()) return core::MakeValueResult(&kNull);
        current = &found->second;
      }
      return core::MakeValueResult(current);
    };
  }
};

// The cases fill these fields by position, so a new field has to go at the end and needs a
// default, as `failing` has.
struct RoleCase {
  const char* name;
  std::string type;
  // The object is passed on as written and not resolved first, because a direct namespace
  // dictionary and a reference to one give different results.
  std::string ns;        // the element's /NS as written; empty: none
  std::string role_map;  // the root's /RoleMap as written; empty: none
  std::map<std::uint32_t, std::string> objects;
  // Empty when no role could be settled. In the table an empty role comes with a warning, and a
  // role comes with none.
  std::string role;
  std::string warning;
  std::set<std::uint32_t> failing{};  // objects whose resolution fails
};

// The role map is object 3, so a case that uses this namespace can supply its own mapping under
// that number. A mapping back into the namespace refers to it as 1 0 R.
const std::string kCustomNs = "<< /Type /Namespace /NS (http://example.com/custom) /RoleMapNS 3 0 R >>";
// A type in this namespace is final, so /RoleMap is not asked about it.
const std::string kPdf2Ns = "<< /Type /Namespace /NS (http://iso.org/pdf2/ssn) >>";

TEST(ResolveStructureRole, FollowsRoleMapsAndNamespaces) {
  // The form of a RoleMapNS value decides what follows. With /Custom /Para the bare name leaves
  // the namespace, and the document role map then turns Para into P. With /Custom [/P 2 0 R] the
  // type lands in the standard namespace and stays P, although the document role map sends /P to
  // /Span. In the document role map only names are accepted, and a pair there is malformed.
  const RoleCase cases[] = {
      {"no namespace and no role map keeps a custom name", "Footnote", "", "", {}, "Footnote", ""},
      {"one renaming to a name the map lacks", "Chapter", "", "<< /Chapter /Sect >>", {}, "Sect", ""},
      {"a name mapped to itself", "P", "", "<< /P /P >>", {}, "", kCyclic},
      {"two names mapped to each other", "A", "", "<< /A /B /B /A >>", {}, "", kCyclic},
      {"a role map reached through a reference", "Para", "", "9 0 R", {{9, "<< /Para /P >>"}}, "P", ""},
      {"a null role map counts as absent", "Para", "", "9 0 R", {}, "Para", ""},
      {"a role map that is not a dictionary", "Para", "", "[/Para /P]", {}, "", kMalformed},
      {"an unresolvable role map", "Para", "", "9 0 R", {}, "", kMalformed, {9}},
      {"a role map value that is an array", "Para", "", "<< /Para [/P 1 0 R] >>", {{1, kPdf2Ns}}, "", kMalformed},
      {"a role map value of another kind", "Para", "", "<< /Para (P) >>", {}, "", kMalformed},
      {"a null role map value ends the chain", "Para", "", "<< /Para null >>", {}, "Para", ""},
      {"a PDF 2.0 standard type is final, whatever the role map says", "P", "1 0 R", "<< /P /H1 >>",
       {{1, kPdf2Ns}}, "P", ""},
      {"the PDF 1.7 standard namespace is final too", "Span", "1 0 R", "<< /Span /P >>",
       {{1, "<< /NS (http://iso.org/pdf/ssn) >>"}}, "Span", ""},
      // UTF-16BE with a byte-order mark decodes to the PDF 2.0 namespace name.
      {"a namespace name given as UTF-16", "P", "1 0 R", "",
       {{1, "<< /NS <FEFF0068007400740070003A002F002F00690073006F002E006F0072"
            "0067002F0070006400660032002F00730073006E> >>"}},
       "P", ""},
      {"a custom type mapped to a name, then through the document role map", "Custom", "1 0 R", "<< /Para /P >>",
       {{1, kCustomNs}, {3, "<< /Custom /Para >>"}}, "P", ""},
      {"a custom type mapped to a name the document role map lacks", "Custom", "1 0 R", "",
       {{1, kCustomNs}, {3, "<< /Custom /P >>"}}, "P", ""},
      {"a custom type mapped into the standard namespace", "Custom", "1 0 R", "<< /P /Span >>",
       {{1, kCustomNs}, {2, kPdf2Ns}, {3, "<< /Custom [/P 2 0 R] >>"}}, "P", ""},
      {"a custom namespace without RoleMapNS", "Custom", "1 0 R", "<< /Custom /P >>",
       {{1, "<< /Type /Namespace /NS (http://example.com/custom) >>"}}, "", kNoTarget},
      {"a RoleMapNS without the type", "Other", "1 0 R", "", {{1, kCustomNs}, {3, "<< /Custom /P >>"}}, "",
       kNoTarget},
      {"a mapping back into the same namespace", "Custom", "1 0 R", "",
       {{1, kCustomNs}, {3, "<< /Custom [/Other 1 0 R] >>"}}, "", kSameNamespace},
      {"a namespace pair whose namespace is direct", "Custom", "1 0 R", "",
       {{1, kCustomNs}, {3, std::string("<< /Custom [/P ") + kPdf2Ns + "] >>"}}, "", kMalformed},
      {"a namespace pair of three elements", "Custom", "1 0 R", "",
       {{1, kCustomNs}, {2, kPdf2Ns}, {3, "<< /Custom [/P 2 0 R 2 0 R] >>"}}, "", kMalformed},
      {"a direct namespace dictionary", "P", kPdf2Ns, "", {}, "", kMalformed},
      {"a namespace reference to something else", "P", "1 0 R", "", {{1, "[/NS]"}}, "", kMalformed},
      {"a null namespace counts as none", "Para", "1 0 R", "<< /Para /P >>", {{1, "null"}}, "P", ""},
      {"an unresolvable namespace", "P", "1 0 R", "", {}, "", kMalformed, {1}},
      {"an unresolvable role map value", "Para", "", "<< /Para 4 0 R >>", {}, "", kMalformed, {4}},
      {"a namespace of another /Type", "P", "1 0 R", "",
       {{1, "<< /Type /Catalog /NS (http://iso.org/pdf2/ssn) >>"}}, "", kMalformed},
      {"a namespace /Type given as a string", "P", "1 0 R", "",
       {{1, "<< /Type (Namespace) /NS (http://iso.org/pdf2/ssn) >>"}}, "", kMalformed},
      {"a null namespace /Type is accepted", "P", "1 0 R", "",
       {{1, "<< /Type null /NS (http://iso.org/pdf2/ssn) >>"}}, "P", ""},
      {"a namespace without /NS", "P", "1 0 R", "", {{1, "<< /Type /Namespace >>"}}, "", kMalformed},
      {"a namespace with an empty /NS", "P", "1 0 R", "", {{1, "<< /NS () >>"}}, "", kMalformed},
      {"a namespace /NS given as a name", "P", "1 0 R", "", {{1, "<< /NS /ssn >>"}}, "", kMalformed},
      {"an empty type name", "", "", "", {}, "", kMalformed},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectTable table;
    // Objects are parsed afresh into the table of the case, so nothing carries over from one case
    // to the next.
    for (const auto& [number, text] : c.objects) table.objects[number] = ParsePdfObject(text);
    table.failing = c.failing;
    // The null Object only fills the variable when the text is empty; the call then passes a null
    // pointer. A namespace that is present but null is tested separately, through object 1.
    const Object ns = c.ns.empty() ? Object() : ParsePdfObject(c.ns);
    const Object map = c.role_map.empty() ? Object() : ParsePdfObject(c.role_map);
    ResolvedStructureRole result = ResolveStructureRole(c.type, c.ns.empty() ? nullptr : &ns,
                                                        c.role_map.empty() ? nullptr : &map, table.Resolver());
    // Both fields are checked in each case, so a refusal that still returned a role would fail
    // here, as would a role returned with a warning.
    EXPECT_EQ(result.role, c.role);
    EXPECT_EQ(result.warning, c.warning);
  }
}

// A document role map T0 -> T1 -> ... -> Tn.
Object RenamingChain(int renamings) {
  // For 2 renamings the text is "<< /T0 /T1 /T1 /T2 >>". The last name has no entry of its own, so
  // the chain ends there and not in a cycle.
  std::string text = "<<";
  for (int i = 0; i < renamings; ++i) text += " /T" + std::to_string(i) + " /T" + std::to_string(i + 1);
  return ParsePdfObject(text + " >>");
}

// The two chains differ by one entry and pin the depth limit from both sides.
TEST(ResolveStructureRole, SixtyThreeRenamingsResolveAndTheSixtyFourthIsRefused) {
  ObjectTable table;
  const Object sixty_three = RenamingChain(63);
  // No namespace is given, so only the document role map is followed, from T0 through 63 entries
  // to T63.
  ResolvedStructureRole resolved = ResolveStructureRole("T0", nullptr, &sixty_three, table.Resolver());
  EXPECT_EQ(resolved.role, "T63");
  EXPECT_EQ(resolved.warning, "");

  // The 64th target would be final, yet the step that reaches it is refused.
  const Object sixty_four = RenamingChain(64);
  resolved = ResolveStructureRole("T0", nullptr, &sixty_four, table.Resolver());
  // The role is empty and not T63: a chain that is cut short gives no partial result.
  EXPECT_EQ(resolved.role, "");
  EXPECT_EQ(resolved.warning, kDepth);
}

TEST(ResolveStructureRole, TypeNamesAreLimitedTo1024Bytes) {
  ObjectTable table;
  const std::string longest(1024, 'x');
  // With neither a namespace nor a role map the name comes back unchanged, so the length check is
  // the only thing that could refuse it.
  EXPECT_EQ(ResolveStructureRole(longest, nullptr, nullptr, table.Resolver()).role, longest);
  const ResolvedStructureRole too_long =
      ResolveStructureRole(std::string(1025, 'x'), nullptr, nullptr, table.Resolver());
  // A name that is too long is refused as a whole and not shortened to 1024 bytes.
  EXPECT_EQ(too_long.role, "");
  EXPECT_EQ(too_long.warning, kMalformed);

  // A mapping target is held to the same bound.
  const Object map = ParsePdfObject("<< /Para /" + std::string(1025, 'y') + " >>");
  // Para itself is well within the bound, so the warning can only come from the target of 1025
  // bytes.
  EXPECT_EQ(ResolveStructureRole("Para", nullptr, &map, table.Resolver()).warning, kMalformed);
}

}  // namespace
}  // namespace nxpdf::pdf
